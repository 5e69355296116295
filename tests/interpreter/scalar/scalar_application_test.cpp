// Scalar functions over whole arrays: the array drivers (typed loops and the
// element loop), the overflow retry, and the walk through nested arrays.
#include "interpreter/scalar/scalar_application.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <string>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/scalar/array_drivers.h"
#include "interpreter/scalar/scalar_tables.h"
#include "interpreter/scalar/scalar_values.h"
#include "interpreter/structural/indexing_services.h"
#include "support/attention_pressed.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using namespace test;
using namespace scalarsym;

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;

void Prepare(Workspace& ws, uint8_t symbol) {
  ws.setU32(hdr::kPropertyWord, PropertyOf(symbol));
  ws.setU32(hdr::kSymbolCode, 4u * symbol);
}

// Discards a partial result after an overflow and rewinds the arguments.
void DiscardForRetry(Workspace& ws) {
  ws.setU32(hdr::kPropertyWord, ws.u32(hdr::kPropertyWord) | 0x10);
  const StackEntry top = PopStackEntry(ws);
  ReleaseObject(ws, top.value);
  for (int64_t d : {kLeft, kRight}) {
    ws.setU16(d + desc::kBitsLeft, 0);
    ws.setU32(d + desc::kCursor, ws.u32(d + desc::kFirstElement));
  }
}

// Pops what a case pushed, so that many cases fit in one workspace.
void PopBackTo(Workspace& ws, uint32_t stackPointer) {
  uint32_t top = 0;
  const uint32_t now = ws.u32(hdr::kStackPointer);
  if (now < stackPointer) PopStackEntries(ws, (stackPointer - now) / entry::kBytes, top);
}

uint32_t AllocateLike(Workspace& ws, int64_t source, uint8_t type) {
  const uint32_t object = ws.u32(ws.u32(source + desc::kHolderPointer));
  const uint32_t shapeBytes = ws.u16(object + obj::kRankBytes);
  const uint32_t shape =
      AllocateArray(ws, int64_t(ElementCount(ws, object)), shapeBytes, type);
  const uint32_t again = ws.u32(ws.u32(source + desc::kHolderPointer));
  std::memmove(ws.at(shape, shapeBytes), ws.at(again + 12, shapeBytes), shapeBytes);
  return shape - 12;
}

// Applies a dyadic scalar function as the dispatch does; the result as text,
// or "error N" for the APL error code raised.
std::string Dyadic(Workspace& ws, const Value& left, uint8_t symbol, const Value& right,
                   bool forceElementLoop = false) {
  std::string out;
  const uint32_t stackPointer = ws.u32(hdr::kStackPointer);
  const int code = RaisedCode(ws, [&] {
    Prepare(ws, symbol);
    const uint32_t leftHolder = PushValue(ws, left);
    const uint32_t rightHolder = PushValue(ws, right);
    SetUpArgumentDescriptor(ws, argmask::kLeft, kLeft, leftHolder);
    SetUpArgumentDescriptor(ws, argmask::kRight, kRight, rightHolder);
    if (left.type == etype::kNested || right.type == etype::kNested) {
      ApplyScalarDyadicNestedStart(ws);
    } else {
      const int64_t source = ConformAndChooseShapeSource(ws);
      for (int attempt = 0;; ++attempt) {
        const uint8_t type = ScalarResultTypeByRule(
            ws.u32(hdr::kPropertyWord), ws.u8(kLeft + desc::kType), ws.u8(kRight + desc::kType));
        AllocateLike(ws, source, type);
        if (forceElementLoop) ws.orU8(hdr::kModeFlags, kForceElementLoop);
        const int status = ApplyScalarDyadic(ws);
        ws.clearU8(hdr::kModeFlags, kForceElementLoop);
        if (status == 0) break;
        ASSERT_EQ(attempt, 0) << "a float result never overflows";
        DiscardForRetry(ws);
      }
    }
    const uint32_t result = ws.u32(ws.u32(hdr::kStackPointer) + entry::kValue);
    out = Render(ws, result);
    EXPECT_TRUE(UnusedBitsClear(ws, result)) << out;
    EXPECT_EQ(VerifyHeap(ws), "");
  });
  EXPECT_EQ(ws.u8(hdr::kModeFlags) & mode::kScratchAllocation, 0) << "walk mode left on";
  PopBackTo(ws, stackPointer);
  EXPECT_EQ(VerifyHeap(ws), "") << "after the call";
  if (code != 0) return "error " + std::to_string(code);
  return out;
}

