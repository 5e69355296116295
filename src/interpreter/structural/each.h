// Each: f¨B and A f¨B apply the operand to every item of the argument, or to
// corresponding items of the two arguments, and collect the results.  The
// operand is always called through the executor, once per item, from a
// resume frame (codes 0 and 4).  An empty argument calls the operand once on
// the prototype items, or not at all, to find the empty result's prototype
// (codes 32 and 36); the outer product's empty results use the same step.
#pragma once

#include <cstdint>

#include "interpreter/engine/dispatch.h"

namespace zelk {

class Workspace;

// The seams of the derived function of ¨: the dispatch hands over with the
// operator's call on the stack (the all-zero left entry or the left argument
// on top, the function entry, the right argument) and the argument
// descriptors loaded.  They return state 1 or 0 (a call is pending) or 2.
int EachMonadic(Workspace& ws);
int EachDyadic(Workspace& ws);

// Resume codes 0 and 4: an item's call returned.
int EachContinue(Workspace& ws);
// Resume codes 32 and 36: the call on the prototype items returned.
int EachEmptyResume(Workspace& ws);

// The empty result's prototype, from a frame pushed with code 32 or 36 and
// count 0: a link, the right item (the argument's prototype item when it is
// empty, else its next item), and either a call of the operand on it (and on
// the left item, for a dyadic frame) or, for an operand that must not be
// called on prototypes, the right item's own prototype.  The frame's initial
// value names the owner slot of the argument whose shape the result takes; 0
// means the left argument's shape followed by the right one's (the outer
// product).  Returns the executor state.
int StartEmptyResult(Workspace& ws, uint32_t frame, bool dyadic);

}  // namespace zelk
