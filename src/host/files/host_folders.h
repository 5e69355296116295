// The folders the host keeps its files in: the preferences folder, the
// default workspace folder and the application's folder, found from the
// environment the way a desktop user's programs find them, and the local
// time as the preference file's "Created" line shows it.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace zelk {

// Absolute folder paths without a trailing "/"; empty when unknown.
struct HostFolders {
  std::string preferences;  // $XDG_CONFIG_HOME/ZELK, else ~/.config/ZELK
  std::string workspaces;   // $XDG_DATA_HOME/ZELK/workspaces, else ~/.local/share/...
  std::string application;  // the folder of the executable, or the one above a bin
};

using EnvironmentLookup = std::function<const char*(const char*)>;

// The folders for the environment `lookup` reads (the process environment
// unless another is given) and the running executable.  Relative
// XDG_CONFIG_HOME and XDG_DATA_HOME values are ignored, as the XDG rules
// ask; without HOME the user's home folder comes from the password database.
HostFolders HostFoldersFromEnvironment(const EnvironmentLookup& lookup = {});

// The application folder of an executable's path: its folder, or the folder
// above when that one is named bin (in any case).
std::string AppFolderFromExecutable(std::string_view executablePath);

// Creates a folder and any missing parents (mode 0700); true when it exists
// as a folder afterwards.
bool EnsureFolder(const std::string& path);

// The path of a file in a subfolder (may be empty) of the application folder;
// empty when the application folder is unknown.
std::string PathInAppFolder(const HostFolders& folders, std::string_view subfolder,
                            std::string_view name);

// The preference file's path, creating the preferences folder when it is
// missing; empty when there is no preferences folder.
std::string PreferencesFilePath(const HostFolders& folders);
inline constexpr char kPreferenceFileName[] = "ZELK Preferences";

// The path of a file in the preferences folder; empty when there is none.
std::string PathInPreferencesFolder(const HostFolders& folders, std::string_view name);

// The default workspace folder, created when missing.
std::string DefaultWorkspaceFolder(const HostFolders& folders);

// The folder temporary files go in: $TMPDIR when it names an absolute
// path, else /tmp; no trailing "/".
std::string TemporaryFolderBase();

// A folder of the user's alone for the work an ending keeps when neither
// the library nor the home folder takes it (a full or read-only disc):
// made anew under TemporaryFolderBase() (and under /tmp when that one
// takes none) as "ZELK-saved-work-USER-XXXXXX", its last six characters
// chosen so that no file, folder or link is there; mode 0700, owned by the
// user, never a link followed or anything there replaced.  Its path ending
// in "/", or empty with `failure` saying why none could be made.
std::string MakePrivateSaveFolder(std::string& failure);

// A local time in the C library's ctime form, line end included:
// "Thu Dec 10 22:53:00 2026\n".
std::string CtimeText(std::time_t when);

}  // namespace zelk
