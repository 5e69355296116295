// 32-bit integer kernels with overflow detection, the checked multiply and
// add, and the unrolled vector kernels.
#include "interpreter/scalar/integer_kernels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/task_services.h"

namespace zelk {

namespace {

constexpr int32_t kMostNegative = std::numeric_limits<int32_t>::min();

// 0! to 12!; 13! no longer fits in 32 bits.
constexpr std::array<int32_t, 13> kFactorials = {
    1, 1, 2, 6, 24, 120, 720, 5040, 40320, 362880, 3628800, 39916800, 479001600,
};

int Answer(bool overflowed) { return overflowed ? intk::kOverflow : intk::kDone; }

// a!b on 64-bit arguments (the reflections for negative arguments can pass
// the 32-bit range); 4 when the result or a factor does not fit.
int Binomial(int64_t a, int64_t b, int32_t* out) {
  if (a < 0 && b < 0) {
    if (a > b) {
      *out = 0;
      return intk::kDone;
    }
    int32_t reflected;
    if (Binomial(-(b + 1), -(a + 1), &reflected) != intk::kDone) return intk::kOverflow;
    *out = ((b - a) & 1) ? -reflected : reflected;
    return intk::kDone;
  }
  if (a < 0) {
    *out = 0;
    return intk::kDone;
  }
  if (b < 0) {
    int32_t reflected;
    if (Binomial(a, a - b - 1, &reflected) != intk::kDone) return intk::kOverflow;
    *out = (a & 1) ? -reflected : reflected;
    return intk::kDone;
  }
  if (a > b) {
    *out = 0;
    return intk::kDone;
  }
  if (a == b || a == 0) {
    *out = 1;
    return intk::kDone;
  }
  // Only the k largest factors of b!: b × (b-1) × ... × (m+1), divided by k!.
  const int64_t k = std::min(a, b - a);
  const int64_t m = std::max(a, b - a);
  if (k >= int64_t(kFactorials.size())) return intk::kOverflow;
  if (b > std::numeric_limits<int32_t>::max()) return intk::kOverflow;
  int32_t product = 1;
  for (int64_t factor = b; factor > m; --factor) {
    if (MultiplyInt32Checked(&product, int32_t(factor))) return intk::kOverflow;
  }
  *out = product / kFactorials[size_t(k)];
  return intk::kDone;
}

inline int32_t LoadInt(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void StoreInt(uint8_t* p, int32_t v) { std::memcpy(p, &v, sizeof v); }

// Floor and ceiling of a quotient of 64-bit integers (b nonzero).
int64_t FloorDivide(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }
int64_t CeilingDivide(int64_t a, int64_t b) { return a / b + (a % b != 0 && (a < 0) == (b < 0)); }

// The range [lo, hi] of the other operand for which a function of it and a
// single value fits in 32 bits, both ends clamped to 32 bits.
struct OperandRange {
  int64_t lo = std::numeric_limits<int32_t>::min();
  int64_t hi = std::numeric_limits<int32_t>::max();
  OperandRange() = default;
  OperandRange(int64_t low, int64_t high)
      : lo(std::max<int64_t>(low, std::numeric_limits<int32_t>::min())),
        hi(std::min<int64_t>(high, std::numeric_limits<int32_t>::max())) {}
};
constexpr int64_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();

// The operations of the vector kernels: the result reduced to 32 bits
// (`Wrapped`), and whether the true result leaves 32 bits, in the sign bit of
// `Overflow` (given the operands and the wrapped result, without a branch).
// Beside them, for a run against a single value s, the operands that fit
// (`Range`, given s and whether s is the left operand), which let such a run
// test its operands instead of each result.
struct AddOp {
  static int32_t Wrapped(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
  static int32_t Overflow(int32_t a, int32_t b, int32_t z) { return (a ^ z) & (b ^ z); }
  static OperandRange Range(int64_t s, bool) { return {kMin32 - s, kMax32 - s}; }
};
struct SubtractOp {
  static int32_t Wrapped(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
  static int32_t Overflow(int32_t a, int32_t b, int32_t z) { return (a ^ b) & (a ^ z); }
  static OperandRange Range(int64_t s, bool singleLeft) {
    return singleLeft ? OperandRange{s - kMax32, s - kMin32} : OperandRange{kMin32 + s, kMax32 + s};
  }
};
struct MultiplyOp {
  static int32_t Wrapped(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
  static int32_t Overflow(int32_t a, int32_t b, int32_t z) {
    return -int32_t(int64_t(a) * int64_t(b) != int64_t(z));
  }
  static OperandRange Range(int64_t s, bool) {
    if (s == 0) return {};
    if (s > 0) return {CeilingDivide(kMin32, s), FloorDivide(kMax32, s)};
    return {CeilingDivide(kMax32, s), FloorDivide(kMin32, s)};
  }
};
struct MaximumOp {
  static int32_t Wrapped(int32_t a, int32_t b) { return a > b ? a : b; }
  static int32_t Overflow(int32_t, int32_t, int32_t) { return 0; }
  static OperandRange Range(int64_t, bool) { return {}; }
};
struct MinimumOp {
  static int32_t Wrapped(int32_t a, int32_t b) { return a < b ? a : b; }
  static int32_t Overflow(int32_t, int32_t, int32_t) { return 0; }
  static OperandRange Range(int64_t, bool) { return {}; }
};

// n pairs of two runs: every wrapped result written, the overflows gathered
// in one sign bit.  False when some result does not fit (the caller discards
// the result, whatever it then holds).
template <typename Op>
struct PairsKernel {
  template <CpuLevel>
  ZELK_ALWAYS_INLINE static bool Run(uint8_t* out, const uint8_t* left, const uint8_t* right,
                                     uint32_t n) {
    int32_t overflow = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const int32_t a = LoadInt(left + 4 * i), b = LoadInt(right + 4 * i);
      const int32_t z = Op::Wrapped(a, b);
      overflow |= Op::Overflow(a, b, z);
      StoreInt(out + 4 * i, z);
    }
    return overflow >= 0;
  }
};

// A run against a single value s: every operand is tested against the range
// [lo, hi] that fits.
template <typename Op, bool kSingleLeft>
struct AgainstSingleKernel {
  template <CpuLevel>
  ZELK_ALWAYS_INLINE static bool Run(uint8_t* out, int32_t s, const uint8_t* run, uint32_t n,
                                     int32_t lo, int32_t hi) {
    int32_t outside = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const int32_t x = LoadInt(run + 4 * i);
      outside |= int32_t(x < lo) | int32_t(x > hi);
      StoreInt(out + 4 * i, kSingleLeft ? Op::Wrapped(s, x) : Op::Wrapped(x, s));
    }
    return outside == 0;
  }
};

// One chunk of a vector kernel at `level`: true when every result fits.
template <typename Op>
bool ChunkAtLevel(CpuLevel level, uint8_t* out, const uint8_t* left, const uint8_t* right,
                  bool leftSingle, bool rightSingle, uint32_t n) {
  if (!leftSingle && !rightSingle) return RunAtLevel<PairsKernel<Op>>(level, out, left, right, n);
  const int32_t s = LoadInt(leftSingle ? left : right);
  const OperandRange range = Op::Range(s, leftSingle);
  const int32_t lo = int32_t(range.lo), hi = int32_t(range.hi);
  if (leftSingle) return RunAtLevel<AgainstSingleKernel<Op, true>>(level, out, s, right, n, lo, hi);
  return RunAtLevel<AgainstSingleKernel<Op, false>>(level, out, s, left, n, lo, hi);
}

template <typename Op>
int RunVectorKernel(Workspace& ws, uint32_t& result, uint32_t& left, uint32_t& right,
                    uint32_t leftStride, uint32_t rightStride, uint32_t count) {
  if (count == 0) return 0;
  const bool leftSingle = leftStride == 0;
  const bool rightSingle = !leftSingle && rightStride == 0;
  const int64_t runBytes = int64_t(count) * 4;
  // One bounds check per run; the loops then work on plain pointers.
  uint8_t* out = ws.at(result, runBytes);
  const uint8_t* l = ws.at(left, leftSingle ? 4 : runBytes);
  const uint8_t* r = ws.at(right, rightSingle ? 4 : runBytes);
  const CpuLevel level = ActiveCpuLevel();
  constexpr uint32_t kChunk = 8 * kVectorBlocksPerPoll;
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = std::min(count - done, kChunk);
    if (!ChunkAtLevel<Op>(level, out, l, r, leftSingle, rightSingle, n))
      return intk::kVectorOverflow;
    out += 4 * n;
    if (!leftSingle) l += 4 * n;
    if (!rightSingle) r += 4 * n;
    done += n;
    if (done < count) VectorKernelPoll(ws);
  }
  result += 4 * count;
  if (!leftSingle) left += 4 * count;
  if (!rightSingle) right += 4 * count;
  return 0;
}

}  // namespace

// --- checked arithmetic ---------------------------------------------------------

int MultiplyInt32Checked(int32_t* value, int32_t factor) {
  int32_t product;
  const bool overflowed = __builtin_mul_overflow(*value, factor, &product);
  *value = product;  // the low 32 bits either way
  return overflowed ? 1 : 0;
}

int MultiplyUInt32Checked(uint32_t* value, uint32_t factor) {
  uint32_t product;
  const bool overflowed = __builtin_mul_overflow(*value, factor, &product);
  *value = product;
  return overflowed ? 1 : 0;
}

int AddInt32Checked(int32_t* value, int32_t addend) {
  int32_t sum;
  const bool overflowed = __builtin_add_overflow(*value, addend, &sum);
  *value = sum;
  return overflowed ? 1 : 0;
}

// --- element kernels -------------------------------------------------------------

int IntegerAddKernel(int32_t* accumulator, int32_t b) {
  return Answer(__builtin_add_overflow(*accumulator, b, accumulator));
}

int IntegerSubtractKernel(int32_t* accumulator, int32_t b) {
  return Answer(__builtin_sub_overflow(*accumulator, b, accumulator));
}

int IntegerTimesKernel(int32_t* accumulator, int32_t b) {
  return Answer(MultiplyInt32Checked(accumulator, b) != 0);
}

int IntegerMaximumKernel(int32_t* accumulator, int32_t b) {
  if (b > *accumulator) *accumulator = b;
  return intk::kDone;
}

int IntegerMinimumKernel(int32_t* accumulator, int32_t b) {
  if (b < *accumulator) *accumulator = b;
  return intk::kDone;
}

int IntegerZeroKernel(int32_t* accumulator, int32_t /*b*/) {
  *accumulator = 0;
  return intk::kDone;
}

int IntegerResidueKernel(int32_t* accumulator, int32_t b) {
  const int32_t a = *accumulator;
  if (a == 0) {
    *accumulator = b;
    return intk::kDone;
  }
  if (a == kMostNegative) return intk::kOverflow;
  if (b == 0) {
    *accumulator = 0;
    return intk::kDone;
  }
  if (b == kMostNegative) return intk::kOverflow;
  // q is the floor of b÷a.
  const uint32_t magnitudeA = uint32_t(a < 0 ? -a : a);
  const uint32_t magnitudeB = uint32_t(b < 0 ? -b : b);
  int64_t q = magnitudeB / magnitudeA;
  const uint32_t r = magnitudeB % magnitudeA;
  if ((a < 0) != (b < 0)) q = r != 0 ? -(q + 1) : -q;
  int32_t multiple = int32_t(q);
  if (MultiplyInt32Checked(&multiple, a)) return intk::kOverflow;
  *accumulator = int32_t(int64_t(b) - multiple);
  return intk::kDone;
}

int IntegerPowerKernel(int32_t* accumulator, int32_t b) {
  const int32_t a = *accumulator;
  if (b < 0) return intk::kOverflow;
  if (b == 0) {
    *accumulator = 1;
    return intk::kDone;
  }
  if (b == 1 || a == 0 || a == 1) return intk::kDone;
  if (b >= 31) return intk::kOverflow;
  // Powers of the small powers of two are shifts: a = 2^s gives 2^(s b).
  int shiftPerPower = 0;
  switch (a) {
    case 2: shiftPerPower = 1; break;
    case 4: shiftPerPower = 2; break;
    case 8: shiftPerPower = 3; break;
    case 16: shiftPerPower = 4; break;
    case 32: shiftPerPower = 5; break;
    default: break;
  }
  if (shiftPerPower != 0) {
    const int shift = shiftPerPower * b;
    if (shift > 30) return intk::kOverflow;
    *accumulator = int32_t(1) << shift;
    return intk::kDone;
  }
  // Square and multiply from the lowest bit of b.
  int32_t result = 1;
  int32_t base = a;
  uint32_t bits = uint32_t(b);
  for (;;) {
    if (bits & 1) {
      if (MultiplyInt32Checked(&result, base)) return intk::kOverflow;
    }
    bits >>= 1;
    if (bits == 0) break;
    if (MultiplyInt32Checked(&base, base)) return intk::kOverflow;
  }
  *accumulator = result;
  return intk::kDone;
}

int IntegerBinomialKernel(int32_t* accumulator, int32_t b) {
  int32_t result;
  if (Binomial(*accumulator, b, &result) != intk::kDone) return intk::kOverflow;
  *accumulator = result;
  return intk::kDone;
}

int IntegerFactorialKernel(Workspace& ws, int32_t* accumulator) {
  const int32_t n = *accumulator;
  if (n < 0) RaiseDomainError(ws);
  if (n >= int32_t(kFactorials.size())) return intk::kOverflow;
  *accumulator = kFactorials[size_t(n)];
  return intk::kDone;
}

// --- vector kernels --------------------------------------------------------------

int VectorAdd(Workspace& ws, uint32_t& result, uint32_t& left, uint32_t& right,
              uint32_t leftStride, uint32_t rightStride, uint32_t count) {
  return RunVectorKernel<AddOp>(ws, result, left, right, leftStride, rightStride, count);
}

int VectorSubtract(Workspace& ws, uint32_t& result, uint32_t& left, uint32_t& right,
                   uint32_t leftStride, uint32_t rightStride, uint32_t count) {
  return RunVectorKernel<SubtractOp>(ws, result, left, right, leftStride, rightStride, count);
}

int VectorMultiply(Workspace& ws, uint32_t& result, uint32_t& left, uint32_t& right,
                   uint32_t leftStride, uint32_t rightStride, uint32_t count) {
  return RunVectorKernel<MultiplyOp>(ws, result, left, right, leftStride, rightStride, count);
}

int VectorMaximum(Workspace& ws, uint32_t& result, uint32_t& left, uint32_t& right,
                  uint32_t leftStride, uint32_t rightStride, uint32_t count) {
  return RunVectorKernel<MaximumOp>(ws, result, left, right, leftStride, rightStride, count);
}

int VectorMinimum(Workspace& ws, uint32_t& result, uint32_t& left, uint32_t& right,
                  uint32_t leftStride, uint32_t rightStride, uint32_t count) {
  return RunVectorKernel<MinimumOp>(ws, result, left, right, leftStride, rightStride, count);
}

bool IntegerBlock(IntegerBlockOp op, uint8_t* out, const uint8_t* left, const uint8_t* right,
                  bool leftIsArray, bool rightIsArray, uint32_t n, CpuLevel level) {
  const bool leftSingle = !leftIsArray, rightSingle = leftIsArray && !rightIsArray;
  switch (op) {
    case IntegerBlockOp::kAdd:
      return ChunkAtLevel<AddOp>(level, out, left, right, leftSingle, rightSingle, n);
    case IntegerBlockOp::kSubtract:
      return ChunkAtLevel<SubtractOp>(level, out, left, right, leftSingle, rightSingle, n);
    case IntegerBlockOp::kTimes:
      return ChunkAtLevel<MultiplyOp>(level, out, left, right, leftSingle, rightSingle, n);
    case IntegerBlockOp::kMaximum:
      return ChunkAtLevel<MaximumOp>(level, out, left, right, leftSingle, rightSingle, n);
    case IntegerBlockOp::kMinimum:
      return ChunkAtLevel<MinimumOp>(level, out, left, right, leftSingle, rightSingle, n);
  }
  return false;
}

void VectorKernelPoll(Workspace& ws) {
  // Attentions held off stay off; any other leaves as INTERRUPT, the first
  // one during a line too: a run this long is past its first block.
  PollLongLoop(ws);
}

}  // namespace zelk
