// Shared helpers of the mathematical-function tests: building extended values,
// reading them as long doubles (the same 64-bit mantissa) for comparison with
// the platform's mathematics library, and printing them as bit patterns.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "interpreter/engine/extended.h"

namespace zelk::mathtest {

// "4000 C0000000 00000004": sign and exponent, mantissa high and low words.
inline std::string Hex(const ExtendedValue& v) {
  char text[32];
  std::snprintf(text, sizeof text, "%04X %08X %08X", v.signExponent, v.high, v.low);
  return text;
}

constexpr ExtendedValue E(uint16_t signExponent, uint32_t high, uint32_t low) {
  return ExtendedValue{signExponent, high, low};
}
inline ExtendedValue D(double d) { return DoubleToExtendedValue(d); }
inline ExtendedValue I(int32_t i) { return IntegerToExtended(i); }
inline ExtendedValue Power2(int k) { return E(uint16_t(ext::kBias + k), 0x80000000u, 0); }

// Exact: a long double has the same 64-bit mantissa and a wider exponent.
inline long double AsLongDouble(const ExtendedValue& v) {
  if (v.exponentField() == 0) return 0;
  const long double m =
      std::ldexp(static_cast<long double>(v.mantissa()), int(v.exponentField()) - ext::kBias - 63);
  return v.negative() ? -m : m;
}

// |actual − expected| within 2^bits of max(1, |expected|).
inline bool Near(long double actual, long double expected, int bits) {
  const long double scale = std::fmax(1.0L, std::fabs(expected));
  return std::fabs(actual - expected) <= std::ldexp(scale, bits);
}

inline uint64_t BitsOf(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

}  // namespace zelk::mathtest
