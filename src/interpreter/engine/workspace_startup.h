// Starting an interpreter task: the host block filled from the start-up
// settings, and the clear workspace every task starts from and every
// discarded workspace returns to.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>

namespace zelk {

class Workspace;

// What the task's start-up takes from the settings.
struct TaskStartSettings {
  int printWidth = 80;           // outside 40 to 390 it becomes 80
  uint16_t timeFormatCode = 0;   // from the time_fmt setting
  uint32_t userNumber = 1000;    // from the id setting
  uint32_t terminalType = 0;
  std::array<std::string, 10> libraries;  // library0 to library9, internal characters
  std::string aplFile = "aplsfile.afl";
  bool silentFirstClear = false;  // the task has a start-up text
  uint32_t taskId = 0;
  int translationPair = 3;        // the host character translation, from charset
  const Workspace* parent = nullptr;  // the task that started this one, if any
};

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

// Milliseconds since local midnight on the host's clock, with the local date
// and time of that one clock reading.
uint32_t MillisecondsSinceMidnight(std::tm& local);

}  // namespace zelk
