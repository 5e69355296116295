// Shared structural operations and indexing-module services: element and
// item movers, duplicating the right argument, strides, single element loads
// and popping stack entries.
#include "interpreter/structural/shared_operations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/stack.h"
#include "interpreter/structural/indexing_services.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using test::MakeClearWorkspace;
using test::RaisedCode;

constexpr int64_t kResult = hdr::kResultDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;

// An array with the given shape and data; returns the stack slot holding it.
uint32_t MakeArray(Workspace& ws, uint8_t type, const std::vector<uint32_t>& shape,
                   const void* data, size_t bytes, uint32_t extra = 0) {
  uint64_t count = 1;
  for (uint32_t n : shape) count *= n;
  const uint32_t at = AllocateArray(ws, int64_t(count), uint32_t(4 * shape.size()), type, extra);
  for (size_t k = 0; k < shape.size(); ++k) ws.setU32(at + 4 * k, shape[k]);
  if (bytes) std::memcpy(ws.at(at + 4 * shape.size(), int64_t(bytes)), data, bytes);
  return ws.u32(kResult + desc::kHolderPointer);
}

// The descriptor over the array at a holder slot, as the argument loaders set it.
void Describe(Workspace& ws, int64_t d, uint32_t holder) {
  const uint32_t object = ws.u32(holder);
  const uint8_t type = ws.u8(object + obj::kType);
  const uint32_t shapeBytes = ws.u16(object + obj::kRankBytes);
  const uint32_t count = uint32_t(ElementCount(ws, object));
  ws.setU8(d + desc::kType, type);
  ws.setU8(d + desc::kShapeFlags, count == 1 ? desc::kSingle : 0);
  ws.setU32(d + desc::kHolderPointer, holder);
  ws.setU32(d + desc::kCursor, 12 + shapeBytes);
  ws.setU32(d + desc::kFirstElement, 12 + shapeBytes);
  ws.setU32(d + desc::kCount, count);
  ws.setU32(d + desc::kStride, count == 1 ? 0 : ElementSizeOfType(type));
  ws.setU32(d + desc::kBitBuffer, type == etype::kNested ? 12 + shapeBytes + 4 * count : 0);
  ws.setU16(d + desc::kBitsLeft, 0);
}

TEST(CopyElement, BooleansAtAWordBoundaryTouchOnlyTheirBits) {
  auto ws = MakeClearWorkspace();
  const uint32_t source[2] = {0x00000001, 0x80000000};  // elements 31 and 32 set
  const uint32_t holder = MakeArray(*ws, etype::kBoolean, {64}, source, 8);
  Describe(*ws, kRight, holder);
  MakeArray(*ws, etype::kBoolean, {64}, nullptr, 0);
  const uint32_t result = ws->u32(ws->u32(kResult + desc::kHolderPointer));
  ws->setU32(result + 16, 0x55555555);
  ws->setU32(result + 20, 0);
  CopyElementFromRight(*ws, 31, 32);
  CopyElementFromRight(*ws, 32, 31);
  CopyElementFromRight(*ws, 0, 0);
  EXPECT_EQ(ws->u32(result + 16), 0x55555555u & ~0x80000000u);
  EXPECT_EQ(ws->u32(result + 20), 0x80000000u);
  EXPECT_EQ(ElementAddress(*ws, 33, kRight), int64_t(ws->u32(holder)) + 20);
}

TEST(DuplicateRightArgument, NestedCopyIsIndependentAndEqual) {
  auto ws = MakeClearWorkspace();
  // A two-item vector: the scalar 7 and the vector 1 2, items after the table.
  const uint32_t holder = MakeArray(*ws, etype::kNested, {2}, nullptr, 0, 16 + 24);
  const uint32_t object = ws->u32(holder);
  ws->setU32(object + 16, 24);
  ws->setU32(object + 20, 40);
  const uint32_t seven[4] = {0, 16, etype::kInteger, 7};
  std::memcpy(ws->at(object + 24, 16), seven, 16);
  const uint32_t pair[6] = {0, 24, uint32_t(etype::kInteger) | (4u << 16), 2, 1, 2};
  std::memcpy(ws->at(object + 40, 24), pair, 24);
  Describe(*ws, kRight, holder);

  uint8_t type = 0;
  uint32_t copy = 0;
  DuplicateRightArgument(*ws, type, copy);
  EXPECT_EQ(type, etype::kNested);
  const uint32_t source = ws->u32(holder);
  EXPECT_EQ(ws->u32(copy + obj::kSize), ws->u32(source + obj::kSize));
  EXPECT_EQ(std::memcmp(ws->at(copy + 8, 56), ws->at(source + 8, 56), 56), 0);
  EXPECT_EQ(ws->u32(copy + obj::kSize), 64u);
  ws->setU32(copy + 60, 99);
  EXPECT_EQ(ws->u32(source + 60), 2u);
  EXPECT_EQ(VerifyHeap(*ws), "");
}

