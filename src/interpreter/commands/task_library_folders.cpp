// A task's library folders, read from the library table of its host block.
#include "interpreter/commands/task_library_folders.h"

#include <cstdlib>

#include "base/charset.h"
#include "host/exchange/host_text.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"

namespace zelk {

std::array<std::string, 10> LibraryRowsOf(const Workspace& ws) {
  std::array<std::string, 10> rows;
  for (int r = 0; r < 10; ++r) {
    const uint8_t* row = ws.at(host::kLibraryTable + r * host::kLibraryRowBytes,
                               host::kLibraryRowBytes);
    // A row is blank-padded; a character without a host equivalent ends it.
    size_t length = host::kLibraryRowBytes;
    while (length > 0 && row[length - 1] == ch::kBlank) --length;
    if (!InternalToHostText(row, length, rows[r])) rows[r].clear();
  }
  return rows;
}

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

}  // namespace zelk
