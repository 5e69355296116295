// Argument and result descriptors over every element type: set-up flags,
// walking with scalar extension, indexed loads, storing results (booleans
// packed 32 to a word, integer overflow and the float retry), the scalar
// result type and shape, and the integer conversions of single values.
#include "interpreter/engine/descriptors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/stack.h"
#include "support/property_words.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using test::MakeClearWorkspace;
using test::RaisedCode;

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;
constexpr int64_t kResult = hdr::kResultDescriptor;

ExtendedValue I(int32_t i) { return IntegerToExtended(i); }
ExtendedValue D(double d) { return DoubleToExtendedValue(d); }

class DescriptorTest : public ::testing::Test {
 protected:
  void SetUp() override { ws_ = MakeClearWorkspace(); }
  Workspace& ws() { return *ws_; }

  // An array owned by a new stack entry; returns the holder word (the
  // entry's value word).  `fill` writes the elements from the data offset.
  uint32_t Make(uint8_t type, const std::vector<uint32_t>& shape, int64_t count,
                const std::function<void(uint32_t data)>& fill, uint32_t extra = 0) {
    const uint32_t shapeAt = AllocateArray(ws(), count, 4 * uint32_t(shape.size()), type, extra);
    for (size_t i = 0; i < shape.size(); ++i) ws().setU32(shapeAt + 4 * i, shape[i]);
    fill(shapeAt + 4 * uint32_t(shape.size()));
    return ws().u32(hdr::kStackPointer) + entry::kValue;
  }
  uint32_t Integers(const std::vector<uint32_t>& shape, const std::vector<int32_t>& values) {
    return Make(etype::kInteger, shape, int64_t(values.size()), [&](uint32_t data) {
      for (size_t i = 0; i < values.size(); ++i) ws().setI32(data + 4 * i, values[i]);
    });
  }
  uint32_t Doubles(const std::vector<uint32_t>& shape, const std::vector<double>& values) {
    return Make(etype::kFloat, shape, int64_t(values.size()), [&](uint32_t data) {
      for (size_t i = 0; i < values.size(); ++i) ws().setF64(data + 8 * i, values[i]);
    });
  }
  uint32_t Characters(const std::vector<uint32_t>& shape, const std::vector<uint8_t>& codes) {
    return Make(etype::kCharacter, shape, int64_t(codes.size()), [&](uint32_t data) {
      for (size_t i = 0; i < codes.size(); ++i) ws().setU8(data + i, codes[i]);
    });
  }
  // Booleans packed 32 to a word, the first element in the top bit.
  uint32_t Booleans(const std::vector<uint32_t>& shape, const std::vector<int>& bits) {
    return Make(etype::kBoolean, shape, int64_t(bits.size()), [&](uint32_t data) {
      for (size_t w = 0; w < (bits.size() + 31) / 32; ++w) {
        uint32_t word = 0;
        for (size_t b = 0; b < 32 && 32 * w + b < bits.size(); ++b)
          if (bits[32 * w + b]) word |= 0x80000000u >> b;
        ws().setU32(data + 4 * w, word);
      }
    });
  }
  // The index vector start, start+1, ... of n elements.
  uint32_t IndexVector(uint32_t n, int32_t start) {
    return Make(etype::kIndexVector, {n}, n, [&](uint32_t data) { ws().setI32(data, start); });
  }
  // A nested vector of integer scalars.
  uint32_t NestedScalars(const std::vector<int32_t>& values) {
    const uint32_t n = uint32_t(values.size());
    return Make(etype::kNested, {n}, n, [&](uint32_t data) {
      const uint32_t object = data - 16;
      uint32_t itemAt = 16 + 4 * n;
      for (uint32_t i = 0; i < n; ++i) {
        ws().setU32(data + 4 * i, itemAt);
        const uint32_t item = object + itemAt;
        ws().setU32(item, 0);
        ws().setU32(item + obj::kSize, 16);
        ws().setU8(item + obj::kType, etype::kInteger);
        ws().setU8(item + obj::kZero, 0);
        ws().setU16(item + obj::kRankBytes, 0);
        ws().setI32(item + obj::kShape, values[i]);
        itemAt += 16;
      }
    }, 16 * n);
  }

  ExtendedValue Slot(int64_t descriptor) {
    return ReadExtended(ws(), descriptor + desc::kValueSlot);
  }
  // Loads n elements in turn and returns them.
  std::vector<ExtendedValue> Walk(int64_t descriptor, int n) {
    std::vector<ExtendedValue> out;
    for (int i = 0; i < n; ++i) {
      NextElementAsExtended(ws(), descriptor);
      out.push_back(Slot(descriptor));
    }
    return out;
  }

