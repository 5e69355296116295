// File names as the interpreter gives them (internal characters, perhaps
// led by a library number) turned into host paths.  The path rules are those
// of workspaces; no extension is added here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/files/host_folders.h"

namespace zelk {

// Where the libraries are: the ten library rows of the task (host text,
// blank-padded or blank), the folder a blank row stands for, the home
// folder, the folder of every number from 10 on, and the file of the
// workspace the task last loaded or saved (empty when none), whose folder
// is library 99 and the folder of tilde names.  Folders may end with "/" or
// not.
struct LibraryFolders {
  std::array<std::string, 10> rows;
  std::string defaultFolder;
  std::string homeFolder;
  std::string library10;
  std::string referencePath;
};

// The library folders as they stand when asked (a task's rows change as it
// runs; TaskLibraryFolders in interpreter/commands/task_library_folders.h
// reads them).
using LibraryFoldersSource = std::function<LibraryFolders()>;

// The folder of a library number, ending with "/" (library 10 and above,
// and negative numbers, take the library10 folder as it stands; library 99
// is the folder of the workspace last loaded or saved, or the home folder
// before there is one).
std::string LibraryToPath(int64_t library, const LibraryFolders& folders);

// The path of a tilde name: "~" and a workspace name.  The name is the
// workspace last loaded or saved when it is that file's whole name, with or
// without ".aws" (the matched flag is then set): "~Accounts" reaches
// Accounts.aws, "~A" never does.  Any other name is a file of that name in
// library 99's folder.  "~/" begins a path in the home folder.
std::string ExpandTildeName(std::string_view name, const LibraryFolders& folders, bool& matched);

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
