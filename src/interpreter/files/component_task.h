// A task's component files: its tie table and engine over its host file
// services, kept beside the task's image.  The task gives back every hold
// when it asks for a line of session input, and unties every file when its
// workspace goes.
#pragma once

#include <memory>
#include <string>

#include "host/files/host_file_access.h"
#include "host/files/host_folders.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/engine/task_state.h"
#include "interpreter/engine/workspace_services.h"
#include "interpreter/files/component_ties.h"
#include "interpreter/files/file_engine.h"

namespace zelk {

class Workspace;

class TaskComponentFiles : public TaskState {
 public:
  // `makeHost` builds the host services over the task's waits.
  template <typename MakeHost>
  TaskComponentFiles(Workspace& ws, MakeHost&& makeHost)
      : services_(ws), host_(makeHost(services_)), ties_(*host_, &services_), engine_(ties_) {}
  ~TaskComponentFiles() override = default;

  ComponentTieTable& ties() { return ties_; }
  FileEngine& engine() { return engine_; }
  void BeforeSessionInput() override { ties_.ReleaseAllHolds(); }
  void BeforeWorkspaceReplaced() override {
    ties_.ReleaseAllHolds();
    ties_.UntieAllComponentFiles();
  }

 private:
  WorkspaceServices services_;
  std::unique_ptr<HostFileAccess> host_;
  ComponentTieTable ties_;  // after the host it uses: untied before it goes
  FileEngine engine_;
};

// Makes the task's host file services over its waits.
using ComponentHostMaker = std::function<std::unique_ptr<HostFileAccess>(TaskServices&)>;

// Gives the task its component files over the host that `makeHost` makes;
// any it had are untied.  A task's start-up does this with the host its
// settings describe.
void InstallComponentFiles(Workspace& ws, const ComponentHostMaker& makeHost);

// The POSIX host of a task: names in the library rows of the task's
// workspace, read at every name (they change when the task mounts a
// library); a blank row stands for the default workspace folder; library 99
// is the home folder and libraries past 9 the library10 folder.
ComponentHostMaker TaskPosixComponentHost(Workspace& ws, const HostFolders& folders,
                                          const std::string& library10);

// The task's component files.  A task that installed none gets them over
// the POSIX host with the folders of its environment.
TaskComponentFiles& ComponentFilesOf(Workspace& ws);

}  // namespace zelk
