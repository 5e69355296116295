// The task driver and the read-execute loop.
#include "interpreter/engine/interpreter_loop.h"

#include "interpreter/commands/session_glue.h"
#include "interpreter/commands/workspace_startup.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/session_output.h"
#include "interpreter/engine/task_services.h"

namespace zelk {

int RunInterpreterTask(Workspace& ws, const TaskStartSettings& settings) {
  LayOutTask(ws, settings);
  std::string pending;
  bool clearFirst = true;
  for (;;) {
    try {
      if (clearFirst) {
        clearFirst = false;
        ClearWorkspace(ws);
      }
      InterpreterLoop(ws, pending);
    } catch (const RestartInterpreterLoop& restart) {
      pending = restart.pendingLine;
      if (restart.endLineFirst && ws.services) ws.services->WriteSessionChar('\r');
    } catch (const EndSession& end) {
      return end.exitCode;
    } catch (const SystemErrorSignal&) {
      // The system-error dump arrives with the workspace files.
      clearFirst = true;
    } catch (const ImageBoundsFault&) {
      clearFirst = true;
    }
  }
}

void InterpreterLoop(Workspace& ws, const std::string& /*pendingLine*/) {
  // Until the executor runs lines: prompt and read, so that the session
  // shows what was typed.
  std::string line;
  for (;;) {
    if (!ws.services) throw EndSession{};
    try {
      MarkSessionPrompt(ws);
      PrintPrompt(ws);
      if (ReadSessionLine(ws, line) == kReadInterrupted) OutputChar(ws, 13);
    } catch (const RecoveryJump&) {
      // An attention taken while prompting ends the pass quietly.
    }
  }
}

}  // namespace zelk
