// Replicate (L/R and L⌿R, compress as its boolean case) and expand (L\R and
// L⍀R): the right argument rebuilt along one axis from a left vector of
// counts.  Replicate repeats, drops or replaces the positions along the axis;
// expand interleaves them with fill.
//
// Both are primitive handlers reached when the slash or backslash has an
// array on its left; each leaves its result owned by a new stack entry.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

void Replicate(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
               uint32_t propertyWord);
void Expand(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
            uint32_t propertyWord);

}  // namespace zelk
