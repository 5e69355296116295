// Numbers compared under ⎕CT on doubles, with the element loop's answers:
// = ≠ < ≤ ≥ > and the tolerant floor and ceiling decided exactly as the
// extended comparison of engine/extended.h decides them for the same numbers
// (a double taking part).  Doubles settle every case that lies clearly on
// one side of its bound; within a hair of the bound (2^-48 of it, far beyond
// the rounding of the double operations and the truncation of the extended
// ones) the extended rule itself decides.  The typed loops of the
// comparisons and of ⌊ ⌈, and the searches and match, share this one rule.
#pragma once

#include <algorithm>
#include <cmath>

namespace zelk {

class Workspace;

class DoubleTolerance {
 public:
  // Reads ⎕CT; the workspace serves the extended rule for close calls.
  explicit DoubleTolerance(Workspace& ws);

  // ⎕CT as the nearest double.
  double tolerance() const { return tolerance_; }

  // a = b: identical, or of one sign and |a − b| ≤ ⎕CT × max(|a|, |b|).
  bool Equal(double a, double b) const {
    if (a == b) return true;
    if ((a < 0) != (b < 0) || tolerance_ == 0) return false;
    const int clear = ClearlyWithin(a, b);
    return clear != kClose ? clear == kWithin : ExtendedEqual(a, b);
  }

  // a ≥ b: a − b ≥ −⎕CT × max(|a|, |b|).
  bool AtLeast(double a, double b) const {
    if (a >= b) return true;
    if (tolerance_ == 0) return false;
    const int clear = ClearlyWithin(a, b);
    return clear != kClose ? clear == kWithin : ExtendedAtLeast(a, b);
  }

  // Monadic ⌊ and ⌈ of a double: the integer within ⎕CT of x (relative to
  // the integer, and nearer than 0.1) or the exact floor (ceiling); 0 for
  // |x| ≤ ⎕CT.  Never −0.
  double Floor(double x) const;
  double Ceiling(double x) const;

 private:
  static constexpr int kBeyond = 0, kWithin = 1, kClose = 2;

  // Whether |a − b| ≤ ⎕CT × max(|a|, |b|) is settled by doubles.
  int ClearlyWithin(double a, double b) const {
    const double bound = std::max(std::fabs(a), std::fabs(b)) * tolerance_;
    const double difference = std::fabs(a - b);
    if (!(bound >= kSmallestSafeBound)) return kClose;
    if (difference <= bound * (1 - kMargin)) return kWithin;
    if (difference >= bound * (1 + kMargin)) return kBeyond;
    return kClose;
  }

  bool ExtendedEqual(double a, double b) const;
  bool ExtendedAtLeast(double a, double b) const;
  double ExtendedRound(double x, bool floor) const;

  // The doubles decide when the bound is this far from the difference
  // (relative to the bound).
  static constexpr double kMargin = 0x1p-48;
  // Below this the bound may have lost bits as a double.
  static constexpr double kSmallestSafeBound = 0x1p-1000;

  Workspace& ws_;
  double tolerance_;     // ⎕CT, the nearest double
  double toleranceAtMost_;  // the largest double not above ⎕CT
};

}  // namespace zelk
