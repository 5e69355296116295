#include "interpreter/vocabulary/task_files.h"

#include "host/files/host_folders.h"
#include "host/files/server_made_files.h"
#include "host/files/workspace_paths.h"
#include "host/settings/settings.h"
#include "interpreter/commands/task_library_folders.h"
#include "interpreter/commands/workspace_task.h"
#include "interpreter/files/component_task.h"
#include "interpreter/files/native_task.h"

namespace zelk {

void InstallTaskFiles(Workspace& ws, const Settings& settings, WorkspaceFileCalls& calls) {
  InstallNativeFiles(ws, MakeTaskPosixHost(ws, settings.folders, settings.block.library10,
                                           settings.translationPair));
  InstallComponentFiles(ws,
                        TaskPosixComponentHost(ws, settings.folders, settings.block.library10));
  InstallWorkspaceFiles(ws, TaskLibraryFolders(ws, settings.folders, settings.block.library10),
                        calls);
  WorkspaceFilesOf(ws).serverMadeFiles = PathInPreferencesFolder(settings.folders, kServerMadeFilesName);
}

}  // namespace zelk
