// Assignment of values to names: a user name's symbol record takes over the
// value's object (or a copy of a named source's), and names further right
// that have not been looked up yet keep the value they had.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// Assigns the value entry at `valueEntry` to the name whose token is
// `targetToken` (the lookahead holds it).  Deferred (the names of a multiple
// assignment): the stack is left as it is, the scan for pending references
// starts at `scanStart`, and a pending reference that takes over the old
// value becomes the right descriptor's holder.  Returns the next state: 10,
// or 9 after an ignored assignment.
int AssignName(Workspace& ws, uint16_t targetToken, uint32_t valueEntry, uint32_t scanStart,
               bool deferred);

// A name further right that has not been looked up yet (a value or left-
// argument entry holding its token, from the stack entry at `from` up to the
// statement's mark) keeps the value the name had: the first such entry takes
// over the object `old`.  Returns whether one did; if not, the caller
// releases the object.  Deferred: see AssignName.
bool HandOldValueToPendingReference(Workspace& ws, uint16_t target, uint32_t old, uint32_t from,
                                    bool deferred);

// The record of the name a dyadic call's left argument stands for, when the
// call's result is about to be assigned to that very name and the name's
// value may be changed in place instead (R←R,X): the lookahead is ←, the
// token to its left is the name, the name is a variable whose value its
// record alone holds, the right argument is not the name, no reference to
// the name waits further right, and the call completes the plain way.  −1
// otherwise.  The caller changes the value only after polling the host
// (PollBeforeReassignment) and ends with CompleteReassignment (executor.h).
int64_t RecordReassignedFromLeftArgument(Workspace& ws, uint32_t leftEntry, uint32_t rightEntry);

// The system variables, ⎕ and ⍞ and shared variables; returns state 9.
int AssignSystemVariable(Workspace& ws);

}  // namespace zelk
