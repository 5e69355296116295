// Logarithm, exponential and power on extended values: the monadic kernels
// ÷ (reciprocal), ○ (pi times), ⍟ (natural logarithm) and * (exponential),
// the dyadic kernels ⍟ (logarithm to a base) and * (power), the polynomial
// evaluator every series of the mathematical functions uses, and the power of
// two doubles behind the typed loops and reductions of *.
//
// Logarithm, exponential and power run their series in 128-bit arithmetic
// (wide_numbers.h) and round once: each result is within 2^-64 × (1 + 2^-29)
// of the true value, relative to it, so that its nearest double is the
// correctly rounded one except where the true value lies that near a point
// halfway between two doubles.  The only iteration to a tolerance is the
// analysis of a rational exponent.  Failures are DOMAIN ERROR; results too
// small for the format become 0.
#pragma once

#include <cstdint>
#include <span>

#include "interpreter/engine/extended.h"
#include "interpreter/scalar/wide_numbers.h"

namespace zelk {

class Workspace;

namespace ext {
constexpr ExtendedValue kHalf{0x3FFE, 0x80000000u, 0};
}  // namespace ext

// c0·x^(n−1) + … + c(n−1) by Horner's rule in the truncating extended
// arithmetic, with the table highest degree first (at least two
// coefficients).
ExtendedValue EvaluatePolynomial(Workspace& ws, std::span<const ExtendedValue> table,
                                 const ExtendedValue& x);

// --- the kernels in 128 bits ----------------------------------------------------
// Each is within 2^-110 of the true value, relative to it.

// e^x for |x| < 2^14 (the caller checks the range).
Wide WideExp(const Wide& x);
// ln x for x > 0.
Wide WideLn(const Wide& x);
// ln(1 + u) for u > −1, keeping its digits for u near 0.
Wide WideLnOnePlus(const Wide& u);

// --- the functions on values --------------------------------------------------

ExtendedValue ReciprocalOf(Workspace& ws, const ExtendedValue& x);
ExtendedValue PiTimesOf(Workspace& ws, const ExtendedValue& x);
// ln x; DOMAIN ERROR for x ≤ 0.  ln 1 is exactly 0.
ExtendedValue LnOf(Workspace& ws, const ExtendedValue& x);
// e^x; DOMAIN ERROR at or above 2^1024 (x above about 709.78); 0 below the
// extended range.
ExtendedValue ExpOf(Workspace& ws, const ExtendedValue& x);
// The logarithm of r to the base l.
ExtendedValue LogBaseOf(Workspace& ws, const ExtendedValue& l, const ExtendedValue& r);
// l to the power r: binary powers for integral r (within the integral
// tolerance), the square root for r one half, exp(r × ln l) otherwise; a
// negative base takes a rational exponent of odd denominator only.
ExtendedValue PowerOf(Workspace& ws, const ExtendedValue& l, const ExtendedValue& r);
// l^r as exp(r × ln l), l positive.
ExtendedValue PowerByLogarithm(Workspace& ws, const ExtendedValue& l, const ExtendedValue& r);
// (x)^0.5, x ≥ 0, through the power's square-root path.
ExtendedValue SquareRootOf(Workspace& ws, const ExtendedValue& x);

// Follows the continued fraction of |r| (at most ten tests, each ending the
// expansion when the remainder is within a growing tolerance of 0) and
// answers the parity of the numerator (0 or 1) of the rational it finds;
// *denominatorOdd is 1 when the denominator is odd, so that the exponent may
// be raised on a negative base.  An expansion that does not end counts as odd
// over odd.
int RationalExponentParity(Workspace& ws, const ExtendedValue& r, uint16_t* denominatorOdd);

// --- slot kernels ----------------------------------------------------------------
// The argument in the right slot (dyadic: also the left slot), the result in
// the result slot.

void ExtendedReciprocal(Workspace& ws);  // monadic ÷
void PiTimes(Workspace& ws);             // monadic ○
void ExtendedLn(Workspace& ws);          // monadic ⍟
void ExtendedExp(Workspace& ws);         // monadic *
void ExtendedLogBase(Workspace& ws);     // dyadic ⍟, left the base
void ExtendedPower(Workspace& ws);       // dyadic *, left the base

// --- doubles -------------------------------------------------------------------

// base to the power exponent for the typed loops of *: the extended power's
// answer as the nearest double (DOMAIN ERROR where it raises one or where the
// answer is beyond the doubles, never −0.0), so that the path never changes a
// result.  A double evaluation (double_math.h) answers whenever it can prove
// that double; the extended power decides the rest.  The value slots are left
// alone.
double DoublePower(Workspace& ws, double base, double exponent);

}  // namespace zelk
