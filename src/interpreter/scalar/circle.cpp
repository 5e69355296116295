// Circle functions on extended values: the sine series after an exact
// reduction by π/2 (against 320 bits of 2/π), the arctangent series after reduction to [0, 1], and the hyperbolic
// functions and their inverses from the exponential and the logarithm.
#include "interpreter/scalar/circle.h"

#include <bit>
#include <cstdint>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/image.h"
#include "interpreter/scalar/extended_steps.h"
#include "interpreter/scalar/log_power.h"

namespace zelk {

namespace {

using u128 = unsigned __int128;
using steps::Minus;
using steps::Over;
using steps::Plus;
using steps::Times;
using steps::WithSign;

constexpr ExtendedValue kHalfPi{0x3FFF, 0xC90FDAA2u, 0x2168C22Eu};
// 2/π rounded to 64 bits.
constexpr ExtendedValue kTwoOverPi{0x3FFE, 0xA2F9836Eu, 0x4E44152Au};

// sin(t·π/2) = t × P(t²) for 0 ≤ t ≤ 1.
constexpr ExtendedValue kSineP[] = {
    {0x3FD9, 0xCE43A2EDu, 0x891F05B6u}, {0xBFE0, 0xB7BA3BAAu, 0xCB5C1BA9u},
    {0x3FE6, 0xF4799D80u, 0x85B4EAC6u}, {0xBFEC, 0xF183A6ABu, 0x14AFA1CCu},
    {0x3FF2, 0xA83C1A41u, 0xFA6B7133u}, {0xBFF7, 0x99696673u, 0x1241B354u},
    {0x3FFB, 0xA335E33Bu, 0xAD4FBB08u}, {0xBFFE, 0xA55DE731u, 0x2DF288A2u},
    {0x3FFF, 0xC90FDAA2u, 0x2168C214u},
};
// arctan y = y × P(y²) ÷ Q(y²) for 0 ≤ y ≤ 1.
constexpr ExtendedValue kArctanP[] = {
    {0x3FFB, 0xAE094C9Fu, 0x57FEEDDAu}, {0x4002, 0xD347B940u, 0xF393F1DCu},
    {0x4007, 0x99AD8EC7u, 0x200F6B00u}, {0x400A, 0x9D13C7FCu, 0x9964F236u},
    {0x400C, 0x91766458u, 0x8A35D684u}, {0x400D, 0x850E3900u, 0x5A999B65u},
    {0x400C, 0xEA2F16DAu, 0x7C6006C2u}, {0x400B, 0x9E0E0F89u, 0xFC2E3605u},
};
constexpr ExtendedValue kArctanQ[] = {
    {0x3FFF, 0x80000000u, 0x00000000u}, {0x4004, 0xD50BFA0Fu, 0x67F48A26u},
    {0x4008, 0xC0111000u, 0xC0C53A69u}, {0x400B, 0x913D8211u, 0xA6001D1Fu},
    {0x400C, 0xD9078752u, 0x9727BC0Au}, {0x400D, 0xA892E9F9u, 0xE131263Cu},
    {0x400D, 0x8243620Eu, 0x1333DD23u}, {0x400B, 0x9E0E0F89u, 0xFC2E3605u},
};

// Sine, cosine and tangent refuse |x| ≥ 2^52 (biased exponents above this):
// there the argument's own last place is a sizeable fraction of a turn.
constexpr int kLargestSineExponent = ext::kBias + 51;
// Below 2^−23 the odd functions sin⁻¹, sinh, sinh⁻¹ and tanh⁻¹ are x itself.
constexpr int kTinyExponent = ext::kBias - 23;

bool Tiny(const ExtendedValue& x) { return x.exponentField() < kTinyExponent; }

// |x| against 1, exactly.
int CompareMagnitudeWithOne(const ExtendedValue& x) {
  return CompareExtended(ExtendedMagnitude(x), ext::kOne);
}

ExtendedValue Square(Workspace& ws, const ExtendedValue& x) { return Times(ws, x, x); }

// 2/π to 320 binary places (2^-1 to 2^-320), the most significant word first.
constexpr uint64_t kTwoOverPiBits[] = {0xA2F9836E4E441529u, 0xFC2757D1F534DDC0u,
                                       0xDB6295993C439041u, 0xFE5163ABDEBBC561u,
                                       0xB7246E3A424DD2E0u};
constexpr int kTwoOverPiWords = 5;
constexpr int kProductWords = kTwoOverPiWords + 1;
// The fraction of |x| × 2/π is kept to this many binary places: arguments
// below 2^52 come no nearer than about 2^-64 (relative to 1) to a multiple of
// π/2, so 64 significant bits remain below the leading zeros.
constexpr int kFractionBits = 192;

// |x| = (4j + quadrant + f) × π/2 with 0 ≤ f < 1; g is 1 − f.  Both are
// extended values with their full 64 bits, however near x lies to a multiple
// of π/2.
struct QuarterTurns {
  ExtendedValue f;
  ExtendedValue g;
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

// The fixed-point number words[2] words[1] words[0] × 2^-192 as an extended
// value (truncated to 64 bits).
ExtendedValue FromFraction(const uint64_t (&words)[3]) {
  for (int i = 2; i >= 0; --i) {
    if (words[i] == 0) continue;
    const int lead = std::countl_zero(words[i]);
    uint64_t mantissa = words[i] << lead;
    if (lead != 0 && i > 0) mantissa |= words[i - 1] >> (64 - lead);
    const int unbiased = 64 * i + (63 - lead) - kFractionBits;
    return ExtendedValue{uint16_t(ext::kBias + unbiased), uint32_t(mantissa >> 32),
                         uint32_t(mantissa)};
  }
  return ext::kZero;
}

QuarterTurns ReduceByHalfPi(Workspace& ws, const ExtendedValue& magnitude) {
  if (magnitude.exponentField() > kLargestSineExponent) RaiseDomainError(ws);
  const int unbiased = int(magnitude.exponentField()) - ext::kBias;
  if (magnitude.exponentField() == 0 || unbiased < 0) {
    // Below 1, and so below π/2: a plain product keeps every digit.
    const ExtendedValue f = Times(ws, magnitude, kTwoOverPi);
    return {f, Minus(ws, ext::kOne, f), 0};
  }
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
  return {FromFraction(f), fZero ? ext::kOne : FromFraction(g), quadrant};
}

// sin(t·π/2) for 0 ≤ t ≤ 1, by the series.
ExtendedValue SineOfQuarterTurn(Workspace& ws, const ExtendedValue& t) {
  return Times(ws, t, EvaluatePolynomial(ws, kSineP, Square(ws, t)));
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
  return SquareRootOf(ws, Minus(ws, ext::kOne, Square(ws, x)));
}

ExtendedValue SinOf(Workspace& ws, const ExtendedValue& x) {
  const QuarterTurns turns = ReduceByHalfPi(ws, ExtendedMagnitude(x));
  // sin((q + f)·π/2) is ±sin(f·π/2) for even q, ±sin(g·π/2) for odd q,
  // negative in the third and fourth quadrants.
  const ExtendedValue r = SineOfQuarterTurn(ws, turns.quadrant & 1 ? turns.g : turns.f);
  return WithSign(r, ((turns.quadrant & 2) != 0) != x.negative());
}

ExtendedValue CosOf(Workspace& ws, const ExtendedValue& x) {
  // cos x = sin(x + π/2): one quadrant on, the same f and g.
  const QuarterTurns turns = ReduceByHalfPi(ws, ExtendedMagnitude(x));
  const int quadrant = turns.quadrant + 1;
  const ExtendedValue r = SineOfQuarterTurn(ws, quadrant & 1 ? turns.g : turns.f);
  return WithSign(r, (quadrant & 2) != 0);
}

ExtendedValue TanOf(Workspace& ws, const ExtendedValue& x) {
  const QuarterTurns turns = ReduceByHalfPi(ws, ExtendedMagnitude(x));
  const ExtendedValue sf = SineOfQuarterTurn(ws, turns.f);
  const ExtendedValue sg = SineOfQuarterTurn(ws, turns.g);
  // tan((q + f)·π/2) is sin(fπ/2) ÷ cos(fπ/2) for even q, −cos ÷ sin for odd q.
  const bool odd = (turns.quadrant & 1) != 0;
  const ExtendedValue r = odd ? Over(ws, sg, sf) : Over(ws, sf, sg);
  return WithSign(r, odd != x.negative());
}

ExtendedValue CircleFourOf(Workspace& ws, const ExtendedValue& x) {
  return SquareRootOf(ws, Plus(ws, ext::kOne, Square(ws, x)));
}

ExponentialPair ExpPairOf(Workspace& ws, const ExtendedValue& x) {
  const ExtendedValue plus = ExpOf(ws, x);
  return {plus, ExpOf(ws, ExtendedNegated(x))};
}

ExtendedValue SinhOf(Workspace& ws, const ExtendedValue& x) {
  if (Tiny(x)) return x;
  const ExponentialPair e = ExpPairOf(ws, x);
  return Times(ws, Minus(ws, e.plus, e.minus), ext::kHalf);
}

ExtendedValue CoshOf(Workspace& ws, const ExtendedValue& x) {
  const ExponentialPair e = ExpPairOf(ws, x);
  return Times(ws, Plus(ws, e.plus, e.minus), ext::kHalf);
}

ExtendedValue TanhOf(Workspace& ws, const ExtendedValue& x) {
  const ExtendedValue sinh = SinhOf(ws, x);
  return Over(ws, sinh, CoshOf(ws, x));
}

ExtendedValue ArctanOf(Workspace& ws, const ExtendedValue& x) {
  // arctan x = π/2 − arctan(1 ÷ x) for x ≥ 1.
  ExtendedValue y = ExtendedMagnitude(x);
  const bool reflected = CompareExtended(y, ext::kOne) >= 0;
  if (reflected) y = Over(ws, ext::kOne, y);
  const ExtendedValue w = Square(ws, y);
  const ExtendedValue r =
      Over(ws, EvaluatePolynomial(ws, kArctanP, w), EvaluatePolynomial(ws, kArctanQ, w));
  ExtendedValue a = Times(ws, y, r);
  if (reflected) a = Minus(ws, kHalfPi, a);
  return WithSign(a, a.negative() != x.negative());
}

ExtendedValue ArcsinOf(Workspace& ws, const ExtendedValue& x) {
  // arcsin x = π/2 − arctan((1 − x²)^0.5 ÷ |x|), with the sign of x.
  const ExtendedValue magnitude = ExtendedMagnitude(x);
  if (CompareExtended(magnitude, ext::kOne) > 0) RaiseDomainError(ws);
  if (Tiny(x)) return x;
  const ExtendedValue s = SquareRootOf(ws, Minus(ws, ext::kOne, Square(ws, magnitude)));
  const ExtendedValue a = ArctanOf(ws, Over(ws, s, magnitude));
  return WithSign(Minus(ws, kHalfPi, a), x.negative());
}

ExtendedValue ArccosOf(Workspace& ws, const ExtendedValue& x) {
  const ExtendedValue r = Minus(ws, kHalfPi, ArcsinOf(ws, ExtendedMagnitude(x)));
  return x.negative() ? Minus(ws, ext::kPi, r) : r;
}

ExtendedValue CircleMinusFourOf(Workspace& ws, const ExtendedValue& x) {
  if (CompareMagnitudeWithOne(x) < 0) RaiseDomainError(ws);
  return SquareRootOf(ws, Minus(ws, Square(ws, x), ext::kOne));
}

ExtendedValue ArsinhOf(Workspace& ws, const ExtendedValue& x) {
  if (Tiny(x)) return x;
  const ExtendedValue root = SquareRootOf(ws, Plus(ws, ext::kOne, Square(ws, x)));
  const ExtendedValue r = LnOf(ws, Plus(ws, ExtendedMagnitude(x), root));
  return WithSign(r, x.negative());
}

ExtendedValue ArcoshOf(Workspace& ws, const ExtendedValue& x) {
  // Every negative x and every x below 1 is outside the domain.
  if (int16_t(x.signExponent) < int16_t(ext::kBias)) RaiseDomainError(ws);
  const ExtendedValue root = SquareRootOf(ws, Minus(ws, Square(ws, x), ext::kOne));
  return LnOf(ws, Plus(ws, x, root));
}

ExtendedValue ArtanhOf(Workspace& ws, const ExtendedValue& x) {
  if (CompareMagnitudeWithOne(x) >= 0) RaiseDomainError(ws);
  if (Tiny(x)) return x;
  const ExtendedValue ratio = Over(ws, Plus(ws, ext::kOne, x), Minus(ws, ext::kOne, x));
  return Times(ws, ext::kHalf, LnOf(ws, ratio));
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