  std::unique_ptr<Workspace> ws_;
};

TEST_F(DescriptorTest, SetUpFlagsStrideCountAndCursor) {
  struct Row {
    const char* name;
    std::function<uint32_t()> make;
    uint8_t flags;
    uint32_t count;
    uint32_t stride;
    uint32_t cursor;
  } rows[] = {
      {"integer scalar", [&] { return Integers({}, {5}); }, 0x80, 1, 0, 12},
      {"one-element matrix", [&] { return Integers({1, 1}, {5}); }, 0x88, 1, 0, 20},
      {"one-element vector", [&] { return Integers({1}, {5}); }, 0x98, 1, 0, 16},
      {"integer vector", [&] { return Integers({3}, {1, 2, 3}); }, 0x10, 3, 4, 16},
      {"integer matrix", [&] { return Integers({2, 2}, {1, 2, 3, 4}); }, 0x00, 4, 4, 20},
      {"empty vector", [&] { return Integers({0}, {}); }, 0x30, 0, 4, 16},
      {"empty matrix", [&] { return Integers({2, 0}, {}); }, 0x20, 0, 4, 20},
      {"float vector", [&] { return Doubles({2}, {1.5, 2}); }, 0x10, 2, 8, 16},
      {"character vector", [&] { return Characters({3}, {1, 2, 3}); }, 0x10, 3, 1, 16},
      {"boolean vector", [&] { return Booleans({3}, {1, 0, 1}); }, 0x10, 3, 4, 16},
  };
  for (const Row& r : rows) {
    SetUpArgumentDescriptor(ws(), argmask::kNone, kRight, r.make());
    EXPECT_EQ(ws().u8(kRight + desc::kShapeFlags), r.flags) << r.name;
    EXPECT_EQ(ws().u32(kRight + desc::kCount), r.count) << r.name;
    EXPECT_EQ(ws().u32(kRight + desc::kStride), r.stride) << r.name;
    EXPECT_EQ(ws().u32(kRight + desc::kCursor), r.cursor) << r.name;
    EXPECT_EQ(ws().u32(kRight + desc::kFirstElement), r.cursor) << r.name;
    EXPECT_EQ(ws().u16(kRight + desc::kBitsLeft), 0) << r.name;
  }
  SetUpArgumentDescriptor(ws(), argmask::kNone, kRight, NestedScalars({4, 5, 6}));
  EXPECT_EQ(ws().u32(kRight + desc::kBitBuffer), 16u + 12u) << "where the items begin";
}

TEST_F(DescriptorTest, CharacterArgumentsAreRefusedWhereNumbersAreNeeded) {
  ws().setU32(hdr::kPropertyWord, 0x100);
  const uint32_t text = Characters({2}, {65, 66});
  EXPECT_EQ(RaisedCode(ws(), [&] { SetUpArgumentDescriptor(ws(), argmask::kRight, kRight, text); }),
            errc::kDomain);
  EXPECT_EQ(RaisedCode(ws(), [&] { SetUpArgumentDescriptor(ws(), argmask::kNone, kRight, text); }),
            0);
  const uint32_t empty = Characters({0}, {});
  EXPECT_EQ(RaisedCode(ws(), [&] { SetUpArgumentDescriptor(ws(), argmask::kRight, kRight, empty); }),
            0) << "an empty character vector has no element to refuse";
  EXPECT_EQ(ws().u8(kRight + desc::kShapeFlags), 0x30);
  // The left mask 0x300 also meets property bit 0x200.
  ws().setU32(hdr::kPropertyWord, 0x200);
  EXPECT_EQ(RaisedCode(ws(), [&] { SetUpArgumentDescriptor(ws(), argmask::kLeft, kLeft, text); }),
            errc::kDomain);
}

