// The loop codes served by the integer, comparison, floating-point and
// monadic typed loops, for the drivers' choice of a loop.
#pragma once

#include <cstdint>

#include "interpreter/scalar/array_drivers.h"

namespace zelk {

// The typed loop of a loop code from those families, or null for any other.
TypedLoop TypedLoopFamilyForCode(uint16_t loopCode);

}  // namespace zelk
