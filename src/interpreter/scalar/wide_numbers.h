// Numbers with a 128-bit mantissa: the working precision of the mathematical
// functions on extended values.  A series runs here and its result is
// rounded once to the extended value's 64 bits, so that every extended
// result lies within a hair over half a unit of its last place of the true
// value, and its nearest double is the correctly rounded one except where the
// true value lies within that reach of a point halfway between two doubles.
//
// The value is (−1)^negative × mantissa × 2^(exponent − 127); a nonzero
// mantissa has bit 127 set, zero has mantissa 0.  The exponent is 64 bits
// wide, so no intermediate value ever leaves the range: only the final
// conversion to an extended value can fail.
//
// Every operation truncates.  A sum is within 2^-125 of the larger operand's
// magnitude of the exact sum; a product within 2^-126 of its own magnitude;
// a quotient and a square root within 2^-120.
#pragma once

#include <cstdint>

#include "interpreter/engine/extended.h"

namespace zelk {

class Workspace;

using uint128 = unsigned __int128;

struct Wide {
  uint128 mantissa = 0;  // bit 127 set in every nonzero value
  int64_t exponent = 0;  // of the leading bit
  bool negative = false;

  bool isZero() const { return mantissa == 0; }
};

constexpr Wide WideConstant(uint64_t high, uint64_t low, int64_t exponent,
                            bool negative = false) {
  return Wide{uint128(high) << 64 | low, exponent, negative};
}

namespace wide {
constexpr Wide kOne = WideConstant(0x8000000000000000u, 0, 0);
constexpr Wide kTwo = WideConstant(0x8000000000000000u, 0, 1);
}  // namespace wide

// --- conversions -----------------------------------------------------------------

// Exact.
Wide WideFromExtended(const ExtendedValue& v);
Wide WideFromInteger(int64_t n);
// Exact for every finite double.
Wide WideFromDouble(double d);
// The nearest extended value (a tie to the even one): ext::kDone, or
// ext::kFailed when it is 2^16384 or more in magnitude (out unchanged).  A
// value below the format's smallest normal number becomes 0.
int WideToExtended(const Wide& w, ExtendedValue* out);
// The same, raising DOMAIN ERROR for a value beyond the extended range.
ExtendedValue RoundedToExtended(Workspace& ws, const Wide& w);
// A double near the value (the top 53 bits, truncated), for seeds and
// estimates only.  The value must lie within the normal doubles.
double WideToApproximateDouble(const Wide& w);

// --- arithmetic ------------------------------------------------------------------

Wide operator+(const Wide& a, const Wide& b);
Wide operator-(const Wide& a, const Wide& b);
Wide operator*(const Wide& a, const Wide& b);
// b must not be zero.
Wide operator/(const Wide& a, const Wide& b);
inline Wide operator-(Wide a) {
  if (!a.isZero()) a.negative = !a.negative;
  return a;
}
inline Wide WideMagnitude(Wide a) {
  a.negative = false;
  return a;
}
// a × 2^k, exactly.
inline Wide WideScaled(Wide a, int64_t k) {
  if (!a.isZero()) a.exponent += k;
  return a;
}
// √a for a ≥ 0 (the sign is ignored).
Wide WideSquareRoot(const Wide& a);

// −1, 0 or 1 as a is below, equal to or above b.
int CompareWide(const Wide& a, const Wide& b);
// The same for the magnitudes.
int CompareWideMagnitudes(const Wide& a, const Wide& b);
// The integer nearest to a (a half away from zero), for |a| below 2^62.
int64_t WideNearestInteger(const Wide& a);

}  // namespace zelk
