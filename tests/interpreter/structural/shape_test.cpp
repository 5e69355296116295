// The shape family where the session cannot show the answer: nested
// arguments of reshape and ravel, the lazy index vector of :In, the index
// origin 0, and the element count guard.
#include "interpreter/structural/shape.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "interpreter/engine/array_values.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/scripted_session.h"
#include "interpreter/structural/axis.h"
#include "interpreter/engine/line_test_base.h"
#include "support/property_words.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using test::MakeClearWorkspace;
using test::RaisedCode;

constexpr uint8_t kRhoToken = 2 * 82 + 1;
constexpr uint8_t kCommaToken = 2 * 44 + 1;
constexpr uint8_t kIotaToken = 2 * 73 + 1;
const uint32_t kRhoProperty = test::PropertyOf(82);  // ⍴

class ShapeTest : public ::testing::Test {
 protected:
  void SetUp() override { ws_ = MakeClearWorkspace(); }
  Workspace& ws() { return *ws_; }

  uint32_t Top() { return ws().u32(hdr::kStackPointer); }
  uint32_t ValueAt(uint32_t slot) { return ws().u32(slot + entry::kValue); }

  // An integer array owned by a new stack entry; returns the entry's offset.
  uint32_t Integers(std::vector<uint32_t> shape, const std::vector<int32_t>& values) {
    const uint32_t at = AllocateArray(ws(), int64_t(values.size()),
                                      4 * uint32_t(shape.size()), etype::kInteger);
    for (size_t k = 0; k < shape.size(); ++k) ws().setU32(at + 4 * k, shape[k]);
    for (size_t i = 0; i < values.size(); ++i)
      ws().setI32(at + 4 * shape.size() + 4 * i, values[i]);
    return Top();
  }

  // A nested vector of the values held by the given entries, owned by a new
  // stack entry.
  uint32_t Nested(const std::vector<uint32_t>& itemSlots) {
    uint32_t bytes = 0;
    for (uint32_t slot : itemSlots) bytes += ws().u32(ValueAt(slot) + obj::kSize);
    NestedBuilder builder(ws(), itemSlots.size(), bytes);
    for (uint32_t slot : itemSlots) builder.AppendValue(ValueAt(slot));
    builder.Finish();
    return Top();
  }

  // An empty nested vector whose stored prototype is the value at `slot`.
  uint32_t EmptyNestedWithPrototype(uint32_t slot) {
    const uint32_t bytes = ws().u32(ValueAt(slot) + obj::kSize);
    const uint32_t shape = AllocateArray(ws(), 0, 4, etype::kNested, bytes);
    ws().setU32(shape, 0);
    const uint32_t item = ValueAt(slot);
    for (uint32_t b = 0; b < bytes; ++b) ws().setU8(shape + 4 + b, ws().u8(item + b));
    ws().setU8(shape + 4, 0);
    return Top();
  }

  uint32_t Function(uint8_t token) {
    return PushStackEntry(ws(), StackEntry{syn::kPrimitive, 0, token});
  }

  // Runs reshape on the left and right entries; returns the result object.
  uint32_t RunReshape(uint32_t leftSlot, uint32_t rightSlot) {
    const uint32_t function = Function(kRhoToken);
    ws().setU32(hdr::kPropertyWord, kRhoProperty);
    LoadArgument(ws(), 0, hdr::kLeftDescriptor, leftSlot);
    LoadArgument(ws(), 0, hdr::kRightDescriptor, rightSlot);
    Reshape(ws(), ValueAt(leftSlot), ValueAt(rightSlot), function, kRhoProperty);
    return ValueAt(Top());
  }
  uint32_t RunRavel(uint32_t rightSlot, uint32_t function) {
    ws().setU32(hdr::kPropertyWord, kRhoProperty);
    LoadArgument(ws(), 0, hdr::kRightDescriptor, rightSlot);
    Ravel(ws(), 0, ValueAt(rightSlot), function, kRhoProperty);
    return ValueAt(Top());
  }

