// Logarithm, exponential and power: rational approximations on extended
// values, the exact integral powers, the square root, the parity analysis of
// a rational exponent and the double power of the typed loops.
#include "interpreter/scalar/log_power.h"

#include <cmath>
#include <cstring>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/image.h"
#include "interpreter/scalar/extended_steps.h"

namespace zelk {

namespace {

using steps::Minus;
using steps::Over;
using steps::Plus;
using steps::Times;

constexpr ExtendedValue kRootTwo{0x3FFF, 0xB504F333u, 0xF9DE6480u};
constexpr ExtendedValue kHalfLnTwo{0x3FFD, 0xB17217F7u, 0xD1CF79B8u};
constexpr ExtendedValue kLog2E{0x3FFF, 0xB8AA3B29u, 0x5C17F0AEu};
// Starting guess of the square root: g = m ÷ 2 + seed for 0.5 ≤ m < 2.
constexpr ExtendedValue kRootSeed{0x3FFD, 0xEDFFB349u, 0x1A07CC54u};
// 1E−13: the starting tolerance of the continued fraction of an exponent.
constexpr ExtendedValue kFractionTolerance{0x3FD3, 0xE12E1342u, 0x4BB40E10u};

// ln(√2·m) = z × P(z²) ÷ Q(z²) with z = (√2·m − 1) ÷ (√2·m + 1).
constexpr ExtendedValue kLogP[] = {
    {0x3FFD, 0xD798C390u, 0x4798653Cu},
    {0xC002, 0x9A33FB68u, 0x9240B113u},
    {0x4003, 0xF7A88923u, 0x899921C2u},
    {0xC003, 0xC01C8104u, 0x6C108E14u},
};
constexpr ExtendedValue kLogQ[] = {
    {0x3FFF, 0x80000000u, 0x00000000u},
    {0xC002, 0x8E93E70Fu, 0x61555790u},
    {0x4003, 0x9BD904BDu, 0x2C246B6Fu},
    {0xC002, 0xC01C8104u, 0x6C108DFCu},
};
// 2^g = (P(g²) + g·Q(g²)) ÷ (P(g²) − g·Q(g²)) for 0 ≤ g < 0.5.
constexpr ExtendedValue kExpP[] = {
    {0x3FFF, 0x80000000u, 0x00000000u},
    {0x4006, 0xE92F287Au, 0xE89542B6u},
    {0x400B, 0x8881B17Cu, 0x3A652AD0u},
};
constexpr ExtendedValue kExpQ[] = {
    {0x3FF9, 0xBD2E42ABu, 0x70BDAA78u},
    {0x4003, 0xA19DD498u, 0x9F60DB00u},
    {0x4009, 0xBD3D047Fu, 0x734DBD64u},
};

// |y| ≥ 2^10 = 1024: the exponential of x = y ÷ log2 e leaves the double range.
constexpr int kExpLimitExponent = 10;
// 2^n with n below −1020 is taken as 0.
constexpr int kSmallestPowerOfTwo = -1020;
constexpr int kParityTests = 10;

// Within ⎕CT, as two doubles compare: 0 when a ≥ b, else 4.  The remainders of
// a non-integral exponent are always compared with tolerance.
bool TolerantlyAtLeast(Workspace& ws, const ExtendedValue& a, const ExtendedValue& b) {
  const ExtendedValue ct = ReadExtended(ws, hdr::kComparisonTolerance);
  const ExtendedValue difference = Minus(ws, a, b);
  const ExtendedValue larger = MagnitudeBelow(a, b) ? ExtendedMagnitude(b) : ExtendedMagnitude(a);
  const ExtendedValue tolerance = Times(ws, ct, larger);
  return CompareExtended(difference, ExtendedNegated(tolerance)) >= 0;
}

// l^n for 0 ≤ n by squaring; the square past the highest bit of n is not
// formed, so it cannot overflow for nothing.
ExtendedValue BinaryPower(Workspace& ws, ExtendedValue b, uint32_t n) {
  ExtendedValue result = ext::kOne;
  while (n != 0) {
    if (n & 1) result = Times(ws, result, b);
    n >>= 1;
    if (n != 0) b = Times(ws, b, b);
  }
  return result;
}

// Newton's method for √l, l positive: l = m × 2^v with v even and
// 0.5 ≤ m < 2, four steps from a linear guess, the last also scaling by 2^(v/2).
ExtendedValue NewtonSquareRoot(Workspace& ws, const ExtendedValue& l) {
  const int s = l.exponentField();
  const int v = ((s - (ext::kBias - 1)) % 2 == 0) ? s - (ext::kBias - 1) : s - ext::kBias;
  ExtendedValue m = l;
  m.signExponent = uint16_t(s - v);
  ExtendedValue halfM = m;
  halfM.signExponent -= 1;
  ExtendedValue g = Plus(ws, halfM, kRootSeed);
  for (int step = 1; step <= 4; ++step) {
    g = Plus(ws, g, Over(ws, m, g));
    const int scale = step == 4 ? v / 2 - 1 : -1;
    if (!steps::ScaleByPowerOfTwo(g, scale)) RaiseDomainError(ws);
  }
  return ExtendedMagnitude(g);
}

// 2 artanh z = ln((1 + z) ÷ (1 − z)) = z × P(z²) ÷ Q(z²), for |z| ≤ 3 − 2√2.
ExtendedValue TwiceArtanh(Workspace& ws, const ExtendedValue& z) {
  const ExtendedValue w = Times(ws, z, z);
  return Times(ws, z, Over(ws, EvaluatePolynomial(ws, kLogP, w), EvaluatePolynomial(ws, kLogQ, w)));
}

}  // namespace

ExtendedValue EvaluatePolynomial(Workspace& ws, std::span<const ExtendedValue> table,
                                 const ExtendedValue& x) {
  const size_t n = table.size();
  ExtendedValue result = Times(ws, table[0], x);
  for (size_t k = 1; k < n; ++k) {
    result = Plus(ws, result, table[k]);
    if (k < n - 1) result = Times(ws, result, x);
  }
  return result;
}

ExtendedValue ReciprocalOf(Workspace& ws, const ExtendedValue& x) {
  return Over(ws, ext::kOne, x);
}

ExtendedValue PiTimesOf(Workspace& ws, const ExtendedValue& x) {
  return Times(ws, ext::kPi, x);
}

ExtendedValue LnOf(Workspace& ws, const ExtendedValue& x) {
  if (x.signExponent == 0 || x.negative()) RaiseDomainError(ws);
  // Between √2 ÷ 2 and √2 the series takes x itself: x − 1 is exact there.
  // The split below would add ln 2 ÷ 2 to ln(√2·m) near −ln 2 ÷ 2 (or the
  // reverse) and lose the leading digits of a logarithm near 0.
  ExtendedValue halfRootTwo = kRootTwo;
  halfRootTwo.signExponent -= 1;
  if (CompareExtended(x, halfRootTwo) >= 0 && CompareExtended(x, kRootTwo) < 0)
    return TwiceArtanh(ws, Over(ws, Minus(ws, x, ext::kOne), Plus(ws, x, ext::kOne)));
  // x = m × 2^k with 0.5 ≤ m < 1.
  const int k = int(x.exponentField()) - (ext::kBias - 1);
  ExtendedValue m = x;
  m.signExponent = uint16_t(ext::kBias - 1);
  const ExtendedValue t = Times(ws, kRootTwo, m);
  const ExtendedValue a = Plus(ws, t, ext::kOne);
  const ExtendedValue z = Over(ws, Minus(ws, t, ext::kOne), a);
  const ExtendedValue scale = Times(ws, IntegerToExtended(2 * k - 1), kHalfLnTwo);
  return Plus(ws, scale, TwiceArtanh(ws, z));
}

ExtendedValue ExpOf(Workspace& ws, const ExtendedValue& x) {
  // e^x = 2^y with y = x · log2 e = n + f, n integral and 0 ≤ f < 1.
  const ExtendedValue y = Times(ws, kLog2E, x);
  if (y.signExponent == 0) return ext::kOne;
  if (int(y.exponentField()) - ext::kBias >= kExpLimitExponent) {
    if (y.negative()) return ext::kZero;
    RaiseDomainError(ws);
  }
  ExtendedValue floor;
  ExtendedFloorOf(y, &floor);
  int32_t n = 0;
  ExtendedToInteger(floor, &n);  // |n| ≤ 1024: always integral
  if (n < kSmallestPowerOfTwo) return ext::kZero;
  const ExtendedValue f = Minus(ws, y, floor);
  ExtendedValue g = f;  // f ÷ 2
  steps::ScaleByPowerOfTwo(g, -1);
  const ExtendedValue w = Times(ws, g, g);
  const ExtendedValue h = Times(ws, g, EvaluatePolynomial(ws, kExpQ, w));
  const ExtendedValue p = EvaluatePolynomial(ws, kExpP, w);
  const ExtendedValue r = Over(ws, Plus(ws, p, h), Minus(ws, p, h));
  ExtendedValue s = Times(ws, r, r);
  if (!steps::ScaleByPowerOfTwo(s, n)) {
    if (n < 1) return ext::kZero;
    RaiseDomainError(ws);
  }
  return s;
}

ExtendedValue LogBaseOf(Workspace& ws, const ExtendedValue& l, const ExtendedValue& r) {
  const ExtendedValue lnR = LnOf(ws, r);
  const ExtendedValue lnL = LnOf(ws, l);
  if (lnL.signExponent == 0) {
    if (lnR.signExponent == 0) return ext::kOne;
    RaiseDomainError(ws);
  }
  return Over(ws, lnR, lnL);
}

ExtendedValue PowerByLogarithm(Workspace& ws, const ExtendedValue& l, const ExtendedValue& r) {
  return ExpOf(ws, Times(ws, LnOf(ws, l), r));
}

int RationalExponentParity(Workspace& ws, const ExtendedValue& r, uint16_t* denominatorOdd) {
  // The expansion of |r| has the parities of the expansion of r; run on r
  // itself, a negative exponent would end at once and lose its sign.
  ExtendedValue x = ExtendedMagnitude(r);
  ExtendedValue tolerance = kFractionTolerance;
  // Parities of the numerator and denominator of the current convergent and
  // of the one before it.
  int p = 0, q = 1, previousP = 1, previousQ = 0;
  for (int test = 1; test <= kParityTests; ++test) {
    if (TolerantlyAtLeast(ws, tolerance, x)) {
      *denominatorOdd = uint16_t(q);
      return p;
    }
    if (test == kParityTests) break;
    const ExtendedValue y = ReciprocalOf(ws, x);
    ExtendedValue a;
    ExtendedFloorOf(y, &a);
    const int aOdd = steps::UnitsBit(a);
    const int nextP = (aOdd & p) ^ previousP;
    const int nextQ = (aOdd & q) ^ previousQ;
    previousP = p;
    previousQ = q;
    p = nextP;
    q = nextQ;
    x = Minus(ws, y, a);
    tolerance = Plus(ws, Times(ws, Times(ws, tolerance, y), y), kFractionTolerance);
  }
  *denominatorOdd = 1;
  return 1;
}

ExtendedValue SquareRootOf(Workspace& ws, const ExtendedValue& x) {
  return PowerOf(ws, x, ext::kHalf);
}

ExtendedValue PowerOf(Workspace& ws, const ExtendedValue& l, const ExtendedValue& r) {
  if (steps::IsZeroValue(l)) {
    if (r.negative()) RaiseDomainError(ws);
    return r.signExponent == 0 ? ext::kOne : ext::kZero;
  }
  int32_t n = 0;
  if (ExtendedToInteger(ExtendedMagnitude(r), &n) == ext::kDone) {
    const ExtendedValue power = BinaryPower(ws, l, uint32_t(n));
    return r.negative() ? ReciprocalOf(ws, power) : power;
  }
  if (l.negative()) {
    uint16_t denominatorOdd = 0;
    const int numeratorOdd = RationalExponentParity(ws, r, &denominatorOdd);
    if (denominatorOdd == 0) RaiseDomainError(ws);
    return steps::WithSign(PowerByLogarithm(ws, ExtendedMagnitude(l), r), numeratorOdd != 0);
  }
  if (r == ext::kHalf) return NewtonSquareRoot(ws, l);
  return PowerByLogarithm(ws, l, r);
}

// --- slot kernels ----------------------------------------------------------------

namespace {
ExtendedValue Left(const Workspace& ws) { return ReadExtended(ws, ext::kLeftSlot); }
ExtendedValue Right(const Workspace& ws) { return ReadExtended(ws, ext::kRightSlot); }
void SetResult(Workspace& ws, const ExtendedValue& v) { WriteExtended(ws, ext::kResultSlot, v); }
}  // namespace

void ExtendedReciprocal(Workspace& ws) { SetResult(ws, ReciprocalOf(ws, Right(ws))); }
void PiTimes(Workspace& ws) { SetResult(ws, PiTimesOf(ws, Right(ws))); }
void ExtendedLn(Workspace& ws) { SetResult(ws, LnOf(ws, Right(ws))); }
void ExtendedExp(Workspace& ws) { SetResult(ws, ExpOf(ws, Right(ws))); }
void ExtendedLogBase(Workspace& ws) { SetResult(ws, LogBaseOf(ws, Left(ws), Right(ws))); }
void ExtendedPower(Workspace& ws) { SetResult(ws, PowerOf(ws, Left(ws), Right(ws))); }

// --- doubles -------------------------------------------------------------------

namespace {

// The hardware square root inside this range: its square neither overflows
// nor loses digits below the normal doubles when split.
constexpr double kSmallestFastRoot = 0x1p-900;
constexpr double kLargestFastRoot = 0x1p900;
// The extended root (four Newton steps, each quotient and sum cut to 64
// bits) lies within 2^-60.5 of the true root, relative to it; a hardware root
// whose true root is further than this from a halfway point is the extended
// root's nearest double as well.
constexpr double kRootMargin = 0x1p-59;

// Dekker's exact product: a × b = high + low.
void ExactProduct(double a, double b, double& high, double& low) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const double ta = kSplitter * a, tb = kSplitter * b;
  const double ah = ta - (ta - a), al = a - ah;
  const double bh = tb - (tb - b), bl = b - bh;
  high = a * b;
  low = ((ah * bh - high) + ah * bl + al * bh) + al * bl;
}

// √x as the nearest double to the extended root, x positive and in range.
double NearestSquareRoot(Workspace& ws, double x) {
  const double s = std::sqrt(x);
  double p, e;
  ExactProduct(s, s, p, e);
  // x − s² exactly enough: x − p is exact, p being within a factor 2 of x.
  const double residual = (x - p) - e;
  // √x − s ≈ residual ÷ 2s, at most half a unit of s in size.
  const double offset = std::fabs(residual / (2 * s));
  // Half a unit in the last place of s: 2^-53 times its power of two (s is
  // normal and positive, so its exponent field is well above 53).
  uint64_t bits;
  std::memcpy(&bits, &s, sizeof bits);
  bits = ((bits >> 52) - 53) << 52;
  double halfUnit;
  std::memcpy(&halfUnit, &bits, sizeof halfUnit);
  if (halfUnit - offset > kRootMargin * s) return s;
  return ExtendedToDouble(ws, NewtonSquareRoot(ws, DoubleToExtendedValue(x)));
}

}  // namespace

double DoublePower(Workspace& ws, double base, double exponent) {
  if (exponent == 0.5 && base >= kSmallestFastRoot && base <= kLargestFastRoot)
    return NearestSquareRoot(ws, base);
  return ExtendedToDouble(
      ws, PowerOf(ws, DoubleToExtendedValue(base), DoubleToExtendedValue(exponent)));
}

}  // namespace zelk
