// The format primitive ⍕ and the field-list format ⍺.  Monadic ⍕ gives the
// session display of any value as characters; dyadic ⍕ formats numbers column
// by column by precisions, width-precision pairs or a picture; ⍺ does the
// same by widths and decimal counts or by field descriptions.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// Primitive handlers: the argument descriptors are loaded; the result is
// left owned by a new top stack entry.
void FormatValueMonadic(Workspace& ws, uint32_t leftObject, uint32_t rightObject,
                        uint32_t functionEntry, uint32_t propertyWord);
void FormatDyadic(Workspace& ws, uint32_t leftObject, uint32_t rightObject,
                  uint32_t functionEntry, uint32_t propertyWord);
void FormatByFieldList(Workspace& ws, uint32_t leftObject, uint32_t rightObject,
                       uint32_t functionEntry, uint32_t propertyWord);

// Whether a nested value holds an item of rank 2 or more at any depth;
// SYSTEM LIMIT past a hundred levels.
bool NeedsMatrixDisplay(Workspace& ws, uint32_t value);

}  // namespace zelk
