// The system-error dump's layout.
#include "interpreter/commands/system_error_dump.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "host/files/host_folders.h"
#include "host/files/workspace_paths.h"
#include "interpreter/commands/task_library_folders.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"

namespace zelk {

namespace {

constexpr int64_t kHostPartBytes = 1024;
constexpr size_t kZeroBytes = 8192;

}  // namespace

std::string LibraryZeroFolder(const Workspace& ws) {
  LibraryFolders folders;
  folders.rows = LibraryRowsOf(ws);
  folders.defaultFolder = DefaultWorkspaceFolder(HostFoldersFromEnvironment());
  return LibraryToPath(0, folders);
}

std::optional<std::string> WriteSystemErrorDump(const Workspace& ws, const std::string& folder,
                                                const DumpWriter& write) {
  // The heap top of an inconsistent workspace may lie anywhere: the image
  // written stops at the workspace's end.
  const int64_t imageBytes = std::min<int64_t>(ws.u32(hdr::kHeapTop), int64_t(ws.size()));
  static const std::array<uint8_t, kZeroBytes> kZeros{};
  const std::array<std::span<const uint8_t>, 3> parts = {
      std::span<const uint8_t>(ws.at(host::kChannelNames, kHostPartBytes), size_t(kHostPartBytes)),
      std::span<const uint8_t>(kZeros),
      std::span<const uint8_t>(ws.at(0, imageBytes), size_t(imageBytes)),
  };
  return WriteDumpFile(folder, parts, write);
}

}  // namespace zelk
