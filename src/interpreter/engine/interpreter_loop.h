// The task's top-level read-execute loop, the driver that runs a task from
// start-up to the end of its session, and the turning of a user's attention
// into INTERRUPT.
#pragma once

#include <string>

namespace zelk {

class Workspace;
struct TaskStartSettings;

// The exit codes of a session that memory the system refused ended, where
// it could not be answered as WS FULL of a statement (host_memory.h): its
// workspace was saved as CONTINUE first, or the save was refused (its
// reason is in the session).
inline constexpr int kRefusedMemorySavedExit = 4;
inline constexpr int kRefusedMemoryUnsavedExit = 5;

// Lays out the task, builds its clear workspace and runs the read-execute
// loop until the session ends ()OFF or the end of input).  Restarts after a
// clear or a load, and turns an internal inconsistency into SYSTEM ERROR and
// a clear workspace.  Returns the session's exit code.
int RunInterpreterTask(Workspace& ws, const TaskStartSettings& settings);

// The read-execute loop of a task already laid out, on its workspace as it
// stands (cleared first when `clearFirst`), with the same restarts and the
// same turning of an internal inconsistency into SYSTEM ERROR and a clear
// workspace, until the session ends.  Returns the session's exit code.
int RunTaskSession(Workspace& ws, bool clearFirst);

// Prompts, reads, tokenizes and executes lines; never returns normally (it
// leaves by RestartInterpreterLoop, EndSession or SystemErrorSignal).
// `pendingLine` (internal characters) runs first when not empty.
[[noreturn]] void InterpreterLoop(Workspace& ws, const std::string& pendingLine);

// Leaves for the execution recovery point of the loop's current pass; the
// loop resumes the executor in `state`.
[[noreturn]] void ErrorExit(Workspace& ws, int state);

// Called by the host glue when the host reports an attention while the
// interpreter polls, writes or waits: ends the execution pass quietly when
// nothing is executing, else raises INTERRUPT.  Never returns.
[[noreturn]] void HandleInterrupt(Workspace& ws);

}  // namespace zelk
