// The per-task component files.
#include "interpreter/files/component_task.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "host/files/host_files.h"
#include "host/files/workspace_paths.h"
#include "interpreter/commands/task_library_folders.h"
#include "interpreter/commands/workspace_task.h"
#include "interpreter/engine/image.h"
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

void InstallComponentFiles(Workspace& ws, const ComponentHostMaker& makeHost) {
  std::unique_ptr<TaskState>& slot = ws.taskState(TaskStateSlot::kComponentFiles);
  slot.reset();
  slot = std::make_unique<TaskComponentFiles>(ws, makeHost);
}

ComponentHostMaker TaskPosixComponentHost(Workspace& ws, const HostFolders& folders,
                                          const std::string& library10) {
  LibraryFoldersSource libraries = TaskLibraryFolders(ws, folders, library10);
  return [libraries](TaskServices& services) {
    return std::make_unique<PosixHostFiles>(&services, HostFileTiming{}, libraries);
  };
}

TaskComponentFiles& ComponentFilesOf(Workspace& ws) {
  std::unique_ptr<TaskState>& slot = ws.taskState(TaskStateSlot::kComponentFiles);
  if (!slot) InstallComponentFiles(ws, TaskPosixComponentHost(ws, HostFoldersFromEnvironment(), ""));
  return static_cast<TaskComponentFiles&>(*slot);
}

}  // namespace zelk
