// The task's top-level read-execute loop and the driver that runs a task from
// start-up to the end of its session.
#pragma once

#include <string>

namespace zelk {

class Workspace;
struct TaskStartSettings;

// Lays out the task, builds its clear workspace and runs the read-execute
// loop until the session ends ()OFF or the end of input).  Restarts after a
// clear or a load, and turns an internal inconsistency into SYSTEM ERROR and
// a clear workspace.  Returns the session's exit code.
int RunInterpreterTask(Workspace& ws, const TaskStartSettings& settings);

// Prompts, reads, tokenizes and executes lines; never returns normally (it
// leaves by RestartInterpreterLoop, EndSession or SystemErrorSignal).
// `pendingLine` (internal characters) runs first when not empty.
[[noreturn]] void InterpreterLoop(Workspace& ws, const std::string& pendingLine);

}  // namespace zelk
