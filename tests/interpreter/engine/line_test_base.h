// A fixture that runs typed lines, one at a time, through the tokenizer and
// the executor in one clear, heap-checked workspace, and keeps the workspace
// for inspection.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "interpreter/engine/executor.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/tokenizer.h"
#include "scripted_session.h"
#include "support/test_workspace.h"

namespace zelk::test {

// Runs one typed line to its end in a workspace; returns what the session
// showed.  The heap must be sound afterwards.
inline std::string RunTypedLine(Workspace& ws, ScriptedSession& session, const std::string& utf8) {
  session.output.clear();
  const std::string text = Utf8LineToInternal(utf8);
  if (ProcessInputLine(ws, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size())) !=
      lineresult::kReady)
    return "not a line";
  int state = xstate::kBeginLine;
  for (;;) {
    try {
      ExecStateMachine(ws, state);
      break;
    } catch (const RecoveryJump& jump) {
      state = jump.state;
    }
  }
  EXPECT_EQ(VerifyHeap(ws), "") << utf8;
  return TranscriptOf(session.output);
}

class LineTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    ws_ = MakeClearWorkspace();
    ws_->services = &session_;
    session_.ws = ws_.get();
    ws_->heapCheck = true;
  }

  // Runs one typed line to its end; returns what the session showed.
  std::string Run(const std::string& utf8) { return RunTypedLine(*ws_, session_, utf8); }

  // The object a user name holds; 0 when the name is not known.
  uint32_t ValueOf(const std::string& name) {
    const std::string text = Utf8LineToInternal(name);
    std::memset(ws_->at(symhdr::kNameBuffer, 32), 0, 32);
    std::memcpy(ws_->at(symhdr::kNameBuffer, int64_t(text.size())), text.data(), text.size());
    uint32_t freeRecord = 0, position = 0;
    if (LookupSymbol(*ws_, &freeRecord, &position, int(text.size())) != 0) return 0;
    return ws_->u32(hdr::kFixedRecords + position + symrec::kValue);
  }

  // Types each line (definition mode consumes it, or it runs); returns what
  // the session showed.
  std::string Type(const std::vector<std::string>& lines) {
    std::string shown;
    for (const std::string& line : lines) {
      Run(line);
      shown += TranscriptOf(session_.output);
    }
    return shown;
  }

  ScriptedSession session_;
  std::unique_ptr<Workspace> ws_;
};

}  // namespace zelk::test
