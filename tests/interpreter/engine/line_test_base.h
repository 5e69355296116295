// A fixture that runs typed lines, one at a time, through the tokenizer and
// the executor in one clear, heap-checked workspace, and keeps the workspace
// for inspection.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "interpreter/engine/executor.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/tokenizer.h"
#include "scripted_session.h"
#include "support/test_workspace.h"

namespace zelk::test {

class LineTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    ws_ = MakeClearWorkspace();
    ws_->services = &session_;
    session_.ws = ws_.get();
    ws_->heapCheck = true;
  }

  // Runs one typed line to its end; returns what the session showed.
  std::string Run(const std::string& utf8) {
    session_.output.clear();
    const std::string text = Utf8LineToInternal(utf8);
    if (ProcessInputLine(*ws_, reinterpret_cast<const uint8_t*>(text.data()),
                         uint32_t(text.size())) != lineresult::kReady)
      return "not a line";
    int state = xstate::kBeginLine;
    for (;;) {
      try {
        ExecStateMachine(*ws_, state);
        break;
      } catch (const RecoveryJump& jump) {
        state = jump.state;
      }
    }
    EXPECT_EQ(VerifyHeap(*ws_), "") << utf8;
    return TranscriptOf(session_.output);
  }

  ScriptedSession session_;
  std::unique_ptr<Workspace> ws_;
};

}  // namespace zelk::test
