// Waits for what another process holds, in slices that hear the task.
#include "base/waits_on_others.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace zelk {
namespace {

// The task of this thread's scope: each task runs on a thread of its own.
thread_local TaskConsole* scopeTask = nullptr;

}  // namespace

WaitsOnOthersScope::WaitsOnOthersScope(TaskConsole* task) : previous_(scopeTask) { scopeTask = task; }

WaitsOnOthersScope::~WaitsOnOthersScope() { scopeTask = previous_; }

bool PauseForOthers(TaskConsole* task, uint32_t milliseconds) {
  if (task == nullptr) task = scopeTask;
  for (;;) {
    if (task != nullptr && task->WaitInterrupted()) return false;
    if (milliseconds == 0) return true;
    const uint32_t slice = std::min(milliseconds, kWaitSliceMilliseconds);
    if (task != nullptr) {
      task->SleepTask(slice);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(slice));
    }
    milliseconds -= slice;
  }
}

}  // namespace zelk
