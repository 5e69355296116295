// The per-task component files.
#include "interpreter/files/component_task.h"

#include <cstdlib>

#include "host/files/host_files.h"
#include "host/files/workspace_paths.h"
#include "interpreter/commands/task_library_folders.h"
#include "interpreter/commands/workspace_task.h"
#include "interpreter/engine/image.h"

namespace zelk {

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
