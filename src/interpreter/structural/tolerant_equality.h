// Numbers equal under ⎕CT, as the searches and match compare them, and the
// bucket keys through which a hash table finds every number that a number
// equals.
//
// Equality is that of the scalar =: identical numbers are equal; numbers of
// which neither is a double only then; otherwise a and b are equal when
// |a − b| ≤ ⎕CT × max(|a|, |b|) as the extended-precision comparison computes
// it, by the rule the scalar comparisons share (scalar/tolerant_comparison.h),
// so no path answers otherwise.
//
// Tolerant equality is not transitive, so no single hash value per number can
// serve.  Keys cut the numbers of one sign into buckets along their bit
// patterns (which grow with the magnitude); a bucket is at least four times as
// wide as the widest gap between two equal numbers.  A number's equals then
// lie in its own bucket or, when it sits within that gap of a bucket's edge,
// in the one bucket beyond that edge.  Under a small ⎕CT an integer, whose
// low bits are zero, sits at the middle of its bucket and needs one key.
#pragma once

#include <cstdint>

#include "interpreter/scalar/tolerant_comparison.h"

namespace zelk {

class Workspace;

class ComparisonTolerance {
 public:
  // Reads ⎕CT; the workspace serves the extended comparison of close calls.
  explicit ComparisonTolerance(Workspace& ws);

  // Whether a and b are equal; `eitherFloat`: a double takes part.
  bool Equal(double a, double b, bool eitherFloat) const {
    if (a == b) return true;
    if (!eitherFloat) return false;
    return rule_.Equal(a, b);
  }

  // A key no number has.
  static constexpr uint64_t kNoKey = ~uint64_t(0);
  // The key of the bucket holding v.
  uint64_t Key(double v) const;
  // The key of the bucket beside v's that may hold numbers equal to v, or
  // kNoKey when every number equal to v shares v's bucket.
  uint64_t NeighbourKey(double v) const;

 private:
  DoubleTolerance rule_;
  double tolerance_;
  // ⎕CT 0: a key is the bit pattern itself.
  bool exact_;
  int shift_ = 0;          // bucket width 2^shift_ in steps of the bit pattern
  uint64_t reach_ = 0;     // the widest gap between the bit patterns of equal numbers
};

}  // namespace zelk
