// Catenate and laminate (dyadic , and ⍪): two arrays joined along an axis,
// or along a new axis of length 2 that a fractional axis inserts.  A scalar
// is extended along the other argument, an argument of rank one less takes
// part as a single slice, and the result's element type is wide enough for
// both (characters with numbers make a nested result).
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

void Catenate(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
              uint32_t propertyWord);

}  // namespace zelk