  std::vector<int32_t> IntegersOf(uint32_t array) {
    std::vector<int32_t> out;
    for (uint64_t i = 0; i < ElementCount(ws(), array); ++i)
      out.push_back(IntegerElement(ws(), array, i));
    return out;
  }
  std::vector<uint32_t> ShapeOf(uint32_t array) {
    std::vector<uint32_t> out;
    for (uint32_t k = 0; k < ArrayRank(ws(), array); ++k)
      out.push_back(ws().u32(array + obj::kShape + 4 * k));
    return out;
  }

  std::unique_ptr<Workspace> ws_;
};

TEST_F(ShapeTest, ReshapeOfANestedArrayCyclesWholeItems) {
  const uint32_t a = Integers({2}, {1, 2});
  const uint32_t b = Integers({3}, {3, 4, 5});
  const uint32_t nested = Nested({a, b});
  const uint32_t shape = Integers({}, {5});
  const uint32_t result = RunReshape(shape, nested);
  ASSERT_EQ(ws().u8(result + obj::kType), etype::kNested);
  EXPECT_EQ(ShapeOf(result), std::vector<uint32_t>{5});
  for (uint32_t i = 0; i < 5; ++i) {
    const uint32_t item = NestedItem(ws(), result, i);
    const std::vector<int32_t> expected =
        i % 2 == 0 ? std::vector<int32_t>{1, 2} : std::vector<int32_t>{3, 4, 5};
    EXPECT_EQ(IntegersOf(item), expected) << "item " << i;
  }
  EXPECT_EQ(VerifyHeap(ws()), "");
}

