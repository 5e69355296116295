// Building blocks of the mixed functions: left-argument sums, the axis of a
// call, shapes from the shape buffer, the common type of scalar items,
// prototypes, and finishing a nested result from a source array.
#include "interpreter/scalar/building_blocks.h"

#include <gtest/gtest.h>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/stack.h"
#include "interpreter/scalar/scalar_values.h"
#include "interpreter/structural/indexing_services.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using namespace test;

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;
constexpr int64_t kResult = hdr::kResultDescriptor;

uint32_t TopObject(const Workspace& ws) {
  return ws.u32(ws.u32(hdr::kStackPointer) + entry::kValue);
}

TEST(SumLeftMagnitudes, IntegersAndBooleans) {
  auto ws = MakeClearWorkspace();
  uint32_t positives = 9, zeros = 9;
  SetUpArgumentDescriptor(*ws, 0, kLeft, PushValue(*ws, Ints({2, 0, -3, 1})));
  EXPECT_EQ(SumLeftMagnitudes(*ws, positives, zeros), 6u);
  EXPECT_EQ(positives, 2u);
  EXPECT_EQ(zeros, 1u);
  EXPECT_EQ(ws->u32(kLeft + desc::kCursor), ws->u32(kLeft + desc::kFirstElement));
  SetUpArgumentDescriptor(*ws, 0, kLeft, PushValue(*ws, Bools({1, 0, 1, 1})));
  EXPECT_EQ(SumLeftMagnitudes(*ws, positives, zeros), 3u);
  EXPECT_EQ(positives, 3u);
  EXPECT_EQ(zeros, 1u);
  SetUpArgumentDescriptor(*ws, 0, kLeft, PushValue(*ws, Floats({2, -1.5})));
  EXPECT_EQ(test::RaisedCode(*ws, [&] { SumLeftMagnitudes(*ws, positives, zeros); }),
            errc::kDomain);
}

// Sums that pass 2^32 (in 32 bits they would wrap to small numbers, and a
// result sized by them would be far too short).
TEST(SumLeftMagnitudes, LargeSumsDoNotWrap) {
  auto ws = MakeClearWorkspace();
  uint32_t positives = 0, zeros = 0;
  SetUpArgumentDescriptor(*ws, 0, kLeft, PushValue(*ws, Ints({2147483647, 2147483647, 2})));
  EXPECT_EQ(SumLeftMagnitudes(*ws, positives, zeros), uint64_t(1) << 32);
  SetUpArgumentDescriptor(*ws, 0, kLeft,
                          PushValue(*ws, Ints({INT32_MIN, INT32_MIN, 0, INT32_MIN})));
  EXPECT_EQ(SumLeftMagnitudes(*ws, positives, zeros), uint64_t(3) << 31);
  EXPECT_EQ(positives, 0u);
  EXPECT_EQ(zeros, 1u);
  SetUpArgumentDescriptor(*ws, 0, kLeft, PushValue(*ws, Floats({4294967295.0 / 2, -2147483648.0, 3})));
  EXPECT_EQ(test::RaisedCode(*ws, [&] { SumLeftMagnitudes(*ws, positives, zeros); }),
            errc::kDomain);
  SetUpArgumentDescriptor(*ws, 0, kLeft, PushValue(*ws, Floats({2147483647.0, -2147483648.0, 3})));
  EXPECT_EQ(SumLeftMagnitudes(*ws, positives, zeros), (uint64_t(1) << 32) + 2);
}