std::string Monadic(Workspace& ws, uint8_t symbol, const Value& right) {
  std::string out;
  const uint32_t stackPointer = ws.u32(hdr::kStackPointer);
  const int code = RaisedCode(ws, [&] {
    Prepare(ws, symbol);
    PushEmptyEntry(ws);
    const uint32_t rightHolder = PushValue(ws, right);
    ws.setU8(kLeft + desc::kType, 0);
    SetUpArgumentDescriptor(ws, argmask::kRight, kRight, rightHolder);
    if (right.type == etype::kNested) {
      ApplyScalarMonadicNestedStart(ws);
    } else {
      for (int attempt = 0;; ++attempt) {
        const uint8_t type =
            ScalarResultTypeByRule(ws.u32(hdr::kPropertyWord), 0, ws.u8(kRight + desc::kType));
        AllocateLike(ws, kRight, type);
        if (ApplyScalarMonadic(ws) == 0) break;
        ASSERT_EQ(attempt, 0);
        DiscardForRetry(ws);
      }
    }
    const uint32_t result = ws.u32(ws.u32(hdr::kStackPointer) + entry::kValue);
    out = Render(ws, result);
    EXPECT_TRUE(UnusedBitsClear(ws, result)) << out;
    EXPECT_EQ(VerifyHeap(ws), "");
  });
  PopBackTo(ws, stackPointer);
  EXPECT_EQ(VerifyHeap(ws), "") << "after the call";
  if (code != 0) return "error " + std::to_string(code);
  return out;
}

struct DyadicRow {
  const char* name;
  Value left;
  uint8_t symbol;
  Value right;
  const char* expected;
};

TEST(ScalarDyadic, SimpleArguments) {
  auto ws = MakeClearWorkspace();
  const DyadicRow rows[] = {
      {"integer plus", Ints({1, 2, 3}), kPlus, Ints({10, 20, 30}), "I[3]:11 22 33"},
      {"scalar extends", Int(5), kMinus, Ints({1, 2}), "I[2]:4 3"},
      {"overflow into float", Int(2147483647), kPlus, Ints({1, 0}),
       "F[2]:2147483648 2147483647"},
      {"product overflow", Int(65536), kTimes, Int(65536), "F:4294967296"},
      {"float mixes", Ints({1, 2, 3}), kPlus, Float(0.5), "F[3]:1.5 2.5 3.5"},
      {"boolean with integer", Bools({1, 0, 1}), kPlus, Ints({1, 1, 1}), "I[3]:2 1 2"},
      {"divide always float", Ints({0, 0, 1}), kDivide, Ints({0, 1, 2}), "F[3]:1 0 0.5"},
      {"divide by zero", Int(1), kDivide, Int(0), "error 12"},
      {"no negative zero", Float(-0.5), kTimes, Int(0), "F:0"},
      {"residue", Int(3), kResidue, Ints({-7, 7}), "I[2]:2 1"},
      {"maximum", Ints({1, 5}), kCeiling, Ints({3, 2}), "I[2]:3 5"},
      {"length error", Ints({1, 2, 3}), kPlus, Ints({4, 5}), "error 20"},
      {"rank error", Reshaped(Ints({1, 1, 1, 1}), {2, 2}), kPlus, Ints({1, 2, 3, 4}),
       "error 16"},
      {"one-element vector extends", Ints({5}), kPlus, Reshaped(Ints({1, 1, 1, 1, 1, 1}), {2, 3}),
       "I[2 3]:6 6 6 6 6 6"},
      {"two single elements: higher rank", Reshaped(Ints({5}), {1, 1}), kPlus, Ints({3}),
       "I[1 1]:8"},
      {"empty", Ints({}), kPlus, Ints({}), "I[0]:"},
      {"empty with a scalar", Int(3), kTimes, Floats({}), "F[0]:"},
  };
  for (const DyadicRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Dyadic(*ws, row.left, row.symbol, row.right), row.expected);
  }
}

