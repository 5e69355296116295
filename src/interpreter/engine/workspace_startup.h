// Starting an interpreter task: the host block filled from the start-up
// settings, and the clear workspace every task starts from and every
// discarded workspace returns to.
#pragma once

#include <cstdint>
#include <ctime>

#include "base/task_start_settings.h"

namespace zelk {

class Workspace;

// Fills the host block of a fresh task from the settings.  The workspace
// itself is not laid out yet: ClearWorkspace does that.
void LayOutTask(Workspace& ws, const TaskStartSettings& settings);

// Host-block-relative offsets stand in the header's address slots (the
// recovery points and the scratch buffers); the real addresses are derived
// from the Workspace object when needed.  Every workspace laid out or
// loaded gets them afresh.
void StoreAddressSlots(Workspace& ws);

// Tells every module that keeps state for the task that the workspace is
// about to be cleared or replaced by a loaded one.
void ReleaseWorkspaceTaskState(Workspace& ws);

// Lays out a clear workspace, the old one's task state released first, and
// returns.  The state the engine starts in.
void BuildClearWorkspace(Workspace& ws);

// Builds a clear workspace, announces it (CLEAR WS, unless this is the silent
// first clear of a task with a start-up text) and restarts the read-execute
// loop.  Never returns.
[[noreturn]] void ClearWorkspace(Workspace& ws);

// Whether every system variable the workspace keeps holds what a clear
// workspace of a new session gives it (⎕PW follows the session, ⎕HT lives
// with the session and not in the workspace).
bool HoldsClearSystemVariables(const Workspace& ws);

// Milliseconds since local midnight on the host's clock, with the local date
// and time of that one clock reading.
uint32_t MillisecondsSinceMidnight(std::tm& local);

}  // namespace zelk
