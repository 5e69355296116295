// The front end of the fuzz targets that type lines into a whole session:
// output is dropped (the session line shown since the last line end is kept,
// as the terminal keeps its prompt), an attention arrives now and then so
// that no program runs for ever (and the session ends after a few, for
// a program that traps them), and at every prompt the workspace must be
// sound: the heap verifies, the stack stands at the running level's base
// (suspended functions keep their frames), no line is current and the task
// was never restarted.  Any fault aborts.  The task's native and component
// files live in memory, and workspace commands see a private home folder:
// no random line reaches the user's files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/interpreter_loop.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/files/component_task.h"
#include "interpreter/files/native_task.h"
#include "support/fuzz_files.h"
#include "support/memory_component_host.h"
#include "support/memory_native_host.h"

namespace zelk::test {

// The lines of fuzz input: split at line ends (CR or LF), at most 511
// characters each (the session window's longest line) and `most` lines;
// system commands (a first character ")") are dropped, since they clear,
// load or end the session.
inline std::vector<std::string> FuzzLines(const uint8_t* data, size_t size, size_t most) {
  constexpr size_t kLineLimit = 511;
  constexpr uint8_t kRightParen = 34;
  std::vector<std::string> lines;
  size_t position = 0;
  while (position < size && lines.size() < most) {
    std::string line;
    while (position < size && data[position] != 13 && data[position] != 10 &&
           line.size() < kLineLimit)
      line.push_back(char(data[position++]));
    ++position;
    const size_t first = line.find_first_not_of(std::string("\x20\x89", 2));
    if (first != std::string::npos && uint8_t(line[first]) == kRightParen) continue;
    lines.push_back(line);
  }
  return lines;
}

class FuzzFrontEnd : public TaskServices {
 public:
  // `withPrompt`: each line reaches the tokenizer after the prompt shown, as
  // on the terminal.
  FuzzFrontEnd(Workspace& ws, std::vector<std::string> lines, bool withPrompt)
      : ws_(ws), lines_(std::move(lines)), withPrompt_(withPrompt) {
    IsolateUserFolders();
    InstallNativeFiles(ws, std::make_unique<MemoryNativeHost>());
    InstallComponentFiles(ws,
                          [](TaskServices&) { return std::make_unique<MemoryComponentHost>(); });
  }

  int clears = 0;

  void WriteSessionChar(uint8_t c) override {
    KeepSessionColumn(ws_, c);
    if (c == kLineEnd)
      shown_.clear();
    else
      shown_.push_back(char(c));
  }
  bool ReadTaskLine(std::string& line) override {
    CheckBetweenLines();
    if (next_ >= lines_.size()) throw EndSession{};
    line = withPrompt_ ? shown_ + lines_[next_++] : lines_[next_++];
    shown_.clear();
    ws_.setU16(hdr::kOutputColumn, 0);
    return true;
  }
  // A program may trap its interrupts and run on for ever (a ⎕ERX line that
  // fails again); after that many attentions the session simply ends.
  int PollInterpreter() override {
    if (++polls_ % kPollsPerAttention != 0) return 0;
    if (++attentions_ > kMostAttentions) throw EndSession{};
    return 1;
  }
  void ResetHostServices() override { ++clears; }

  // Runs the session over the lines, heap-checked; the task must have been
  // cleared once only.
  void Run() {
    ws_.services = this;
    ws_.heapCheck = true;
    RunInterpreterTask(ws_, TaskStartSettings{});
    if (clears != 1) std::abort();
  }

 private:
  // At every prompt (not while ⍞ or ⎕ read lines for a running statement).
  void CheckBetweenLines() {
    if (clears == 0) return;  // before the first clear there is no workspace
    if (ws_.u16(hdr::kExecFlags) & exec::kLineExecuting) return;
    if (!VerifyHeap(ws_).empty()) std::abort();
    if (ws_.u32(hdr::kStackPointer) != LevelStackBase(ws_)) std::abort();
    if (ws_.u32(hdr::kCurrentLine) != 0) std::abort();
    if (clears != 1) std::abort();
  }

  static constexpr uint8_t kLineEnd = 13;
  static constexpr long kPollsPerAttention = 20000;
  static constexpr int kMostAttentions = 8;
  Workspace& ws_;
  std::vector<std::string> lines_;
  bool withPrompt_;
  size_t next_ = 0;
  long polls_ = 0;
  int attentions_ = 0;
  std::string shown_;
};

}  // namespace zelk::test
