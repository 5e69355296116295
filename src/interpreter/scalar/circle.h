// The circle functions k○x on extended values, for the integers k from ¯7 to
// 7: sine, cosine and tangent, their hyperbolic forms, the Pythagorean
// functions and the inverses, built from the sine and cosine series, one
// arctangent series, the exponential and the natural logarithm in 128-bit
// arithmetic and rounded once, like the functions of log_power.h.
//
// Failures are DOMAIN ERROR: a left argument that is not such an integer, an
// argument outside the function's domain, |x| ≥ 2^52 for sine, cosine and
// tangent (the argument's own last place is then a sizeable fraction of a
// turn), an exponential overflow (e^|x| at or above 2^1024) for the
// hyperbolic functions.
#pragma once

#include "interpreter/engine/extended.h"
#include "interpreter/scalar/wide_numbers.h"

namespace zelk {

class Workspace;

// --- the functions on values ----------------------------------------------------

ExtendedValue CircleOf(Workspace& ws, const ExtendedValue& k, const ExtendedValue& x);

ExtendedValue CircleZeroOf(Workspace& ws, const ExtendedValue& x);       // (1−x²)*0.5
ExtendedValue SinOf(Workspace& ws, const ExtendedValue& x);
ExtendedValue CosOf(Workspace& ws, const ExtendedValue& x);
ExtendedValue TanOf(Workspace& ws, const ExtendedValue& x);
ExtendedValue CircleFourOf(Workspace& ws, const ExtendedValue& x);       // (1+x²)*0.5
ExtendedValue SinhOf(Workspace& ws, const ExtendedValue& x);
ExtendedValue CoshOf(Workspace& ws, const ExtendedValue& x);
ExtendedValue TanhOf(Workspace& ws, const ExtendedValue& x);
ExtendedValue ArcsinOf(Workspace& ws, const ExtendedValue& x);
ExtendedValue ArccosOf(Workspace& ws, const ExtendedValue& x);
ExtendedValue ArctanOf(Workspace& ws, const ExtendedValue& x);
ExtendedValue CircleMinusFourOf(Workspace& ws, const ExtendedValue& x);  // (x²−1)*0.5
ExtendedValue ArsinhOf(Workspace& ws, const ExtendedValue& x);
ExtendedValue ArcoshOf(Workspace& ws, const ExtendedValue& x);
ExtendedValue ArtanhOf(Workspace& ws, const ExtendedValue& x);

// e^x and e^−x, each by the exponential.
struct ExponentialPair {
  ExtendedValue plus;
  ExtendedValue minus;
};
ExponentialPair ExpPairOf(Workspace& ws, const ExtendedValue& x);

// b − a × ⌊b ÷ a with the exact floor; b when a or b is zero.
ExtendedValue ExactResidue(Workspace& ws, const ExtendedValue& a, const ExtendedValue& b);

// The sine and cosine series in 128 bits, for 0 ≤ a ≤ π/4 (within 2^-120 of
// the true values).
Wide SineSeries(const Wide& a);
Wide CosineSeries(const Wide& a);

// --- slot kernels ------------------------------------------------------------------

// Dyadic ○: k in the left slot, x in the right slot, the result slot receives k○x.
void ExtendedCircle(Workspace& ws);

}  // namespace zelk
