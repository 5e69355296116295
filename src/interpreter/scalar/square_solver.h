// The fast path of matrix divide: B X = A for a square matrix B of order n and
// an n × p matrix or a vector of n right-hand sides A, solved by Gauss-Jordan elimination in hardware doubles on a private
// copy of [B | A] laid out in the free space above the heap top.
//
// The solver raises nothing: it answers an APL error code naming why it could
// not finish, and matrix divide then solves the problem by its general method
// in extended precision (or reports INTERRUPT for kInterrupted).
#pragma once

#include <cstdint>

#include "interpreter/engine/errors.h"

namespace zelk {

class Workspace;

namespace solve {
constexpr int kDone = 0;
constexpr int kNoRoom = errc::kWsFull;       // the scratch cannot hold [B | A]
constexpr int kSingular = errc::kDomain;     // no pivot above the tolerance, or a
                                             // value left the double range
constexpr int kNotMatrix = errc::kRank;      // B not a matrix, A not a matrix or vector, or
                                             // not boolean, integer or float
constexpr int kOrdersDiffer = errc::kLength; // B not n × n, or A without n rows
constexpr int kInterrupted = errc::kInterrupt;

// A pivot counts as zero when its magnitude is at most this fraction of the
// largest magnitude in B: the system is then singular as far as doubles can
// tell, and the general method's rank test decides.
constexpr double kPivotTolerance = 1e-13;
// Scratch the solver needs beyond the 8 n (n + p) bytes of the working matrix.
constexpr uint64_t kScratchSpare = 256;
}  // namespace solve

// Asked once per column before its pivot search; nonzero stops the solve
// with kInterrupted.  It may also leave by raising INTERRUPT itself.
using AttentionCheck = int (*)(Workspace& ws);

// Solves B X = A with A the array at `leftObject` and B the one at
// `rightObject`.  On kDone the n × p doubles of X are written row after row
// from `resultData`, never a negative zero, an infinity or a NaN; on any other
// answer the result is left untouched.  A vector A gives a vector X.  The working matrix lies in the
// `scratchBytes` bytes from `scratch`, which nothing else may use meanwhile.
//
// Partial pivoting takes the largest magnitude in the column; a pivot at or
// below the tolerance, or a non-finite value anywhere in X, answers kSingular.
// An empty system (n = 0) answers kDone.
int SolveSquareSystem(Workspace& ws, uint32_t leftObject, uint32_t rightObject,
                      uint32_t resultData, uint32_t scratch, uint64_t scratchBytes,
                      AttentionCheck attention);

}  // namespace zelk