TEST(ScalarDyadic, ComparisonsAndLogic) {
  auto ws = MakeClearWorkspace();
  const DyadicRow rows[] = {
      {"= integers", Ints({1, 2, 3}), kEqual, Ints({1, 5, 3}), "B[3]:1 0 1"},
      {"< single left", Int(5), kLess, Ints({1, 6, 5}), "B[3]:0 1 0"},
      {"tolerant =", Float(0.1), kEqual, Float(0.1000000000000001), "B:1"},
      {"tolerant <", Int(1), kLess, Float(1.00000000000001), "B:0"},
      {"tolerant ≤", Int(1), kLessEqual, Float(1.00000000000001), "B:1"},
      {"characters equal", Chars("abc"), kEqual, Chars("abd"), "B[3]:1 1 0"},
      {"character never equals a number", Char('a'), kNotEqual, Ints({1, 2}), "B[2]:1 1"},
      {"characters against numbers", Chars("ab"), kEqual, Ints({1, 2}), "B[2]:0 0"},
      {"character with a boolean function", Char('a'), kOr, Int(1), "error 12"},
      {"character with arithmetic", Char('a'), kPlus, Int(1), "error 12"},
      {"character ordered", Char('a'), kLess, Int(1), "error 12"},
      {"or with a single boolean", Bools({1, 0, 1, 1}), kOr, Bool(0), "B[4]:1 0 1 1"},
      {"greater or equal", Bools({0, 0, 1, 1}), kGreaterEqual, Bools({0, 1, 0, 1}),
       "B[4]:1 0 1 1"},
      {"logic on integers", Ints({0, 1}), kAnd, Ints({1, 1}), "B[2]:0 1"},
      {"logic refuses two", Ints({2}), kOr, Int(0), "error 12"},
      {"nor", Int(0), kNor, Int(0), "B:1"},
      {"nand", Int(1), kNand, Int(1), "B:0"},
  };
  for (const DyadicRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Dyadic(*ws, row.left, row.symbol, row.right), row.expected);
  }
}

TEST(ScalarDyadic, BooleanResultsOfManyWordsHaveNoStrayBits) {
  auto ws = MakeClearWorkspace();
  std::vector<int32_t> ones(33, 1), mixed(70);
  for (int i = 0; i < 70; ++i) mixed[i] = i % 3 == 0;
  const std::string thirtyThree = Dyadic(*ws, Bools(ones), kEqual, Bools(ones));
  EXPECT_EQ(thirtyThree.substr(0, 6), "B[33]:");
  EXPECT_EQ(Dyadic(*ws, Bools(mixed), kNotEqual, Bool(1)),
            Dyadic(*ws, Bools(mixed), kNotEqual, Bool(1), true));
  EXPECT_EQ(Dyadic(*ws, Chars(std::string(40, 'x')), kNotEqual, Char('y')),
            "B[40]:" + std::string("1") + [] {
              std::string s;
              for (int i = 1; i < 40; ++i) s += " 1";
              return s;
            }());
}

struct MonadicRow {
  const char* name;
  uint8_t symbol;
  Value right;
  const char* expected;
};

