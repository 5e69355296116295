// The commands that end, keep or replace the active workspace: SAVE and
// SSAVE, LOAD, SLOAD and XLOAD, DROP and SDROP, CLEAR, OFF, CONTINUE, and
// the LIB listing.  Locks are checked with the key typed, trying the key
// with the marker bit set and then clear.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "interpreter/engine/command_entry.h"

namespace zelk {

class Workspace;

int SaveCurrentWorkspace(Workspace& ws, const CommandArguments& a);
int SaveNamedWorkspace(Workspace& ws, const CommandArguments& a);
// LOAD, SLOAD and XLOAD: after a load the read-execute loop restarts (with
// ⍎⎕LX pending unless XLOAD of a workspace that allows attentions, or the
// command ran inside execute); a refusal returns 12 and changes nothing.
int LoadWorkspace(Workspace& ws, const CommandArguments& a);
int DropWorkspace(Workspace& ws, const CommandArguments& a);
int ClearCommand(Workspace& ws, const CommandArguments& a);
int ClearWithSize(Workspace& ws, const CommandArguments& a);
int OffCommand(Workspace& ws, const CommandArguments& a);
// Saves under CONTINUE in library 0 and ends the session; a failed save is
// reported and the session goes on with the workspace as it was.
int ContinueCommand(Workspace& ws, const CommandArguments& a);
int ListLibraryCommand(Workspace& ws, const CommandArguments& a);

// The host path of the workspace file `a` names, when the file exists and
// its lock agrees with the key typed (the check LOAD, DROP and COPY make
// before they touch the file).  Otherwise "ws not found", "ws locked" or the
// host's error has been printed and nothing is returned.
std::optional<std::string> ExistingUnlockedFile(Workspace& ws, const CommandArguments& a);

// Whether the workspace file that a file-name argument (internal
// characters: [library] name, quoted or not) names can be opened: the check
// made before a workspace named at start-up is loaded.
bool WorkspaceFileOpens(Workspace& ws, const std::string& argument);

// Readies the active workspace to be written as a workspace file, as a save
// does: the immediate-execution control structure released, the heap
// compacted, the image checked, stamped and marked with the format.  False
// (nothing printed) when the workspace cannot be saved now.
bool ReadyWorkspaceImage(Workspace& ws);

// A workspace that took objects from the file at `path` (a )COPY, )PCOPY
// or )IN of it) which a session on an interpreter server made is that
// server's from then on, as one loaded from such a file is: its latent
// expression waits for the user at every later load of a save of it.  The
// user is told at once.  `server`, when given, is what a look before the
// copy found; an empty one is looked at again.
void MarkCopiedFromServerFile(Workspace& ws, const std::string& path,
                              const std::optional<std::string>& server = std::nullopt);

// Which server's session made the file at `path`, as the task's record of
// such files says (empty: none; nothing: the record cannot be read).  A
// wait for the record that an attention stopped (another process holds
// its lock) is INTERRUPT.
std::optional<std::string> ServerThatMadeWorkspaceFile(Workspace& ws, const std::string& path);

// Writes a file of the active workspace's (a transfer file) as SaveWorkspace
// writes its image: through the task's files (a server session's are its client's), and when the workspace
// is a server's, noted in the record as that server's before it has its
// name, and the user told (refused, the reason printed, when the record
// cannot note it).  0, or the error number (printed by the caller); -1 for
// a refusal already printed.
int WriteWorkspaceFileMarked(Workspace& ws, const std::string& path, const std::vector<uint8_t>& bytes);

// Takes the workspace apart before it goes: every shared variable is
// retracted and the output capture released.
void TearDownWorkspace(Workspace& ws);

}  // namespace zelk
