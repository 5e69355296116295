// Random lines through the whole read-execute loop: tokenizer, executor,
// dispatch, display and error reports.  After every line the heap must verify,
// the stack must be back at the running level's base (empty when no function
// is suspended) and no line may be current; nothing may restart the task (an
// internal fault shows as a second clear workspace).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "interpreter/engine/image.h"
#include "interpreter/engine/interpreter_loop.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/fuzz_front_end.h"

namespace {

constexpr size_t kLineLimit = 511;  // the session window's longest line
constexpr int kMaxLines = 64;
constexpr uint8_t kRightParen = 34;  // a system command starts with )

class FuzzSession : public zelk::test::FuzzFrontEnd {
 public:
  FuzzSession(zelk::Workspace& ws, const uint8_t* data, size_t size)
      : FuzzFrontEnd(ws), data_(data), size_(size) {}

  bool ReadTaskLine(std::string& line) override {
    CheckBetweenLines();
    for (;;) {
      if (position_ >= size_ || lines_ >= kMaxLines) throw zelk::EndSession{};
      line.clear();
      while (position_ < size_ && data_[position_] != 13 && data_[position_] != 10 &&
             line.size() < kLineLimit)
        line.push_back(char(data_[position_++]));
      ++position_;
      ++lines_;
      // System commands clear, load or end the session: not this target's.
      const size_t first = line.find_first_not_of(std::string("\x20\x89", 2));
      if (first != std::string::npos && uint8_t(line[first]) == kRightParen) continue;
      TakeShownLine();
      return true;
    }
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
  int lines_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zelk::Workspace ws(256 * 1024, zelk::InterpreterVocabulary());
  FuzzSession session(ws, data, size);
  ws.services = &session;
  ws.heapCheck = true;
  zelk::RunInterpreterTask(ws, zelk::TaskStartSettings{});
  if (session.clears != 1) std::abort();
  return 0;
}