TEST(ScalarMonadic, Table) {
  auto ws = MakeClearWorkspace();
  const MonadicRow rows[] = {
      {"floor of floats gives integers", kFloor, Floats({2.5, -2.5}), "I[2]:2 -3"},
      {"tolerant floor", kFloor, Float(2.99999999999999), "I:3"},
      {"floor too big for integers", kFloor, Float(1E10), "F:10000000000"},
      {"ceiling too big", kCeiling, Float(3E9), "F:3000000000"},
      {"not of integers", kNot, Ints({0, 1, 1}), "B[3]:1 0 0"},
      {"not of two", kNot, Int(2), "error 12"},
      {"not of booleans", kNot, Bools({1, 0, 1}), "B[3]:0 1 0"},
      {"negate", kMinus, Ints({3, 0, -2}), "I[3]:-3 0 2"},
      {"negate the most negative", kMinus, Int(-2147483647 - 1), "F:2147483648"},
      {"negate boolean", kMinus, Bools({1, 0}), "I[2]:-1 0"},
      {"signum", kTimes, Floats({-2.5, 0, 3}), "I[3]:-1 0 1"},
      {"magnitude", kResidue, Ints({-4, 4}), "I[2]:4 4"},
      {"identity", kPlus, Chars("ab"), "error 12"},
      {"reciprocal", kDivide, Ints({2, 4}), "F[2]:0.5 0.25"},
      {"reciprocal of zero", kDivide, Int(0), "error 12"},
      {"zero function", kZero, Floats({1.5, 2}), "I[2]:0 0"},
      {"empty", kMinus, Ints({}), "I[0]:"},
  };
  for (const MonadicRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Monadic(*ws, row.symbol, row.right), row.expected);
  }
}

TEST(ScalarMonadic, MathematicalFunctionsOverArrays) {
  auto ws = MakeClearWorkspace();
  EXPECT_EQ(Monadic(*ws, kLog, Ints({1})), "F[1]:0");
  EXPECT_EQ(Monadic(*ws, kBinomial, Ints({0, 5})), "I[2]:1 120");
  EXPECT_EQ(Monadic(*ws, kCircle, Floats({0, 0.5})), "F[2]:0 1.5707963267948966");
  EXPECT_EQ(Monadic(*ws, kPower, Int(0)), "I:1");
  EXPECT_EQ(Monadic(*ws, kLog, Ints({1, 0})), "error 12");
  EXPECT_EQ(Dyadic(*ws, Int(2), kPower, Ints({3, 10})), "I[2]:8 1024");
  EXPECT_EQ(Dyadic(*ws, Float(-8), kPower, Float(-1.0 / 3)), "F:-0.5");
  EXPECT_EQ(Dyadic(*ws, Int(2), kLog, Int(8)), "F:3");
  EXPECT_EQ(Dyadic(*ws, Ints({3, 0}), kBinomial, Int(10)), "I[2]:120 1");
  EXPECT_EQ(Dyadic(*ws, Ints({0, -1, -2}), kCircle, Int(1)), "F[3]:0 1.5707963267948966 0");
  EXPECT_EQ(Dyadic(*ws, Int(8), kCircle, Float(1)), "error 12");
  EXPECT_EQ(Dyadic(*ws, Nest({Ints({1, 2}), Ints({3, 4})}), kPower, Int(2)),
            "N[2]:(I[2]:1 4) (I[2]:9 16)");
}

