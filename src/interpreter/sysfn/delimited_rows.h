// ⎕BOX: between a matrix and a vector whose rows are separated by a
// delimiter.  A matrix gives its rows without their trailing fill, joined by
// the delimiter; a vector or scalar is split at each delimiter into the rows
// of a matrix padded with the fill.  The delimiter and the fill are a blank
// for characters and 0 for numbers, or come from the left argument (the
// delimiter, then the fill).
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

void QuadBox(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
             uint32_t propertyWord);
void QuadBoxDyadic(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
                   uint32_t propertyWord);

}  // namespace zelk
