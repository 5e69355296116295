// Matrix divide and matrix inverse (⌹).  L⌹R solves R +.× X = L in the least
// squares sense; ⌹R is I⌹R with an identity I of the order of R's first axis.
// The result is always an array of doubles.
//
// Two square matrices of the same order go first to the double-precision
// Gauss-Jordan solver (square_solver.h).  Everything else, and every square
// system the solver declines, is solved by Householder QR in extended
// precision with row and column scaling, column pivoting and a rank test.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// L⌹R with both arguments loaded in the left and right descriptors; the
// result is owned by a new top stack entry.  RANK ERROR for a rank above 2,
// LENGTH ERROR when the first axes differ, DOMAIN ERROR for nested or
// character arguments, fewer rows than columns in R, a rank-deficient R or a
// result out of range; AXIS ERROR with an axis; WS FULL; INTERRUPT.
void DyadicDomino(Workspace& ws, uint32_t leftObject, uint32_t rightObject,
                  uint32_t functionEntry, uint32_t propertyWord);

// ⌹R with the argument loaded in the right descriptor.  The identity made
// for the left argument is given back before the result is left owned by a
// new top stack entry; the entries below it are as they were.
void MonadicDomino(Workspace& ws, uint32_t leftObject, uint32_t rightObject,
                   uint32_t functionEntry, uint32_t propertyWord);

}  // namespace zelk
