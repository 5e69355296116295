// Numbers with a 128-bit mantissa: conversions, truncating arithmetic and
// Newton's reciprocal and square root.
#include "interpreter/scalar/wide_numbers.h"

#include <bit>
#include <cmath>

#include "interpreter/engine/errors.h"

namespace zelk {

namespace {

constexpr uint128 kTopBit = uint128(1) << 127;
constexpr uint64_t kTopBit64 = uint64_t(1) << 63;

int LeadingZeros(uint128 v) {
  const uint64_t high = uint64_t(v >> 64);
  return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(uint64_t(v));
}

// The mantissa alone, as a value in [1, 2).
Wide MantissaOf(const Wide& a) { return Wide{a.mantissa, 0, false}; }

// 1 ÷ b: a double seed good to about 2^-51, then two Newton steps
// r := r + r(1 − br), each squaring the error.
Wide Reciprocal(const Wide& b) {
  const Wide m = MantissaOf(b);
  Wide r = WideFromDouble(1.0 / WideToApproximateDouble(m));
  for (int step = 0; step < 2; ++step) r = r + r * (wide::kOne - m * r);
  r.exponent -= b.exponent;
  r.negative = b.negative;
  return r;
}

}  // namespace

// --- conversions -----------------------------------------------------------------

Wide WideFromExtended(const ExtendedValue& v) {
  const uint64_t mantissa = v.mantissa();
  if (v.exponentField() == 0 || mantissa == 0) return Wide{};
  const int shift = std::countl_zero(mantissa);  // 0 for every normal value
  return Wide{uint128(mantissa << shift) << 64,
              int64_t(v.exponentField()) - ext::kBias - shift, v.negative()};
}

Wide WideFromInteger(int64_t n) {
  if (n == 0) return Wide{};
  const uint64_t magnitude = n < 0 ? uint64_t(0) - uint64_t(n) : uint64_t(n);
  const int shift = std::countl_zero(magnitude);
  return Wide{uint128(magnitude << shift) << 64, 63 - shift, n < 0};
}

Wide WideFromDouble(double d) { return WideFromExtended(DoubleToExtendedValue(d)); }

int WideToExtended(const Wide& w, ExtendedValue* out) {
  if (w.isZero()) {
    *out = ext::kZero;
    return ext::kDone;
  }
  uint64_t top = uint64_t(w.mantissa >> 64);
  const uint64_t rest = uint64_t(w.mantissa);
  int64_t exponent = w.exponent;
  // To nearest, a tie to the even neighbour; all ones rounded up carry into
  // the exponent.
  if (rest > kTopBit64 || (rest == kTopBit64 && (top & 1))) {
    top += 1;
    if (top == 0) {
      top = kTopBit64;
      exponent += 1;
    }
  }
  const int64_t biased = exponent + ext::kBias;
  if (biased > ext::kLargestExponent) return ext::kFailed;
  if (biased <= 0) {
    *out = ext::kZero;
    return ext::kDone;
  }
  const uint16_t sign = w.negative ? ext::kSignBit : 0;
  *out = ExtendedValue{uint16_t(uint16_t(biased) | sign), uint32_t(top >> 32), uint32_t(top)};
  return ext::kDone;
}

ExtendedValue RoundedToExtended(Workspace& ws, const Wide& w) {
  ExtendedValue v;
  if (WideToExtended(w, &v) != ext::kDone) RaiseDomainError(ws);
  // A result is stored as a double in the end: one that lands exactly on a
  // midpoint between two doubles, the wide value not, moves towards it.
  if (!OnDoubleMidpoint(v)) return v;
  const int order = CompareWideMagnitudes(w, WideFromExtended(v));
  return order == 0 ? v : MovedOnePlace(v, order);
}

double WideToApproximateDouble(const Wide& w) {
  if (w.isZero()) return 0.0;
  const double top = double(uint64_t(w.mantissa >> 75));  // 53 bits
  const double magnitude = std::ldexp(top, int(w.exponent) - 52);
  return w.negative ? -magnitude : magnitude;
}

// --- arithmetic ------------------------------------------------------------------

Wide operator+(const Wide& a, const Wide& b) {
  if (a.isZero()) return b;
  if (b.isZero()) return a;
  const bool bLarger = CompareWideMagnitudes(b, a) > 0;
  const Wide& x = bLarger ? b : a;
  const Wide& y = bLarger ? a : b;
  const int64_t distance = x.exponent - y.exponent;
  // y's bits below x's last place are dropped.
  if (distance >= 128) return x;
  const uint128 shifted = y.mantissa >> distance;
  if (x.negative == y.negative) {
    uint128 sum = x.mantissa + shifted;
    int64_t exponent = x.exponent;
    if (sum < x.mantissa) {  // carried out of bit 127
      sum = sum >> 1 | kTopBit;
      exponent += 1;
    }
    return Wide{sum, exponent, x.negative};
  }
  const uint128 difference = x.mantissa - shifted;
  if (difference == 0) return Wide{};
  const int shift = LeadingZeros(difference);
  return Wide{difference << shift, x.exponent - shift, x.negative};
}

Wide operator-(const Wide& a, const Wide& b) { return a + (-b); }

Wide operator*(const Wide& a, const Wide& b) {
  if (a.isZero() || b.isZero()) return Wide{};
  const uint64_t a1 = uint64_t(a.mantissa >> 64), a0 = uint64_t(a.mantissa);
  const uint64_t b1 = uint64_t(b.mantissa >> 64), b0 = uint64_t(b.mantissa);
  const uint128 hh = uint128(a1) * b1;
  const uint128 hl = uint128(a1) * b0;
  const uint128 lh = uint128(a0) * b1;
  const uint128 ll = uint128(a0) * b0;
  // The 256-bit product: `high` its top 128 bits, `next` the 64 below.
  const uint128 middle = (ll >> 64) + uint64_t(hl) + uint64_t(lh);
  const uint128 high = hh + (hl >> 64) + (lh >> 64) + (middle >> 64);
  const uint64_t next = uint64_t(middle);
  const bool negative = a.negative != b.negative;
  if (high & kTopBit) return Wide{high, a.exponent + b.exponent + 1, negative};
  return Wide{high << 1 | next >> 63, a.exponent + b.exponent, negative};
}

Wide operator/(const Wide& a, const Wide& b) { return a * Reciprocal(b); }

Wide WideSquareRoot(const Wide& a) {
  if (a.isZero()) return Wide{};
  // a = m × 2^e with e even and m in [1, 4).
  Wide m = MantissaOf(a);
  int64_t e = a.exponent;
  if (e & 1) {
    m.exponent = 1;
    e -= 1;
  }
  // y → 1/√m by y := y + y(1 − m y²)/2 from a double seed, then √m = m y
  // with one correction s := s + y(m − s²)/2.
  Wide y = WideFromDouble(1.0 / std::sqrt(WideToApproximateDouble(m)));
  for (int step = 0; step < 2; ++step)
    y = y + WideScaled(y * (wide::kOne - m * y * y), -1);
  Wide s = m * y;
  s = s + WideScaled(y * (m - s * s), -1);
  return WideScaled(s, e / 2);
}

int CompareWideMagnitudes(const Wide& a, const Wide& b) {
  if (a.isZero() || b.isZero()) return a.isZero() ? (b.isZero() ? 0 : -1) : 1;
  if (a.exponent != b.exponent) return a.exponent < b.exponent ? -1 : 1;
  if (a.mantissa != b.mantissa) return a.mantissa < b.mantissa ? -1 : 1;
  return 0;
}

int CompareWide(const Wide& a, const Wide& b) {
  const int signA = a.isZero() ? 0 : a.negative ? -1 : 1;
  const int signB = b.isZero() ? 0 : b.negative ? -1 : 1;
  if (signA != signB) return signA < signB ? -1 : 1;
  const int magnitudes = CompareWideMagnitudes(a, b);
  return signA < 0 ? -magnitudes : magnitudes;
}

int64_t WideNearestInteger(const Wide& a) {
  if (a.isZero() || a.exponent < -1) return 0;
  // Keep one bit below the units, then round it away.
  const int shift = int(127 - a.exponent);
  const uint64_t halves = uint64_t(a.mantissa >> (shift - 1));
  const int64_t magnitude = int64_t((halves + 1) >> 1);
  return a.negative ? -magnitude : magnitude;
}

}  // namespace zelk
