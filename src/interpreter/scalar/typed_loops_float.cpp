// The floating-point typed loops: one element path shared by the nine type
// pairs, and the whole-run path through the double vector loops.
#include "interpreter/scalar/typed_loops_float.h"

#include "interpreter/engine/errors.h"
#include "interpreter/scalar/double_kernels.h"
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

template <typename Left, typename Right>
int ElementPath(Workspace& ws, TypedLoopCall& call, Left left, Right right) {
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
