// Numbers compared under ⎕CT on doubles: the close calls, and the tolerant
// floor and ceiling.
#include "interpreter/scalar/tolerant_comparison.h"

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/image.h"

namespace zelk {

namespace {

// The tolerant floor moves x to the integer above it only when it lies
// nearer than this (the double 0.1, as the extended rule has it).
constexpr double kFloorNearness = 0.1;

double PositiveZero(double r) { return r == 0.0 ? 0.0 : r; }

}  // namespace

DoubleTolerance::DoubleTolerance(Workspace& ws) : ws_(ws), tolerance_(GetComparisonTolerance(ws)) {
  // |x| ≤ ⎕CT for a double x: against the largest double not above the
  // extended ⎕CT, which the nearest double may exceed.
  const ExtendedValue ct = ReadExtended(ws, hdr::kComparisonTolerance);
  toleranceAtMost_ = tolerance_;
  if (CompareExtended(DoubleToExtendedValue(tolerance_), ct) > 0)
    toleranceAtMost_ = std::nextafter(tolerance_, 0.0);
}

bool DoubleTolerance::ExtendedEqual(double a, double b) const {
  return NumbersTolerantlyEqual(ws_, DoubleToExtendedValue(a), DoubleToExtendedValue(b), true) ==
         0;
}

bool DoubleTolerance::ExtendedAtLeast(double a, double b) const {
  return NumbersAtLeast(ws_, DoubleToExtendedValue(a), DoubleToExtendedValue(b), true) == 0;
}

double DoubleTolerance::ExtendedRound(double x, bool floor) const {
  const ExtendedValue v = DoubleToExtendedValue(x);
  return ExtendedToDouble(ws_, floor ? TolerantFloorOf(ws_, v) : TolerantCeilingOf(ws_, v));
}

// The extended rule, for x not integral: with c the integer above x, the
// result is c when x ≥ y = c − ⎕CT × |c| (y computed with truncation, so that
// it may lie up to 2^-61 |c| below its exact value) and c − x < 0.1; else
// c − 1.  Here d = c − x is exact wherever it is below 0.1, and the double
// margin m = |c| × ⎕CT within 2^-52 of the extended one: d ≤ m (1 − 2^-50)
// settles it for c, d ≥ m (1 + 2^-50) + 2^-59 |c| for c − 1.
double DoubleTolerance::Floor(double x) const {
  const double c = std::ceil(x);
  if (x == c) return PositiveZero(x);
  if (std::fabs(x) <= toleranceAtMost_) return 0.0;
  const double d = c - x;
  if (!(d < kFloorNearness)) return PositiveZero(c - 1);
  const double m = std::fabs(c) * tolerance_;
  if (d <= m * (1 - 0x1p-50) && (m >= kSmallestSafeBound || m == 0)) return PositiveZero(c);
  if (d > m * (1 + 0x1p-50) + std::fabs(c) * 0x1p-59 && (m >= kSmallestSafeBound || m == 0))
    return PositiveZero(c - 1);
  return PositiveZero(ExtendedRound(x, true));
}

// The mirror: with f the integer below x, the result is f when x < y =
// f + ⎕CT × |f| (truncated: up to 2^-61 |f| below) and x − f < 0.1; else
// f + 1.
double DoubleTolerance::Ceiling(double x) const {
  const double f = std::floor(x);
  if (x == f) return PositiveZero(x);
  if (std::fabs(x) <= toleranceAtMost_) return 0.0;
  const double d = x - f;
  if (!(d < kFloorNearness)) return PositiveZero(f + 1);
  const double m = std::fabs(f) * tolerance_;
  if (d >= m * (1 + 0x1p-50) && (m >= kSmallestSafeBound || m == 0)) return PositiveZero(f + 1);
  if (d < m * (1 - 0x1p-50) - std::fabs(f) * 0x1p-59 && m >= kSmallestSafeBound)
    return PositiveZero(f);
  return PositiveZero(ExtendedRound(x, false));
}

}  // namespace zelk
