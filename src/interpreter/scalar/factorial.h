// Factorial and binomial on extended values: !x as Γ(x + 1) for every real x
// that is not a negative integer, and L!R generalised to all real arguments.
// Integral arguments are exact products; the fractional part of a factorial
// goes through one rational approximation of Γ on (1, 2).
//
// Failures are DOMAIN ERROR: the factorial of a negative integer, a binomial
// whose R is a negative integer while L is not an integer, and any value or
// intermediate product beyond the extended range (!1755 and above).
#pragma once

#include "interpreter/engine/extended.h"

namespace zelk {

class Workspace;

// Γ(x + 1).
ExtendedValue FactorialOf(Workspace& ws, const ExtendedValue& x);
// factor × Γ(f + 1) for 0 ≤ f < 1, as factor × (P(f) ÷ Q(f)) ÷ (f + 1).
ExtendedValue GammaKernel(Workspace& ws, const ExtendedValue& f, const ExtendedValue& factor);
// l!r: the number of ways of choosing l things from r, for all real l and r.
ExtendedValue BinomialOf(Workspace& ws, const ExtendedValue& l, const ExtendedValue& r);

// Monadic !: right slot to result slot.
void ExtendedFactorial(Workspace& ws);
// Dyadic !: left and right slots to the result slot.
void ExtendedBinomial(Workspace& ws);

}  // namespace zelk
