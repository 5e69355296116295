// Standalone applications: a workspace turned into an application folder of
// its own, and the runtime mode of a program started from one.
//
// An application folder ("Calc.app") holds
//   Calc                     the program (a copy of the running one)
//   Resources/Calc.rsrc      its resource file
//   Resources/Workspace      the stored workspace: the workspace size in KB
//                            as a 32-bit number in native byte order, then the
//                            image as a workspace file holds it
//   Info.plist               the application's name and kind, as text
//   PkgInfo                  "APPL????"
// A program whose folder is named *.app and holds a stored workspace of at
// least 500 bytes runs in runtime mode: the workspace is loaded at start-up,
// the preference file is neither read nor written.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <set>
#include <span>
#include <string>

#include "host/files/workspace_files.h"

namespace zelk {

// The running program's files.
struct ApplicationFiles {
  std::string executable;    // the program itself
  std::string resourceFile;  // the resource file it reads
  std::string bundle;        // the application folder it runs from, or empty
};

// The files of the program running now: its folder is an application
// folder when named *.app (case aside); the resource file is the folder's
// Resources/<program>.rsrc there, else zelk.rsrc beside the program.
ApplicationFiles RunningApplication();
// The same for a program at a given path.
ApplicationFiles ApplicationFilesOf(const std::string& executable);

// The stored workspace's path inside an application folder.
std::string BundledWorkspacePath(const std::string& bundle);

// Bytes before the image in the stored workspace file: the size word.
inline constexpr int64_t kBundledSizeBytes = 4;
// A stored image shorter than this does not count.
inline constexpr int64_t kSmallestBundledImage = 500;

// 0 when the folder holds no usable stored workspace (none, unreadable, an
// image under 500 bytes, no folder at all); otherwise the stored workspace
// size in KB, or -1 when it is 0.  Never fails.
int64_t FindBundledWorkspace(const std::string& bundle);

// The workspace file calls of a program in runtime mode: the stored
// workspace reads as a workspace file (its size word passed over), so the
// ordinary loader checks it, refuses an image larger than the workspace and
// never loads part of one.  Every other file goes through unchanged.
class BundledWorkspaceFileCalls : public WorkspaceFileCalls {
 public:
  explicit BundledWorkspaceFileCalls(std::string storedPath) : stored_(std::move(storedPath)) {}
  int Open(const char* path, int flags, mode_t mode) override;
  int Stat(int fd, struct stat& info) override;
  int Close(int fd) override;

 private:
  std::string stored_;
  std::set<int> storedDescriptors_;
};

// Builds the application folder at `destination` (".app" is added unless
// the name ends so, case aside): the program and resource file of `source`
// under the application's name (the destination's last part without
// ".app"), Info.plist naming it (escaped for XML), PkgInfo, and the stored
// workspace: `sizeKilobytes` followed by the image's pieces.  The folder is
// built beside the destination under a temporary name and takes the
// destination's place (a folder already there is replaced) only once every
// file is complete; on any failure the half-built folder is removed and
// what stood at the destination is untouched.  No shell is run; the path is
// used as given.  0, or 68 (FILE I/O ERROR) on any failure.
int PackageStandaloneApp(const std::string& destination, const ApplicationFiles& source,
                         uint32_t sizeKilobytes, std::span<const std::span<const uint8_t>> image);

// The destination folder PackageStandaloneApp builds and the application's
// name, for a destination as the user gave it.
std::string StandaloneFolderPath(const std::string& destination);
std::string StandaloneAppName(const std::string& folderPath);

// The Info.plist text of an application of that name (lines end with LF).
std::string StandaloneInfoPlist(const std::string& appName);

}  // namespace zelk
