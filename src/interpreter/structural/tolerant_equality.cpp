// Tolerant equality of numbers on doubles, and its bucket keys.
#include "interpreter/structural/tolerant_equality.h"

#include <algorithm>
#include <cmath>
#include <cstring>


namespace zelk {

namespace {

constexpr uint64_t kSignBit = uint64_t(1) << 63;
// Bit patterns of doubles below 2^63: no gap can be wider than this.
constexpr double kWidestGap = 0x1p60;

uint64_t MagnitudeBits(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  return bits & ~kSignBit;
}

uint64_t SignOf(double v) { return v < 0 ? 1 : 0; }

// The widest gap between the bit patterns of two positive numbers equal under
// ⎕CT t, counted generously.  The extended comparison truncates, so it may
// find equal a pair a hair beyond t: t is taken a little larger.
uint64_t WidestGap(double t) {
  const double widened = t * (1 + 0x1p-40);
  // Equal numbers x ≤ y have y ≤ x ÷ (1 − t).  Between them the pattern
  // steps once per unit in the last place, which is at least x × 2^-53 (and
  // at least 2^-1074 among the subnormals): (y − x) ÷ that many steps.
  double gap = kWidestGap;
  if (widened < 0.5) gap = widened / (1 - widened) * 0x1p53 + 2;
  // The pattern grows by 2^52 per binade, and the binades between x and y
  // number at most log2(y ÷ x) + 1; (1 − t) ÷ 2 bounds 1 − widened from below.
  const double binades = 1 - std::log2((1 - t) / 2);
  gap = std::min(gap, 0x1p52 * (binades + 2) + 2);
  return uint64_t(std::ceil(std::min(gap, kWidestGap)));
}

}  // namespace

ComparisonTolerance::ComparisonTolerance(Workspace& ws)
    : rule_(ws), tolerance_(rule_.tolerance()), exact_(tolerance_ == 0) {
  if (exact_) return;
  reach_ = WidestGap(tolerance_);
  // A bucket four gaps wide: only a number within a gap of an edge needs the
  // bucket beyond it, and never both neighbours.
  shift_ = 2;
  while (shift_ < 62 && (uint64_t(1) << shift_) < 4 * reach_) ++shift_;
}

uint64_t ComparisonTolerance::Key(double v) const {
  const uint64_t bits = MagnitudeBits(v);
  if (exact_) return bits << 1 | SignOf(v);
  // Half a bucket's offset puts integers, whose low bits are zero, at the
  // middle of their bucket.
  const uint64_t bucket = (bits + (uint64_t(1) << (shift_ - 1))) >> shift_;
  return bucket << 1 | SignOf(v);
}

uint64_t ComparisonTolerance::NeighbourKey(double v) const {
  if (exact_) return kNoKey;
  const uint64_t width = uint64_t(1) << shift_;
  const uint64_t shifted = MagnitudeBits(v) + width / 2;
  const uint64_t bucket = shifted >> shift_;
  const uint64_t within = shifted & (width - 1);
  // Bucket 0 starts at half a width: nothing lies below it.
  if (within < reach_) return (bucket - 1) << 1 | SignOf(v);
  if (width - within <= reach_) return (bucket + 1) << 1 | SignOf(v);
  return kNoKey;
}

}  // namespace zelk
