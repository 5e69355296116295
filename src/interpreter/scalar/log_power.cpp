// Logarithm, exponential and power: the series in 128-bit arithmetic
// rounded once to an extended value, the integral powers, the square root,
// the parity analysis of a rational exponent and the double power of the
// typed loops.
#include "interpreter/scalar/log_power.h"

#include <cmath>
#include <cstring>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/image.h"
#include "interpreter/scalar/double_math.h"
#include "interpreter/scalar/extended_steps.h"
#include "interpreter/scalar/math_tables.h"

namespace zelk {

namespace {

using steps::Minus;
using steps::Over;
using steps::Plus;
using steps::Times;

// 1E−13: the starting tolerance of the continued fraction of an exponent.
constexpr ExtendedValue kFractionTolerance{0x3FD3, 0xE12E1342u, 0x4BB40E10u};

constexpr int kParityTests = 10;

// The exponential is computed for |x| below this; beyond it e^x is far
// outside the extended range on either side.
constexpr int64_t kExpReach = 11400;
// e^x at or above 2^1024 is an overflow, as it is for a double.
constexpr int kExpLimitExponent = 1024;

// Within ⎕CT, as two doubles compare: 0 when a ≥ b, else 4.  The remainders of
// a non-integral exponent are always compared with tolerance.
bool TolerantlyAtLeast(Workspace& ws, const ExtendedValue& a, const ExtendedValue& b) {
  const ExtendedValue ct = ReadExtended(ws, hdr::kComparisonTolerance);
  const ExtendedValue difference = Minus(ws, a, b);
  const ExtendedValue larger = MagnitudeBelow(a, b) ? ExtendedMagnitude(b) : ExtendedMagnitude(a);
  const ExtendedValue tolerance = Times(ws, ct, larger);
  return CompareExtended(difference, ExtendedNegated(tolerance)) >= 0;
}

// l^n by squaring, n ≥ 0; the square past the highest bit of n is not formed.
// Each squaring doubles the relative error, so it stays below 2^-94 for
// every n below 2^31.
Wide BinaryPower(Wide b, uint32_t n) {
  Wide result = wide::kOne;
  while (n != 0) {
    if (n & 1) result = result * b;
    n >>= 1;
    if (n != 0) b = b * b;
  }
  return result;
}

// 2 artanh z = ln((1 + z) ÷ (1 − z)) = 2z × Σ z^2j ÷ (2j + 1), for |z| ≤ 2^-7:
// ten terms leave less than 2^-125 of the sum.
Wide TwiceArtanhSeries(const Wide& z) {
  constexpr int kTerms = 10;
  const Wide w = z * z;
  Wide sum = tables::kInverseOdd[kTerms - 1];
  for (int j = kTerms - 2; j >= 0; --j) sum = sum * w + tables::kInverseOdd[j];
  return WideScaled(z * sum, 1);
}

// |x − 1| < 2^-6, on either side of 1.
bool NearOne(const Wide& x) {
  constexpr uint128 kSixtyFourth = uint128(1) << (127 - 6);
  if (x.negative || x.isZero()) return false;
  if (x.exponent == 0) return x.mantissa - (uint128(1) << 127) < kSixtyFourth;
  if (x.exponent == -1) return ~x.mantissa < (kSixtyFourth << 1);
  return false;
}

// Whether an exponential's value lies beyond the doubles: at or above 2^1024.
bool AtLeastTwoTo1024(const ExtendedValue& v) {
  return !v.negative() && int(v.exponentField()) - ext::kBias >= kExpLimitExponent;
}

// e^y for a y known to the wide precision: 0 below the extended range,
// DOMAIN ERROR at or above 2^1024.
ExtendedValue ExpOfWide(Workspace& ws, const Wide& y) {
  if (CompareWideMagnitudes(y, WideFromInteger(kExpReach)) >= 0) {
    if (y.negative) return ext::kZero;
    RaiseDomainError(ws);
  }
  const ExtendedValue r = RoundedToExtended(ws, WideExp(y));
  if (AtLeastTwoTo1024(r)) RaiseDomainError(ws);
  return r;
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
  return RoundedToExtended(ws, tables::kPi * WideFromExtended(x));
}

// --- wide kernels ------------------------------------------------------------------

Wide WideExp(const Wide& x) {
  // x = k ln 2 + r with |r| ≤ ln 2 ÷ 2: the product k ln 2 is within 2^-111
  // of exact for |k| < 2^14, and so is r.  Then e^r = (e^(r/256))^256: the
  // series of s = r/256 (|s| < 0.00136) to s^10/10! leaves less than 2^-129,
  // and the eight squarings take the error of about 2^-121 to 2^-113.
  const int64_t k = WideNearestInteger(x * tables::kLog2E);
  const Wide r = x - WideFromInteger(k) * tables::kLn2;
  const Wide s = WideScaled(r, -8);
  constexpr int kTerms = 11;
  Wide p = tables::kInverseFactorial[kTerms - 1];
  for (int j = kTerms - 2; j >= 0; --j) p = p * s + tables::kInverseFactorial[j];
  for (int squaring = 0; squaring < 8; ++squaring) p = p * p;
  return WideScaled(p, k);
}

Wide WideLnOnePlus(const Wide& u) {
  // ln(1 + u) = 2 artanh(u ÷ (2 + u)); for |u| < 2^-6, u ÷ (2 + u) is below 2^-7.
  const Wide x = wide::kOne + u;
  if (!NearOne(x)) return WideLn(x);
  return TwiceArtanhSeries(u / (wide::kTwo + u));
}

Wide WideLn(const Wide& x) {
  // Near 1, x − 1 is exact and keeps every digit of a logarithm near 0.
  if (NearOne(x)) return TwiceArtanhSeries((x - wide::kOne) / (x + wide::kOne));
  // x = m × 2^e with m in [1, 2); m × c − 1 is below 2^-6.8 for the table's
  // c of m's bin, and ln x = e ln 2 − ln c + ln(m × c).  The result is at
  // least ln(1 + 2^-6) in magnitude, so its parts do not cancel away.
  const int bin = int(x.mantissa >> (127 - 6)) & 63;
  const tables::WideLogEntry& entry = tables::kWideLog[bin];
  const Wide m{x.mantissa, 0, false};
  const Wide r = m * entry.inverse - wide::kOne;
  const Wide lnM = entry.minusLnInverse + TwiceArtanhSeries(r / (wide::kTwo + r));
  return WideFromInteger(x.exponent) * tables::kLn2 + lnM;
}

// --- the functions on values -------------------------------------------------------

ExtendedValue LnOf(Workspace& ws, const ExtendedValue& x) {
  if (x.signExponent == 0 || x.negative()) RaiseDomainError(ws);
  return RoundedToExtended(ws, WideLn(WideFromExtended(x)));
}

ExtendedValue ExpOf(Workspace& ws, const ExtendedValue& x) {
  return ExpOfWide(ws, WideFromExtended(x));
}

ExtendedValue LogBaseOf(Workspace& ws, const ExtendedValue& l, const ExtendedValue& r) {
  if (r.signExponent == 0 || r.negative() || l.signExponent == 0 || l.negative())
    RaiseDomainError(ws);
  const Wide lnR = WideLn(WideFromExtended(r));
  const Wide lnL = WideLn(WideFromExtended(l));
  if (lnL.isZero()) {
    if (lnR.isZero()) return ext::kOne;
    RaiseDomainError(ws);
  }
  return RoundedToExtended(ws, lnR / lnL);
}

ExtendedValue PowerByLogarithm(Workspace& ws, const ExtendedValue& l, const ExtendedValue& r) {
  return ExpOfWide(ws, WideLn(WideFromExtended(l)) * WideFromExtended(r));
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
    const Wide power = BinaryPower(WideFromExtended(l), uint32_t(n));
    return RoundedToExtended(ws, r.negative() ? wide::kOne / power : power);
  }
  if (l.negative()) {
    uint16_t denominatorOdd = 0;
    const int numeratorOdd = RationalExponentParity(ws, r, &denominatorOdd);
    if (denominatorOdd == 0) RaiseDomainError(ws);
    return steps::WithSign(PowerByLogarithm(ws, ExtendedMagnitude(l), r), numeratorOdd != 0);
  }
  if (r == ext::kHalf) return RoundedToExtended(ws, WideSquareRoot(WideFromExtended(l)));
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

double DoublePower(Workspace& ws, double base, double exponent) {
  double result;
  if (NearestPower(base, exponent, &result)) return result;
  return ExtendedToDouble(
      ws, PowerOf(ws, DoubleToExtendedValue(base), DoubleToExtendedValue(exponent)));
}

}  // namespace zelk
