// What every front end gives an interpreter task before it starts: its
// native files, component files and workspace files over the host's
// folders and the library settings.  The terminal and the window
// application start their tasks alike.
#pragma once

#include "host/files/workspace_files.h"

namespace zelk {

class Workspace;
struct Settings;

// `calls` carry the task's workspace files (the stored workspace of a
// standalone application reads through its own); they must outlive the task.
void InstallTaskFiles(Workspace& ws, const Settings& settings,
                      WorkspaceFileCalls& calls = PosixWorkspaceFileCalls());

}  // namespace zelk
