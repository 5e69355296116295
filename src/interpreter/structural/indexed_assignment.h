// Indexed assignment A[I;J;…]←V: stores V's elements at the positions that
// A[I;J;…] would select.
//
// Every index and V's shape are checked before anything is stored, and every
// store that can fail (a wider type, a nested rebuild, a copy for a name
// still waiting to be read further right) is built in a new object that
// replaces A's value only when complete: a failed indexed assignment leaves
// A as it was.  ⎕LX and ⎕FC are assigned through their own checks on a copy
// of their value.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// The assignment half of IndexArray.  Stack, top first: the target name, the
// index list, the assignment arrow, the value.  On return the value alone is
// left, its auxiliary byte 1 (an assignment's value, not displayed).
void IndexedAssignment(Workspace& ws);

// ⎕LX[I]← and ⎕FC[I]← may go on (⎕LX only when it has a value); any other
// system variable, ⎕ or ⍞ is an INDEX ERROR.  The name is then pushed.
int PrepareIndexedSystemVariable(Workspace& ws);

}  // namespace zelk
