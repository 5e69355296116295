// )COPY, )PCOPY and their silent forms )SCOPY and )SPCOPY: variables,
// functions, operators and groups brought from a saved workspace into the
// active one.  The saved workspace is read into a block of its own and the
// objects are taken from there; the active workspace is kept whole in
// memory while they are defined, and a failure puts it back as it was.
#pragma once

#include "interpreter/engine/command_entry.h"

namespace zelk {

class Workspace;

// COPY and SCOPY: every variable, function, operator and group of the saved
// workspace, or the names listed ((V) standing for the names in the rows of
// the saved workspace's character variable V; a group brings its members).
// A name in the active workspace takes the copied value.  Names the saved
// workspace lacks are listed after NOT FOUND:, copied functions the line
// processor would not take as a definition after NOT COPIED:.
int CopyCommand(Workspace& ws, const CommandArguments& a);

// PCOPY and SPCOPY: the same, but a name that has a value keeps it and is
// listed after NOT COPIED:; a name without a value is filled.
int ProtectedCopyCommand(Workspace& ws, const CommandArguments& a);

}  // namespace zelk
