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

#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/interpreter_loop.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "terminal/utf8_text.h"

namespace {

constexpr size_t kLineLimit = 511;
constexpr int kMaxLines = 48;
constexpr uint8_t kRightParen = 34;  // a system command starts with )
constexpr uint8_t kLineEnd = 13;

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

class FuzzSession : public zelk::TaskServices {
 public:
  FuzzSession(zelk::Workspace& ws, const uint8_t* data, size_t size) : ws_(ws) {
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

  int clears = 0;

  void WriteSessionChar(uint8_t c) override {
    zelk::KeepSessionColumn(ws_, c);
    if (c == kLineEnd)
      shown_.clear();
    else
      shown_.push_back(char(c));
  }

  // The session line is the prompt shown and the text typed after it.
  bool ReadTaskLine(std::string& line) override {
    CheckBetweenLines();
    if (next_ >= lines_.size()) throw zelk::EndSession{};
    polls_ = 0;
    line = shown_ + lines_[next_++];
    shown_.clear();
    ws_.setU16(zelk::hdr::kOutputColumn, 0);
    return true;
  }

  void ResetHostServices() override { ++clears; }

  // A program may loop for ever: now and then an attention interrupts it,
  // as a user would.
  int PollInterpreter() override { return ++polls_ % kPollsPerAttention == 0 ? 1 : 0; }

 private:
  void CheckBetweenLines() {
    if (clears == 0) return;
    // ⍞ and ⎕ read lines while a statement runs: check only at the prompt.
    if (ws_.u16(zelk::hdr::kExecFlags) & zelk::exec::kLineExecuting) return;
    if (!zelk::VerifyHeap(ws_).empty()) std::abort();
    if (ws_.u32(zelk::hdr::kStackPointer) != zelk::LevelStackBase(ws_)) std::abort();
    if (ws_.u32(zelk::hdr::kCurrentLine) != 0) std::abort();
    if (clears != 1) std::abort();
  }

  static constexpr long kPollsPerAttention = 20000;
  long polls_ = 0;
  zelk::Workspace& ws_;
  std::vector<std::string> lines_;
  size_t next_ = 0;
  std::string shown_;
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
