// Double-precision element kernels and unrolled vector loops of the scalar
// functions.  Every result passes the hygiene: a negative zero becomes +0 and
// a non-finite value is DOMAIN ERROR.
#include "interpreter/scalar/double_kernels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/image.h"
#include "interpreter/scalar/circle.h"
#include "interpreter/scalar/double_math.h"
#include "interpreter/scalar/factorial.h"
#include "interpreter/scalar/log_power.h"
#include "interpreter/scalar/tolerant_comparison.h"

namespace zelk {

namespace {

double Checked(Workspace& ws, double r) {
  if (!IsFiniteDouble(r)) RaiseDomainError(ws);
  return PositiveZero(r);
}

// A double argument as the element loop reads it.
ExtendedValue Extended(double x) { return DoubleToExtendedValue(x); }

// The element loop's answer as it stores it: the nearest double, DOMAIN
// ERROR beyond the double range, never a negative zero.
double Nearest(Workspace& ws, const ExtendedValue& v) { return ExtendedToDouble(ws, v); }

}  // namespace

double CleanDouble(Workspace& ws, double r) { return Checked(ws, r); }

double TolerantFloor(Workspace& ws, double x) { return DoubleTolerance(ws).Floor(x); }

double TolerantCeiling(Workspace& ws, double x) { return DoubleTolerance(ws).Ceiling(x); }

double DoubleResidue(Workspace& ws, double a, double b) {
  return Nearest(ws, ResidueOf(ws, Extended(a), Extended(b)));
}

int CircleSelector(double k) {
  int32_t selector = 0;
  if (ExtendedToInteger(Extended(k), &selector) != ext::kDone) return kNoCircleSelector;
  return selector;
}

double DoubleCircle(Workspace& ws, double k, double x) {
  return DoubleCircleBySelector(ws, CircleSelector(k), k, x);
}

double DoubleCircleBySelector(Workspace& ws, int selector, double k, double x) {
  double r;
  if (NearestCircle(selector, x, &r)) return r;
  return Nearest(ws, CircleOf(ws, Extended(k), Extended(x)));
}

double DoubleLn(Workspace& ws, double x) {
  double r;
  if (NearestLn(x, &r)) return r;
  return Nearest(ws, LnOf(ws, Extended(x)));
}

double DoubleLogBase(Workspace& ws, double a, double b) {
  double r;
  if (NearestLogBase(a, b, &r)) return r;
  return Nearest(ws, LogBaseOf(ws, Extended(a), Extended(b)));
}

double DoubleExp(Workspace& ws, double x) {
  double r;
  if (NearestExp(x, &r)) return r;
  return Nearest(ws, ExpOf(ws, Extended(x)));
}

double DoublePiTimes(Workspace& ws, double x) {
  double r;
  if (NearestPiTimes(x, &r)) return r;
  return Nearest(ws, PiTimesOf(ws, Extended(x)));
}

double DoubleFactorial(Workspace& ws, double x) {
  return Nearest(ws, FactorialOf(ws, Extended(x)));
}

// --- unrolled vector loops ----------------------------------------------------

namespace {

inline double Load(const uint8_t* p) {
  double v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store(uint8_t* p, double v) { std::memcpy(p, &v, sizeof v); }

// Runs `op` over the run, eight elements a step while more than eight remain.
// `op` answers false for an element whose result is not allowed; the loop
// stops there with DOMAIN ERROR's code.
template <typename Op>
int RunDoubleLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right, bool leftIsArray,
                  bool rightIsArray, int64_t count, Op op) {
  const int64_t leftStep = leftIsArray ? 8 : 0;
  const int64_t rightStep = rightIsArray ? 8 : 0;
  uint8_t* o = out;
  const uint8_t* l = left;
  const uint8_t* r = right;
  int status = 0;
  int64_t remaining = count;
  auto one = [&]() {
    double result;
    if (!op(Load(l), Load(r), result)) return false;
    Store(o, result);
    o += 8;
    l += leftStep;
    r += rightStep;
    return true;
  };
  while (remaining > 8 && status == 0) {
    for (int k = 0; k < 8; ++k) {
      if (!one()) {
        status = errc::kDomain;
        break;
      }
    }
    remaining -= 8;
  }
  while (remaining > 0 && status == 0) {
    if (!one()) status = errc::kDomain;
    --remaining;
  }
  out = o;
  left = l;
  right = r;
  return status;
}

// The hygiene of the arithmetic loops, branch-light: a finite result is kept
// (a negative zero made positive by adding +0), anything else refused.
inline bool Hygiene(double value, double& result) {
  result = value + 0.0;
  return IsFiniteDouble(value);
}

// Doubles read and written in place in the image, where they may lie on any
// 4-byte boundary, without copying them first: the compiler then runs the
// block loop below on several at once.
typedef double __attribute__((aligned(1), may_alias)) LooseDouble;

// The operations of the block loops.  kChecked: the result passes the
// hygiene (⌈ and ⌊ give one of their arguments, finite, as it is).
struct AddOp {
  static constexpr bool kChecked = true;
  static double Apply(double a, double b) { return a + b; }
};
struct SubtractOp {
  static constexpr bool kChecked = true;
  static double Apply(double a, double b) { return a - b; }
};
struct TimesOp {
  static constexpr bool kChecked = true;
  static double Apply(double a, double b) { return a * b; }
};
// A zero divisor gives an infinity or a NaN: the block is refused, and the
// element loop settles 0÷0 and the DOMAIN ERROR.
struct DivideOp {
  static constexpr bool kChecked = true;
  static double Apply(double a, double b) { return a / b; }
};
struct MaximumOp {
  static constexpr bool kChecked = false;
  static double Apply(double a, double b) { return a > b ? a : b; }
};
struct MinimumOp {
  static constexpr bool kChecked = false;
  static double Apply(double a, double b) { return a < b ? a : b; }
};

// The block loop: every result of the block is written (with the hygiene's
// +0), and whether one is not finite is gathered on the way: the exponent
// bits of an infinity or a NaN are all ones, and one more carries into the
// sign bit.  True when all are finite.  `LeftStep` and `RightStep` are 1 for
// an array, 0 for a single value.
template <int LeftStep, int RightStep, typename Op>
struct ArithmeticBlockKernel {
  template <CpuLevel>
  ZELK_ALWAYS_INLINE static bool Run(uint8_t* out, const uint8_t* left, const uint8_t* right,
                                     int64_t n) {
    // The result is always a new object: it overlaps neither argument.
    const LooseDouble* __restrict a = reinterpret_cast<const LooseDouble*>(left);
    const LooseDouble* __restrict b = reinterpret_cast<const LooseDouble*>(right);
    LooseDouble* __restrict z = reinterpret_cast<LooseDouble*>(out);
    constexpr uint64_t kExponent = 0x7FF0000000000000ull;
    constexpr uint64_t kExponentOne = 0x0010000000000000ull;
    uint64_t seen = 0;
    for (int64_t i = 0; i < n; ++i) {
      const double value = Op::Apply(a[LeftStep * i], b[RightStep * i]);
      if constexpr (Op::kChecked) {
        z[i] = value + 0.0;
        seen |= (std::bit_cast<uint64_t>(value) & kExponent) + kExponentOne;
      } else {
        z[i] = value;
      }
    }
    return (seen >> 63) == 0;
  }
};

template <typename Op>
bool BlockOf(uint8_t* out, const uint8_t* left, const uint8_t* right, bool leftIsArray,
             bool rightIsArray, int64_t n, CpuLevel level) {
  if (leftIsArray && rightIsArray)
    return RunAtLevel<ArithmeticBlockKernel<1, 1, Op>>(level, out, left, right, n);
  if (leftIsArray) return RunAtLevel<ArithmeticBlockKernel<1, 0, Op>>(level, out, left, right, n);
  if (rightIsArray) return RunAtLevel<ArithmeticBlockKernel<0, 1, Op>>(level, out, left, right, n);
  return RunAtLevel<ArithmeticBlockKernel<0, 0, Op>>(level, out, left, right, n);
}

// The element loop's rule for one pair of a block that was refused.
template <typename Op>
bool ElementOf(double a, double b, double& r) {
  if constexpr (std::is_same_v<Op, DivideOp>) {
    if (b == 0.0) {
      r = 1.0;
      return a == 0.0;  // 0÷0 is 1; anything else ÷0 is refused
    }
  }
  if constexpr (!Op::kChecked) {
    r = Op::Apply(a, b);
    return true;
  }
  return Hygiene(Op::Apply(a, b), r);
}

// The run in blocks at the processor's level; a block with a result that is
// not finite is run again element by element, which stops at that element
// with DOMAIN ERROR's code (the pointers then at that element).
template <typename Op>
int RunBlocks(uint8_t*& out, const uint8_t*& left, const uint8_t*& right, bool leftIsArray,
              bool rightIsArray, int64_t count) {
  constexpr int64_t kBlock = 512;
  const CpuLevel level = ActiveCpuLevel();
  const int64_t leftStep = leftIsArray ? 8 : 0;
  const int64_t rightStep = rightIsArray ? 8 : 0;
  for (int64_t done = 0; done < count;) {
    const int64_t n = std::min(kBlock, count - done);
    if (!BlockOf<Op>(out, left, right, leftIsArray, rightIsArray, n, level)) {
      const int status = RunDoubleLoop(out, left, right, leftIsArray, rightIsArray, n, ElementOf<Op>);
      if (status != 0) return status;
      done += n;
      continue;
    }
    out += 8 * n;
    left += leftStep * n;
    right += rightStep * n;
    done += n;
  }
  return 0;
}

}  // namespace

int DoubleAddLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right, bool leftIsArray,
                  bool rightIsArray, int64_t count) {
  return RunBlocks<AddOp>(out, left, right, leftIsArray, rightIsArray, count);
}

int DoubleSubtractLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right,
                       bool leftIsArray, bool rightIsArray, int64_t count) {
  return RunBlocks<SubtractOp>(out, left, right, leftIsArray, rightIsArray, count);
}

int DoubleTimesLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right, bool leftIsArray,
                    bool rightIsArray, int64_t count) {
  return RunBlocks<TimesOp>(out, left, right, leftIsArray, rightIsArray, count);
}

int DoubleDivideLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right, bool leftIsArray,
                     bool rightIsArray, int64_t count) {
  return RunBlocks<DivideOp>(out, left, right, leftIsArray, rightIsArray, count);
}

int DoubleMaximumLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right,
                      bool leftIsArray, bool rightIsArray, int64_t count) {
  return RunBlocks<MaximumOp>(out, left, right, leftIsArray, rightIsArray, count);
}

int DoubleMinimumLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right,
                      bool leftIsArray, bool rightIsArray, int64_t count) {
  return RunBlocks<MinimumOp>(out, left, right, leftIsArray, rightIsArray, count);
}

bool DoubleBlock(DoubleBlockOp op, uint8_t* out, const uint8_t* left, const uint8_t* right,
                 bool leftIsArray, bool rightIsArray, int64_t n, CpuLevel level) {
  switch (op) {
    case DoubleBlockOp::kAdd: return BlockOf<AddOp>(out, left, right, leftIsArray, rightIsArray, n, level);
    case DoubleBlockOp::kSubtract:
      return BlockOf<SubtractOp>(out, left, right, leftIsArray, rightIsArray, n, level);
    case DoubleBlockOp::kTimes:
      return BlockOf<TimesOp>(out, left, right, leftIsArray, rightIsArray, n, level);
    case DoubleBlockOp::kDivide:
      return BlockOf<DivideOp>(out, left, right, leftIsArray, rightIsArray, n, level);
    case DoubleBlockOp::kMaximum:
      return BlockOf<MaximumOp>(out, left, right, leftIsArray, rightIsArray, n, level);
    case DoubleBlockOp::kMinimum:
      return BlockOf<MinimumOp>(out, left, right, leftIsArray, rightIsArray, n, level);
  }
  return false;
}

}  // namespace zelk