TEST(ScalarNested, Pervasion) {
  auto ws = MakeClearWorkspace();
  const Value pairs = Nest({Ints({1, 2}), Ints({3, 4})});
  const DyadicRow rows[] = {
      {"scalar into items", pairs, kPlus, Int(10), "N[2]:(I[2]:11 12) (I[2]:13 14)"},
      {"elements pair with items", pairs, kPlus, Ints({10, 20}),
       "N[2]:(I[2]:11 12) (I[2]:23 24)"},
      {"inner length error", Nest({Ints({1, 2}), Ints({3, 4, 5})}), kPlus, pairs, "error 20"},
      {"each item its own type", Nest({Ints({1, 2}), Ints({2147483647, 1})}), kPlus, Int(1),
       "N[2]:(I[2]:2 3) (F[2]:2147483648 2)"},
      {"= of vectors stays nested", pairs, kEqual, Nest({Ints({1, 2}), Ints({3, 5})}),
       "N[2]:(B[2]:1 1) (B[2]:1 0)"},
      {"= of scalar items becomes simple", Nest({Int(1), Char('a')}), kEqual,
       Nest({Int(1), Char('b')}), "B[2]:1 0"},
      {"character item in arithmetic", Nest({Int(1), Char('a')}), kPlus, Ints({1, 2}),
       "error 12"},
      {"empty nested keeps its prototype", Reshaped(Nest({Ints({1, 2, 3})}), {0}), kPlus,
       Int(1), "N[0]:proto(B[3]:0 0 0)"},
      {"empty simple with a nested scalar", Ints({}), kPlus, Enclose(Ints({1, 2})),
       "N[0]:proto(B:0)"},
      // An empty nested array that stores no prototype has the empty vector.
      {"empty nested without a prototype", Nest({}), kPlus, Int(1), "N[0]:proto(B[0]:)"},
      {"an item without a prototype", Nest({Nest({})}), kTimes, Int(2),
       "N[1]:(N[0]:proto(B[0]:))"},
  };
  for (const DyadicRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Dyadic(*ws, row.left, row.symbol, row.right), row.expected);
  }
  EXPECT_EQ(Monadic(*ws, kMinus, Nest({Int(1), Nest({Int(3), Ints({4, 5})})})),
            "N[2]:(I:-1) (N[2]:(I:-3) (I[2]:-4 -5))");
  EXPECT_EQ(Monadic(*ws, kMinus, Reshaped(Nest({Ints({1, 2, 3})}), {0})),
            "N[0]:proto(B[3]:0 0 0)");
}

TEST(ScalarNested, DepthIsBoundedByTheNestingBudget) {
  auto ws = MakeClearWorkspace(2 * 1024 * 1024);
  auto enclosed = [](int times) {
    Value v = Ints({1, 2});
    for (int i = 0; i < times; ++i) v = Enclose(v);
    return v;
  };
  const std::string deep = Dyadic(*ws, enclosed(101), kPlus, Int(1));
  EXPECT_EQ(deep.substr(0, 4), "N:(N");
  EXPECT_NE(deep.find("I[2]:2 3"), std::string::npos);
  EXPECT_EQ(Dyadic(*ws, enclosed(102), kPlus, Int(1)), "error 104");
  EXPECT_EQ(Monadic(*ws, kMinus, enclosed(102)), "error 104");
}

// A f[K] B: the function entry between the arguments carries the axis byte
// (1-based) and the fraction byte in the high half of its value word.
std::string WithAxis(Workspace& ws, const Value& left, uint8_t symbol, uint8_t axisByte,
                     const Value& right, uint8_t fractionByte = 0) {
  std::string out;
  const uint32_t stackPointer = ws.u32(hdr::kStackPointer);
  const int code = RaisedCode(ws, [&] {
    Prepare(ws, symbol);
    const uint32_t rightHolder = PushValue(ws, right);
    const uint32_t function = PushStackEntry(
        ws, StackEntry{0, 0, uint32_t(2 * symbol) | uint32_t(axisByte) << 16 |
                                 uint32_t(fractionByte) << 24});
    const uint32_t leftHolder = PushValue(ws, left);
    SetUpArgumentDescriptor(ws, argmask::kLeft, kLeft, leftHolder);
    SetUpArgumentDescriptor(ws, argmask::kRight, kRight, rightHolder);
    EXPECT_EQ(ApplyScalarFunction(ws, function), 2);
    const uint32_t result = ws.u32(ws.u32(hdr::kStackPointer) + entry::kValue);
    out = Render(ws, result);
    EXPECT_TRUE(UnusedBitsClear(ws, result)) << out;
    EXPECT_EQ(VerifyHeap(ws), "");
  });
  PopBackTo(ws, stackPointer);
  EXPECT_EQ(VerifyHeap(ws), "") << "after the call";
  if (code != 0) return "error " + std::to_string(code);
  return out;
}

