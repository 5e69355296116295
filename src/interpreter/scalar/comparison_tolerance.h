// ⎕CT as the double that the double kernels and comparison loops use.
#pragma once

#include <cmath>
#include <cstdint>

#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"

namespace zelk {

// ⎕CT is kept in the header as an extended value (sign and biased exponent,
// then a 64-bit mantissa whose leading bit is explicit) and read on every use,
// so that an assignment to ⎕CT takes effect at once.
inline double ComparisonTolerance(const Workspace& ws) {
  constexpr int kExponentBias = 16383;
  const uint16_t signAndExponent = ws.u16(hdr::kComparisonTolerance);
  const uint32_t high = ws.u32(hdr::kComparisonTolerance + 2);
  const uint32_t low = ws.u32(hdr::kComparisonTolerance + 6);
  if (high == 0 && low == 0) return 0.0;
  const double mantissa = double(high) * 4294967296.0 + double(low);
  const double magnitude =
      std::ldexp(mantissa, int(signAndExponent & 0x7FFF) - kExponentBias - 63);
  return (signAndExponent & 0x8000) ? -magnitude : magnitude;
}

}  // namespace zelk
