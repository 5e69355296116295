// Waits for what another process holds: a component file's tie or lock, a
// hold, the record of server-made files.  Such a wait may last as long as
// the other process keeps what it holds, so it is slept in short slices
// and stops as soon as the task it runs for has an attention or is ending
// (TaskConsole::WaitInterrupted), as a long loop of a primitive stops.
#pragma once

#include <cstdint>

#include "base/task_console.h"

namespace zelk {

// The task whose waits this thread makes while the scope lasts, for a
// wait that is given none (the record of server-made files, reached from
// a save or a load); the one before it comes back at its end.
class WaitsOnOthersScope {
 public:
  explicit WaitsOnOthersScope(TaskConsole* task);
  ~WaitsOnOthersScope();
  WaitsOnOthersScope(const WaitsOnOthersScope&) = delete;
  WaitsOnOthersScope& operator=(const WaitsOnOthersScope&) = delete;

 private:
  TaskConsole* previous_;
};

// The longest slice of such a wait: an attention or an ending is heard
// within it.
inline constexpr uint32_t kWaitSliceMilliseconds = 20;

// Sleeps `milliseconds` in slices, asking `task` (else the task of this
// thread's scope, if any) before each: false, at once, when it stops the
// wait; true once the time has passed.
bool PauseForOthers(TaskConsole* task, uint32_t milliseconds);

}  // namespace zelk
