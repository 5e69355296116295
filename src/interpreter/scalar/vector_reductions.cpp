// The whole-vector reduction kernels, each one loop the compiler vectorises
// at every level.
#include "interpreter/scalar/vector_reductions.h"

#include <cstring>

namespace zelk {

namespace {

// Integers lie on 4-byte boundaries; doubles too, so they are read through a
// type that promises no more.
typedef int32_t __attribute__((may_alias)) LooseInt;
typedef double __attribute__((aligned(4), may_alias)) LooseDouble;

inline const LooseInt* Ints(const uint8_t* data) { return reinterpret_cast<const LooseInt*>(data); }
inline const LooseDouble* Doubles(const uint8_t* data) {
  return reinterpret_cast<const LooseDouble*>(data);
}

struct SignedSumsKernel {
  template <CpuLevel>
  ZELK_ALWAYS_INLINE static SignedSums Run(const uint8_t* data, int64_t n) {
    const LooseInt* x = Ints(data);
    // Both sums of unsigned 32-bit parts, which widen without a sign at
    // every level: the positive elements (the sign as a mask), and every
    // element moved up by 2^31, whose sum less n·2^31 is the total.
    uint64_t positive = 0, raised = 0;
    for (int64_t i = 0; i < n; ++i) {
      const int32_t v = x[i];
      positive += uint32_t(v & ~(v >> 31));
      raised += uint32_t(v) ^ 0x80000000u;
    }
    const int64_t total = int64_t(raised) - n * (int64_t(1) << 31);
    return {int64_t(positive), total - int64_t(positive)};
  }
};

// Integers in one accumulator: the compiler makes the lanes itself, since
// any order finds the same extreme.
template <bool kLargest>
struct IntegerExtremeKernel {
  template <CpuLevel>
  ZELK_ALWAYS_INLINE static int32_t Run(const uint8_t* data, int64_t n) {
    const LooseInt* x = Ints(data);
    int32_t extreme = kLargest ? INT32_MIN : INT32_MAX;
    for (int64_t i = 0; i < n; ++i) extreme = PickExtreme<kLargest>(int32_t(x[i]), extreme);
    return extreme;
  }
};

// Doubles in eight lanes, each keeping the fold's own choice (PickExtreme):
// without NaNs the extreme is the same whichever order finds it, but for the
// sign of a zero.  The lanes are independent, so the compiler runs them as
// vectors without reordering anything within one.
template <bool kLargest>
struct DoubleExtremeKernel {
  template <CpuLevel>
  ZELK_ALWAYS_INLINE static double Run(const uint8_t* data, int64_t n) {
    const LooseDouble* x = Doubles(data);
    constexpr int kLanes = 8;
    double lanes[kLanes];
    for (int j = 0; j < kLanes; ++j) lanes[j] = x[0];
    int64_t i = 0;
    for (; i + kLanes <= n; i += kLanes)
      for (int j = 0; j < kLanes; ++j) lanes[j] = PickExtreme<kLargest>(double(x[i + j]), lanes[j]);
    double extreme = lanes[0];
    for (int j = 1; j < kLanes; ++j) extreme = PickExtreme<kLargest>(lanes[j], extreme);
    for (; i < n; ++i) extreme = PickExtreme<kLargest>(double(x[i]), extreme);
    return extreme;
  }
};

}  // namespace

SignedSums SumIntegersBySign(const uint8_t* data, int64_t n, CpuLevel level) {
  return RunAtLevel<SignedSumsKernel>(level, data, n);
}

int32_t LargestInteger(const uint8_t* data, int64_t n, CpuLevel level) {
  return RunAtLevel<IntegerExtremeKernel<true>>(level, data, n);
}

int32_t SmallestInteger(const uint8_t* data, int64_t n, CpuLevel level) {
  return RunAtLevel<IntegerExtremeKernel<false>>(level, data, n);
}

double LargestDouble(const uint8_t* data, int64_t n, CpuLevel level) {
  return RunAtLevel<DoubleExtremeKernel<true>>(level, data, n);
}

double SmallestDouble(const uint8_t* data, int64_t n, CpuLevel level) {
  return RunAtLevel<DoubleExtremeKernel<false>>(level, data, n);
}

double SumDoublesRightToLeft(const uint8_t* data, int64_t n, double acc) {
  // One chain of dependent additions: no vector width shortens it.
  const LooseDouble* x = Doubles(data);
  for (int64_t i = n - 1; i >= 0; --i) acc = x[i] + acc;
  return acc;
}

}  // namespace zelk
