// The workspace commands of the session window's File menu: the system
// command line each submits (as if typed), the list of recently used
// workspaces in the other INI file and its menu captions, and the renaming
// of a workspace's window sections in the desktop INI file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

class TMemIniFile;

// A workspace command word in internal characters with its trailing blank:
// ")LOAD " is the right parenthesis and the lower-case letters (the
// internal codes of the capitals), then a blank.
std::string InternalCommandWord(std::string_view upperCaseWord);

// The line a workspace command submits for a host file: the command word,
// a blank and the path in quotes in internal characters, each quote
// doubled.  The line is refused, with the message to show, when the path
// is empty, longer than the host allows, holds a control character or a
// character the internal set cannot hold, or when the line would not fit
// the interpreter's input line (`longestLine` bytes).
struct WorkspaceCommandLine {
  bool ok = false;
  std::string line;     // internal characters
  std::string refusal;  // the message when refused
};
WorkspaceCommandLine BuildWorkspaceCommandLine(std::string_view internalWord, const std::string& hostPath,
                                               size_t longestLine);

// The names of an INI file's sections, in file order.
std::vector<std::string> IniSectionNames(const TMemIniFile& ini);

// The section of the other INI file that lists the recent workspaces under
// the keys "0" to "4", "0" the latest.
inline constexpr char kRecentWorkspacesSection[] = "recent workspaces";
inline constexpr int kRecentWorkspaces = 5;

// The recent paths, latest first.
std::vector<std::string> ReadRecentWorkspaces(const TMemIniFile& ini);
// Puts the path first; an earlier entry of the same path goes, and the list
// keeps at most five.
void AddRecentWorkspace(TMemIniFile& ini, const std::string& path);

// The captions of the Open Recent items for the paths: the file name
// without folders (after the last "/", else the last ":"), ".aws" cut off
// (any case) from names longer than five characters; two items of the
// same caption both show their full paths; in the screen set's text a
// menu shows (the paths are host text).
std::vector<std::string> RecentWorkspaceCaptions(const std::vector<std::string>& paths);

// The window sections of the desktop INI file are named by the workspace,
// a colon and a key.  Moves the old name's sections to the new name
// (dropping the new name's older ones), then keeps the last 100 sections.
// False when nothing changed (equal names).
bool RenameWorkspaceSections(TMemIniFile& ini, const std::string& oldName, const std::string& newName);
inline constexpr size_t kMostWindowSections = 100;

}  // namespace zelk
