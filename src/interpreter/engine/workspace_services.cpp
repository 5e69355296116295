// A workspace's task services of the moment.
#include "interpreter/engine/workspace_services.h"

#include <chrono>
#include <thread>

#include "interpreter/engine/session_glue.h"

namespace zelk {

void WorkspaceServices::WriteSessionChar(uint8_t c) {
  if (ws_.services) ws_.services->WriteSessionChar(c);
}

bool WorkspaceServices::ReadTaskLine(std::string& line) {
  return ws_.services && ws_.services->ReadTaskLine(line);
}

int WorkspaceServices::PollInterpreter() {
  return ws_.services ? ws_.services->PollInterpreter() : 0;
}

bool WorkspaceServices::GetTaskInterruptClearing() {
  return ws_.services && ws_.services->GetTaskInterruptClearing();
}

bool WorkspaceServices::CheckTaskInterrupt() {
  return ws_.services && ws_.services->CheckTaskInterrupt();
}

bool WorkspaceServices::WaitInterrupted() { return ws_.services && WaitOnOthersStops(ws_); }

void WorkspaceServices::SleepTask(uint32_t milliseconds) {
  if (ws_.services) {
    ws_.services->SleepTask(milliseconds);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

}  // namespace zelk