TEST(DuplicateRightArgument, ScalarStaysScalar) {
  auto ws = MakeClearWorkspace();
  const double d = 2.5;
  const uint32_t holder = MakeArray(*ws, etype::kFloat, {}, &d, 8);
  Describe(*ws, kRight, holder);
  uint8_t type = 0;
  uint32_t copy = 0;
  DuplicateRightArgument(*ws, type, copy);
  EXPECT_EQ(ws->u16(copy + obj::kRankBytes), 0);
  EXPECT_EQ(ws->f64(copy + 12), 2.5);
}

TEST(CopyItemAsResult, SquadSelectionEnclosesAVectorItemButNotAScalar) {
  auto ws = MakeClearWorkspace();
  const uint32_t holder = MakeArray(*ws, etype::kNested, {2}, nullptr, 0, 16 + 24);
  const uint32_t object = ws->u32(holder);
  ws->setU32(object + 16, 24);
  ws->setU32(object + 20, 40);
  const uint32_t seven[4] = {0, 16, etype::kInteger, 7};
  std::memcpy(ws->at(object + 24, 16), seven, 16);
  const uint32_t pair[6] = {0, 24, uint32_t(etype::kInteger) | (4u << 16), 2, 1, 2};
  std::memcpy(ws->at(object + 40, 24), pair, 24);
  Describe(*ws, kRight, holder);
  ws->orU8(hdr::kModeFlags, 0x80);

  uint32_t size = 0, base = ws->u32(holder);
  EXPECT_EQ(CopyItemAsResult(*ws, 5, 24, size, base), 5u);
  uint32_t scalar = ws->u32(ws->u32(hdr::kStackPointer) + entry::kValue);
  EXPECT_EQ(ws->u8(scalar + obj::kType), etype::kInteger);
  EXPECT_EQ(ws->u16(scalar + obj::kRankBytes), 0);
  EXPECT_EQ(ws->i32(scalar + 12), 7);

  EXPECT_EQ(CopyItemAsResult(*ws, 5, 40, size, base), 0u);
  EXPECT_EQ(size, 24u);
  const uint32_t enclosed = ws->u32(ws->u32(hdr::kStackPointer) + entry::kValue);
  EXPECT_EQ(ws->u8(enclosed + obj::kType), etype::kNested);
  EXPECT_EQ(ws->u32(enclosed + 12), 16u);
  EXPECT_EQ(ws->u32(enclosed + 16 + 12), 2u);
  EXPECT_EQ(VerifyHeap(*ws), "");
}

TEST(NextAsDouble, SingleBooleanNeverAdvances) {
  auto ws = MakeClearWorkspace();
  const uint32_t word = 0x80000000;
  const uint32_t holder = MakeArray(*ws, etype::kBoolean, {1}, &word, 4);
  ws->setU8(hdr::kLeftDescriptor + desc::kType, etype::kBoolean);
  int64_t address = ws->u32(holder) + 16;
  const int64_t start = address;
  int bit = 31;
  for (int i = 0; i < 40; ++i) EXPECT_EQ(NextLeftAsDouble(*ws, bit, 0, address), 1.0);
  EXPECT_EQ(address, start);
  const uint32_t words[2] = {0x00000001, 0x80000000};
  const uint32_t two = MakeArray(*ws, etype::kBoolean, {64}, words, 8);
  address = ws->u32(two) + 16;
  bit = 0;
  EXPECT_EQ(NextLeftAsDouble(*ws, bit, 1, address), 1.0);
  EXPECT_EQ(bit, 31);
  EXPECT_EQ(NextLeftAsDouble(*ws, bit, 1, address), 1.0);
  EXPECT_EQ(NextLeftAsDouble(*ws, bit, 1, address), 0.0);
}

