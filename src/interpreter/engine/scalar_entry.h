// The scalar-function entry of the dispatch: conformability of the two
// arguments, the result's type and shape, and the one retry in floating
// point when an integer result overflows.  The element work itself is the
// scalar functions' (their ScalarApplication in the vocabulary); while they
// give none, NONCE ERROR.
#pragma once

#include <cstdint>

#include "interpreter/engine/header.h"
#include "interpreter/engine/property_word.h"

namespace zelk {

class Workspace;

// With the descriptors loaded and the absent-left entry pushed (monadic) or
// both arguments loaded (dyadic): allocates the result, applies the current
// scalar function and returns state 2.
int ApplyMonadicScalarFunction(Workspace& ws, uint32_t property);
int ApplyDyadicScalarFunction(Workspace& ws, uint32_t property);

// A dyadic scalar function (its property word and symbol code just read)
// on the entries of two single simple numbers, before any descriptor is
// loaded: runs the typed loop the array drivers would choose and pushes the
// result as they would (state 2).  When the result is assigned at once to a
// name whose value is a simple array of the result's size (I←I+1), the
// result is written into that value and the assignment made, as it would
// have copied the result there (the state after the assignment).
// kScalarShortWayDeclined, with nothing done, for any other pair or when the
// loop leaves the work to the drivers (an integer overflow to redo in
// floating point): the caller then goes the long way.
constexpr int kScalarShortWayDeclined = -1;
int ApplySingleScalarDyadic(Workspace& ws, uint32_t property, uint32_t leftEntry,
                            uint32_t rightEntry);

// The type of a scalar function's result (its property word) on single
// numbers of the two types, as the dyadic call chooses it.
inline uint8_t SingleScalarResultType(uint32_t property, uint8_t leftType, uint8_t rightType) {
  if (property & prop::kFloatResult) return etype::kFloat;
  if (property & prop::kBooleanResult) return etype::kBoolean;
  if (uint8_t(leftType | rightType) > etype::kInteger) return etype::kFloat;
  return etype::kInteger;
}

// A dyadic scalar function with an axis (the function entry names it).
int ApplyScalarFunctionWithAxis(Workspace& ws, uint32_t functionEntry);

// Releases the partial result on the stack top after an overflow, marks the
// property word for a floating-point result and rewinds both argument
// descriptors; returns the new property word.
uint32_t DiscardResultAndRewind(Workspace& ws);

}  // namespace zelk
