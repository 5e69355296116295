// Partition (dyadic ⊂, L⊂[K]R): the right argument cut along one axis into
// the pieces that a vector of non-negative integers marks, as the vector
// items of a nested array.  A piece starts where an element of L is above
// the one before it and runs while the elements stay non-zero and do not
// rise; a zero drops its position.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

void Partition(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
               uint32_t propertyWord);

}  // namespace zelk
