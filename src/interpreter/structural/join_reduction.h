// ,/ over scalars and vectors (or over simple scalars, vectors and
// matrices), and ⍪/ over simple scalars, vectors and matrices, joined in one
// pass.  Reduced by calls, each catenation copies everything joined so far:
// n items cost n²/2 element copies.  Here every result item is written once,
// with what the calls would give: its elements (or items) in order, in the
// types the catenations would end with.
#pragma once

#include "interpreter/structural/reduce_internal.h"

namespace zelk {

class Workspace;

// ,/ along the axis in the registers (no window, the length 2 or more) when
// the operand is plain , and every item along the axis is a scalar or a
// vector (simple, of numbers or characters, or nested), or ,/ or ⍪/ when
// every item is a simple scalar, vector or matrix that the calls would join
// without an error (,/ along the last axis once a matrix is among them):
// pushes the result and answers true.  False, with nothing done, for
// anything else (the calls then do it, errors included).
bool ReduceByJoining(Workspace& ws, const ReduceShape& shape);

}  // namespace zelk
