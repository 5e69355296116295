// Circle functions on extended values: the sine series after reduction by
// 2π, the arctangent series after reduction to [0, 1], and the hyperbolic
// functions and their inverses from the exponential and the logarithm.
#include "interpreter/scalar/circle.h"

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
using steps::WithSign;

constexpr ExtendedValue kHalfPi{0x3FFF, 0xC90FDAA2u, 0x2168C22Eu};
constexpr ExtendedValue kTwoPi{0x4001, 0xC90FDAA2u, 0x2168C22Eu};
constexpr ExtendedValue kTwoOverPi{0x3FFE, 0xA2F9836Eu, 0x4E441526u};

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

// Sine, cosine and tangent refuse |x| ≥ 2^52: biased exponents above this.
constexpr int kLargestSineExponent = ext::kBias + 51;
// Below 2^−23 the odd functions sin⁻¹, sinh, sinh⁻¹ and tanh⁻¹ are x itself.
constexpr int kTinyExponent = ext::kBias - 23;

bool Tiny(const ExtendedValue& x) { return x.exponentField() < kTinyExponent; }

// |x| against 1, exactly.
int CompareMagnitudeWithOne(const ExtendedValue& x) {
  return CompareExtended(ExtendedMagnitude(x), ext::kOne);
}

ExtendedValue Square(Workspace& ws, const ExtendedValue& x) { return Times(ws, x, x); }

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
  bool negative = x.negative();
  const ExtendedValue magnitude = ExtendedMagnitude(x);
  if (magnitude.exponentField() > kLargestSineExponent) RaiseDomainError(ws);
  // Reduce to 0 ≤ y ≤ π/2, keeping the sign of the result aside.
  ExtendedValue y = ExactResidue(ws, kTwoPi, magnitude);
  if (CompareExtended(y, ext::kPi) > 0) {
    negative = !negative;
    y = Minus(ws, y, ext::kPi);
  }
  if (CompareExtended(y, kHalfPi) > 0) y = Minus(ws, ext::kPi, y);
  const ExtendedValue t = Times(ws, y, kTwoOverPi);
  const ExtendedValue r = Times(ws, t, EvaluatePolynomial(ws, kSineP, Square(ws, t)));
  return WithSign(r, r.negative() != negative);
}

ExtendedValue CosOf(Workspace& ws, const ExtendedValue& x) {
  return SinOf(ws, Minus(ws, kHalfPi, x));
}

ExtendedValue TanOf(Workspace& ws, const ExtendedValue& x) {
  const ExtendedValue sine = SinOf(ws, x);
  return Over(ws, sine, SinOf(ws, Minus(ws, kHalfPi, x)));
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
