// The forms of system functions whose arguments the dispatch itself reads:
// the representation code of ⎕DR, the left argument of ⎕EDIT,
// the key number of dyadic ⎕PFKEY and the object name of dyadic ⎕WI.  Each
// is the handler of its form; the arguments are loaded and checked against the
// system name's flags already.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// ⎕DR R: the representation of R's elements, (element type - 3) ÷ 2: 1
// boolean, 2 integer, 3 floating point, 4 character, 5 16-byte cells, 6
// nested, 8 four-byte items.  An empty integer vector whose object carries
// more than its header and shape gives 5.
void QuadDrMonadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);

// ⎕EDIT R (mode 0) and L ⎕EDIT R (L one integer 0 to 2).
void QuadEditMonadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadEditDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);

// L ⎕PFKEY R: L the text of function key R.  The result is an empty integer
// vector, not displayed.
void QuadPfkeyDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
// ⎕PFKEY R: the text of function key R (1 to 45), empty when unset.
void QuadPfkeyMonadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);

}  // namespace zelk