TEST(ScalarAxis, LowerRankArgumentSpreadsAlongTheNamedAxis) {
  auto ws = MakeClearWorkspace();
  const Value zeros = Reshaped(Ints({0, 0, 0, 0, 0, 0}), {2, 3});
  EXPECT_EQ(WithAxis(*ws, Ints({1, 2}), kPlus, 1, zeros), "I[2 3]:1 1 1 2 2 2");
  EXPECT_EQ(WithAxis(*ws, Ints({1, 2, 3}), kPlus, 2, zeros), "I[2 3]:1 2 3 1 2 3");
  EXPECT_EQ(WithAxis(*ws, zeros, kMinus, 1, Ints({10, 20})),
            "I[2 3]:-10 -10 -10 -20 -20 -20");
  EXPECT_EQ(WithAxis(*ws, Ints({2147483647, 0}), kPlus, 1, Reshaped(Ints({1, 1, 1, 1}), {2, 2})),
            "F[2 2]:2147483648 2147483648 1 1");
  EXPECT_EQ(WithAxis(*ws, Ints({1, 0}), kEqual, 1, Reshaped(Ints(std::vector<int32_t>(66, 1)), {2, 33})),
            "B[2 33]:" + [] {
              std::string s = "1";
              for (int i = 1; i < 66; ++i) s += i < 33 ? " 1" : " 0";
              return s;
            }());
  EXPECT_EQ(WithAxis(*ws, Int(5), kPlus, 1, Ints({1, 2, 3})), "I[3]:6 7 8");
  EXPECT_EQ(WithAxis(*ws, Ints({1, 2}), kPlus, 1, Ints({3, 4})), "I[2]:4 6");
}

TEST(ScalarAxis, Errors) {
  auto ws = MakeClearWorkspace();
  const Value zeros = Reshaped(Ints({0, 0, 0, 0, 0, 0}), {2, 3});
  EXPECT_EQ(WithAxis(*ws, Ints({1, 2}), kPlus, 2, zeros), "error 20");
  EXPECT_EQ(WithAxis(*ws, Int(5), kPlus, 1, Reshaped(Ints({0, 0, 0, 0}), {2, 2})), "error 96");
  EXPECT_EQ(WithAxis(*ws, Ints({1, 2}), kPlus, 3, zeros), "error 96");
  EXPECT_EQ(WithAxis(*ws, Ints({1, 2}), kPlus, 1, zeros, 1), "error 96");
}

TEST(ScalarAxis, NestedArgumentsPairItemsAlongTheAxis) {
  auto ws = MakeClearWorkspace();
  const Value zeros = Reshaped(Ints({0, 0, 0, 0}), {2, 2});
  EXPECT_EQ(WithAxis(*ws, Nest({Ints({1, 2}), Ints({3, 4})}), kPlus, 1, zeros),
            "N[2 2]:(I[2]:1 2) (I[2]:1 2) (I[2]:3 4) (I[2]:3 4)");
  EXPECT_EQ(WithAxis(*ws, Nest({Int(1), Char('a')}), kEqual, 1,
                     Reshaped(Nest({Int(1), Char('a'), Int(1), Char('b')}), {2, 2})),
            "B[2 2]:1 0 0 0");
  EXPECT_EQ(WithAxis(*ws, Nest({Ints({1, 2}), Ints({3, 4, 5})}), kPlus, 2, zeros),
            "N[2 2]:(I[2]:1 2) (I[3]:3 4 5) (I[2]:1 2) (I[3]:3 4 5)");
  EXPECT_EQ(WithAxis(*ws, Nest({Int(1), Int(2), Int(3)}), kPlus, 1, zeros), "error 20");
  const Value pairs = Reshaped(Nest({Ints({0, 0}), Ints({0, 0}), Ints({0, 0}), Ints({0, 0})}), {2, 2});
  EXPECT_EQ(WithAxis(*ws, Nest({Ints({1, 2}), Ints({3, 4, 5})}), kPlus, 1, pairs), "error 20");
  EXPECT_EQ(WithAxis(*ws, Ints({10, 20}), kPlus, 1, pairs),
            "N[2 2]:(I[2]:10 10) (I[2]:10 10) (I[2]:20 20) (I[2]:20 20)");
  EXPECT_EQ(WithAxis(*ws, Nest({Ints({1, 2}), Ints({3})}), kPlus, 3, zeros), "error 96");
}

