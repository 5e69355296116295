// The scalar-function entry of the dispatch: conformability of the two
// arguments, the result's type and shape, and the one retry in floating
// point when an integer result overflows.  The element work itself is the
// scalar functions' (their ScalarApplication in the vocabulary); while they
// give none, NONCE ERROR.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// With the descriptors loaded and the absent-left entry pushed (monadic) or
// both arguments loaded (dyadic): allocates the result, applies the current
// scalar function and returns state 2.
int ApplyMonadicScalarFunction(Workspace& ws, uint32_t property);
int ApplyDyadicScalarFunction(Workspace& ws, uint32_t property);

// A dyadic scalar function with an axis (the function entry names it).
int ApplyScalarFunctionWithAxis(Workspace& ws, uint32_t functionEntry);

// Releases the partial result on the stack top after an overflow, marks the
// property word for a floating-point result and rewinds both argument
// descriptors; returns the new property word.
uint32_t DiscardResultAndRewind(Workspace& ws);

}  // namespace zelk
