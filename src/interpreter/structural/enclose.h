// Enclose (monadic ⊂, ⊂[K]R) and enlist (monadic ∊).
//
// Enclose makes its argument the one item of a nested scalar (a simple
// scalar encloses to itself) or, with an axis, splits it into items along
// the named axes.  Enlist lists every simple element of an array, however
// deeply nested, as one vector in ravel order.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

void Enclose(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
             uint32_t propertyWord);
void Enlist(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
            uint32_t propertyWord);

// ∊ of the array the word at `holder` holds, owned by a new top stack entry
// (the right argument descriptor is set up over that array).
void EnlistHeld(Workspace& ws, uint32_t holder);

}  // namespace zelk
