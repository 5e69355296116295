// A task's component files: its tie table and engine over its host file
// services, kept beside the task's image.  Going, it gives back every hold
// and unties every file.
#pragma once

#include <memory>

#include "host/host_file_access.h"
#include "interpreter/files/component_ties.h"
#include "interpreter/files/file_engine.h"

namespace zelk {

class TaskServices;
class Workspace;

class TaskComponentFiles {
 public:
  // `task` (may be null) serves the waits of holds and busy files.
  TaskComponentFiles(std::unique_ptr<HostFileAccess> host, TaskServices* task)
      : host_(std::move(host)), ties_(*host_, task), engine_(ties_) {}
  ComponentTieTable& ties() { return ties_; }
  FileEngine& engine() { return engine_; }

 private:
  std::unique_ptr<HostFileAccess> host_;
  ComponentTieTable ties_;  // after the host it uses: untied before it goes
  FileEngine engine_;
};

}  // namespace zelk
