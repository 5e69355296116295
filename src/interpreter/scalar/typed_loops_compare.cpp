// The comparison typed loops: exact comparisons of integers and bits, tolerant
// comparisons through doubles, and the logical functions of numbers a word at
// a time.
#include "interpreter/scalar/typed_loops_compare.h"

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/scalar/boolean_kernels.h"
#include "interpreter/scalar/scalar_tables.h"
#include "interpreter/scalar/tolerant_comparison.h"
#include "interpreter/scalar/type_conversion.h"
#include "interpreter/scalar/typed_loop_support.h"

namespace zelk {

namespace {

using namespace typed;

// --- the logical functions ----------------------------------------------------

// Whether a symbol is one of the logical functions, which take 0 and 1 only.
bool IsLogicalSymbol(uint32_t symbol) {
  switch (BooleanKernelTable[symbol]) {
    case boolcode::kOr:
    case boolcode::kNand:
    case boolcode::kAnd:
    case boolcode::kNor: return true;
    default: return false;
  }
}

// ∨ ^ ⍱ ⍲ of numbers: each side packed 32 elements at a time, the words
// combined.  The result is boolean whatever the argument types.
template <typename Op>
int LogicalWordsLoop(Workspace& ws, TypedLoopCall& call) {
  const uint8_t leftType = call.leftType;
  const uint8_t rightType = call.rightType;
  int64_t remaining = call.count;
  return RunInSlices(ws, call.count, [&](int64_t n) {
    for (int64_t done = 0; done < n; done += 32, remaining -= 32) {
      const uint32_t left = FetchBooleanWord(ws, call.leftStep, remaining, leftType, call.left);
      const uint32_t right =
          FetchBooleanWord(ws, call.rightStep, remaining, rightType, call.right);
      StoreWord(call.result, KeepFirstBits(Op::Apply(left, right), remaining));
      call.result += 4;
    }
    return 0;
  });
}

// The logical word loop for a logical symbol; −1 for any other.
int LogicalWords(Workspace& ws, TypedLoopCall& call) {
  const uint32_t symbol = SymbolOf(call);
  if (!IsLogicalSymbol(symbol)) return typedloop::kNotHandled;
  int status = typedloop::kNotHandled;
  WithBooleanWordOperation(BooleanKernelTable[symbol], [&](auto op) {
    status = LogicalWordsLoop<decltype(op)>(ws, call);
  });
  return status;
}

// --- packing comparisons ---------------------------------------------------------

// Packs compare(left element, right element) for every position.
template <typename Left, typename Right, typename Compare>
int PackComparisons(Workspace& ws, TypedLoopCall& call, Left left, Right right, Compare compare) {
  BitWriter out(call.result);
  const int status = RunInSlices(ws, call.count, [&](int64_t n) {
    for (int64_t i = 0; i < n; ++i) out.Put(compare(left.Next(), right.Next()) ? 1u : 0u);
    return 0;
  });
  out.Finish();
  call.result = out.cursor;
  call.left = left.Cursor();
  call.right = right.Cursor();
  return status;
}

// Calls body with the exact comparison of a symbol on two integers, or answers
// −1 for a symbol that is not a comparison.
template <typename Body>
int WithExactComparison(uint32_t symbol, Body body) {
  switch (IntegerComparisonTable[symbol]) {
    case 0x1124: return body([](int32_t a, int32_t b) { return a == b; });
    case 0x1125: return body([](int32_t a, int32_t b) { return a != b; });
    case 0x1126: return body([](int32_t a, int32_t b) { return a >= b; });
    case 0x1127: return body([](int32_t a, int32_t b) { return a < b; });
    case 0x1128: return body([](int32_t a, int32_t b) { return a > b; });
    case 0x1129: return body([](int32_t a, int32_t b) { return a <= b; });
    default: return typedloop::kNotHandled;
  }
}

// The tolerant comparisons of a symbol, with the element loop's answers (the
// shared rule of tolerant_comparison.h: ≤ and > ask whether right ≥ left).
template <typename Body>
int WithTolerantComparison(uint32_t symbol, const DoubleTolerance& t, Body body) {
  switch (DoubleComparisonTable[symbol]) {
    case 0x117B: return body([&t](double a, double b) { return t.Equal(a, b); });
    case 0x117C: return body([&t](double a, double b) { return !t.Equal(a, b); });
    case 0x117D: return body([&t](double a, double b) { return !t.AtLeast(b, a); });
    case 0x117E: return body([&t](double a, double b) { return !t.AtLeast(a, b); });
    case 0x117F: return body([&t](double a, double b) { return t.AtLeast(a, b); });
    case 0x1180: return body([&t](double a, double b) { return t.AtLeast(b, a); });
    default: return typedloop::kNotHandled;
  }
}

// Reads a numeric element of any kind as a double.
template <typename Reader>
struct AsDouble {
  Reader reader;
  double Next() { return reader.NextDouble(); }
  const uint8_t* Cursor() const { return reader.cursor; }
};

// The exact comparisons read integers and bits as they are.
template <typename Reader>
struct AsIs {
  Reader reader;
  int32_t Next() { return reader.Next(); }
  const uint8_t* Cursor() const { return reader.cursor; }
};

template <typename Body>
int WithDoubleReader(uint8_t type, const uint8_t* cursor, uint32_t step, Body body) {
  switch (type) {
    case etype::kBoolean: return body(AsDouble<BitReader>{BitReader(cursor, step)});
    case etype::kInteger: return body(AsDouble<IntegerReader>{IntegerReader{cursor, step}});
    default: return body(AsDouble<DoubleReader>{DoubleReader{cursor, step}});
  }
}

IntegerComparisonLoop ExactComparisonLoop(uint32_t symbol) {
  switch (IntegerComparisonTable[symbol]) {
    case 0x1124: return IntegerEqualLoop;
    case 0x1125: return IntegerNotEqualLoop;
    case 0x1126: return IntegerGreaterEqualLoop;
    case 0x1127: return IntegerLessLoop;
    case 0x1128: return IntegerGreaterLoop;
    case 0x1129: return IntegerLessEqualLoop;
    default: return nullptr;
  }
}

// Integers on both sides; `left` and `right` may point at a local integer
// standing for a single boolean.
int CompareIntegers(Workspace& ws, TypedLoopCall& call, const uint8_t* left, uint32_t leftStep,
                    const uint8_t* right, uint32_t rightStep) {
  const uint32_t symbol = SymbolOf(call);
  if (const IntegerComparisonLoop loop = ExactComparisonLoop(symbol))
    return loop(call.result, left, right, leftStep != 0, rightStep != 0, call.count, ws);
  return LogicalWords(ws, call);
}

}  // namespace

int CompareIntegersOnce(uint32_t symbol, int32_t a, int32_t b) {
  return WithExactComparison(symbol, [&](auto compare) { return compare(a, b) ? 1 : 0; });
}

int CompareTolerantlyOnce(Workspace& ws, uint32_t symbol, double a, double b) {
  if (IsLogicalSymbol(symbol)) return typedloop::kNotHandled;
  const DoubleTolerance tolerance(ws);
  return WithTolerantComparison(symbol, tolerance,
                                [&](auto compare) { return compare(a, b) ? 1 : 0; });
}

int IntegerCompareLoop(Workspace& ws, TypedLoopCall& call) {
  return CompareIntegers(ws, call, call.left, call.leftStep, call.right, call.rightStep);
}

int IntegerBitCompareLoop(Workspace& ws, TypedLoopCall& call) {
  if (call.rightStep == 0) {
    const int32_t bit = int32_t(LoadWord(call.right) >> 31);
    uint8_t scratch[4];
    StoreInt(scratch, bit);
    return CompareIntegers(ws, call, call.left, call.leftStep, scratch, 0);
  }
  if (IsLogicalSymbol(SymbolOf(call))) return LogicalWords(ws, call);
  return WithExactComparison(SymbolOf(call), [&](auto compare) {
    return PackComparisons(ws, call, AsIs<IntegerReader>{IntegerReader{call.left, call.leftStep}},
                           AsIs<BitReader>{BitReader(call.right, call.rightStep)}, compare);
  });
}

int BitIntegerCompareLoop(Workspace& ws, TypedLoopCall& call) {
  if (call.leftStep == 0) {
    const int32_t bit = int32_t(LoadWord(call.left) >> 31);
    uint8_t scratch[4];
    StoreInt(scratch, bit);
    return CompareIntegers(ws, call, scratch, 0, call.right, call.rightStep);
  }
  if (IsLogicalSymbol(SymbolOf(call))) return LogicalWords(ws, call);
  return WithExactComparison(SymbolOf(call), [&](auto compare) {
    return PackComparisons(ws, call, AsIs<BitReader>{BitReader(call.left, call.leftStep)},
                           AsIs<IntegerReader>{IntegerReader{call.right, call.rightStep}}, compare);
  });
}

int FloatCompareLoop(Workspace& ws, TypedLoopCall& call) {
  if (IsLogicalSymbol(SymbolOf(call))) return LogicalWords(ws, call);
  const DoubleTolerance tolerance(ws);  // ⎕CT read once: the loop allocates nothing
  return WithTolerantComparison(SymbolOf(call), tolerance, [&](auto compare) {
    return WithDoubleReader(call.leftType, call.left, call.leftStep, [&](auto left) {
      return WithDoubleReader(call.rightType, call.right, call.rightStep, [&](auto right) {
        return PackComparisons(ws, call, left, right, compare);
      });
    });
  });
}

}  // namespace zelk
