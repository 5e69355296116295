// Checked steps of extended-precision arithmetic for the mathematical
// functions (logarithm, exponential, power, circle functions, factorial):
// each step raises DOMAIN ERROR when its result leaves the extended range, so
// a series reads as a plain sequence of operations.
#pragma once

#include "interpreter/engine/errors.h"
#include "interpreter/engine/extended.h"

namespace zelk::steps {

inline ExtendedValue Plus(Workspace& ws, const ExtendedValue& a, const ExtendedValue& b) {
  ExtendedValue r;
  if (ExtendedSum(a, b, &r) != ext::kDone) RaiseDomainError(ws);
  return r;
}

inline ExtendedValue Minus(Workspace& ws, const ExtendedValue& a, const ExtendedValue& b) {
  return Plus(ws, a, ExtendedNegated(b));
}

inline ExtendedValue Times(Workspace& ws, const ExtendedValue& a, const ExtendedValue& b) {
  ExtendedValue r;
  if (ExtendedProduct(a, b, &r) != ext::kDone) RaiseDomainError(ws);
  return r;
}

// A zero divisor is DOMAIN ERROR like an out-of-range quotient.
inline ExtendedValue Over(Workspace& ws, const ExtendedValue& a, const ExtendedValue& b) {
  ExtendedValue r;
  if (b.signExponent == 0 && b.high == 0) RaiseDomainError(ws);
  if (ExtendedQuotient(a, b, &r) != ext::kDone) RaiseDomainError(ws);
  return r;
}

inline bool IsZeroValue(const ExtendedValue& v) { return v.signExponent == 0 && v.high == 0; }

// The units bit of an integral value (0 for magnitudes of 2^64 and more).
inline int UnitsBit(const ExtendedValue& a) {
  if (IsZeroValue(a)) return 0;
  const int unbiased = int(a.exponentField()) - ext::kBias;
  if (unbiased < 0 || unbiased > 63) return 0;
  return int((a.mantissa() >> (63 - unbiased)) & 1);
}

// v with its sign set as asked; zero stays positive zero.
inline ExtendedValue WithSign(ExtendedValue v, bool negative) {
  if (IsZeroValue(v)) return ext::kZero;
  v.signExponent = uint16_t(v.exponentField() | (negative ? ext::kSignBit : 0));
  return v;
}

// v × 2^k by its exponent alone; a result below the format's range becomes
// zero, one above it fails (returns false).
inline bool ScaleByPowerOfTwo(ExtendedValue& v, int k) {
  if (IsZeroValue(v)) return true;
  const int biased = int(v.exponentField()) + k;
  if (biased > ext::kLargestExponent) return false;
  if (biased <= 0) {
    v = ext::kZero;
    return true;
  }
  v.signExponent = uint16_t(biased | (v.signExponent & ext::kSignBit));
  return true;
}

}  // namespace zelk::steps
