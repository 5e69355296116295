// A workspace's task services as they stand when they are used: what a
// task's host services (its component files, a command's waits on other
// processes) are handed, though the workspace's own services may be given
// after them and go before them.
#pragma once

#include <cstdint>
#include <string>

#include "interpreter/engine/task_services.h"

namespace zelk {

class Workspace;

// Each call goes to the workspace's services of the moment; without any, a
// call does nothing but a wait's sleep, which sleeps the thread.
class WorkspaceServices : public TaskServices {
 public:
  explicit WorkspaceServices(Workspace& ws) : ws_(ws) {}
  void WriteSessionChar(uint8_t c) override;
  bool ReadTaskLine(std::string& line) override;
  int PollInterpreter() override;
  bool GetTaskInterruptClearing() override;
  bool CheckTaskInterrupt() override;
  void SleepTask(uint32_t milliseconds) override;
  // An attention is asked for and counted as a long loop's poll counts it
  // (never while attentions are held off): one counted stops the wait
  // (WaitOnOthersStops).
  bool WaitInterrupted() override;

 private:
  Workspace& ws_;
};

}  // namespace zelk
