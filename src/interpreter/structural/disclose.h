// Disclose (monadic ⊃): the items of a nested array become cells of a result
// of higher rank, smaller items padded with fill.  The items' axes go to the
// last result axes, or to the result axes an axis specification names.  A
// simple argument comes back as it is.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

void Disclose(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
              uint32_t propertyWord);

}  // namespace zelk