TEST(FillStrideBuffer, ProductsOfTheLaterAxes) {
  auto ws = MakeClearWorkspace();
  const uint32_t cube = ws->u32(MakeArray(*ws, etype::kBoolean, {2, 3, 4}, nullptr, 0));
  uint32_t rank = 0;
  int64_t shape = 0;
  EXPECT_EQ(FillStrideBuffer(*ws, 9, rank, cube, shape), 9u);
  EXPECT_EQ(rank, 3u);
  EXPECT_EQ(shape, int64_t(cube) + 12);
  const int64_t strides = ScratchBufferAt(*ws, scratchbuf::kStrideBuffer);
  EXPECT_LT(strides, 0) << "the buffers lie in the host block";
  EXPECT_EQ(ws->u32(strides), 12u);
  EXPECT_EQ(ws->u32(strides + 4), 4u);
  EXPECT_EQ(ws->u32(strides + 8), 1u);
  const uint32_t vector = ws->u32(MakeArray(*ws, etype::kInteger, {5}, nullptr, 0));
  FillStrideBuffer(*ws, 0, rank, vector, shape);
  EXPECT_EQ(ws->u32(strides), 1u);
  const uint32_t scalar = ws->u32(MakeArray(*ws, etype::kInteger, {}, nullptr, 0));
  EXPECT_EQ(RaisedCode(*ws, [&] { FillStrideBuffer(*ws, 0, rank, scalar, shape); }),
            errc::kRank);
}

TEST(LoadElementToResult, EveryType) {
  auto ws = MakeClearWorkspace();
  const uint32_t words[2] = {0, 0x40000000};  // element 33 is 1
  const uint32_t bools = ws->u32(MakeArray(*ws, etype::kBoolean, {64}, words, 8));
  LoadElementToResult(*ws, 33, bools + 16, etype::kBoolean);
  EXPECT_EQ(ReadExtended(*ws, ext::kResultSlot), ext::kOne);
  LoadElementToResult(*ws, 32, bools + 16, etype::kBoolean);
  EXPECT_EQ(ReadExtended(*ws, ext::kResultSlot), ext::kZero);
  const int32_t ints[2] = {5, -3};
  const uint32_t integers = ws->u32(MakeArray(*ws, etype::kInteger, {2}, ints, 8));
  LoadElementToResult(*ws, 1, integers + 16, etype::kInteger);
  EXPECT_EQ(ReadExtended(*ws, ext::kResultSlot), IntegerToExtended(-3));
  const char text[3] = {'x', 'y', 'z'};
  const uint32_t chars = ws->u32(MakeArray(*ws, etype::kCharacter, {3}, text, 3));
  LoadElementToResult(*ws, 2, chars + 16, etype::kCharacter);
  EXPECT_EQ(ws->u8(ext::kResultSlot), uint8_t('z'));
  EXPECT_EQ(RaisedCode(*ws, [&] { LoadElementToResult(*ws, 0, chars + 16, etype::kCell16); }),
            -1);
  ws->setU8(ext::kLeftSlot, 0x42);
  CopyLeftValueToResult(*ws);
  EXPECT_EQ(ws->u8(ext::kResultSlot), 0x42);
}

TEST(PopStackEntries, PopsAndReleases) {
  auto ws = MakeClearWorkspace();
  const uint32_t before = ws->u32(hdr::kStackPointer);
  MakeArray(*ws, etype::kInteger, {3}, nullptr, 0);
  const uint32_t object = ws->u32(ws->u32(hdr::kStackPointer) + entry::kValue);
  PushStackEntry(*ws, StackEntry{3, 0, 77});
  uint32_t top = 0;
  EXPECT_EQ(PopStackEntries(*ws, 1, top), 77u);
  EXPECT_EQ(top, before - 6);
  EXPECT_EQ(PopStackEntries(*ws, 1, top), object);
  EXPECT_EQ(top, before);
  EXPECT_EQ(VerifyHeap(*ws), "");
}

}  // namespace
}  // namespace zelk
