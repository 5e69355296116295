// Reduce and n-wise reduce: f/B, f⌿B, f/[k]B and A f/B apply the operand
// between successive items along one axis, right to left; scan (f\B) starts
// here too and goes on in scan.h.
//
// The dispatch hands over with the operator's call on the stack (the left
// argument or the all-zero entry on top, the function entry, the right
// argument) and the right descriptor loaded.  A dyadic scalar function on a
// simple argument runs on the typed reduction loops, or on the generic loops
// (integers with overflow detection, bits, or the extended-precision value
// slots) where no typed loop serves; any other operand, and every nested
// argument, is called through the executor once per pair of items (a resume
// frame with code 12; code 40 for the identity items of an empty axis).
//
// The registers of reduce and scan (header 660 to 679) hold the operand's
// token, the window, the axis and its length across a restart in floating
// point.
#pragma once

#include <cstdint>

#include "interpreter/engine/extended.h"

namespace zelk {

class Workspace;
class AttentionTicker;

// The seams of the derived functions of / ⌿ \ ⍀: monadic (reduce or scan)
// and dyadic (n-wise reduce).  They return the executor state: 2 with the
// result in place, 3 when the operand turns out to be an array (replicate or
// expand), 0 when a called reduction starts.
int ReduceScanMonadic(Workspace& ws);
int ReduceNWise(Workspace& ws);

// Resume code 12: a called reduction goes on after a call of its operand.
int ReduceContinue(Workspace& ws);
// Resume code 40: an identity item of an empty axis is ready.
int ReduceIdentityResume(Workspace& ws);

// The identity element of the function whose token (twice the symbol code
// plus one) is given, for a reduction over an empty axis; DOMAIN ERROR for a
// function without one.
ExtendedValue IdentityElement(Workspace& ws, uint8_t token);

// Reduces the simple right argument with the current dyadic scalar function
// (property word and function code in the header) along the axis of the
// axis registers, with the window of the window registers: allocates the
// result, shaped as the shape buffer says, on a new stack top entry, and
// redoes it with a float result when an integer one overflows.  With mode
// flag 0x02 set it runs the generic loops only.
void ReduceWithScalarFunction(Workspace& ws);

// Folds n elements of the right argument (element indices counted from its
// cursor: first, first − step, first − 2·step, …), right to left as reduction
// does: the first one given is the first accumulator.  Each step computes
// what the scalar function computes for that pair of `resultType`.
// ReduceSliceExtended leaves the value in the result slot and returns false
// when an integer result cannot hold a step's value; ReduceSliceInteger
// reads booleans or integers and returns false at an integer overflow.
bool ReduceSliceExtended(Workspace& ws, AttentionTicker& ticker, int64_t first, int64_t step,
                         int64_t n, uint8_t resultType);
bool ReduceSliceInteger(Workspace& ws, AttentionTicker& ticker, int64_t first, int64_t step,
                        int64_t n, int32_t& value);

}  // namespace zelk
