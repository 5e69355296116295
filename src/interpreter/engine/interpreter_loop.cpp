// The task driver and the read-execute loop: prompt, read, tokenize, run,
// with the two recovery points (reading and execution) armed afresh for
// every line, and the turning of an attention into INTERRUPT.
#include "interpreter/engine/interpreter_loop.h"

#include "base/charset.h"
#include "base/unicode_map.h"
#include "interpreter/engine/command_entry.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/definition_mode.h"
#include "interpreter/engine/error_processing.h"
#include "interpreter/engine/error_undo.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/host_memory.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/session_output.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/engine/tokenizer.h"
#include "interpreter/engine/workspace_startup.h"

namespace zelk {

namespace {

constexpr int kTokenizerFailed = 12;
constexpr uint16_t kEditorFlags = 0;

// Runs the executor from `state`; an error or interrupt comes back through
// the execution recovery point with the state to go on in.  Memory the
// system refuses to a routine the executor runs is WS FULL of the line.
void RunLine(Workspace& ws, int state) {
  for (;;) {
    try {
      AnswerRefusedMemory(ws, [&] { ExecStateMachine(ws, state); });
      CheckHeapIfEnabled(ws);
      return;
    } catch (const RecoveryJump& jump) {
      if (jump.point != RecoveryPoint::Execution) throw;
      state = jump.state;
    }
  }
}

// Tokenizes a line; a lexical error (already reported) comes back through
// the reading recovery point.
int TokenizeLine(Workspace& ws, const std::string& text) {
  ws.setU16(hdr::kOutputColumn, 0);
  try {
    return ProcessInputLine(ws, reinterpret_cast<const uint8_t*>(text.data()),
                            uint32_t(text.size()));
  } catch (const RecoveryJump& jump) {
    if (jump.point != RecoveryPoint::Reading) throw;
    CheckHeapIfEnabled(ws);
    return kTokenizerFailed;
  }
}

// An internal inconsistency: what is left of the workspace goes to a dump
// file, and the user is told before the workspace is cleared, on a line of
// its own.
void ReportSystemError(Workspace& ws) {
  if (!ws.services) return;
  ws.services->SaveSystemErrorDump();
  constexpr int kSystemErrorMessage = errc::kSystemError / 4;
  const std::string_view text = ErrorMessageText(kSystemErrorMessage);
  ws.services->WriteSessionChar(ch::kNewline);
  ws.services->WriteSessionOutput(reinterpret_cast<const uint8_t*>(text.data()),
                                  uint32_t(text.size()));
  ws.services->WriteSessionChar(ch::kNewline);
}

// The same, as far as the session has memory for the dump and the report:
// the workspace is cleared all the same.
void ReportSystemErrorIfItCan(Workspace& ws) {
  UnlessMemoryRefused([&] { ReportSystemError(ws); }, [] {});
}

// Memory the system refused that the session could not answer as WS FULL
// of a statement: the session ends as a hangup ends it, its workspace
// saved as CONTINUE first, at rest at the immediate level (the SI cleared
// when it cannot rest otherwise).  The save refuses a workspace that is
// not sound, and then the session ends all the same.
int EndForRefusedMemory(Workspace& ws) {
  DisarmErrorUndos(ws);
  ws.putBackFailed = false;
  auto attempt = [&ws](auto step) {
    try {
      step();
      return true;
    } catch (const EndSession&) {
      throw;
    } catch (...) {
      return false;
    }
  };
  attempt([&] {
    if (ws.services) ws.services->EndOutputCapture();
    ws.setU8(hdr::kOutputFlags, 0);
    ws.setU8(hdr::kDisplayFlags, 0);
    ws.clearU16(hdr::kExecFlags, exec::kFormattingCapture | exec::kFullPrecision | exec::kMessageShown);
    ws.clearU8(hdr::kModeFlags, mode::kScratchAllocation);
    PrintMessage(ws, errc::kWsFull);
  });
  if (!attempt([&] {
        if (!StopAtRunningExecute(ws)) throw RefusedMemoryUnanswered{};
      }))
    attempt([&] {
      ClearStateIndicator(ws);
      EnterImmediateExecution(ws);
    });
  std::string command;
  for (const char c : std::string_view(")CONTINUE")) command += char(UnicodeToInternalChar(uint8_t(c)));
  try {
    attempt([&] {
      ExecuteSystemCommand(ws, reinterpret_cast<const uint8_t*>(command.data()), uint32_t(command.size()));
    });
  } catch (const EndSession&) {
    // The command ends the session once the workspace is saved.
    return kRefusedMemorySavedExit;
  }
  return kRefusedMemoryUnsavedExit;
}

}  // namespace

int RunInterpreterTask(Workspace& ws, const TaskStartSettings& settings) {
  LayOutTask(ws, settings);
  return RunTaskSession(ws, true);
}

int RunTaskSession(Workspace& ws, bool clearFirst) {
  std::string pending;
  for (;;) {
    try {
      if (clearFirst) {
        clearFirst = false;
        ClearWorkspace(ws);
      }
      ws.workspaceReplaced = false;
      InterpreterLoop(ws, pending);
    } catch (const RestartInterpreterLoop& restart) {
      // A command run by ⍎ may have been capturing its output.
      if (ws.services) ws.services->EndOutputCapture();
      pending = restart.pendingLine;
      if (restart.endLineFirst && ws.services) ws.services->WriteSessionChar('\r');
    } catch (const EndSession& end) {
      return end.exitCode;
    } catch (const SystemErrorSignal&) {
      ReportSystemErrorIfItCan(ws);
      clearFirst = true;
    } catch (const ImageBoundsFault&) {
      ReportSystemErrorIfItCan(ws);
      clearFirst = true;
    } catch (const RefusedMemoryUnanswered&) {
      return EndForRefusedMemory(ws);
    } catch (const std::bad_alloc&) {
      // Refused while the workspace was cleared or replaced: the loop
      // starts again on it as it stands.
      if (!ws.workspaceReplaced) return EndForRefusedMemory(ws);
      pending.clear();
    } catch (const std::length_error&) {
      if (!ws.workspaceReplaced) return EndForRefusedMemory(ws);
      pending.clear();
    }
  }
}

namespace {

// One pass: the pending line or a line read, tokenized and run.  Returns the
// tokenizer's result for the next pass.
int LoopPass(Workspace& ws, std::string& pending, int result) {
  std::string line;
  if (!pending.empty()) {
    line.swap(pending);
  } else {
    if (result != lineresult::kPromptWritten) {
      MarkSessionPrompt(ws);
      if (ws.u16(hdr::kExecFlags) & exec::kDefinitionMode)
        PrintDefinitionPrompt(ws);
      else
        PrintPrompt(ws);
    }
    ws.setU8(hdr::kStepFlags, 0);
    if (ReadSessionLine(ws, line) != kLineRead) {
      OutputChar(ws, ch::kNewline);
      return 0;
    }
  }
  result = TokenizeLine(ws, line);
  if (result != lineresult::kReady) return result;
  RunLine(ws, xstate::kBeginLine);
  return lineresult::kReady;
}

}  // namespace

void InterpreterLoop(Workspace& ws, const std::string& pendingLine) {
  std::string pending = pendingLine;
  int result = 0;
  for (;;) {
    try {
      // Memory refused while a line is read or its prompt written is WS
      // FULL at the immediate level.
      result = AnswerRefusedMemory(ws, [&] { return LoopPass(ws, pending, result); });
    } catch (const RecoveryJump& jump) {
      // An attention or error met outside a running line (while reading or
      // prompting) ends the pass in the state it names.
      if (jump.point == RecoveryPoint::Reading) {
        result = kTokenizerFailed;
        continue;
      }
      RunLine(ws, jump.state);
      result = lineresult::kReady;
    }
  }
}

void ErrorExit(Workspace& /*ws*/, int state) {
  throw RecoveryJump{RecoveryPoint::Execution, state};
}

void HandleInterrupt(Workspace& ws) {
  ws.setU16(hdr::kPollCountdown, ws.u16(hdr::kPollReload));
  ws.setU8(hdr::kOutputFlags, 0);
  ws.clearU16(hdr::kExecFlags, exec::kFormattingCapture | exec::kFullPrecision);
  const uint16_t flags = ws.u16(hdr::kExecFlags);
  if (!(flags & exec::kDefinitionMode)) {
    ws.setU16(hdr::kDefinitionState, kEditorFlags);
    if (!(flags & exec::kLineExecuting)) ErrorExit(ws, xstate::kStop);
  } else if (!(flags & exec::kLineExecuting)) {
    ErrorExit(ws, xstate::kStop);
  }
  RaiseInterrupt(ws, ws.u16(hdr::kExecFlags));
}

}  // namespace zelk
