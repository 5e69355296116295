// Factorial and binomial on extended values: !x as Γ(x + 1) for every real x
// that is not a negative integer, and L!R generalised to all real arguments.
// Γ runs Stirling's series in 128-bit arithmetic and rounds once, like the
// functions of log_power.h; a binomial of integers is their exact product
// while it fits 64 bits.
//
// Failures are DOMAIN ERROR: the factorial of a negative integer, a binomial
// whose R is a negative integer while L is not an integer, a factorial beyond
// the extended range (!1755 and above) or of an argument below ¯1754 (more
// factors below the series than the range holds), and any value beyond the
// extended range.
#pragma once

#include "interpreter/engine/extended.h"
#include "interpreter/scalar/wide_numbers.h"

namespace zelk {

class Workspace;

// Γ(x + 1).
ExtendedValue FactorialOf(Workspace& ws, const ExtendedValue& x);
// The same in 128 bits, within 2^-100 of the true value, relative to it.
Wide WideGammaPlusOne(Workspace& ws, const ExtendedValue& x);
// factor × Γ(f + 1) (for 0 ≤ f < 1 in the element loop's use).
ExtendedValue GammaKernel(Workspace& ws, const ExtendedValue& f, const ExtendedValue& factor);
// l!r: the number of ways of choosing l things from r, for all real l and r.
ExtendedValue BinomialOf(Workspace& ws, const ExtendedValue& l, const ExtendedValue& r);

// Monadic !: right slot to result slot.
void ExtendedFactorial(Workspace& ws);
// Dyadic !: left and right slots to the result slot.
void ExtendedBinomial(Workspace& ws);

}  // namespace zelk