TEST(ScalarAttention, LongLoopsOverBigArgumentsCanBeInterrupted) {
  auto ws = MakeClearWorkspace(8 * 1024 * 1024);
  AttentionPressed frontEnd;
  ws->services = &frontEnd;
  ws->orU16(hdr::kExecFlags, exec::kLineExecuting);
  ws->setU16(host::kAttentionMode, 1);
  const std::vector<int32_t> ones(200000, 1);
  const std::string interrupted = "error " + std::to_string(errc::kInterrupt);
  struct Case {
    const char* name;
    Value left;
    uint8_t symbol;
    Value right;
    bool elementLoop;
  } cases[] = {
      {"element loop", Ints(ones), kPlus, Ints(ones), true},
      {"boolean words", Bools(ones), kOr, Bools(ones), false},
      {"characters", Chars(std::string(200000, 'a')), kEqual, Char('a'), false},
      {"characters with numbers", Chars(std::string(200000, 'a')), kEqual, Int(1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ws->setU16(hdr::kPollCountdown, 0);
    frontEnd.pending = 1;
    const std::string result = Dyadic(*ws, c.left, c.symbol, c.right, c.elementLoop);
    EXPECT_EQ(result.substr(0, 40), interrupted);
  }
  ws->setU16(hdr::kPollCountdown, 0);
  frontEnd.pending = 1;
  EXPECT_EQ(Monadic(*ws, kFloor, Floats(std::vector<double>(200000, 2.5))).substr(0, 40),
            interrupted);
  ws->setU16(hdr::kPollCountdown, 0);
  frontEnd.pending = 1;
  EXPECT_EQ(Monadic(*ws, kNot, Bools(ones)).substr(0, 40), interrupted);
  ws->services = nullptr;
}

// The typed loops must give what the element loop gives, for every function
// and type pair they serve.
TEST(ScalarDyadic, TypedLoopsAgreeWithTheElementLoop) {
  auto ws = MakeClearWorkspace(4 * 1024 * 1024);
  std::mt19937 random(12345);
  auto randomValue = [&](uint8_t type, int n) {
    Value v;
    v.type = type;
    v.shape = {uint32_t(n)};
    for (int i = 0; i < n; ++i) {
      switch (type) {
        case etype::kBoolean: v.ints.push_back(int(random() % 2)); break;
        case etype::kInteger: v.ints.push_back(int32_t(random() % 7) - 3); break;
        case etype::kFloat: v.floats.push_back(double(int(random() % 9) - 4) / 2); break;
        default: v.chars.push_back(char('a' + random() % 3)); break;
      }
    }
    return v;
  };
  const uint8_t types[] = {etype::kBoolean, etype::kInteger, etype::kFloat, etype::kCharacter};
  const uint8_t symbols[] = {kPlus, kMinus, kTimes, kCeiling, kFloor, kEqual, kNotEqual,
                             kLess, kGreaterEqual, kOr, kAnd, kNor, kNand, kResidue};
  for (int n : {1, 31, 32, 33, 100}) {
    for (uint8_t lt : types) {
      for (uint8_t rt : types) {
        const Value left = randomValue(lt, n);
        const Value right = randomValue(rt, n);
        for (uint8_t symbol : symbols) {
          SCOPED_TRACE(std::to_string(n) + " " + std::to_string(lt) + " " + std::to_string(rt) +
                       " symbol " + std::to_string(symbol));
          EXPECT_EQ(Dyadic(*ws, left, symbol, right), Dyadic(*ws, left, symbol, right, true));
          EXPECT_EQ(Dyadic(*ws, left, symbol, Reshaped(right, {})),
                    Dyadic(*ws, left, symbol, Reshaped(right, {}), true));
        }
      }
    }
  }
}

}  // namespace
}  // namespace zelk
