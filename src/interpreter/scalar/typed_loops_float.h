// The floating-point typed loops of the scalar drivers: dyadic functions of
// any two numeric element types into a double result.  The nine loops differ
// only in how each side's element is read (a bit, an integer, a double); the
// element rule and the result checks are shared, and the six common functions
// (× + - ⌈ ⌊ ÷) over whole double runs go to the unrolled vector loops.
//
// No result is −0.0 (stored as +0.0); an infinite or NaN result is DOMAIN
// ERROR; 0÷0 is 1.  ⍟ * | ○ take the element loop's extended kernels and
// round their answers, so the two paths agree to the last bit.  Each loop
// answers 0 when done, or −1 (nothing written) for any other function (!
// and the comparisons), which the element loop then computes.
#pragma once

#include <cstdint>

#include "interpreter/scalar/array_drivers.h"

namespace zelk {

class Workspace;

// Names read left type first.
int FloatPairLoop(Workspace& ws, TypedLoopCall& call);           // loop code 2104
int FloatIntegerFloatLoop(Workspace& ws, TypedLoopCall& call);   // 2101
int IntegerFloatFloatLoop(Workspace& ws, TypedLoopCall& call);   // 2103
int IntegerPairFloatLoop(Workspace& ws, TypedLoopCall& call);    // 2100
int IntegerBooleanFloatLoop(Workspace& ws, TypedLoopCall& call); // 2106
int FloatBooleanFloatLoop(Workspace& ws, TypedLoopCall& call);   // 2107
int BooleanIntegerFloatLoop(Workspace& ws, TypedLoopCall& call); // 2108
int BooleanFloatFloatLoop(Workspace& ws, TypedLoopCall& call);   // 2109
int BooleanPairFloatLoop(Workspace& ws, TypedLoopCall& call);    // 2105

// The vector loop FloatPairLoop, FloatIntegerFloatLoop and IntegerFloatFloatLoop
// take for × + - ⌈ ⌊ ÷, on one pair: a f b stored at out and 0 (DOMAIN ERROR
// where the loop raises it), or −1 for any other symbol.
int DoubleVectorOnce(Workspace& ws, uint32_t symbol, double a, double b, uint8_t* out);
// The same, answering DOMAIN ERROR's code instead of raising it.
int DoubleVectorOnceQuietly(uint32_t symbol, double a, double b, uint8_t* out);

}  // namespace zelk
