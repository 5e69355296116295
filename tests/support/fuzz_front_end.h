// The front end of the fuzz targets that type lines into a whole session:
// output is dropped (the session line shown since the last line end is kept,
// as the terminal keeps its prompt), an attention arrives now and then so
// that no program runs for ever, and at every prompt the workspace must be
// sound: the heap verifies, the stack stands at the running level's base
// (suspended functions keep their frames), no line is current and the task
// was never restarted.
#pragma once

#include <cstdlib>
#include <string>

#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/task_services.h"

namespace zelk::test {

class FuzzFrontEnd : public TaskServices {
 public:
  explicit FuzzFrontEnd(Workspace& ws) : ws_(ws) {}

  int clears = 0;

  void WriteSessionChar(uint8_t c) override {
    KeepSessionColumn(ws_, c);
    if (c == kLineEnd)
      shown_.clear();
    else
      shown_.push_back(char(c));
  }
  int PollInterpreter() override { return ++polls_ % kPollsPerAttention == 0 ? 1 : 0; }
  void ResetHostServices() override { ++clears; }

 protected:
  // Called before each line is read.
  void CheckBetweenLines() {
    if (clears == 0) return;  // before the first clear there is no workspace
    // ⍞ and ⎕ read lines while a statement runs: check only at the prompt.
    if (ws_.u16(hdr::kExecFlags) & exec::kLineExecuting) return;
    if (!VerifyHeap(ws_).empty()) std::abort();
    if (ws_.u32(hdr::kStackPointer) != LevelStackBase(ws_)) std::abort();
    if (ws_.u32(hdr::kCurrentLine) != 0) std::abort();
    if (clears != 1) std::abort();
  }

  // What the session line shows before the typing (the prompt); taken.
  std::string TakeShownLine() {
    std::string shown;
    shown.swap(shown_);
    ws_.setU16(hdr::kOutputColumn, 0);
    return shown;
  }

  Workspace& ws_;

 private:
  static constexpr uint8_t kLineEnd = 13;
  static constexpr long kPollsPerAttention = 20000;
  long polls_ = 0;
  std::string shown_;
};

}  // namespace zelk::test
