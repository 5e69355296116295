// Random lines typed in definition mode: headers, stored lines, bracket
// commands and closings, then the functions called and the state indicator
// cleared.  Every line reaches the tokenizer after the prompt the session
// shows, as on the terminal.  After every line the heap must verify, the
// stack must be back at the running level's base and no line may be
// current; nothing may restart the task.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "interpreter/engine/image.h"
#include "interpreter/engine/interpreter_loop.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/fuzz_front_end.h"
#include "terminal/utf8_text.h"

namespace {

constexpr size_t kLineLimit = 511;
constexpr int kMaxLines = 48;
constexpr uint8_t kRightParen = 34;  // a system command starts with )

// Two functions to edit and call, and an open definition of the first.
const char* const kPrologue[] = {
    "∇Z←A F B;L", "L:Z←A+B", "→(A>0)⍴0", "Z←G Z", "∇",
    "∇Z←G X", "Z←X×2", "∇",
    "∇F",
};
// Whatever the lines left: a closed definition, both functions called at a
// suspended level and from the top, and the state indicator left.
const char* const kEpilogue[] = {
    "∇", "1 F 2", "¯1 F 2", "G 3", "→", "→", "→", "F 1", "→",
};

class FuzzSession : public zelk::test::FuzzFrontEnd {
 public:
  FuzzSession(zelk::Workspace& ws, const uint8_t* data, size_t size) : FuzzFrontEnd(ws) {
    for (const char* line : kPrologue) lines_.push_back(zelk::Utf8LineToInternal(line));
    size_t position = 0;
    while (position < size && lines_.size() < kMaxLines) {
      std::string line;
      while (position < size && data[position] != 13 && data[position] != 10 &&
             line.size() < kLineLimit)
        line.push_back(char(data[position++]));
      ++position;
      const size_t first = line.find_first_not_of(std::string("\x20\x89", 2));
      // System commands clear or end the session: not this target's.
      if (first != std::string::npos && uint8_t(line[first]) == kRightParen) continue;
      lines_.push_back(line);
    }
    for (const char* line : kEpilogue) lines_.push_back(zelk::Utf8LineToInternal(line));
  }

  // The session line is the prompt shown and the text typed after it.
  bool ReadTaskLine(std::string& line) override {
    CheckBetweenLines();
    if (next_ >= lines_.size()) throw zelk::EndSession{};
    line = TakeShownLine() + lines_[next_++];
    return true;
  }

 private:
  std::vector<std::string> lines_;
  size_t next_ = 0;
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
