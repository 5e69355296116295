// The monadic typed loops: per-element rules by function, chosen once per
// call, over integers, bits and doubles.
#include "interpreter/scalar/typed_loops_monadic.h"

#include <cmath>
#include <limits>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/random.h"
#include "interpreter/scalar/double_kernels.h"
#include "interpreter/scalar/integer_kernels.h"
#include "interpreter/scalar/scalar_tables.h"
#include "interpreter/scalar/tolerant_comparison.h"
#include "interpreter/scalar/typed_loop_support.h"

namespace zelk {

namespace {

using namespace typed;
using namespace scalarsym;

constexpr int32_t kMostNegative = std::numeric_limits<int32_t>::min();

// Runs rule(x) -> (status, value) over the argument into an integer result;
// stops at the first nonzero status.
template <typename Rule>
int IntegerResults(Workspace& ws, TypedLoopCall& call, Rule rule) {
  const uint8_t* in = call.right;
  uint8_t* out = call.result;
  const int status = RunInSlices(ws, call.count, [&](int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
      int32_t x = LoadInt(in);
      in += 4;
      const int answer = rule(x);
      if (answer != 0) return answer;
      StoreInt(out, x);
      out += 4;
    }
    return 0;
  });
  call.right = in;
  call.result = out;
  return status;
}

// Runs rule(element) -> double over the argument into a double result; rules
// raise their own DOMAIN ERROR and never answer −0.0 or a non-finite value.
template <typename Reader, typename Rule>
int DoubleResults(Workspace& ws, TypedLoopCall& call, Reader reader, Rule rule) {
  uint8_t* out = call.result;
  const int status = RunInSlices(ws, call.count, [&](int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
      StoreDouble(out, rule(reader.NextDouble()));
      out += 8;
    }
    return 0;
  });
  call.right = reader.cursor;
  call.result = out;
  return status;
}

double Signum(double x) { return x < 0 ? -1.0 : x > 0 ? 1.0 : 0.0; }

// A mathematical function by blocks: `block` decides what it can, `single`
// (the element loop's double) the rest.
template <typename Reader, typename Block, typename Single>
int MathResults(Workspace& ws, TypedLoopCall& call, Reader reader, Block block, Single single) {
  const CpuLevel level = ActiveCpuLevel();
  return RunMathBlocks<void>(
      ws, call, nullptr, reader,
      [&](const double*, const double* x, double* out, int n, uint16_t* undecided) {
        return block(x, out, n, undecided, level);
      },
      [&](double, double x) { return single(ws, x); });
}

// The double rules shared by the three float loops: + - | × ⍟ * ○ ! and the
// zero function (⍟ * ○ ! giving the element loop's extended kernels' answers
// rounded).  Answers −1 for any other symbol.
template <typename Reader>
int SharedDoubleRule(Workspace& ws, TypedLoopCall& call, Reader reader, uint32_t symbol) {
  switch (symbol) {
    case kPlus: return DoubleResults(ws, call, reader, [](double x) { return x; });
    case kMinus: return DoubleResults(ws, call, reader, [](double x) { return 0.0 - x; });
    case kResidue: return DoubleResults(ws, call, reader, [](double x) { return std::fabs(x); });
    case kTimes: return DoubleResults(ws, call, reader, Signum);
    case kLog: return MathResults(ws, call, reader, NearestLnBlock, DoubleLn);
    case kPower: return MathResults(ws, call, reader, NearestExpBlock, DoubleExp);
    case kCircle: return MathResults(ws, call, reader, NearestPiTimesBlock, DoublePiTimes);
    case kBinomial: return MathResults(ws, call, reader, NearestFactorialBlock, DoubleFactorial);
    case kZero: return DoubleResults(ws, call, reader, [](double) { return 0.0; });
    default: return typedloop::kNotHandled;
  }
}

}  // namespace

int MonadicIntegerLoop(Workspace& ws, TypedLoopCall& call) {
  switch (SymbolOf(call)) {
    case kMinus:
      return IntegerResults(ws, call, [](int32_t& x) {
        if (x == kMostNegative) return intk::kOverflow;
        x = -x;
        return intk::kDone;
      });
    case kResidue:
      return IntegerResults(ws, call, [](int32_t& x) {
        if (x == kMostNegative) return intk::kOverflow;
        if (x < 0) x = -x;
        return intk::kDone;
      });
    case kTimes:
      return IntegerResults(ws, call, [](int32_t& x) {
        x = x > 0 ? 1 : x < 0 ? -1 : 0;
        return intk::kDone;
      });
    case kPlus:
    case kCeiling:
    case kFloor:
      return IntegerResults(ws, call, [](int32_t&) { return intk::kDone; });
    case kBinomial:
      return IntegerResults(ws, call, [&ws](int32_t& x) { return IntegerFactorialKernel(ws, &x); });
    case kRoll:
      return IntegerResults(ws, call, [&ws](int32_t& x) {
        RollRandom(ws, x);
        return intk::kDone;
      });
    case kZero:
      return IntegerResults(ws, call, [](int32_t& x) {
        x = 0;
        return intk::kDone;
      });
    default: return typedloop::kNotHandled;
  }
}

int MonadicIntegerFloatLoop(Workspace& ws, TypedLoopCall& call) {
  const IntegerReader reader{call.right, 4};
  switch (SymbolOf(call)) {
    case kFloor:
    case kCeiling: return DoubleResults(ws, call, reader, [](double x) { return x; });
    case kDivide:
      return DoubleResults(ws, call, reader, [&ws](double x) {
        if (x == 0.0) RaiseDomainError(ws);
        return 1.0 / x;
      });
    default: return SharedDoubleRule(ws, call, reader, SymbolOf(call));
  }
}

int MonadicFloatLoop(Workspace& ws, TypedLoopCall& call) {
  const DoubleReader reader{call.right, 8};
  switch (SymbolOf(call)) {
    case kFloor: {
      const DoubleTolerance tolerance(ws);
      return DoubleResults(ws, call, reader, [&](double x) { return tolerance.Floor(x); });
    }
    case kCeiling: {
      const DoubleTolerance tolerance(ws);
      return DoubleResults(ws, call, reader, [&](double x) { return tolerance.Ceiling(x); });
    }
    case kDivide: return typedloop::kNotHandled;  // the element loop's reciprocal
    default: return SharedDoubleRule(ws, call, reader, SymbolOf(call));
  }
}

int MonadicBooleanFloatLoop(Workspace& ws, TypedLoopCall& call) {
  const BitReader reader(call.right, 4);
  switch (SymbolOf(call)) {
    case kFloor:
    case kCeiling: return DoubleResults(ws, call, reader, [](double x) { return x; });
    case kDivide:
      return DoubleResults(ws, call, reader, [&ws](double x) {
        if (x == 0.0) RaiseDomainError(ws);
        return 1.0;
      });
    default: return SharedDoubleRule(ws, call, reader, SymbolOf(call));
  }
}

}  // namespace zelk
