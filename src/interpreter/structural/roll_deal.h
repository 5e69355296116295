// Deal (A?B): distinct random integers from the workspace's generator
// (engine/random.h).
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// A?B: A distinct integers from ⍳B, as a new integer vector owned by a new
// stack entry.  Both arguments are single numbers (RANK ERROR otherwise, AXIS
// ERROR with an axis, DOMAIN ERROR when nested, non-integral, A < 0 or B < A).
void Deal(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
          uint32_t propertyWord);

}  // namespace zelk