TEST_F(DescriptorTest, WalksEveryElementType) {
  std::vector<int> bits(40);
  for (int i = 0; i < 40; ++i) bits[i] = (i % 3 == 0) || i == 39;
  SetUpArgumentDescriptor(ws(), 0, kRight, Booleans({40}, bits));
  const std::vector<ExtendedValue> booleans = Walk(kRight, 40);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(booleans[i], bits[i] ? ext::kOne : ext::kZero) << i;

  SetUpArgumentDescriptor(ws(), 0, kRight, Integers({4}, {0, -7, 2147483647, -2147483647 - 1}));
  EXPECT_EQ(Walk(kRight, 4), (std::vector<ExtendedValue>{ext::kZero, I(-7), I(2147483647),
                                                         ExtendedValue{0xC01E, 0x80000000, 0}}));

  SetUpArgumentDescriptor(ws(), 0, kRight, Doubles({3}, {-0.0, 2.5, 4.9e-324}));
  EXPECT_EQ(Walk(kRight, 3), (std::vector<ExtendedValue>{ext::kZero, D(2.5), D(4.9e-324)}));

  SetUpArgumentDescriptor(ws(), 0, kRight, Characters({2}, {65, 200}));
  NextElementAsExtended(ws(), kRight);
  EXPECT_EQ(ws().u8(kRight + desc::kValueSlot), 65);
  NextElementAsExtended(ws(), kRight);
  EXPECT_EQ(ws().u8(kRight + desc::kValueSlot), 200);
  EXPECT_EQ(ws().u32(kRight + desc::kValueSlot + 2), 0u) << "the rest of the slot is clear";

  SetUpArgumentDescriptor(ws(), 0, kRight, IndexVector(3, 5));
  EXPECT_EQ(Walk(kRight, 3), (std::vector<ExtendedValue>{I(5), I(6), I(7)}));

  SetUpArgumentDescriptor(ws(), 0, kRight, NestedScalars({4, 5}));
  NextElementAsExtended(ws(), kRight);
  EXPECT_EQ(ws().u32(kRight + desc::kValueSlot), 16u + 8u) << "the first item's offset";
  NextElementAsExtended(ws(), kRight);
  EXPECT_EQ(ws().u32(kRight + desc::kValueSlot), 16u + 8u + 16u);
}

TEST_F(DescriptorTest, LoadingClearsTheResultSlot) {
  SetUpArgumentDescriptor(ws(), 0, kRight, Integers({}, {3}));
  WriteExtended(ws(), ext::kResultSlot, I(99));
  NextElementAsExtended(ws(), kRight);
  EXPECT_EQ(ReadExtended(ws(), ext::kResultSlot), ext::kZero);
}

TEST_F(DescriptorTest, ASingleElementIsSeenAgainAtEveryStep) {
  SetUpArgumentDescriptor(ws(), 0, kLeft, Integers({1, 1}, {9}));
  EXPECT_EQ(Walk(kLeft, 3), (std::vector<ExtendedValue>{I(9), I(9), I(9)}));
  SetUpArgumentDescriptor(ws(), 0, kLeft, Booleans({}, {1}));
  EXPECT_EQ(Walk(kLeft, 40), std::vector<ExtendedValue>(40, ext::kOne));
  SetUpArgumentDescriptor(ws(), 0, kLeft, Doubles({1}, {-1.5}));
  EXPECT_EQ(Walk(kLeft, 2), (std::vector<ExtendedValue>{D(-1.5), D(-1.5)}));
  SetUpArgumentDescriptor(ws(), 0, kLeft, IndexVector(1, 8));
  EXPECT_EQ(Walk(kLeft, 2), (std::vector<ExtendedValue>{I(8), I(8)}));
}

TEST_F(DescriptorTest, AdvanceStepsWithoutLoading) {
  std::vector<int> bits(35, 0);
  bits[33] = 1;
  SetUpArgumentDescriptor(ws(), 0, kRight, Booleans({35}, bits));
  for (int i = 0; i < 33; ++i) AdvanceArgumentCursor(ws(), kRight);
  EXPECT_EQ(Walk(kRight, 2), (std::vector<ExtendedValue>{ext::kOne, ext::kZero}));
  SetUpArgumentDescriptor(ws(), 0, kRight, Doubles({3}, {1, 2, 3}));
  AdvanceArgumentCursor(ws(), kRight);
  AdvanceArgumentCursor(ws(), kRight);
  EXPECT_EQ(Walk(kRight, 1), (std::vector<ExtendedValue>{I(3)}));
}

