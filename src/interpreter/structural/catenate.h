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

// Catenate's short way: R←R,X and M←M⍪X, where the result replaces the
// value of the name the left argument names and keeps its type and its
// trailing shape, append X to that value where it lies (into spare room kept
// after it, moving it only now and then) and carry out the assignment.
int CatenateToAssignedName(Workspace& ws, uint32_t leftEntry, uint32_t rightEntry);

}  // namespace zelk
