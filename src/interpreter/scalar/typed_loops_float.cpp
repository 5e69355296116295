// The floating-point typed loops: one element path shared by the nine type
// pairs, and the whole-run path through the double vector loops.
#include "interpreter/scalar/typed_loops_float.h"

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/scalar/double_kernels.h"
#include "interpreter/scalar/double_math.h"
#include "interpreter/scalar/double_rules.h"
#include "interpreter/scalar/scalar_tables.h"
#include "interpreter/scalar/typed_loop_support.h"

namespace zelk {

namespace {

using namespace typed;

DoubleVectorLoop VectorLoopForSymbol(uint32_t symbol) {
  switch (DoubleVectorKernelTable[symbol]) {
    case 0x1190: return DoubleTimesLoop;
    case 0x1191: return DoubleAddLoop;
    case 0x1192: return DoubleSubtractLoop;
    case 0x1193: return DoubleMaximumLoop;
    case 0x1194: return DoubleMinimumLoop;
    case 0x1197: return DoubleDivideLoop;
    default: return nullptr;
  }
}

// The vector loop over doubles in slices, ticking the attention countdown
// between them.  `left` or `right` may point at a local double standing for a
// single integer.
int RunVectorLoop(Workspace& ws, DoubleVectorLoop loop, TypedLoopCall& call, const uint8_t* left,
                  uint32_t leftStep, const uint8_t* right, uint32_t rightStep) {
  uint8_t* out = call.result;
  RunInSlices(ws, call.count, [&](int64_t n) {
    if (loop(out, left, right, leftStep != 0, rightStep != 0, n) != 0) RaiseDomainError(ws);
    return 0;
  });
  call.result = out;
  return typedloop::kDone;
}

// ⍟ * | ○ by the blocks of double_math.h, which give the element loop's
// doubles where they are certain, and the element loop's kernels elsewhere;
// −1 for any other symbol.
template <typename Left, typename Right>
int MathBlockPath(Workspace& ws, TypedLoopCall& call, Left& left, Right& right) {
  const CpuLevel level = ActiveCpuLevel();
  auto blockOf = [level](auto block) {
    return [block, level](const double* a, const double* b, double* out, int n,
                          uint16_t* undecided) {
      return block(a, b, out, n, undecided, level);
    };
  };
  switch (DyadicDoubleKernelTable[SymbolOf(call)]) {
    case 0x1185:
      return RunMathBlocks(ws, call, &left, right, blockOf(NearestLogBaseBlock),
                           [&ws](double a, double b) { return DoubleLogBase(ws, a, b); });
    case 0x1187:
      return RunMathBlocks(ws, call, &left, right, blockOf(NearestPowerBlock),
                           [&ws](double a, double b) { return DoublePower(ws, a, b); });
    case 0x1189: {
      const double tolerance = GetComparisonTolerance(ws);
      auto block = [tolerance](const double* a, const double* b, double* out, int n,
                               uint16_t* undecided) {
        return NearestResidueBlock(a, b, out, n, undecided, tolerance);
      };
      return RunMathBlocks(ws, call, &left, right, block,
                           [&ws](double a, double b) { return DoubleResidue(ws, a, b); });
    }
    case 0x118B: {
      // The selector of the left argument, found once for a run of equal ones.
      double lastK = 0;
      int32_t lastSelector = CircleSelector(0);
      auto block = [&](const double* k, const double* x, double* out, int n,
                       uint16_t* undecided) {
        int32_t selectors[kMathBlock];
        for (int i = 0; i < n; ++i) {
          if (k[i] != lastK) {
            lastK = k[i];
            lastSelector = CircleSelector(lastK);
          }
          selectors[i] = lastSelector;
        }
        return NearestCircleBlock(selectors, x, out, n, undecided, level);
      };
      return RunMathBlocks(ws, call, &left, right, block,
                           [&ws](double k, double x) { return DoubleCircle(ws, k, x); });
    }
    default: return typedloop::kNotHandled;
  }
}

template <typename Left, typename Right>
int ElementPath(Workspace& ws, TypedLoopCall& call, Left left, Right right) {
  const int math = MathBlockPath(ws, call, left, right);
  if (math != typedloop::kNotHandled) return math;
  return WithDoubleRule(ws, SymbolOf(call), [&](auto rule) {
    uint8_t* out = call.result;
    const int status = RunInSlices(ws, call.count, [&](int64_t n) {
      for (int64_t i = 0; i < n; ++i) {
        StoreDouble(out, CheckedDoubleResult(ws, rule(left.NextDouble(), right.NextDouble())));
        out += 8;
      }
      return 0;
    });
    call.result = out;
    call.left = left.cursor;
    call.right = right.cursor;
    return status;
  });
}

}  // namespace

int DoubleVectorOnce(Workspace& ws, uint32_t symbol, double a, double b, uint8_t* out) {
  const int status = DoubleVectorOnceQuietly(symbol, a, b, out);
  if (status == errc::kDomain) RaiseDomainError(ws);
  return status;
}

int DoubleVectorOnceQuietly(uint32_t symbol, double a, double b, uint8_t* out) {
  const DoubleVectorLoop loop = VectorLoopForSymbol(symbol);
  if (loop == nullptr) return typedloop::kNotHandled;
  uint8_t left[8], right[8];
  StoreDouble(left, a);
  StoreDouble(right, b);
  const uint8_t* l = left;
  const uint8_t* r = right;
  if (loop(out, l, r, false, false, 1) != 0) return errc::kDomain;
  return typedloop::kDone;
}

int FloatPairLoop(Workspace& ws, TypedLoopCall& call) {
  if (const DoubleVectorLoop loop = VectorLoopForSymbol(SymbolOf(call)))
    return RunVectorLoop(ws, loop, call, call.left, call.leftStep, call.right, call.rightStep);
  return ElementPath(ws, call, DoubleReader{call.left, call.leftStep},
                     DoubleReader{call.right, call.rightStep});
}

int FloatIntegerFloatLoop(Workspace& ws, TypedLoopCall& call) {
  const DoubleVectorLoop loop = VectorLoopForSymbol(SymbolOf(call));
  if (loop != nullptr && call.rightStep == 0) {
    uint8_t scratch[8];
    StoreDouble(scratch, double(LoadInt(call.right)));
    return RunVectorLoop(ws, loop, call, call.left, call.leftStep, scratch, 0);
  }
  return ElementPath(ws, call, DoubleReader{call.left, call.leftStep},
                     IntegerReader{call.right, call.rightStep});
}

int IntegerFloatFloatLoop(Workspace& ws, TypedLoopCall& call) {
  const DoubleVectorLoop loop = VectorLoopForSymbol(SymbolOf(call));
  if (loop != nullptr && call.leftStep == 0) {
    uint8_t scratch[8];
    StoreDouble(scratch, double(LoadInt(call.left)));
    return RunVectorLoop(ws, loop, call, scratch, 0, call.right, call.rightStep);
  }
  return ElementPath(ws, call, IntegerReader{call.left, call.leftStep},
                     DoubleReader{call.right, call.rightStep});
}

int IntegerPairFloatLoop(Workspace& ws, TypedLoopCall& call) {
  return ElementPath(ws, call, IntegerReader{call.left, call.leftStep},
                     IntegerReader{call.right, call.rightStep});
}

int IntegerBooleanFloatLoop(Workspace& ws, TypedLoopCall& call) {
  return ElementPath(ws, call, IntegerReader{call.left, call.leftStep},
                     BitReader(call.right, call.rightStep));
}

int FloatBooleanFloatLoop(Workspace& ws, TypedLoopCall& call) {
  return ElementPath(ws, call, DoubleReader{call.left, call.leftStep},
                     BitReader(call.right, call.rightStep));
}

int BooleanIntegerFloatLoop(Workspace& ws, TypedLoopCall& call) {
  return ElementPath(ws, call, BitReader(call.left, call.leftStep),
                     IntegerReader{call.right, call.rightStep});
}

int BooleanFloatFloatLoop(Workspace& ws, TypedLoopCall& call) {
  return ElementPath(ws, call, BitReader(call.left, call.leftStep),
                     DoubleReader{call.right, call.rightStep});
}

int BooleanPairFloatLoop(Workspace& ws, TypedLoopCall& call) {
  return ElementPath(ws, call, BitReader(call.left, call.leftStep),
                     BitReader(call.right, call.rightStep));
}

}  // namespace zelk
