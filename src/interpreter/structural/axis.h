// Brackets and axes: collecting what stands between brackets (or between
// parentheses with semicolons) into an index list, empty brackets, and
// attaching an axis to a function.  How an axis is recorded, and its reading
// at a call, is engine/call_axes.h.
#pragma once

#include <cstdint>

#include "interpreter/engine/call_axes.h"

namespace zelk {

class Workspace;

// Builds the index list from the entries above the nearest entry of
// `closingClass` (4 for ], 5 for )), which it replaces; returns true when a
// position was empty.  The stack and every object are untouched when it fails.
bool CollectBracketList(Workspace& ws, uint8_t closingClass);

// The executor's step for a [ whose binding strengths neither shift nor
// reduce: the bracket contents become an index list; returns state 9.
int CloseBracketList(Workspace& ws);
// The same for a ( over a list separated by semicolons; returns state 9.
int CloseParenList(Workspace& ws);
// Action 0E01: [ directly over ].
int EmptyBrackets(Workspace& ws);
// Action 0E02: an index list beneath a function becomes its axis.
int ApplyAxis(Workspace& ws);

}  // namespace zelk
