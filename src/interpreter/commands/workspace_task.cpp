// The per-task workspace files.
#include "interpreter/commands/workspace_task.h"

#include <cstdlib>

#include "interpreter/engine/image.h"

namespace zelk {

LibraryFoldersSource TaskLibraryFolders(Workspace& ws, const HostFolders& folders,
                                        const std::string& library10) {
  Workspace* task = &ws;
  const char* home = std::getenv("HOME");
  const std::string homeFolder = home ? home : folders.workspaces;
  return [task, folders, library10, homeFolder] {
    LibraryFolders now;
    now.rows = LibraryRowsOf(*task);
    now.defaultFolder = DefaultWorkspaceFolder(folders);
    now.homeFolder = homeFolder;
    now.library10 = library10.empty() ? now.defaultFolder : library10;
    return now;
  };
}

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
