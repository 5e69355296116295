// Whole-vector kernels of +/ ⌈/ ⌊/ along the last axis, compiled for every
// instruction-set level (cpu_levels.h): sums of 32-bit integers in 64-bit
// lanes (no sum of fewer than 2^32 of them overflows), maxima and minima in
// lanes, and the right-to-left sum of doubles.
// They take plain pointers into a run the caller checked (the data may lie
// on any 4-byte boundary) and know nothing of the workspace; the reduction
// loops decide from their answers what the element loop would give.
#pragma once

#include <cstdint>

#include "interpreter/scalar/cpu_levels.h"

namespace zelk {

// The sums of the positive and of the negative ones among n integers: every
// sum of some of them lies between the two.
struct SignedSums {
  int64_t positive = 0;
  int64_t negative = 0;
};
SignedSums SumIntegersBySign(const uint8_t* data, int64_t n, CpuLevel level);

int32_t LargestInteger(const uint8_t* data, int64_t n, CpuLevel level);   // n ≥ 1
int32_t SmallestInteger(const uint8_t* data, int64_t n, CpuLevel level);  // n ≥ 1

// The element loop's step x⌈acc (kLargest) or x⌊acc for integers and for
// doubles: acc ≤ x takes x for ⌈, x ≤ acc takes x for ⌊, which decides the
// sign of a zero equal to the other.
template <bool kLargest, typename Value>
constexpr Value PickExtreme(Value x, Value acc) {
  if constexpr (kLargest) return acc <= x ? x : acc;
  else return x <= acc ? x : acc;
}

// ⌈/ and ⌊/ of n doubles (n ≥ 1) without NaNs: the value the element loop's
// fold gives, but for the sign of a zero (the caller makes it +0 as the
// fold's hygiene does).
double LargestDouble(const uint8_t* data, int64_t n, CpuLevel level);
double SmallestDouble(const uint8_t* data, int64_t n, CpuLevel level);

// acc folded with the n doubles from the last to the first as x + acc, in
// exactly the element loop's order; no step is checked (a step that is not
// finite leaves every later one infinite or NaN, so the caller checks the
// answer once).
double SumDoublesRightToLeft(const uint8_t* data, int64_t n, double acc);

}  // namespace zelk
