// Circle functions on extended values, each a series in 128-bit arithmetic
// rounded once: the sine and cosine after an exact reduction by π/2 (against
// 320 bits of 2/π), the arctangent after reduction to a sixteenth, and the
// hyperbolic functions and their inverses from the exponential and the
// logarithm, arranged so that no step cancels the digits of a result near 0.
#include "interpreter/scalar/circle.h"

#include <bit>
#include <cstdint>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/image.h"
#include "interpreter/scalar/extended_steps.h"
#include "interpreter/scalar/log_power.h"
#include "interpreter/scalar/math_tables.h"
#include "interpreter/scalar/wide_numbers.h"

namespace zelk {

namespace {

using u128 = unsigned __int128;
using steps::Minus;
using steps::Over;
using steps::Times;

// Sine, cosine and tangent refuse |x| ≥ 2^52 (biased exponents above this):
// there the argument's own last place is a sizeable fraction of a turn.
constexpr int kLargestSineExponent = ext::kBias + 51;

// |x| against 1, exactly.
int CompareMagnitudeWithOne(const ExtendedValue& x) {
  return CompareExtended(ExtendedMagnitude(x), ext::kOne);
}

// 2/π to 320 binary places (2^-1 to 2^-320), the most significant word first.
constexpr uint64_t kTwoOverPiBits[] = {0xA2F9836E4E441529u, 0xFC2757D1F534DDC0u,
                                       0xDB6295993C439041u, 0xFE5163ABDEBBC561u,
                                       0xB7246E3A424DD2E0u};
constexpr int kTwoOverPiWords = 5;
constexpr int kProductWords = kTwoOverPiWords + 1;
// The fraction of |x| × 2/π is kept to this many binary places: no value
// below 2^52 with a 64-bit mantissa comes nearer than 2^-69 (relative to 1)
// to a multiple of π/2 (by the continued fraction of 2/π), so at least 123
// significant bits remain below the leading zeros.
constexpr int kFractionBits = 192;

// |x| = (4j + quadrant + f) × π/2 with 0 ≤ f < 1; g is 1 − f.  Both carry
// 128 significant bits, however near x lies to a multiple of π/2.
struct QuarterTurns {
  Wide f;
  Wide g;
  int quadrant;
};

// 64 bits of the little-endian word array from bit `position` up; bits
// outside the array read as 0.
uint64_t BitWindow(const uint64_t* words, int count, int position) {
  const int word = position >> 6;
  const int shift = position & 63;
  auto at = [&](int i) { return i >= 0 && i < count ? words[i] : uint64_t(0); };
  uint64_t result = at(word) >> shift;
  if (shift != 0) result |= at(word + 1) << (64 - shift);
  return result;
}

// The fixed-point number words[2] words[1] words[0] × 2^-192 as a wide
// value (truncated to 128 bits).
Wide FromFraction(const uint64_t (&words)[3]) {
  for (int i = 2; i >= 0; --i) {
    if (words[i] == 0) continue;
    const int lead = std::countl_zero(words[i]);
    uint64_t parts[3] = {0, 0, 0};  // the bits from the leading one down
    for (int k = 0; k < 3; ++k) {
      const int index = i - k;
      uint64_t word = index >= 0 ? words[index] << lead : 0;
      if (lead != 0 && index > 0) word |= words[index - 1] >> (64 - lead);
      parts[k] = word;
    }
    const int64_t exponent = 64 * i + (63 - lead) - kFractionBits;
    return Wide{uint128(parts[0]) << 64 | parts[1], exponent, false};
  }
  return Wide{};
}

// The reduction of |x| ≥ 1/2 (below 2^52) by π/2, in integer arithmetic.
QuarterTurns ReduceByHalfPi(const ExtendedValue& magnitude) {
  const int unbiased = int(magnitude.exponentField()) - ext::kBias;
  // |x| × 2/π as one 384-bit product of the 64-bit mantissa and the 320 bits
  // of 2/π; its binary point lies 383 − unbiased bits up.
  const uint64_t m = magnitude.mantissa();
  uint64_t product[kProductWords] = {};
  uint64_t carry = 0;
  for (int i = 0; i < kTwoOverPiWords; ++i) {
    const u128 part = u128(m) * kTwoOverPiBits[kTwoOverPiWords - 1 - i] + carry;
    product[i] = uint64_t(part);
    carry = uint64_t(part >> 64);
  }
  product[kTwoOverPiWords] = carry;
  const int point = 64 * kProductWords - 1 - unbiased;
  const int quadrant = int(BitWindow(product, kProductWords, point) & 3);
  uint64_t f[3], g[3];
  for (int i = 0; i < 3; ++i)
    f[i] = BitWindow(product, kProductWords, point - kFractionBits + 64 * i);
  // g = 2^192 − f, exactly.
  bool increment = true;
  for (int i = 0; i < 3; ++i) {
    g[i] = ~f[i] + (increment ? 1 : 0);
    increment = increment && g[i] == 0;
  }
  const bool fZero = (f[0] | f[1] | f[2]) == 0;
  return {FromFraction(f), fZero ? wide::kOne : FromFraction(g), quadrant};
}

}  // namespace

// sin a = a × Σ (−a²)^j ÷ (2j + 1)! for 0 ≤ a ≤ π/4: sixteen terms leave
// less than 2^-123 of it.
Wide SineSeries(const Wide& a) {
  constexpr int kTerms = 16;
  const Wide w = -(a * a);
  Wide p = tables::kInverseFactorial[2 * kTerms - 1];
  for (int j = kTerms - 2; j >= 0; --j) p = p * w + tables::kInverseFactorial[2 * j + 1];
  return a * p;
}

// cos a = Σ (−a²)^j ÷ (2j)! for 0 ≤ a ≤ π/4: seventeen terms leave less than
// 2^-129.
Wide CosineSeries(const Wide& a) {
  constexpr int kTerms = 17;
  const Wide w = -(a * a);
  Wide p = tables::kInverseFactorial[2 * kTerms - 2];
  for (int j = kTerms - 2; j >= 0; --j) p = p * w + tables::kInverseFactorial[2 * j];
  return p;
}

namespace {

// Below this the sine and cosine series take |x| itself as the angle.
constexpr ExtendedValue kThreeQuarters{0x3FFE, 0xC0000000u, 0};

// sin |x| and cos |x|, x below 2^52 in magnitude.
struct SineCosine {
  Wide sine;
  Wide cosine;
};

// The sine (and, when asked, the cosine) of |x| = (q + f)π/2: with the
// angle a = fπ/2 when f ≤ 1/2, else a = gπ/2 and the two series exchanged,
// sin|x| is sin a, cos a, −sin a or −cos a by q, and cos|x| one quadrant on.
SineCosine SineCosineOfMagnitude(Workspace& ws, const ExtendedValue& magnitude,
                                 bool wantSine, bool wantCosine) {
  if (magnitude.exponentField() > kLargestSineExponent) RaiseDomainError(ws);
  Wide angle;
  int quadrant = 0;
  bool exchanged = false;
  if (CompareExtended(magnitude, kThreeQuarters) < 0) {
    angle = WideFromExtended(magnitude);
  } else {
    const QuarterTurns turns = ReduceByHalfPi(magnitude);
    quadrant = turns.quadrant;
    exchanged = CompareWide(turns.f, WideScaled(wide::kOne, -1)) > 0;
    angle = (exchanged ? turns.g : turns.f) * tables::kHalfPi;
  }
  // sin(fπ/2) and cos(fπ/2) are needed by quadrant: the sine of |x| takes
  // the first in even quadrants, the cosine of |x| in odd ones.
  const bool needFirst = (wantSine && quadrant % 2 == 0) || (wantCosine && quadrant % 2 == 1);
  const bool needSecond = (wantSine && quadrant % 2 == 1) || (wantCosine && quadrant % 2 == 0);
  Wide sinF, cosF;
  if (needFirst) sinF = exchanged ? CosineSeries(angle) : SineSeries(angle);
  if (needSecond) cosF = exchanged ? SineSeries(angle) : CosineSeries(angle);
  switch (quadrant) {
    case 0: return {sinF, cosF};
    case 1: return {cosF, -sinF};
    case 2: return {-sinF, -cosF};
    default: return {-cosF, sinF};
  }
}

Wide WithSignOf(const Wide& w, bool negative) { return negative ? -w : w; }

// arctan y for y ≥ 0: π/2 − arctan(1 ÷ y) above 1; otherwise arctan c +
// arctan u with c the nearest sixteenth and u = (y − c) ÷ (1 + yc), |u| ≤ 1/32,
// whose series to u^25 leaves less than 2^-130 of it.
Wide WideArctan(const Wide& y) {
  if (CompareWide(y, wide::kOne) > 0) return tables::kHalfPi - WideArctan(wide::kOne / y);
  const int64_t j = WideNearestInteger(WideScaled(y, 4));
  const Wide c = WideScaled(WideFromInteger(j), -4);
  const Wide u = j == 0 ? y : (y - c) / (wide::kOne + y * c);
  constexpr int kTerms = 13;
  const Wide w = -(u * u);
  Wide p = tables::kInverseOdd[kTerms - 1];
  for (int i = kTerms - 2; i >= 0; --i) p = p * w + tables::kInverseOdd[i];
  return tables::kArctanSixteenths[j] + u * p;
}

// e^a for 0 ≤ a < 711.  sinh a and cosh a are about e^a ÷ 2, so they stay
// doubles up to a = 710.47, past the exponential's own limit of 709.78; a
// larger argument is DOMAIN ERROR.
Wide ExpForHyperbolic(Workspace& ws, const Wide& a) {
  if (CompareWide(a, WideFromInteger(711)) >= 0) RaiseDomainError(ws);
  return WideExp(a);
}

// A sinh or cosh beyond the largest double is DOMAIN ERROR.
ExtendedValue HyperbolicResult(Workspace& ws, const Wide& value) {
  const ExtendedValue r = RoundedToExtended(ws, value);
  double d;
  if (ExtendedToDoubleChecked(r, &d) != ext::kDone) RaiseDomainError(ws);
  return r;
}

// sinh a for 0 ≤ a < 1: a × Σ a^2j ÷ (2j + 1)!, seventeen terms.
Wide SinhSeries(const Wide& a) {
  constexpr int kTerms = 17;
  const Wide w = a * a;
  Wide p = tables::kInverseFactorial[2 * kTerms - 1];
  for (int j = kTerms - 2; j >= 0; --j) p = p * w + tables::kInverseFactorial[2 * j + 1];
  return a * p;
}

}  // namespace

ExtendedValue ExactResidue(Workspace& ws, const ExtendedValue& a, const ExtendedValue& b) {
  if (steps::IsZeroValue(a) || steps::IsZeroValue(b)) return b;
  ExtendedValue floor;
  ExtendedFloorOf(Over(ws, b, a), &floor);
  return Minus(ws, b, Times(ws, a, floor));
}

ExtendedValue CircleZeroOf(Workspace& ws, const ExtendedValue& x) {
  if (CompareMagnitudeWithOne(x) > 0) RaiseDomainError(ws);
  // 1 − x² as (1 − |x|)(1 + |x|): exact factors near |x| = 1.
  const Wide a = WideMagnitude(WideFromExtended(x));
  return RoundedToExtended(ws, WideSquareRoot((wide::kOne - a) * (wide::kOne + a)));
}

ExtendedValue SinOf(Workspace& ws, const ExtendedValue& x) {
  const SineCosine r = SineCosineOfMagnitude(ws, ExtendedMagnitude(x), true, false);
  return RoundedToExtended(ws, WithSignOf(r.sine, x.negative()));
}

ExtendedValue CosOf(Workspace& ws, const ExtendedValue& x) {
  const SineCosine r = SineCosineOfMagnitude(ws, ExtendedMagnitude(x), false, true);
  return RoundedToExtended(ws, r.cosine);
}

ExtendedValue TanOf(Workspace& ws, const ExtendedValue& x) {
  const SineCosine r = SineCosineOfMagnitude(ws, ExtendedMagnitude(x), true, true);
  if (r.cosine.isZero()) RaiseDomainError(ws);
  return RoundedToExtended(ws, WithSignOf(r.sine / r.cosine, x.negative()));
}

ExtendedValue CircleFourOf(Workspace& ws, const ExtendedValue& x) {
  const Wide a = WideFromExtended(x);
  return RoundedToExtended(ws, WideSquareRoot(wide::kOne + a * a));
}

ExponentialPair ExpPairOf(Workspace& ws, const ExtendedValue& x) {
  const ExtendedValue plus = ExpOf(ws, x);
  return {plus, ExpOf(ws, ExtendedNegated(x))};
}

ExtendedValue SinhOf(Workspace& ws, const ExtendedValue& x) {
  const Wide a = WideMagnitude(WideFromExtended(x));
  if (CompareWide(a, wide::kOne) < 0) return RoundedToExtended(ws, WithSignOf(SinhSeries(a), x.negative()));
  // (e^a − e^-a) ÷ 2 loses less than one bit above 1.
  const Wide e = ExpForHyperbolic(ws, a);
  const Wide sinh = WideScaled(e - wide::kOne / e, -1);
  return HyperbolicResult(ws, WithSignOf(sinh, x.negative()));
}

ExtendedValue CoshOf(Workspace& ws, const ExtendedValue& x) {
  const Wide e = ExpForHyperbolic(ws, WideMagnitude(WideFromExtended(x)));
  return HyperbolicResult(ws, WideScaled(e + wide::kOne / e, -1));
}

ExtendedValue TanhOf(Workspace& ws, const ExtendedValue& x) {
  const Wide a = WideMagnitude(WideFromExtended(x));
  // From 64 on, e^-a lies below the last of e^a's 128 bits: sinh and cosh
  // are equal and the quotient is exactly 1, for every larger argument too.
  if (CompareWide(a, WideFromInteger(64)) >= 0) return x.negative() ? ext::kMinusOne : ext::kOne;
  const Wide e = WideExp(a);
  const Wide inverse = wide::kOne / e;
  const Wide sinh = CompareWide(a, wide::kOne) < 0 ? SinhSeries(a) : WideScaled(e - inverse, -1);
  const Wide cosh = WideScaled(e + inverse, -1);
  return RoundedToExtended(ws, WithSignOf(sinh / cosh, x.negative()));
}

ExtendedValue ArctanOf(Workspace& ws, const ExtendedValue& x) {
  const Wide a = WideMagnitude(WideFromExtended(x));
  return RoundedToExtended(ws, WithSignOf(WideArctan(a), x.negative()));
}

ExtendedValue ArcsinOf(Workspace& ws, const ExtendedValue& x) {
  // arcsin x = arctan(|x| ÷ √((1 − |x|)(1 + |x|))), with the sign of x.
  if (CompareMagnitudeWithOne(x) > 0) RaiseDomainError(ws);
  const Wide a = WideMagnitude(WideFromExtended(x));
  const Wide root = WideSquareRoot((wide::kOne - a) * (wide::kOne + a));
  const Wide r = root.isZero() ? tables::kHalfPi : WideArctan(a / root);
  return RoundedToExtended(ws, WithSignOf(r, x.negative()));
}

ExtendedValue ArccosOf(Workspace& ws, const ExtendedValue& x) {
  // arccos x = 2 arctan √((1 − x) ÷ (1 + x)): no digits lost near either end.
  if (CompareMagnitudeWithOne(x) > 0) RaiseDomainError(ws);
  const Wide a = WideFromExtended(x);
  const Wide below = wide::kOne + a;
  if (below.isZero()) return RoundedToExtended(ws, tables::kPi);
  const Wide half = WideArctan(WideSquareRoot((wide::kOne - a) / below));
  return RoundedToExtended(ws, WideScaled(half, 1));
}

ExtendedValue CircleMinusFourOf(Workspace& ws, const ExtendedValue& x) {
  if (CompareMagnitudeWithOne(x) < 0) RaiseDomainError(ws);
  const Wide a = WideMagnitude(WideFromExtended(x));
  return RoundedToExtended(ws, WideSquareRoot((a - wide::kOne) * (a + wide::kOne)));
}

ExtendedValue ArsinhOf(Workspace& ws, const ExtendedValue& x) {
  // ln(|x| + √(1 + x²)) = ln(1 + u) with u = |x| + x² ÷ (1 + √(1 + x²)).
  const Wide a = WideMagnitude(WideFromExtended(x));
  const Wide square = a * a;
  const Wide u = a + square / (wide::kOne + WideSquareRoot(wide::kOne + square));
  return RoundedToExtended(ws, WithSignOf(WideLnOnePlus(u), x.negative()));
}

ExtendedValue ArcoshOf(Workspace& ws, const ExtendedValue& x) {
  // Every negative x and every x below 1 is outside the domain.
  if (int16_t(x.signExponent) < int16_t(ext::kBias)) RaiseDomainError(ws);
  // ln(x + √(x² − 1)) = ln(1 + u) with t = x − 1 and u = t + √(t(t + 2)).
  const Wide t = WideFromExtended(x) - wide::kOne;
  const Wide u = t + WideSquareRoot(t * (t + wide::kTwo));
  return RoundedToExtended(ws, WideLnOnePlus(u));
}

ExtendedValue ArtanhOf(Workspace& ws, const ExtendedValue& x) {
  // ½ ln((1 + x) ÷ (1 − x)) = ½ ln(1 + 2x ÷ (1 − x)).
  if (CompareMagnitudeWithOne(x) >= 0) RaiseDomainError(ws);
  const Wide a = WideFromExtended(x);
  const Wide u = WideScaled(a, 1) / (wide::kOne - a);
  return RoundedToExtended(ws, WideScaled(WideLnOnePlus(u), -1));
}

ExtendedValue CircleOf(Workspace& ws, const ExtendedValue& k, const ExtendedValue& x) {
  int32_t selector = 0;
  if (ExtendedToInteger(k, &selector) != ext::kDone) RaiseDomainError(ws);
  switch (selector) {
    case 0: return CircleZeroOf(ws, x);
    case 1: return SinOf(ws, x);
    case 2: return CosOf(ws, x);
    case 3: return TanOf(ws, x);
    case 4: return CircleFourOf(ws, x);
    case 5: return SinhOf(ws, x);
    case 6: return CoshOf(ws, x);
    case 7: return TanhOf(ws, x);
    case -1: return ArcsinOf(ws, x);
    case -2: return ArccosOf(ws, x);
    case -3: return ArctanOf(ws, x);
    case -4: return CircleMinusFourOf(ws, x);
    case -5: return ArsinhOf(ws, x);
    case -6: return ArcoshOf(ws, x);
    case -7: return ArtanhOf(ws, x);
    default: RaiseDomainError(ws);
  }
}

void ExtendedCircle(Workspace& ws) {
  const ExtendedValue k = ReadExtended(ws, ext::kLeftSlot);
  const ExtendedValue x = ReadExtended(ws, ext::kRightSlot);
  WriteExtended(ws, ext::kResultSlot, CircleOf(ws, k, x));
}

}  // namespace zelk
