// Dyadic ⎕DR: the bits of an array seen as elements of another simple type
// (1 boolean, 2 integer, 3 floating point, 4 character), as if the data were
// stored most significant byte first, booleans first element in the top
// bit.  Each row along the last axis is converted on its own; a row that
// does not fill its last element is padded with zero bits.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// The handler: both argument objects, with the left and right descriptors
// set up over them; the result is left on the stack top.
void QuadDr(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
            uint32_t propertyWord);

}  // namespace zelk
