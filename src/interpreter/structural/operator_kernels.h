// The operators' single steps of a dyadic scalar function: one pair at a time
// through the value slots of the argument descriptors (left, right and result
// slots), or one bit pair of a boolean function; the moves of values between
// the slots; and the loading and storing of single elements by index.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// Runs the extended kernel of the dyadic scalar function whose symbol code
// is a quarter of `symbolTimesFour` (DyadicScalarTable): left slot f right
// slot into the result slot.  A symbol without one is an internal failure
// (SYSTEM ERROR); the operators never ask for one.
void ApplyDyadicKernel(Workspace& ws, uint32_t symbolTimesFour);

// left f right for two bits (0 or 1) of a boolean function (BooleanKernelTable);
// SYSTEM ERROR for a symbol without a boolean kernel.
uint32_t ApplyBooleanKernel(Workspace& ws, uint32_t symbolTimesFour, uint32_t left, uint32_t right);

// Element i of the right argument's data at `data` as an integer: the word
// for an integer argument, else bit i of packed booleans.
int32_t FetchIntOrBitElement(Workspace& ws, uint64_t i, int64_t data);

// The result slot's 10 bytes copied into the right or the left slot.
void CopyResultValueToRight(Workspace& ws);
void CopyResultValueToLeft(Workspace& ws);

// Loads element i of the right argument (counted from its cursor) into the
// result slot: a boolean as 0 or 1, an integer or float exactly, a character
// as its code, a nested item as its item word.  Returns the offset of the
// data it counted from.
int64_t FetchRightElementToResult(Workspace& ws, uint64_t i);

// Stores the result slot as element i of the result (counted from the result
// cursor): a boolean sets the bit when the slot is nonzero and clears it
// otherwise; an integer must be integral and fit, else the result is
// discarded for a floating-point retry (DiscardResultAndRewind) and 0 is
// returned; a float is rounded to the nearest double (DOMAIN ERROR beyond the
// double range); a character is its byte.  Any other result type is SYSTEM
// ERROR.  Returns 4 after a store.
int StoreResultAt(Workspace& ws, uint64_t i);

}  // namespace zelk
