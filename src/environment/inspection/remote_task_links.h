// The editor's link and the inspection windows' inspector for a task whose
// interpreter runs in an interpreter server: each question is a request to
// the server, asked only while it waits for the client.
#pragma once

#include <memory>

#include "environment/inspection/editor_task_link.h"
#include "environment/inspection/workspace_inspector.h"

namespace zelk {

class APLTaskRemote;

std::unique_ptr<EditorTaskLink> MakeRemoteEditorTaskLink(APLTaskRemote& task);
std::unique_ptr<WorkspaceInspector> MakeRemoteWorkspaceInspector(APLTaskRemote& task);

}  // namespace zelk
