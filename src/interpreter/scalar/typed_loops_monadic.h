// The monadic typed loops of the scalar driver: an integer argument into an
// integer result, and boolean, integer and double arguments into a double
// result.  Each handles a fixed set of functions and answers −1 (nothing
// written) for any other, which the element loop then computes.
//
// The argument is read densely from its first element: a monadic argument has
// as many elements as the result.
#pragma once

#include "interpreter/scalar/array_drivers.h"

namespace zelk {

class Workspace;

// Answers 4 when a result does not fit in 32 bits (- or | of −2147483648, !
// above 12): the caller then recomputes the whole result in doubles.
int MonadicIntegerLoop(Workspace& ws, TypedLoopCall& call);       // loop code 2061
int MonadicBooleanFloatLoop(Workspace& ws, TypedLoopCall& call);  // 2089
int MonadicIntegerFloatLoop(Workspace& ws, TypedLoopCall& call);  // 2090
int MonadicFloatLoop(Workspace& ws, TypedLoopCall& call);         // 2092

}  // namespace zelk
