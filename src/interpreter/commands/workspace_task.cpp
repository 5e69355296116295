// The per-task workspace files.
#include "interpreter/commands/workspace_task.h"

#include <algorithm>
#include <string>

#include "host/exchange/host_text.h"
#include "interpreter/commands/task_library_folders.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/workspace_startup.h"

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

bool WorkspaceHoldsWork(const Workspace& ws) {
  const std::string clearName = HostTextToInternal("CLEAR WS");
  const uint8_t length = ws.u8(hdr::kWorkspaceName);
  const bool ownName = length != clearName.size() ||
                       !std::equal(clearName.begin(), clearName.end(), ws.at(hdr::kWorkspaceName + 1, length));
  // The stack holds more than its bottom word while a level waits.
  const bool levels = ws.u32(hdr::kWorkspaceSize) - ws.u32(hdr::kStackPointer) > 4;
  return ownName || CountUsedSymbols(ws) > 0 || levels || !HoldsClearSystemVariables(ws);
}

}  // namespace zelk
