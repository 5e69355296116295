// A task's library folders, read from the library table of its host block.
#pragma once

#include <array>
#include <string>

#include "host/files/host_folders.h"
#include "host/files/workspace_paths.h"

namespace zelk {

class Workspace;

// The rows of the task's library table (host block) as host text.
std::array<std::string, 10> LibraryRowsOf(const Workspace& ws);

// The library folders of a task: its library rows (a blank row is the
// default workspace folder, created when first needed), $HOME for library
// 99, and the library10 folder (the default one when blank) for the rest.
LibraryFoldersSource TaskLibraryFolders(Workspace& ws, const HostFolders& folders,
                                        const std::string& library10);

}  // namespace zelk