TEST_F(DescriptorTest, ElementAtIndexLeavesTheCursorAlone) {
  std::vector<int> bits(40, 0);
  bits[33] = 1;
  SetUpArgumentDescriptor(ws(), 0, kRight, Booleans({40}, bits));
  ElementAtIndex(ws(), 33, kRight);
  EXPECT_EQ(Slot(kRight), ext::kOne);
  ElementAtIndex(ws(), 32, kRight);
  EXPECT_EQ(Slot(kRight), ext::kZero);
  EXPECT_EQ(ws().u32(kRight + desc::kCursor), 16u);

  SetUpArgumentDescriptor(ws(), 0, kRight, Doubles({3}, {1, 2.5, 3}));
  ElementAtIndex(ws(), 1, kRight);
  EXPECT_EQ(Slot(kRight), D(2.5));
  SetUpArgumentDescriptor(ws(), 0, kRight, IndexVector(10, 1));
  ElementAtIndex(ws(), 7, kRight);
  EXPECT_EQ(Slot(kRight), I(8));
  SetUpArgumentDescriptor(ws(), 0, kRight, Integers({}, {-4}));
  ElementAtIndex(ws(), 5, kRight);
  EXPECT_EQ(Slot(kRight), I(-4)) << "a single element stands for every index";
  SetUpArgumentDescriptor(ws(), 0, kRight, NestedScalars({4, 5}));
  ElementAtIndex(ws(), 1, kRight);
  EXPECT_EQ(ws().u32(kRight + desc::kValueSlot), 16u + 8u + 16u);
}

TEST_F(DescriptorTest, PositionCursorReadiesOneLoad) {
  std::vector<int> bits(70, 0);
  bits[65] = 1;
  SetUpArgumentDescriptor(ws(), 0, kRight, Booleans({70}, bits));
  PositionCursor(ws(), 65, kRight);
  EXPECT_EQ(Walk(kRight, 1)[0], ext::kOne);
  PositionCursor(ws(), 64, kRight);
  EXPECT_EQ(Walk(kRight, 1)[0], ext::kZero);
  SetUpArgumentDescriptor(ws(), 0, kRight, Integers({4}, {10, 20, 30, 40}));
  PositionCursor(ws(), 2, kRight);
  EXPECT_EQ(Walk(kRight, 2), (std::vector<ExtendedValue>{I(30), I(40)}));
  SetUpArgumentDescriptor(ws(), 0, kRight, IndexVector(4, 0));
  PositionCursor(ws(), 3, kRight);
  EXPECT_EQ(Walk(kRight, 1)[0], I(3));
}

TEST_F(DescriptorTest, NextElementAsInteger) {
  SetUpArgumentDescriptor(ws(), 0, kRight, Integers({2}, {-5, 6}));
  EXPECT_EQ(NextElementAsInteger(ws(), kRight), -5);
  EXPECT_EQ(NextElementAsInteger(ws(), kRight), 6);
  SetUpArgumentDescriptor(ws(), 0, kRight, Booleans({2}, {1, 0}));
  EXPECT_EQ(NextElementAsInteger(ws(), kRight), 1);
  EXPECT_EQ(NextElementAsInteger(ws(), kRight), 0);
  SetUpArgumentDescriptor(ws(), 0, kRight, Doubles({2}, {3.0, 3.5}));
  EXPECT_EQ(NextElementAsInteger(ws(), kRight), 3);
  EXPECT_EQ(RaisedCode(ws(), [&] { NextElementAsInteger(ws(), kRight); }), errc::kDomain);
  SetUpArgumentDescriptor(ws(), 0, kRight, IndexVector(2, 4));
  EXPECT_EQ(NextElementAsInteger(ws(), kRight), 4);
  EXPECT_EQ(NextElementAsInteger(ws(), kRight), 5);
  SetUpArgumentDescriptor(ws(), 0, kRight, Integers({}, {7}));
  EXPECT_EQ(NextElementAsInteger(ws(), kRight), 7);
  EXPECT_EQ(NextElementAsInteger(ws(), kRight), 7);
  SetUpArgumentDescriptor(ws(), 0, kRight, Characters({1}, {65}));
  EXPECT_EQ(RaisedCode(ws(), [&] { NextElementAsInteger(ws(), kRight); }), errc::kDomain);
  SetUpArgumentDescriptor(ws(), 0, kRight, NestedScalars({1}));
  EXPECT_EQ(RaisedCode(ws(), [&] { NextElementAsInteger(ws(), kRight); }), errc::kDomain);
}

// Allocates a result of n elements and stores the values in turn; returns the
// answers.
std::vector<int> StoreAll(Workspace& ws, const std::vector<ExtendedValue>& values) {
  std::vector<int> answers;
  for (const ExtendedValue& v : values) {
    WriteExtended(ws, ext::kResultSlot, v);
    answers.push_back(StoreResultElement(ws));
  }
  return answers;
}

