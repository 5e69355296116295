// File names as the interpreter gives them (internal characters, perhaps
// led by a library number) turned into host paths.  The path rules are those
// of workspaces; no extension is added here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "host/host_folders.h"

namespace zelk {

class Workspace;

// Where the libraries are: the ten library rows of the task (host text,
// blank-padded or blank), the folder a blank row stands for, the folder of
// library 99 and the folder of every other number.  Folders may end with
// "/" or not.
struct LibraryFolders {
  std::array<std::string, 10> rows;
  std::string defaultFolder;
  std::string homeFolder;
  std::string library10;
};

// The rows of the task's library table (host block) as host text.
std::array<std::string, 10> LibraryRowsOf(const Workspace& ws);

// The library folders as they stand when asked (a task's rows change as it
// runs).
using LibraryFoldersSource = std::function<LibraryFolders()>;

// The library folders of a task: its library rows (a blank row is the
// default workspace folder, created when first needed), $HOME for library
// 99, and the library10 folder (the default one when blank) for the rest.
LibraryFoldersSource TaskLibraryFolders(Workspace& ws, const HostFolders& folders,
                                        const std::string& library10);

// The folder of a library number, ending with "/" (library 10 and above,
// and negative numbers, take the library10 folder as it stands).
std::string LibraryToPath(int64_t library, const LibraryFolders& folders);

// The host path of a name of at most 255 characters: digits, blanks or tabs
// and a file name choose that library's folder; a file name holding "/" is
// a path as it stands; any other name lies in library 0.  False when the
// name is longer, empty, or holds a character with no Unicode equivalent.
bool WorkspaceNameToPath(const uint8_t* name, size_t length, const LibraryFolders& folders,
                         std::string& path);

// The path a file call is given: a path formed from a name keeps a leading
// ↑ or ↓ (rows of the tie tables keep and compare it), which the file
// system never sees.
std::string HostCallPath(const std::string& path);

}  // namespace zelk
