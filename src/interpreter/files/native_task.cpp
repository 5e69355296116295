// The per-task native files.
#include "interpreter/files/native_task.h"

#include <cstdlib>

#include "host/host_folders.h"
#include "host/posix_native_host.h"
#include "interpreter/engine/image.h"

namespace zelk {

void InstallNativeFiles(Workspace& ws, std::unique_ptr<NativeHost> host) {
  ws.taskState(TaskStateSlot::kNativeFiles) = std::make_unique<TaskNativeFiles>(std::move(host));
}

std::unique_ptr<NativeHost> MakeTaskPosixHost(Workspace& ws, const HostFolders& folders,
                                              const std::string& library10, int translationPair) {
  Workspace* task = &ws;
  const char* home = std::getenv("HOME");
  const std::string homeFolder = home ? home : folders.workspaces;
  return std::make_unique<PosixNativeHost>(
      [task, folders, library10, homeFolder] {
        LibraryFolders now;
        now.rows = LibraryRowsOf(*task);
        now.defaultFolder = DefaultWorkspaceFolder(folders);
        now.homeFolder = homeFolder;
        now.library10 = library10.empty() ? now.defaultFolder : library10;
        return now;
      },
      translationPair);
}

NativeTieTable& NativeTiesOf(Workspace& ws) {
  std::unique_ptr<TaskState>& slot = ws.taskState(TaskStateSlot::kNativeFiles);
  if (!slot) {
    InstallNativeFiles(
        ws, MakeTaskPosixHost(ws, HostFoldersFromEnvironment(), "", kDefaultTranslationPair));
  }
  return static_cast<TaskNativeFiles&>(*slot).ties();
}

}  // namespace zelk