TEST_F(DescriptorTest, BooleanResultsArePackedAndTheLastWordLeftJustified) {
  const uint32_t data = AllocateArray(ws(), 33, 4, etype::kBoolean) + 4;
  std::vector<ExtendedValue> values(33, ext::kZero);
  values[0] = values[31] = values[32] = ext::kOne;
  const std::vector<int> answers = StoreAll(ws(), values);
  EXPECT_EQ(answers.back(), store::kLast);
  for (size_t i = 0; i + 1 < answers.size(); ++i) EXPECT_EQ(answers[i], store::kMore);
  EXPECT_EQ(ws().u32(data), 0x80000001u);
  EXPECT_EQ(ws().u32(data + 4), 0x80000000u) << "the 33rd element in bit 31, zeros below";
}

TEST_F(DescriptorTest, BooleanResultShorterThanAWord) {
  const uint32_t data = AllocateArray(ws(), 3, 4, etype::kBoolean) + 4;
  EXPECT_EQ(StoreAll(ws(), {ext::kOne, ext::kZero, ext::kOne}),
            (std::vector<int>{store::kMore, store::kMore, store::kLast}));
  EXPECT_EQ(ws().u32(data), 0xA0000000u);
}

TEST_F(DescriptorTest, IntegerFloatAndCharacterResults) {
  uint32_t data = AllocateArray(ws(), 3, 4, etype::kInteger) + 4;
  EXPECT_EQ(StoreAll(ws(), {I(-3), D(2.9999999999999996), ext::kZero}),
            (std::vector<int>{store::kMore, store::kMore, store::kLast}));
  EXPECT_EQ(ws().i32(data), -3);
  EXPECT_EQ(ws().i32(data + 4), 3) << "integral within the fixed tolerance";
  EXPECT_EQ(ws().i32(data + 8), 0);
  // The tolerance is relative: a tiny nonzero value is no integer 0, and the
  // application is redone with a float result.
  for (double tiny : {1e-20, -1e-20, 0x1p-47, 1e-300}) {
    AllocateArray(ws(), 1, 4, etype::kInteger);
    EXPECT_EQ(StoreAll(ws(), {D(tiny)}), (std::vector<int>{store::kOverflow})) << tiny;
  }

  data = AllocateArray(ws(), 2, 4, etype::kFloat) + 4;
  EXPECT_EQ(StoreAll(ws(), {D(-2.5), I(7)}), (std::vector<int>{store::kMore, store::kLast}));
  EXPECT_EQ(ws().f64(data), -2.5);
  EXPECT_EQ(ws().f64(data + 8), 7.0);

  data = AllocateArray(ws(), 1, 0, etype::kFloat);
  EXPECT_EQ(RaisedCode(ws(), [&] { StoreAll(ws(), {ExtendedValue{0x7FFF, 0x80000000, 0}}); }),
            errc::kDomain) << "too large for a double";

  data = AllocateArray(ws(), 1, 0, etype::kCharacter);
  WriteExtended(ws(), ext::kResultSlot, ext::kZero);
  ws().setU8(ext::kResultSlot, 97);
  EXPECT_EQ(StoreResultElement(ws()), store::kLast);
  EXPECT_EQ(ws().u8(data), 97);
}

TEST_F(DescriptorTest, IntegerOverflowIsReportedNotStored) {
  const uint32_t data = AllocateArray(ws(), 2, 4, etype::kInteger) + 4;
  ws().setI32(data, 12345);
  EXPECT_EQ(StoreAll(ws(), {D(2147483648.0)}), (std::vector<int>{store::kOverflow}));
  EXPECT_EQ(ws().i32(data), 12345);
  EXPECT_EQ(StoreAll(ws(), {D(0.5)}), (std::vector<int>{store::kOverflow}));
}

TEST_F(DescriptorTest, StoreResultOrRetryDiscardsThePartialResultAndRewinds) {
  SetUpArgumentDescriptor(ws(), 0, kLeft, Integers({2}, {2147483647, 1}));
  SetUpArgumentDescriptor(ws(), 0, kRight, Booleans({2}, {1, 1}));
  NextElementAsExtended(ws(), kLeft);
  NextElementAsExtended(ws(), kRight);
  const uint32_t plus = test::PropertyOf(45);
  ws().setU32(hdr::kPropertyWord, plus);
  const uint32_t stackBefore = ws().u32(hdr::kStackPointer);
  const uint32_t result = AllocateArray(ws(), 2, 4, etype::kInteger) - obj::kShape;

  uint32_t property = 0;
  WriteExtended(ws(), ext::kResultSlot, D(2147483648.0));
  EXPECT_EQ(StoreResultOrRetry(ws(), &property), store::kOverflow);
  EXPECT_EQ(property, plus | prop::kFloatResult);
  EXPECT_EQ(ws().u32(hdr::kPropertyWord), plus | prop::kFloatResult);
  EXPECT_EQ(ws().u32(hdr::kStackPointer), stackBefore) << "the result's entry is popped";
  EXPECT_TRUE(ws().u8(result) & obj::kFree || ws().u32(hdr::kHeapTop) <= result)
      << "the partial result is released";
  EXPECT_EQ(ws().u32(kLeft + desc::kCursor), 16u);
  EXPECT_EQ(ws().u32(kRight + desc::kCursor), 16u);
  EXPECT_EQ(ws().u16(kRight + desc::kBitsLeft), 0);
  EXPECT_EQ(VerifyHeap(ws()), "");
}

