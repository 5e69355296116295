// What a task keeps beside its image for its workspace files: where its
// libraries are, the system calls the files go through, and its one
// workspace stream.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/files/host_folders.h"
#include "host/files/workspace_files.h"
#include "host/files/workspace_paths.h"
#include "interpreter/engine/task_state.h"

namespace zelk {

class Workspace;

class TaskWorkspaceFiles : public TaskState {
 public:
  TaskWorkspaceFiles(LibraryFoldersSource folders, WorkspaceFileCalls& calls)
      : folders_(std::move(folders)), calls_(calls), stream_(calls) {}

  // The library folders as they stand now (the rows may change as the task
  // runs), with the workspace last loaded or saved.
  LibraryFolders Folders() const {
    LibraryFolders folders = folders_();
    folders.referencePath = lastWorkspacePath;
    return folders;
  }
  // The file of the workspace the task last loaded or saved.
  std::string lastWorkspacePath;
  // A file whose replacement the user has confirmed in the window
  // application's Save As dialog: the next save under another name may
  // write over it although it holds another workspace.  Bound to that
  // exact path, and taken by the next )SAVE or )SSAVE whatever its outcome.
  std::string confirmedReplacement;
  // The name CONTINUE saves under in the default library (internal
  // characters), when not CONTINUE itself: the window application's save
  // at a hangup gives each session but the one in front a name of its own,
  // so that no session's save replaces another's.
  std::string continueName;
  // The client's record of the files sessions on interpreter servers made
  // on this machine (host/files/server_made_files.h), for a task whose
  // files are this machine's: a workspace it names loads without running
  // its latent expression.  Empty: none (a task whose files are a
  // client's).
  std::string serverMadeFiles;
  // The server whose session made the file the active workspace was loaded
  // from, as that record names it; empty for a workspace of the user's.
  // The mark follows the workspace, not the file: every save of it goes
  // into the record as that server's, so that its latent expression never
  // runs later as the user without his knowing, until the user himself
  // assigns ⎕LX.  A clear workspace, or another one loaded, has its own.
  std::string madeByServer;
  // The folder CONTINUE saves in when not the default library (host text,
  // ending in "/"): a library that did not take a hangup's save (a full or
  // read-only disc) leaves the home folder.
  std::string continueFolder;
  // Why the last save of the workspace failed, as the system tells it
  // (host text; empty after a save that went through).
  std::string lastSaveFailure;
  // The files the active workspace was loaded from or saved to since it
  // was loaded (the last few): carried on in it, each is one a save at an
  // ending may take the place of.  A file someone else put under such a
  // name since is not among them.
  std::vector<FileIdentity> ownFiles;
  void NoteOwnFile(const std::optional<FileIdentity>& file) {
    constexpr size_t kMostOwnFiles = 8;
    if (!file) return;
    if (ownFiles.size() == kMostOwnFiles) ownFiles.erase(ownFiles.begin());
    ownFiles.push_back(*file);
  }
  // Where CONTINUE saved the workspace at an ending (host text: the file's
  // path), once it did: the name it took, which need not be the name it
  // was given (a name another's file holds is passed over).  Shared, so
  // that a front end reads it after the task has ended.
  std::shared_ptr<std::string> continueSavedAs = std::make_shared<std::string>();
  WorkspaceFileCalls& calls() { return calls_; }

  void BeforeWorkspaceReplaced() override {
    madeByServer.clear();
    ownFiles.clear();
  }
  void LatentExpressionSetByUser() override { madeByServer.clear(); }
  WorkspaceStream& stream() { return stream_; }

 private:
  LibraryFoldersSource folders_;
  WorkspaceFileCalls& calls_;
  WorkspaceStream stream_;
};

// Gives the task its workspace files; `calls` must outlive the task.
void InstallWorkspaceFiles(Workspace& ws, LibraryFoldersSource folders,
                           WorkspaceFileCalls& calls = PosixWorkspaceFileCalls());

// The task's workspace files, made from the environment's folders when none
// were installed.
TaskWorkspaceFiles& WorkspaceFilesOf(Workspace& ws);

// Whether the workspace holds anything of the user's, anything a clear
// workspace of a new session would not: a name of its own (one was loaded
// or saved), a name in use, a level waiting, or a system variable it keeps
// set otherwise (HoldsClearSystemVariables).
bool WorkspaceHoldsWork(const Workspace& ws);

}  // namespace zelk
