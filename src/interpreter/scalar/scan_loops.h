// Scan loops: f\ along one axis of a simple array with a dyadic scalar
// function, in one pass where it gives what reducing every prefix again
// would: along each vector the first result is the first element and, for
// an associative function, every later result is the previous result f the
// next element.
//
// The geometry is the reduction loops' (reduction_loops.h): `outer` blocks of
// `length` positions of `stride` elements; the result has the argument's
// shape.  The numeric loops serve + × ⌈ ⌊ and, on integers and bits, −
// (whose prefixes are alternating sums); the boolean loop serves every
// comparison and logical function.  Any other function answers −1 with
// nothing written.  The answers are the reduction loops': 0 done, 4 when an
// integer result cannot hold a value.  Boolean results keep the bits after
// the last element zero; every loop ticks the attention countdown once per
// 65536 elements.
#pragma once

#include <cstdint>

#include "interpreter/scalar/reduction_loops.h"

namespace zelk {

class Workspace;

using ScanCall = ReductionCall;
using ScanLoop = int (*)(Workspace& ws, const ScanCall& call);

// Named by argument type, then result type.
int ScanIntegerLoop(Workspace& ws, const ScanCall& call);
int ScanBooleanToIntegerLoop(Workspace& ws, const ScanCall& call);
int ScanIntegerToFloatLoop(Workspace& ws, const ScanCall& call);
int ScanFloatLoop(Workspace& ws, const ScanCall& call);
int ScanBooleanToFloatLoop(Workspace& ws, const ScanCall& call);
// 32 elements at a time, along any axis.
int ScanBooleanLogicLoop(Workspace& ws, const ScanCall& call);

// The loop for an argument type and a result type, or null.
ScanLoop ScanLoopFor(uint8_t argumentType, uint8_t resultType);

}  // namespace zelk