TEST_F(DescriptorTest, ScalarResultType) {
  struct Row {
    uint8_t property;
    uint8_t left;
    uint8_t right;
    uint8_t type;
  } rows[] = {
      {0x10, 5, 5, 9},   {0x04, 9, 9, 5},   {0x69, 5, 7, 7},   {0x69, 7, 7, 7},
      {0x69, 5, 5, 7},   {0x69, 7, 9, 9},   {0x69, 0, 9, 9},   {0xE9, 0, 9, 7},
      {0xE9, 7, 9, 9},   {0x69, 0, 7, 7},   {0x69, 19, 7, 7},  {0x69, 19, 9, 9},
  };
  for (const Row& r : rows) {
    ws().setU8(kLeft + desc::kType, r.left);
    ws().setU8(kRight + desc::kType, r.right);
    int extra = -99;
    EXPECT_EQ(ScalarResultType(ws(), &extra, r.property), r.type)
        << int(r.property) << " " << int(r.left) << " " << int(r.right);
  }
  ws().setU8(kLeft + desc::kType, 5);
  ws().setU8(kRight + desc::kType, 9);
  int extra = 0;
  ScalarResultType(ws(), &extra, 0x69);
  EXPECT_EQ(extra, (5 | 9) - 7);
}

TEST_F(DescriptorTest, AllocateScalarResultCopiesTheArgumentsShape) {
  SetUpArgumentDescriptor(ws(), 0, kRight, Doubles({2, 3}, {1, 2, 3, 4, 5, 6}));
  ws().setU8(kLeft + desc::kType, 0);
  const ScalarResult r = AllocateScalarResult(ws(), 0x69, kRight);
  EXPECT_EQ(r.type, etype::kFloat);
  EXPECT_EQ(ws().u16(r.object + obj::kRankBytes), 8);
  EXPECT_EQ(ws().u32(r.object + obj::kShape), 2u);
  EXPECT_EQ(ws().u32(r.object + obj::kShape + 4), 3u);
  EXPECT_EQ(r.data, r.object + 20);
  EXPECT_EQ(ws().u32(kResult + desc::kCount), 6u);

  const ScalarResult b = AllocateScalarResult(ws(), 0x04, kRight);
  EXPECT_EQ(b.type, etype::kBoolean);
  // A simple argument serving as its own item gives a scalar.
  ws().orU8(kRight + desc::kShapeFlags, desc::kOwnItem);
  const ScalarResult s = AllocateScalarResult(ws(), 0x10, kRight);
  EXPECT_EQ(ws().u16(s.object + obj::kRankBytes), 0);
  EXPECT_EQ(ws().u32(kResult + desc::kCount), 1u);
  SetUpArgumentDescriptor(ws(), 0, kRight, NestedScalars({1, 2}));
  EXPECT_EQ(AllocateScalarResult(ws(), 0x10, kRight).type, etype::kNested);
}

