// Checks of the arguments the system functions share, each in the order
// every system function checks: element type (DOMAIN ERROR), then rank or
// single element (RANK ERROR), then value (DOMAIN ERROR).  Each works on a
// loaded argument descriptor (header 512 for the left argument, 556 for the
// right).
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// One number: characters are DOMAIN ERROR, anything but one element RANK
// ERROR.
void RequireSingleNumber(Workspace& ws, int64_t descriptor);

// The integer of one number within low to high: RequireSingleNumber, then
// DOMAIN ERROR for a value that is no integer or lies outside the range.
int32_t SingleIntegerInRange(Workspace& ws, int64_t descriptor, int64_t low, int64_t high);

// A character scalar or vector: other types are DOMAIN ERROR, a higher rank
// RANK ERROR.  Returns its length (1 for a scalar).
uint32_t CharacterVectorLength(Workspace& ws, int64_t descriptor);

// The offset of the first element of the argument's array.
uint32_t ArgumentData(const Workspace& ws, int64_t descriptor);

}  // namespace zelk
