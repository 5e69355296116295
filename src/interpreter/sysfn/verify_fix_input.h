// ⎕VI and ⎕FI: the numbers in a text, field by field.  Fields are the runs
// between blanks and tabs; a field is valid when it is exactly one numeric
// constant as the tokenizer reads it.  ⎕VI tells which fields are valid,
// ⎕FI gives their values (0 for an invalid field).
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

void QuadVi(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
            uint32_t propertyWord);
// Integers when every value is a whole number within 32 bits, else floating
// point.
void QuadFi(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
            uint32_t propertyWord);

}  // namespace zelk