TEST_F(DescriptorTest, ConformShapes) {
  auto conform = [&](uint32_t left, uint32_t right) {
    SetUpArgumentDescriptor(ws(), 0, kLeft, left);
    SetUpArgumentDescriptor(ws(), 0, kRight, right);
    int64_t chosen = -1;
    const int code = RaisedCode(ws(), [&] { chosen = ConformShapes(ws()).descriptor; });
    return code != 0 ? -code : chosen;
  };
  EXPECT_EQ(conform(Integers({3}, {1, 2, 3}), Integers({2}, {4, 5})), -errc::kLength);
  EXPECT_EQ(conform(Integers({2, 2}, {1, 1, 1, 1}), Integers({4}, {1, 2, 3, 4})), -errc::kRank);
  EXPECT_EQ(conform(Integers({2, 3}, {1, 1, 1, 1, 1, 1}), Integers({2, 3}, {1, 1, 1, 1, 1, 1})),
            kRight);
  EXPECT_EQ(conform(Integers({1}, {5}), Integers({2, 3}, {1, 1, 1, 1, 1, 1})), kRight)
      << "(,5)+2 3 reshape 1";
  EXPECT_EQ(conform(Integers({2, 3}, {1, 1, 1, 1, 1, 1}), Integers({}, {5})), kLeft);
  EXPECT_EQ(conform(Integers({1, 1}, {5}), Integers({1}, {3})), kLeft) << "more shape bytes";
  EXPECT_EQ(conform(Integers({1}, {5}), Integers({1, 1}, {3})), kRight);
  EXPECT_EQ(conform(Integers({1}, {5}), Integers({1}, {3})), kLeft) << "the left on a tie";
  EXPECT_EQ(conform(Integers({}, {5}), Integers({3}, {1, 2, 3})), kRight);
}

TEST_F(DescriptorTest, FloatToIntegerUsesTheFixedTolerance) {
  struct Row {
    double value;
    int expectedCode;
    int32_t expected;
  } rows[] = {
      {2147483647.0, 0, 2147483647},
      {2147483648.0, errc::kDomain, 0},
      {-2147483648.0, 0, -2147483647 - 1},
      {-2147483649.0, errc::kDomain, 0},
      {0.5, errc::kDomain, 0},
      {1e-20, 0, 0},
      {-0.0, 0, 0},
      {3.0000000000001, 0, 3},
      {1e300, errc::kDomain, 0},
  };
  for (const Row& r : rows) {
    int32_t got = -1;
    EXPECT_EQ(RaisedCode(ws(), [&] { got = FloatToInteger(ws(), r.value); }), r.expectedCode)
        << r.value;
    if (r.expectedCode == 0) {
      EXPECT_EQ(got, r.expected) << r.value;
    }
  }
}

TEST_F(DescriptorTest, SingleValueArguments) {
  auto flag = [&](uint32_t holder, int32_t* value) {
    int answer = -1;
    const int code = RaisedCode(ws(), [&] { answer = BooleanArgument(ws(), value, holder); });
    return code != 0 ? -code : answer;
  };
  int32_t v = 0;
  EXPECT_EQ(flag(Integers({1, 1}, {0}), &v), 1);
  EXPECT_EQ(flag(Integers({}, {5}), &v), 0);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(flag(Doubles({1}, {2.0}), &v), 0);
  EXPECT_EQ(flag(Booleans({}, {1}), &v), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(flag(IndexVector(1, 0), &v), 1);
  EXPECT_EQ(flag(Integers({1}, {-1}), &v), -errc::kDomain);
  EXPECT_EQ(flag(Integers({2}, {1, 1}), &v), -errc::kLength);
  EXPECT_EQ(flag(Integers({0}, {}), &v), -errc::kLength);
  EXPECT_EQ(flag(Characters({}, {65}), &v), -errc::kDomain);
  EXPECT_EQ(flag(Doubles({}, {0.5}), &v), -errc::kDomain);
}

TEST_F(DescriptorTest, TwoElementArgument) {
  auto two = [&](uint32_t holder, int32_t* first, int32_t* second) {
    SetUpArgumentDescriptor(ws(), 0, kRight, holder);
    uint32_t object = 0;
    return RaisedCode(ws(), [&] { *first = TwoElementArgument(ws(), second, &object); });
  };
  int32_t a = 0, b = 0;
  EXPECT_EQ(two(Integers({2}, {3, -4}), &a, &b), 0);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, -4);
  EXPECT_EQ(two(Doubles({2}, {1.0, 2.0}), &a, &b), 0);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(two(Integers({1, 2}, {3, 4}), &a, &b), errc::kRank);
  EXPECT_EQ(two(Integers({}, {3}), &a, &b), errc::kRank);
  EXPECT_EQ(two(Integers({3}, {1, 2, 3}), &a, &b), errc::kLength);
}

