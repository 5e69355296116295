// Selective assignment: (expression)←V stores V into the elements of the
// variable A that the expression, applied to A, would select, as in
// (2↑A)←V, ((A>5)/A)←0, (,M)←V, (1 1⍉M)←0, (↑A)←V, (I⊃A)←V and (∊A)←V.
//
// The expression runs on a stand-in for A's value whose elements name A's
// positions: tags, the integers 0x80000000 + k for element k in ravel order.
// The stand-in's stack entry carries the selective-assignment mark, which a
// primitive passes on from its right argument to its result; only the
// primitives that move elements without computing new ones may take a marked
// argument.  When the parenthesis around the expression closes, the tags the
// result holds say which positions were selected, and V is stored there with
// the rules of indexed assignment.
//
// For a nested A selected through ∊, ⊃ or a ↑ that another function follows,
// the stand-in is a tree of A's shape and nesting whose simple elements are
// the tags of ∊A; V then goes into A's leaves, or, when first or pick chose a
// whole item, replaces that item.  Each item of the tree carries its number
// (in pre-order, A itself 0) in its head word, which first and pick report.
//
// (I⊃A)←V with a left argument of constants and variable names takes a
// direct path: pick locates the element in A itself and stores V there.
//
// Nothing is stored until every check has passed: a failed selective
// assignment leaves A exactly as it was.
#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/structural/first_pick.h"

namespace zelk {

class Workspace;

// Seam of the assignment action: one name has been read inside the
// parentheses and the lookahead is the function before it.  The name's
// entry is on the stack top, ← and V beneath it.  Returns the shift state.
int BeginSelectiveAssignment(Workspace& ws);

// Seam of the assignment action for a selection that ends in brackets:
// inside the parentheses the lookahead ] came before any name.  The name the
// brackets index (directly, or through parenthesised functions of it, as in
// ((,A)[I])←V) is found further left; the frame is pushed over its entry
// and the stand-in waits until the executor reads the name, after the index
// expressions.  DOMAIN ERROR when no name stands there.
int BeginIndexedSelectiveAssignment(Workspace& ws);

// Seam of the executor's reader: the name an indexed selection waits for is
// the lookahead; the marked stand-in takes its place there.
int PlaceSelectiveStandIn(Workspace& ws);

// Seam of the closing parenthesis over the marker the beginning left: the
// selection is on the stack top.  Stores V, leaves V (not displayed) on the
// stack top and the token before the parenthesis in the result register.
int CompleteSelectiveAssignment(Workspace& ws);

bool SelectiveAssignmentInProgress(const Workspace& ws);

// First or pick selected one element (-1) or the item whose head word holds
// `item` (its number in the selection tree).
void NoteFirstOrPick(Workspace& ws, int32_t item);

// Whether the pick being dispatched is the one a direct path waits for;
// consumes the request either way.
bool PickStoresHere(Workspace& ws);

// The direct path's store: V goes to the element pick located along `path`
// (every step from A down; none when pick's left argument was empty, which
// makes V A's whole new value).
void AssignPickedElement(Workspace& ws, const std::vector<LocatedElement>& path);

}  // namespace zelk