TEST_F(ShapeTest, ReshapeOfAnEmptyNestedArrayRepeatsItsPrototype) {
  const uint32_t prototype = Integers({2}, {0, 0});
  const uint32_t empty = EmptyNestedWithPrototype(prototype);
  const uint32_t shape = Integers({}, {3});
  const uint32_t result = RunReshape(shape, empty);
  ASSERT_EQ(ws().u8(result + obj::kType), etype::kNested);
  for (uint32_t i = 0; i < 3; ++i)
    EXPECT_EQ(IntegersOf(NestedItem(ws(), result, i)), (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(VerifyHeap(ws()), "");
}

// An empty nested array that stores no prototype has the default one, the
// empty integer vector, as first, take and disclose take it.
TEST_F(ShapeTest, ReshapeOfAnEmptyNestedArrayWithoutPrototypeRepeatsTheDefault) {
  const uint32_t shape = AllocateArray(ws(), 0, 4, etype::kNested);
  ws().setU32(shape, 0);
  const uint32_t empty = Top();
  const uint32_t three = Integers({}, {3});
  uint32_t result = 0;
  ASSERT_EQ(RaisedCode(ws(), [&] { result = RunReshape(three, empty); }), 0);
  ASSERT_EQ(ws().u8(result + obj::kType), etype::kNested);
  EXPECT_EQ(ShapeOf(result), std::vector<uint32_t>{3});
  for (uint32_t i = 0; i < 3; ++i) {
    const uint32_t item = NestedItem(ws(), result, i);
    EXPECT_EQ(ws().u8(item + obj::kType), etype::kInteger) << "item " << i;
    EXPECT_EQ(ShapeOf(item), std::vector<uint32_t>{0}) << "item " << i;
  }
  EXPECT_EQ(VerifyHeap(ws()), "");
}

TEST_F(ShapeTest, RavelOfANestedArrayKeepsItsItemsAcrossAShapeChange) {
  const uint32_t a = Integers({2}, {1, 2});
  const uint32_t b = Integers({3}, {3, 4, 5});
  const uint32_t c = Integers({}, {6});
  const uint32_t d = Integers({1}, {7});
  const uint32_t nested = Nested({a, b, c, d});
  const uint32_t two = Integers({2}, {2, 2});
  const uint32_t matrix = RunReshape(two, nested);
  ASSERT_EQ(ShapeOf(matrix), (std::vector<uint32_t>{2, 2}));
  // Ravel to a vector (the data moves 4 bytes nearer the start), then add a
  // leading axis of length 1 to that (4 bytes farther).
  uint32_t vector = 0;
  const uint32_t matrixSlot = Top();
  const uint32_t plain = Function(kCommaToken);
  ASSERT_EQ(RaisedCode(ws(), [&] { vector = RunRavel(matrixSlot, plain); }), 0);
  ASSERT_EQ(ShapeOf(vector), std::vector<uint32_t>{4});
  const uint32_t vectorSlot = Top();
  const uint32_t withAxis = Function(kCommaToken);
  ws().setU8(withAxis + entry::kValue + 3, 1);  // ,[0.5] in origin 1
  const uint32_t row = RunRavel(vectorSlot, withAxis);
  ASSERT_EQ(ShapeOf(row), (std::vector<uint32_t>{1, 4}));
  const std::vector<std::vector<int32_t>> expected = {{1, 2}, {3, 4, 5}, {6}, {7}};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(IntegersOf(NestedItem(ws(), vector, i)), expected[i]);
    EXPECT_EQ(IntegersOf(NestedItem(ws(), row, i)), expected[i]);
  }
  EXPECT_EQ(VerifyHeap(ws()), "");
}

TEST_F(ShapeTest, RavelOfAnEmptyNestedArrayMovesItsPrototype) {
  const uint32_t prototype = Integers({3}, {0, 0, 0});
  const uint32_t empty = EmptyNestedWithPrototype(prototype);
  const uint32_t withAxis = Function(kCommaToken);
  ws().setU8(withAxis + entry::kValue + 3, 1);
  const uint32_t result = RunRavel(empty, withAxis);
  ASSERT_EQ(ShapeOf(result), (std::vector<uint32_t>{1, 0}));
  const uint32_t stored = result + obj::kShape + 8;
  EXPECT_EQ(ws().u8(stored + obj::kType), etype::kInteger);
  EXPECT_EQ(ws().u32(stored + obj::kShape), 3u);
}

TEST_F(ShapeTest, ElementCountsNeverWrap) {
  struct Case {
    const char* name;
    std::vector<int32_t> shape;
    int code;
  };
  const std::vector<Case> cases = {
      {"product 2^32 wraps to 0 in 32 bits", {65536, 65536}, errc::kWsFull},
      {"product 2^31", {2, 1073741824}, errc::kWsFull},
      {"largest words", {2147483647, 2147483647, 3}, errc::kWsFull},
      {"a zero after an overflow", {65536, 65536, 0}, 0},
      {"a zero first", {0, 2147483647, 2147483647}, 0},
  };
  for (const Case& c : cases) {
    auto fresh = MakeClearWorkspace();
    ws_ = std::move(fresh);
    const uint32_t shape = Integers({uint32_t(c.shape.size())}, c.shape);
    const uint32_t zero = Integers({}, {0});
    EXPECT_EQ(RaisedCode(ws(), [&] { RunReshape(shape, zero); }), c.code) << c.name;
  }
}

// Boolean reshape builds its result a word at a time from the cycle; every
// element must be the cycle's, at every length and cycle length around the
// word size, and the bits after the last element zero.
TEST_F(ShapeTest, ReshapeOfBooleansCyclesEveryBit) {
  std::mt19937 random(41);
  const int cycles[] = {1, 2, 3, 4, 5, 7, 8, 16, 17, 31, 32, 33, 63, 64, 65, 100};
  const int lengths[] = {1, 5, 31, 32, 33, 64, 65, 100, 1000};
  for (int m : cycles) {
    // A boolean vector of m random bits, each word's unused bits zero.
    std::vector<int> bits(size_t(m), 0);
    const uint32_t source = AllocateArray(ws(), m, 4, etype::kBoolean);
    ws().setU32(source, uint32_t(m));
    for (int w = 0; w < (m + 31) / 32; ++w) ws().setU32(source + 4 + 4 * w, 0);
    for (int i = 0; i < m; ++i) {
      bits[size_t(i)] = int(random() % 2);
      const int64_t at = source + 4 + 4 * (i / 32);
      if (bits[size_t(i)]) ws().setU32(at, ws().u32(at) | 0x80000000u >> (i % 32));
    }
    const uint32_t sourceSlot = Top();
    for (int n : lengths) {
      SCOPED_TRACE("cycle " + std::to_string(m) + " length " + std::to_string(n));
      const uint32_t result = RunReshape(Integers({}, {n}), sourceSlot);
      ASSERT_EQ(ws().u8(result + obj::kType), etype::kBoolean);
      const int64_t data = result + obj::kShape + 4;
      int wrong = 0;
      for (int i = 0; i < n; ++i) {
        const int bit = int(BooleanAt(ws(), data, i));
        if (bit != bits[size_t(i % m)] && wrong++ == 0) {
          ADD_FAILURE() << "first wrong element " << i;
        }
      }
      if (n % 32 != 0) {
        EXPECT_EQ(ws().u32(data + 4 * (n / 32)) << (n % 32), 0u) << "bits after the last element";
      }
    }
  }
  EXPECT_EQ(VerifyHeap(ws()), "");
}

TEST_F(ShapeTest, IndexGeneratorAfterInIsLazy) {
  // The stack of ⍳N as the dispatcher leaves it: the absent left argument,
  // the function, N, and the statement mark; :In is the lookahead.
  PushStackEntry(ws(), StackEntry{entry::kLineStartTag, 0, 0});
  const uint32_t n = Integers({}, {1000000});
  const uint32_t function = Function(kIotaToken);
  PushEmptyEntry(ws());
  WriteStackEntry(ws(), uint32_t(hdr::kResultRegister),
                  StackEntry{inkeyword::kTag, 0, inkeyword::kToken});
  LoadArgument(ws(), 0, hdr::kRightDescriptor, n);
  IndexGenerator(ws(), 0, ValueAt(n), function, test::PropertyOf(73));
  const uint32_t lazy = ValueAt(Top());
  EXPECT_EQ(ws().u8(lazy + obj::kType), etype::kIndexVector);
  EXPECT_EQ(ws().u32(lazy + obj::kShape), 1000000u);
  EXPECT_EQ(ws().u32(lazy + obj::kShape + 4), 1u);  // the origin
  EXPECT_LE(ws().u32(lazy + obj::kSize), 20u);
  EXPECT_EQ(IntegerElement(ws(), lazy, 999999), 1000000);

  // Anything else to its left gives the integers themselves (here too many
  // for the workspace).
  WriteStackEntry(ws(), uint32_t(hdr::kResultRegister), StackEntry{});
  PopStackEntry(ws());
  PushEmptyEntry(ws());
  const uint32_t iota = test::PropertyOf(73);
  EXPECT_EQ(RaisedCode(ws(), [&] { IndexGenerator(ws(), 0, ValueAt(n), function, iota); }),
            errc::kWsFull);
}

// A session whose index origin is 0 from its first line on.
// A single length, boolean or integer, scalar or one-element vector, is read
// in place, and with a single number on the right (a branch's B⍴L) neither
// argument is loaded; the array made must be the one the same length makes
// as the first of two axes, n 1⍴X, byte for byte: type, count, size and
// every data byte (the bits after the last boolean too).
class ReshapeLineTest : public test::LineTestBase {};

TEST_F(ReshapeLineTest, ASingleLengthMakesTheArrayOfTwoLengths) {
  const char* lengths[] = {"0", "1", "3", "33", "(0=0)", "(0=1)", "(,2)", "(,1=1)", "(1 1⍴2)[1;]"};
  const char* rights[] = {"5",      "(1=1)",   "(1=0)",  "2.5",    "'a'",   "1 0 1 1",
                          "2 3⍴⍳6", "1 1⍴7.5", "⍳0",     "''",     "0⍴1=1", "0⍴0.5",
                          "'xyz'",  "40⍴0 1 1"};
  for (const char* n : lengths) {
    for (const char* x : rights) {
      const std::string single = std::string("R←") + n + "⍴" + x;
      SCOPED_TRACE(single);
      ASSERT_EQ(Run(single), "");
      ASSERT_EQ(Run(std::string("S←(") + n + ",1)⍴" + x), "");
      const uint32_t r = ValueOf("R");
      const uint32_t s = ValueOf("S");
      ASSERT_EQ(ArrayRank(*ws_, r), 1u);
      const uint8_t type = ws_->u8(s + obj::kType);
      EXPECT_EQ(ws_->u8(r + obj::kType), type);
      const uint32_t count = ws_->u32(s + obj::kShape);
      EXPECT_EQ(ws_->u32(r + obj::kShape), count);
      EXPECT_EQ(ws_->u32(r + obj::kSize) + 4, ws_->u32(s + obj::kSize));
      const uint64_t bytes = ElementDataBytes(type, count);
      for (uint64_t b = 0; b < bytes; ++b)
        ASSERT_EQ(ws_->u8(r + obj::kShape + 4 + int64_t(b)), ws_->u8(s + obj::kShape + 8 + int64_t(b)))
            << "data byte " << b;
    }
  }
  // The errors of a single length are those of any length.
  EXPECT_EQ(Run("¯1⍴5"), "DOMAIN ERROR\n      ¯1⍴5\n      ∧\n");
  EXPECT_EQ(Run("(1 1⍴1)⍴5"), "RANK ERROR\n      (1 1⍴1)⍴5\n      ∧\n");
  EXPECT_EQ(Run("'a'⍴5"), "DOMAIN ERROR\n      'a'⍴5\n      ∧\n");
  EXPECT_EQ(Run("2147483647⍴2.5"), "WS FULL\n      2147483647⍴2.5\n      ∧\n");
  EXPECT_EQ(Run("2147483647 1⍴2.5"), "WS FULL\n      2147483647 1⍴2.5\n      ∧\n");
}

class OriginZeroSession : public test::ScriptedSession {
 public:
  bool ReadTaskLine(std::string& line) override {
    if (ws) ws->setU16(1036, 0);
    return ScriptedSession::ReadTaskLine(line);
  }
};

TEST(IndexOriginZero, IndexGeneratorAndAxesCountFromZero) {
  OriginZeroSession session;
  const std::string transcript = test::RunScriptedSession(
      {"⍳3", "⍳0", "⍴,[0]2 3 4⍴1", "⍴,[¯0.5]1 2", "⍴,[0.5]1 2", "⍴,[0 1]2 3 4⍴1",
       "⍴,[1 2]2 3 4⍴1", ",[3]2 3 4⍴1", ",[¯1]5", "⍴⍴,[1.5]2 3⍴1"},
      &session);
  EXPECT_EQ(transcript,
            "      ⍳3\n0 1 2\n"
            "      ⍳0\n\n"
            "      ⍴,[0]2 3 4⍴1\n2 3 4\n"
            "      ⍴,[¯0.5]1 2\n1 2\n"
            "      ⍴,[0.5]1 2\n2 1\n"
            "      ⍴,[0 1]2 3 4⍴1\n6 4\n"
            "      ⍴,[1 2]2 3 4⍴1\n2 12\n"
            "      ,[3]2 3 4⍴1\nAXIS ERROR\n      ,[3]2 3 4⍴1\n      ∧\n"
            "      ,[¯1]5\nAXIS ERROR\n      ,[¯1]5\n      ∧\n"
            "      ⍴⍴,[1.5]2 3⍴1\n3\n"
            "      ");
}

}  // namespace
}  // namespace zelk