TEST_F(DescriptorTest, ItemDescriptorsEnterNestedItemsAndPassSimpleArguments) {
  SetUpArgumentDescriptor(ws(), 0, kRight, NestedScalars({4, 5}));
  AdvanceArgumentCursor(ws(), kRight);
  const uint32_t nested = ws().u32(ws().u32(kRight + desc::kHolderPointer));
  const uint32_t item = SetUpItemDescriptor(ws(), 0, kRight, uint32_t(hdr::kRightHolder), 77);
  EXPECT_EQ(item, nested + 16 + 8 + 16) << "the second item";
  EXPECT_EQ(ws().u32(hdr::kRightHolder), item);
  EXPECT_EQ(ws().u32(kRight + desc::kHolderPointer), uint32_t(hdr::kRightHolder));
  EXPECT_EQ(ws().u8(kRight + desc::kType), etype::kInteger);
  EXPECT_EQ(Walk(kRight, 1)[0], I(5));

  SetUpArgumentDescriptor(ws(), 0, kLeft, Booleans({3}, {0, 1, 1}));
  NextElementAsExtended(ws(), kLeft);
  EXPECT_EQ(SetUpItemDescriptor(ws(), 0, kLeft, uint32_t(hdr::kLeftHolder), 77), 77u);
  EXPECT_EQ(ws().u8(kLeft + desc::kShapeFlags) & 0x84, 0x84);
  EXPECT_EQ(ws().u32(kLeft + desc::kStride), 0u);
  EXPECT_NE(ws().u8(hdr::kModeFlags) & mode::kSimpleAsItem, 0)
      << "a boolean whose bit buffer still holds bits";
  EXPECT_EQ(Walk(kLeft, 2), (std::vector<ExtendedValue>{ext::kOne, ext::kOne}));
}

TEST_F(DescriptorTest, StoreElementsAsItemsAndCopyNestedItems) {
  SetUpArgumentDescriptor(ws(), 0, kRight, Doubles({2}, {1.5, -2}));
  const uint32_t result = AllocateArray(ws(), 2, 4, etype::kNested, 40) - obj::kShape;
  ws().setU32(result + obj::kShape, 2);
  StoreElementsAsItems(ws(), kRight);
  const uint32_t table = result + 16;
  EXPECT_EQ(ws().u32(table), 24u);
  EXPECT_EQ(ws().u32(table + 4), 44u);
  EXPECT_EQ(ws().u32(result + 24 + obj::kSize), 20u) << "a double item is 20 bytes";
  EXPECT_EQ(ws().u8(result + 24 + obj::kType), etype::kFloat);
  EXPECT_EQ(ws().u16(result + 24 + obj::kRankBytes), 0);
  EXPECT_EQ(ws().f64(result + 24 + 12), 1.5);
  EXPECT_EQ(ws().f64(result + 44 + 12), -2.0);
  EXPECT_EQ(VerifyHeap(ws()), "");

  SetUpArgumentDescriptor(ws(), 0, kRight, Booleans({2}, {0, 1}));
  const uint32_t bools = AllocateArray(ws(), 2, 4, etype::kNested, 32) - obj::kShape;
  ws().setU32(bools + obj::kShape, 2);
  StoreElementsAsItems(ws(), kRight);
  EXPECT_EQ(ws().u32(bools + 24 + obj::kSize), 16u);
  EXPECT_EQ(ws().u32(bools + 24 + 12), 0u);
  EXPECT_EQ(ws().u32(bools + 40 + 12), 0x80000000u) << "a boolean item holds its bit in bit 31";

  // Copy the double items into another nested array's item area.
  const uint32_t copy = AllocateArray(ws(), 2, 4, etype::kNested, 40) - obj::kShape;
  ws().setU32(copy + obj::kShape, 2);
  const uint32_t end = CopyNestedItems(ws(), copy + 16, copy + 24, result, copy);
  EXPECT_EQ(end, copy + 64);
  EXPECT_EQ(ws().u32(copy + 16), 24u);
  EXPECT_EQ(ws().u32(copy + 20), 44u);
  EXPECT_EQ(ws().f64(copy + 44 + 12), -2.0);
  EXPECT_EQ(VerifyHeap(ws()), "");
}

TEST_F(DescriptorTest, ComparisonToleranceAsADouble) {
  // The clear workspace's 1E-13 (64 bits) reads as the double nearest to it,
  // the value of the literal 1E¯13.
  EXPECT_EQ(GetComparisonTolerance(ws()), 1e-13);
  // Doubles, the smallest normal and subnormal ones included, come back exactly.
  for (double d : {0.25, 1e-10, 0.0, 2.2250738585072014e-308, 4.9406564584124654e-324}) {
    WriteExtended(ws(), hdr::kComparisonTolerance, D(d));
    EXPECT_EQ(GetComparisonTolerance(ws()), d) << d;
  }
}

}  // namespace
}  // namespace zelk
