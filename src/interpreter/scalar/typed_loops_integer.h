// The integer typed loops of the scalar drivers: dyadic functions of boolean
// and integer arguments into an integer result, through the 32-bit integer
// kernels or, for + - × ⌈ ⌊, the unrolled vector kernels.
//
// Each answers 0 when done, or the kernel's nonzero status (4 from an element
// kernel, 8 from a vector kernel) at the first element whose result does not
// fit: the driver's caller then recomputes the whole result in floats.  For
// | * and !, whose kernels cannot always tell, the answer is −1 instead: the
// element loop redoes the result and reports what does not fit.
#pragma once

#include <cstdint>

#include "interpreter/scalar/array_drivers.h"

namespace zelk {

class Workspace;

// Names read left type first: IntegerBooleanLoop has an integer left and a
// boolean right argument.
int IntegerPairLoop(Workspace& ws, TypedLoopCall& call);     // loop code 2053
int IntegerBooleanLoop(Workspace& ws, TypedLoopCall& call);  // 2056
int BooleanIntegerLoop(Workspace& ws, TypedLoopCall& call);  // 2052
int BooleanPairLoop(Workspace& ws, TypedLoopCall& call);     // 2051

// The rule the loops above apply to each element, on one pair: a f b into
// *out and 0, or the loops' answer for an element that does not fit (4, or
// −1 for | * and ! when the element loop must decide), *out then untouched;
// −1 too for a symbol without an integer kernel.
int IntegerRuleOnce(uint32_t symbol, int32_t a, int32_t b, int32_t* out);

// The integer element kernel of a symbol from IntegerKernelTable: acc := acc f
// b, answering 0 or 4 (does not fit).  Null for a symbol without one.
using IntegerElementKernel = int (*)(int32_t* accumulator, int32_t b);
IntegerElementKernel IntegerKernelForSymbol(uint32_t symbol);

// Applies the function's integer kernel once to acc and operand: 0 or 4.
// Reduce and scan combine integers pairwise through it.  A function without
// an integer kernel answers 4, so that its caller goes to floats.
int ApplyIntegerKernel(uint32_t symbolTimesFour, int32_t operand, int32_t& accumulator,
                       Workspace& ws);

}  // namespace zelk
