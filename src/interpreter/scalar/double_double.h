// Exact steps of double-double arithmetic: the sum or product of two doubles
// as an unevaluated pair hi + lo equal to it exactly, built from ordinary IEEE
// operations (round to nearest; the build never fuses a multiply and an add
// on its own), so that every result is the same on every machine.  And the
// test that decides when a double-double value with a known error bound
// proves which double is nearest to the true value.
//
// The product has two forms: Dekker's from plain operations, and one
// explicit fused multiply-add for code compiled for processors that have it.
// Both give the same exact pair.  Every step is written without branches,
// so that a loop over a block of arguments can run them side by side.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// The steps are small and sit in the hottest loops: always inline them.
#define ZELK_ALWAYS_INLINE inline __attribute__((always_inline))

namespace zelk::dd {

struct Pair {
  double hi;
  double lo;
};

ZELK_ALWAYS_INLINE uint64_t BitsOf(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

ZELK_ALWAYS_INLINE double FromBits(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// a + b = hi + lo exactly (Knuth's two-sum, any magnitudes).
ZELK_ALWAYS_INLINE Pair TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// The same when a = 0 or |a| ≥ |b| (Dekker's fast two-sum).
ZELK_ALWAYS_INLINE Pair FastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a × b = hi + lo exactly, for |a| and |b| below 2^995 and |ab| at least
// 2^-969, where the low part cannot underflow: with kFused, by one fused
// multiply-add (only in code compiled for a processor that has it); else by
// Dekker's product with Veltkamp's split into 26-bit halves.
template <bool kFused>
ZELK_ALWAYS_INLINE Pair TwoProduct(double a, double b) {
  const double p = a * b;
  if constexpr (kFused) {
    return {p, __builtin_fma(a, b, -p)};
  } else {
    constexpr double kSplitter = 134217729.0;  // 2^27 + 1
    const double ta = kSplitter * a, tb = kSplitter * b;
    const double ah = ta - (ta - a), al = a - ah;
    const double bh = tb - (tb - b), bl = b - bh;
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
  }
}

// The quotient of two pairs, within 2^-103 of (n.hi + n.lo) ÷ (d.hi + d.lo)
// relative to it, for lo parts within 2^-52 of their hi parts and every
// product within TwoProduct's range.
template <bool kFused>
ZELK_ALWAYS_INLINE Pair Quotient(const Pair& n, const Pair& d) {
  const double q = n.hi / d.hi;
  const Pair p = TwoProduct<kFused>(q, d.hi);
  const double rest = (((n.hi - p.hi) - p.lo) + n.lo) - q * d.lo;
  return FastTwoSum(q, rest / d.hi);
}

// The product of two pairs, within 2^-100 of exact relative to it.
template <bool kFused>
ZELK_ALWAYS_INLINE Pair Product(const Pair& a, const Pair& b) {
  const Pair p = TwoProduct<kFused>(a.hi, b.hi);
  return FastTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// Half a unit in the last place of hi on the side of the sign of `toward`
// (below a power of two the units are half as large).  hi must be a normal
// double of at least 2^-968 in magnitude, so that the half is normal too;
// for anything else the answer means nothing.
ZELK_ALWAYS_INLINE double HalfUnitToward(double hi, double toward) {
  const uint64_t bits = BitsOf(hi);
  const uint64_t exponentField = (bits >> 52) & 0x7FF;
  const uint64_t powerOfTwo = (bits & ((uint64_t(1) << 52) - 1)) == 0;
  const uint64_t below = (toward != 0) & ((toward < 0) != (hi < 0));
  return FromBits((exponentField - 53 - (powerOfTwo & below)) << 52);
}

// Whether hi is the double nearest to every value within `reach` of hi + lo:
// true when no point halfway between hi and its neighbour on lo's side lies
// within reach of hi + lo (hi as for HalfUnitToward).
ZELK_ALWAYS_INLINE bool RoundsToHi(double hi, double lo, double reach) {
  // The sum is rounded: leave it a sliver more room.
  return std::fabs(lo) + reach < HalfUnitToward(hi, lo) * (1 - 0x1p-50);
}

// True for a magnitude that RoundsToHi can judge, well inside the range
// where the pairs above stay exact.
ZELK_ALWAYS_INLINE bool WithinSafeRange(double magnitude) {
  return (magnitude >= 0x1p-960) & (magnitude <= 0x1p960);
}

}  // namespace zelk::dd
