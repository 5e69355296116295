// Assignment of values to names: a user name's symbol record takes over the
// value's object (or a copy of a named source's), and names further right
// that have not been looked up yet keep the value they had.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// The largest value stored into a name's old object of the same size rather
// than relinked: copying a few bytes beats leaving a hole below the heap top.
constexpr uint32_t kInPlaceAssignmentBytes = 64;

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

// The record of the name the result of the dyadic call on the stack (left,
// function and right argument on top, the right one at `rightEntry`) is
// about to be assigned to, when the call may make the assignment itself:
// the lookahead is ←, the token to its left names a variable whose value
// its record alone holds, no reference to the name waits further right, and
// the call is the statement's own (no operator's frame or link lies beneath
// it: an operator's calls see the statement's lookahead too) and completes
// the plain way.  −1 otherwise.  A caller that then
// changes the value in place does so only after polling the host
// (PollBeforeReassignment), counts the assignment (CountReassignment) and
// ends with CompleteReassignment (executor.h).
int64_t RecordAssignedFromCall(Workspace& ws, uint32_t rightEntry);

// The same when, besides, the name is the one the left argument stands for
// and the right argument is not that name (R←R,X).
int64_t RecordReassignedFromLeftArgument(Workspace& ws, uint32_t leftEntry, uint32_t rightEntry);

// What an assignment does to a name's reference count when the value changes
// in its own object: a count of 0 becomes 1 (unless the name is local).
void CountReassignment(Workspace& ws, int64_t record);

// The system variables, ⎕ and ⍞ and shared variables; returns state 9.
int AssignSystemVariable(Workspace& ws);

}  // namespace zelk
