// The comparison typed loops of the scalar drivers: numeric arguments into a
// packed boolean result.  Integers and bits compare exactly, anything that
// involves a double compares under ⎕CT; the logical functions (∨ ^ ⍱ ⍲) of
// integers and doubles are packed 32 elements at a time (each exactly 0 or 1,
// else DOMAIN ERROR) and combined by the boolean word kernels.
//
// Every result leaves the bits after its last element zero.  Each loop
// answers 0 when done or −1 (nothing written) when the element loop must do
// the work.
#pragma once

#include <cstdint>

#include "interpreter/scalar/array_drivers.h"

namespace zelk {

class Workspace;

int IntegerCompareLoop(Workspace& ws, TypedLoopCall& call);     // loop code 2057
int IntegerBitCompareLoop(Workspace& ws, TypedLoopCall& call);  // 2094: integer left, bits right
int BitIntegerCompareLoop(Workspace& ws, TypedLoopCall& call);  // 2098: bits left, integer right
int FloatCompareLoop(Workspace& ws, TypedLoopCall& call);       // 2096

// The comparison the loops above make of each pair, on one pair: 1 or 0, or
// −1 for a symbol they leave to another loop.  Integers and bits compare
// exactly; doubles under ⎕CT.
int CompareIntegersOnce(uint32_t symbol, int32_t a, int32_t b);
int CompareTolerantlyOnce(Workspace& ws, uint32_t symbol, double a, double b);

}  // namespace zelk