TEST(AxisAndLength, DefaultFirstAndErrors) {
  auto ws = MakeClearWorkspace();
  SetUpArgumentDescriptor(*ws, 0, kRight,
                          PushValue(*ws, Reshaped(Ints({1, 2, 3, 4, 5, 6}), {2, 3})));
  uint32_t length = 0;
  ws->setU32(hdr::kPropertyWord, 0);
  EXPECT_EQ(AxisAndLength(*ws, 0, length), 1u);
  EXPECT_EQ(length, 3u);
  ws->setU32(hdr::kPropertyWord, 0x8000);
  EXPECT_EQ(AxisAndLength(*ws, 0, length), 0u);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(AxisAndLength(*ws, 2, length), 1u);
  EXPECT_EQ(test::RaisedCode(*ws, [&] { AxisAndLength(*ws, 3, length); }), errc::kAxis);
  // The axis of a call: the axis byte of a plain primitive entry.
  const uint32_t function = PushStackEntry(*ws, StackEntry{0, 0, 2u * 45 | 1u << 16});
  EXPECT_EQ(CallAxisAndLength(*ws, length, 0, function), 0u);
  const uint32_t fractional = PushStackEntry(*ws, StackEntry{0, 0, 2u * 45 | 1u << 16 | 1u << 24});
  EXPECT_EQ(test::RaisedCode(*ws, [&] { CallAxisAndLength(*ws, length, 0, fractional); }),
            errc::kAxis);
  // A fractional axis before the first axis (axis byte 0) is no axis either.
  const uint32_t before = PushStackEntry(*ws, StackEntry{0, 0, 2u * 45 | 1u << 24});
  EXPECT_EQ(test::RaisedCode(*ws, [&] { CallAxisAndLength(*ws, length, 0, before); }),
            errc::kAxis);
  // A slash with an array on its left carries its axis the same way.
  const uint32_t slash = PushStackEntry(*ws, StackEntry{syn::kSlash, 0, (2u * 47 + 1) | 1u << 16});
  EXPECT_EQ(CallAxisAndLength(*ws, length, 0, slash), 0u);
  EXPECT_EQ(length, 2u);
  // A scalar right argument: axis 0 of length 1 whatever the axis.
  SetUpArgumentDescriptor(*ws, 0, kRight, PushValue(*ws, Int(7)));
  EXPECT_EQ(AxisAndLength(*ws, 5, length), 0u);
  EXPECT_EQ(length, 1u);
}

TEST(AllocateFromShapeBuffer, ShapesZerosAndOverflow) {
  auto ws = MakeClearWorkspace();
  const int64_t buffer = ScratchBufferAt(*ws, scratchbuf::kShapeBuffer);
  ws->setU32(buffer, 8);
  ws->setU32(buffer + 4, 2);
  ws->setU32(buffer + 8, 3);
  EXPECT_EQ(AllocateFromShapeBuffer(*ws, etype::kInteger), 8u);
  EXPECT_EQ(Render(*ws, TopObject(*ws)).substr(0, 7), "I[2 3]:");
  ws->setU32(buffer + 4, 0x10000);
  ws->setU32(buffer + 8, 0x10000);
  EXPECT_EQ(test::RaisedCode(*ws, [&] { AllocateFromShapeBuffer(*ws, etype::kInteger); }),
            errc::kWsFull);
  ws->setU32(buffer, 12);
  ws->setU32(buffer + 12, 0);
  EXPECT_EQ(test::RaisedCode(*ws, [&] { AllocateFromShapeBuffer(*ws, etype::kInteger); }), 0);
  EXPECT_EQ(ElementCount(*ws, TopObject(*ws)), 0u);
}

TEST(CommonScalarItemType, Table) {
  auto ws = MakeClearWorkspace();
  struct Row {
    const char* name;
    Value items;
    uint8_t type;
  } rows[] = {
      {"numbers widen to float", Nest({Int(1), Float(2.5), Bool(0)}), etype::kFloat},
      {"booleans and integers", Nest({Bool(1), Int(3)}), etype::kInteger},
      {"characters", Nest({Char('a'), Char('b')}), etype::kCharacter},
      {"character with a number", Nest({Int(1), Char('a')}), etype::kNested},
      {"a one-element vector", Nest({Int(1), Ints({2})}), etype::kNested},
      {"a nested item", Nest({Int(1), Enclose(Int(2))}), etype::kNested},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const uint32_t object = ws->u32(PushValue(*ws, row.items));
    EXPECT_EQ(CommonScalarItemType(*ws, uint32_t(row.items.items.size()), object + 16, object),
              row.type);
  }
}

