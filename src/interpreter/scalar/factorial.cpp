// Factorial and binomial: Γ by Stirling's series in 128-bit arithmetic, after
// shifting the argument up past 41, and the binomial from its integral
// product or from three gamma values.
#include "interpreter/scalar/factorial.h"

#include <cstdint>
#include <limits>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/image.h"
#include "interpreter/scalar/extended_steps.h"
#include "interpreter/scalar/log_power.h"
#include "interpreter/scalar/math_tables.h"
#include "interpreter/scalar/wide_numbers.h"

namespace zelk {

namespace {

using steps::Minus;
using steps::Over;
using steps::Plus;
using steps::Times;

// Stirling's series is summed from here up: w ≥ 41 leaves its fourteen terms
// less than 2^-130 of ln Γ(w).
constexpr int kStirlingFrom = 41;
// An argument below this has more factors below the series' start than the
// extended range holds: DOMAIN ERROR, as for a product past the range.
constexpr int kMostFactors = 1754;
// Beyond this Γ(x + 1) is far past the extended range.
constexpr int kLargestArgument = 1800;

// ln Γ(w) for w ≥ 41: (w − ½) ln w − w + ½ ln 2π + Σ c_k ÷ w^(2k−1).  Its
// absolute error is below 2^-105 for every w below 1800 (the logarithm's
// 2^-120 times w ln w), so e^(ln Γ) is within 2^-104 of Γ(w).
Wide LnGammaBySeries(const Wide& w) {
  constexpr int kTerms = int(std::size(tables::kStirling));
  const Wide inverse = wide::kOne / w;
  const Wide t = inverse * inverse;
  Wide sum = tables::kStirling[kTerms - 1];
  for (int k = kTerms - 2; k >= 0; --k) sum = sum * t + tables::kStirling[k];
  const Wide main = (w - WideScaled(wide::kOne, -1)) * WideLn(w) - w + tables::kHalfLnTwoPi;
  return main + sum * inverse;
}

// ln Γ(x + 1) for x > ¯1 (so that every factor is positive): the series at
// the first of x + 1, x + 2, … at or past 41, less the logarithm of the
// factors below it.
Wide LnGammaPlusOne(const Wide& x) {
  Wide w = x + wide::kOne;
  Wide product = wide::kOne;
  const Wide start = WideFromInteger(kStirlingFrom);
  while (CompareWide(w, start) < 0) {
    product = product * w;
    w = w + wide::kOne;
  }
  return LnGammaBySeries(w) - WideLn(product);
}

// The largest R whose logarithms of Γ keep the coefficient to 2^-75: the
// series' error grows with w ln w.
constexpr int kLargestLogarithmicPower = 40;

// L!R for ¯1 < L ≤ R, not both integers, and R past the factorials' own range,
// where the coefficient may still be a double (0.5!1E10 is about 112838):
// R! ÷ (L! (R−L)!) as e to the combined logarithms.  False when R − L is not
// exact in 128 bits or R is too large for the logarithms' precision.
bool LargeBinomial(Workspace& ws, const ExtendedValue& l, const ExtendedValue& r,
                   ExtendedValue* out) {
  const int unbiasedR = int(r.exponentField()) - ext::kBias;
  if (unbiasedR >= kLargestLogarithmicPower) return false;
  if (!steps::IsZeroValue(l) && int(r.exponentField()) - int(l.exponentField()) >= 64)
    return false;
  const Wide rw = WideFromExtended(r), lw = WideFromExtended(l);
  const Wide ln = LnGammaPlusOne(rw) - LnGammaPlusOne(lw) - LnGammaPlusOne(rw - lw);
  // Past the extended range as the exponential has it; far below it, 0.
  if (CompareWideMagnitudes(ln, WideFromInteger(11400)) >= 0) {
    if (!ln.negative) RaiseDomainError(ws);
    *out = ext::kZero;
    return true;
  }
  *out = RoundedToExtended(ws, WideExp(ln));
  return true;
}

// The magnitude of an integral value as a count, saturated at the largest
// count (such a loop ends by overflowing the range long before).
uint64_t SaturatedCount(const ExtendedValue& integral) {
  if (steps::IsZeroValue(integral)) return 0;
  const int unbiased = int(integral.exponentField()) - ext::kBias;
  if (unbiased < 0) return 0;
  if (unbiased > 63) return std::numeric_limits<uint64_t>::max();
  return integral.mantissa() >> (63 - unbiased);
}

enum class Kind { NonNegativeInteger, NegativeInteger, NotInteger };

// Integral when the exact floor drops nothing: no tolerance.
Kind Classify(const ExtendedValue& v) {
  ExtendedValue floor;
  if (ExtendedFloorOf(v, &floor) != 0) return Kind::NotInteger;
  return v.negative() && !steps::IsZeroValue(v) ? Kind::NegativeInteger
                                                : Kind::NonNegativeInteger;
}

// n!÷(k!(n−k)!) = n(n−1)…(n−k+1) ÷ k! for an integral k ≥ 0, built upwards: after step j
// the product is the integer (n−k+j)!÷(j!(n−k)!), so every step is exact
// while the values fit the 64-bit mantissa.  With n ≥ 2k each step at least
// doubles the product, so a long loop ends by overflowing the range.
ExtendedValue IntegralBinomial(Workspace& ws, const ExtendedValue& n,
                                     const ExtendedValue& k) {
  ExtendedValue product = ext::kOne;
  ExtendedValue factor = Plus(ws, Minus(ws, n, k), ext::kOne);  // n − k + 1
  ExtendedValue j = ext::kOne;
  const uint64_t steps = SaturatedCount(k);
  for (uint64_t step = 0; step < steps; ++step) {
    product = Over(ws, Times(ws, product, factor), j);
    factor = Plus(ws, factor, ext::kOne);
    j = Plus(ws, j, ext::kOne);
  }
  return product;
}

}  // namespace

Wide WideGammaPlusOne(Workspace& ws, const ExtendedValue& x) {
  ExtendedValue floor;
  const bool fractional = ExtendedFloorOf(x, &floor) != 0;
  if (x.negative() && !fractional) RaiseDomainError(ws);
  // Γ(x + 1) = Γ(w) ÷ (x + 1)(x + 2)…(w − 1) with w the first of x + 1,
  // x + 2, … at or past 41: each factor is exact, their product within
  // 2^-126 per factor, and none is 0 (x is no negative integer).
  if (CompareExtended(x, IntegerToExtended(-kMostFactors)) < 0) RaiseDomainError(ws);
  if (CompareExtended(x, IntegerToExtended(kLargestArgument)) > 0) RaiseDomainError(ws);
  Wide w = WideFromExtended(x) + wide::kOne;
  Wide product = wide::kOne;
  const Wide start = WideFromInteger(kStirlingFrom);
  while (CompareWide(w, start) < 0) {
    product = product * w;
    w = w + wide::kOne;
  }
  const Wide lnGamma = LnGammaBySeries(w);
  // Past the extended range: ExpOfWide's limit, as the exponential has it.
  if (CompareWideMagnitudes(lnGamma, WideFromInteger(11400)) >= 0) RaiseDomainError(ws);
  return WideExp(lnGamma) / product;
}

ExtendedValue GammaKernel(Workspace& ws, const ExtendedValue& f, const ExtendedValue& factor) {
  return RoundedToExtended(ws, WideFromExtended(factor) * WideGammaPlusOne(ws, f));
}

ExtendedValue FactorialOf(Workspace& ws, const ExtendedValue& x) {
  return RoundedToExtended(ws, WideGammaPlusOne(ws, x));
}

ExtendedValue BinomialOf(Workspace& ws, const ExtendedValue& l, const ExtendedValue& r) {
  const ExtendedValue c = Minus(ws, r, l);
  const Kind a = Classify(l);
  const Kind b = Classify(r);
  const Kind cKind = Classify(c);
  if (b == Kind::NegativeInteger && a == Kind::NotInteger) RaiseDomainError(ws);
  const bool allNegative = a == Kind::NegativeInteger && b == Kind::NegativeInteger &&
                           cKind == Kind::NegativeInteger;
  if (allNegative || (b != Kind::NegativeInteger &&
                      (a == Kind::NegativeInteger || cKind == Kind::NegativeInteger)))
    return ext::kZero;
  if (a == Kind::NotInteger || b == Kind::NotInteger) {
    ExtendedValue large;
    if (CompareExtended(l, ext::kMinusOne) > 0 && CompareExtended(r, l) >= 0 &&
        CompareExtended(r, IntegerToExtended(kMostFactors)) > 0 && LargeBinomial(ws, l, r, &large))
      return large;
    // R! ÷ (L! × (R−L)!), rounded once.
    const Wide numerator = WideGammaPlusOne(ws, r);
    const Wide denominator = WideGammaPlusOne(ws, l) * WideGammaPlusOne(ws, c);
    return RoundedToExtended(ws, numerator / denominator);
  }
  // Both integral: the smaller of |L| and |R−L| counts the factors.
  const ExtendedValue magnitudeL = ExtendedMagnitude(l);
  const ExtendedValue magnitudeC = ExtendedMagnitude(c);
  const ExtendedValue k = MagnitudeBelow(magnitudeC, magnitudeL) ? magnitudeC : magnitudeL;
  if (b != Kind::NegativeInteger) return IntegralBinomial(ws, r, k);
  // R = −m: R(R−1)…(R−k+1) ÷ k! is (−1)^k × (k+m−1)! ÷ (k!(m−1)!), taken
  // over the smaller of k and m−1 so that the loop stays short (1E15!¯1
  // would otherwise step 1E15 times with a product of 1).
  const ExtendedValue mMinusOne = Minus(ws, ExtendedMagnitude(r), ext::kOne);
  const ExtendedValue top = Plus(ws, k, mMinusOne);
  const ExtendedValue count = MagnitudeBelow(mMinusOne, k) ? mMinusOne : k;
  return steps::WithSign(IntegralBinomial(ws, top, count), steps::UnitsBit(k) != 0);
}

void ExtendedFactorial(Workspace& ws) {
  WriteExtended(ws, ext::kResultSlot, FactorialOf(ws, ReadExtended(ws, ext::kRightSlot)));
}

void ExtendedBinomial(Workspace& ws) {
  const ExtendedValue l = ReadExtended(ws, ext::kLeftSlot);
  const ExtendedValue r = ReadExtended(ws, ext::kRightSlot);
  WriteExtended(ws, ext::kResultSlot, BinomialOf(ws, l, r));
}

}  // namespace zelk
