// The per-task workspace files.
#include "interpreter/commands/workspace_task.h"

#include "interpreter/commands/task_library_folders.h"
#include "interpreter/engine/image.h"

namespace zelk {

void InstallWorkspaceFiles(Workspace& ws, LibraryFoldersSource folders,
                           WorkspaceFileCalls& calls) {
  std::unique_ptr<TaskState>& slot = ws.taskState(TaskStateSlot::kWorkspaceFiles);
  slot.reset();
  slot = std::make_unique<TaskWorkspaceFiles>(std::move(folders), calls);
}

TaskWorkspaceFiles& WorkspaceFilesOf(Workspace& ws) {
  std::unique_ptr<TaskState>& slot = ws.taskState(TaskStateSlot::kWorkspaceFiles);
  if (!slot) InstallWorkspaceFiles(ws, TaskLibraryFolders(ws, HostFoldersFromEnvironment(), ""));
  return static_cast<TaskWorkspaceFiles&>(*slot);
}

}  // namespace zelk