TEST(BuildSimpleFromScalarItems, TheStackEntryOwnsTheSimpleArray) {
  auto ws = MakeClearWorkspace();
  PushValue(*ws, Reshaped(Nest({Int(1), Float(2.5), Bool(0), Int(4)}), {2, 2}));
  const uint32_t entry = ws->u32(hdr::kStackPointer);
  BuildSimpleFromScalarItems(*ws, etype::kFloat, TopObject(*ws), 0);
  EXPECT_EQ(ws->u32(hdr::kStackPointer), entry);
  EXPECT_EQ(Render(*ws, TopObject(*ws)), "F[2 2]:1 2.5 0 4");
  EXPECT_EQ(VerifyHeap(*ws), "");
}

TEST(WritePrototype, NestedAndSimple) {
  auto ws = MakeClearWorkspace();
  const uint32_t source = ws->u32(PushValue(*ws, Nest({Chars("ab"), Ints({1, 2, 3})})));
  const int64_t destination = ScratchBufferAt(*ws, scratchbuf::kShapeBuffer);
  ws->setI16(hdr::kNestingBudget, 100);
  const int64_t end = WritePrototype(*ws, destination, source, 200);
  EXPECT_EQ(end - destination, int64_t(ws->u32(destination + obj::kSize)));
  EXPECT_EQ(Render(*ws, destination), "N[2]:(C[2]:  ) (B[3]:0 0 0)");
  EXPECT_EQ(test::RaisedCode(*ws, [&] { WritePrototype(*ws, destination, source, 30); }),
            errc::kWsFull);
}

// Makes a nested result whose item words refer into the source held at
// `sourceHolder` and finishes it.
std::string Finish(Workspace& ws, uint32_t sourceHolder, const std::vector<uint32_t>& words,
                   const std::vector<uint32_t>& shape) {
  SetUpArgumentDescriptor(ws, 0, kRight, sourceHolder);
  uint64_t count = 1;
  for (uint32_t n : shape) count *= n;
  const uint32_t at = AllocateArray(ws, int64_t(count), uint32_t(4 * shape.size()), etype::kNested);
  for (size_t k = 0; k < shape.size(); ++k) ws.setU32(at + 4 * k, shape[k]);
  for (size_t i = 0; i < words.size(); ++i) ws.setU32(at + 4 * shape.size() + 4 * i, words[i]);
  FinishNestedFromRight(ws);
  EXPECT_EQ(VerifyHeap(ws), "");
  return Render(ws, TopObject(ws));
}

TEST(FinishNestedResult, CopiesItemsAndPrototypesOrBecomesSimple) {
  auto ws = MakeClearWorkspace();
  const uint32_t holder = PushValue(*ws, Nest({Int(5), Ints({1, 2})}));
  const uint32_t source = ws->u32(holder);
  const uint32_t five = ws->u32(source + 16);
  const uint32_t pair = ws->u32(source + 20);
  EXPECT_EQ(Finish(*ws, holder, {pair, pair | 0x80000000u, five}, {3}),
            "N[3]:(I[2]:1 2) (B[2]:0 0) (I:5)");
  EXPECT_EQ(Finish(*ws, holder, {five, five}, {2}), "I[2]:5 5");
  EXPECT_EQ(Finish(*ws, holder, {}, {0}), "I[0]:");
  const uint32_t pairFirst = PushValue(*ws, Nest({Ints({1, 2}), Int(5)}));
  EXPECT_EQ(Finish(*ws, pairFirst, {}, {0}), "N[0]:proto(B[2]:0 0)");
  const uint32_t empty = PushValue(*ws, Reshaped(Nest({Chars("xyz")}), {0}));
  EXPECT_EQ(Finish(*ws, empty, {}, {0}), "N[0]:proto(C[3]:xyz)");
}

}  // namespace
}  // namespace zelk
