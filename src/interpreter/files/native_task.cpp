// The per-task native files.
#include "interpreter/files/native_task.h"

#include "host/files/host_folders.h"
#include "host/files/posix_native_host.h"
#include "interpreter/commands/task_library_folders.h"
#include "interpreter/engine/image.h"

namespace zelk {

void InstallNativeFiles(Workspace& ws, std::unique_ptr<NativeHost> host) {
  ws.taskState(TaskStateSlot::kNativeFiles) = std::make_unique<TaskNativeFiles>(std::move(host));
}

std::unique_ptr<NativeHost> MakeTaskPosixHost(Workspace& ws, const HostFolders& folders,
                                              const std::string& library10, int translationPair) {
  return std::make_unique<PosixNativeHost>(TaskLibraryFolders(ws, folders, library10),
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
