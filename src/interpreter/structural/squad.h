// Squad indexing (dyadic ⌷): I⌷A selects as A[I1;I2;…] does, with the items
// of I for the positions; I⌷[K]A selects along the axes K only, taking the
// other axes whole.  A simple I without an axis names one element.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// The primitive handler.  With a nested I or an axis it hands an index list
// to the bracket-indexing engine, which leaves the selection above the three
// entries of the call.
void SquadIndex(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
                uint32_t propertyWord);

}  // namespace zelk
