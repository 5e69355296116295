// A task's native files: its tie table over its host, kept beside the
// task's image and closed with it.
#pragma once

#include <memory>

#include "host/files/host_folders.h"
#include "host/files/native_host.h"
#include "host/files/workspace_paths.h"
#include "interpreter/engine/task_state.h"
#include "interpreter/files/native_ties.h"

namespace zelk {

class Workspace;

class TaskNativeFiles : public TaskState {
 public:
  explicit TaskNativeFiles(std::unique_ptr<NativeHost> host)
      : host_(std::move(host)), ties_(*host_) {}
  NativeTieTable& ties() { return ties_; }
  void BeforeWorkspaceReplaced() override { ties_.UntieAll(); }

 private:
  std::unique_ptr<NativeHost> host_;
  NativeTieTable ties_;  // after the host it uses: untied before it goes
};

// Gives the task its native files over a host; any it had are untied.  A
// task's start-up does this with the host its settings describe.
void InstallNativeFiles(Workspace& ws, std::unique_ptr<NativeHost> host);

// The POSIX host of a task: names in the library rows of the task's
// workspace, read at every name (they change when the task mounts a
// library); a blank row stands for the default workspace folder of the host
// folders, made when a name first needs it; library 99 is the home folder
// and libraries past 9 the library10 folder.  One-byte host characters are
// those of a translation pair.
std::unique_ptr<NativeHost> MakeTaskPosixHost(Workspace& ws, const HostFolders& folders,
                                              const std::string& library10, int translationPair);

// The task's tie table.  A task that installed none gets one over the POSIX
// host, with its library rows from the workspace and the default folder
// for a blank row.
NativeTieTable& NativeTiesOf(Workspace& ws);

}  // namespace zelk
