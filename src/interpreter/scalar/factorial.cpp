// Factorial and binomial: exact products over the integral part, the gamma
// approximation for the fractional part, and the binomial from its integral
// product or from three factorials.
#include "interpreter/scalar/factorial.h"

#include <cstdint>
#include <limits>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/image.h"
#include "interpreter/scalar/extended_steps.h"
#include "interpreter/scalar/log_power.h"

namespace zelk {

namespace {

using steps::Minus;
using steps::Over;
using steps::Plus;
using steps::Times;

// Γ(f + 2) = P(f) ÷ Q(f) for 0 ≤ f < 1; the constant terms are equal, so the
// ratio is exactly 1 at f = 0.
constexpr ExtendedValue kGammaP[] = {
    {0x3FFA, 0xCE75F4DDu, 0x56EA59D9u}, {0x3FFD, 0xE9AA1B52u, 0xCAC9E28Au},
    {0x4001, 0x92019E2Fu, 0x055A0F71u}, {0x4003, 0xDBCB8830u, 0x8C4E403Au},
    {0x4006, 0x98B28FCEu, 0xAED81FD9u}, {0x4008, 0x95EA1450u, 0xE99EC9D0u},
    {0x4009, 0xFC5946FCu, 0xA95B764Cu}, {0x400B, 0x8667B9C6u, 0x72EB2D7Bu},
    {0x400B, 0xD4547195u, 0x84CD744Au},
};
constexpr ExtendedValue kGammaQ[] = {
    {0x3FFF, 0x80000000u, 0x00000000u}, {0xC003, 0x84A07B25u, 0x78AB4113u},
    {0x4005, 0xA7509D21u, 0x6C5517CAu}, {0x4004, 0xA7FB8D6Du, 0x830B813Au},
    {0xC009, 0xACEB7FA6u, 0xF16218B4u}, {0x4009, 0xB28AB0EDu, 0xA2B470F3u},
    {0x400B, 0xD4547195u, 0x84CD744Au},
};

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

ExtendedValue GammaKernel(Workspace& ws, const ExtendedValue& f, const ExtendedValue& factor) {
  const ExtendedValue p = EvaluatePolynomial(ws, kGammaP, f);
  const ExtendedValue q = EvaluatePolynomial(ws, kGammaQ, f);
  const ExtendedValue r = Over(ws, Over(ws, p, q), Plus(ws, f, ext::kOne));
  return Times(ws, factor, r);
}

ExtendedValue FactorialOf(Workspace& ws, const ExtendedValue& x) {
  ExtendedValue floor;
  ExtendedFloorOf(x, &floor);
  const ExtendedValue f = Minus(ws, x, floor);  // 0 ≤ f < 1
  const bool fractional = !steps::IsZeroValue(f);
  if (x.negative() && !fractional) RaiseDomainError(ws);
  // x ≥ 0: x! = (f+1)(f+2)…x × Γ(f+1).  x < 0: Γ(x+1) = Γ(f+1) ÷ f ÷
  // (x+1)(x+2)…(f−1).  The factors step by 1 from the start value; counting
  // them, rather than waiting for the counter to meet its stop value, ends
  // the loop even where an addition truncates.
  ExtendedValue c = x.negative() ? Plus(ws, x, ext::kOne) : Plus(ws, f, ext::kOne);
  uint64_t factors = SaturatedCount(floor);
  if (x.negative()) factors -= 1;  // ⌊x ≤ −1
  ExtendedValue product = ext::kOne;
  for (uint64_t i = 0; i < factors; ++i) {
    product = Times(ws, product, c);
    c = Plus(ws, c, ext::kOne);
  }
  if (!x.negative()) return fractional ? GammaKernel(ws, f, product) : product;
  const ExtendedValue g = GammaKernel(ws, f, Over(ws, ext::kOne, product));
  return Over(ws, g, f);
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
    const ExtendedValue numerator = FactorialOf(ws, r);
    const ExtendedValue lFactorial = FactorialOf(ws, l);
    const ExtendedValue cFactorial = FactorialOf(ws, c);
    return Over(ws, numerator, Times(ws, lFactorial, cFactorial));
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
