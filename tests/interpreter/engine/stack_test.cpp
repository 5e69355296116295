// The APL stack: pushing with ownership, the room margin, the descriptor save
// stack and the start of a line.
#include "interpreter/engine/stack.h"

#include <gtest/gtest.h>

#include <cstring>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/heap.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using test::MakeClearWorkspace;
using test::RaisedCode;

TEST(StackPush, MovesOwnershipToTheNewSlot) {
  auto ws = MakeClearWorkspace();
  const uint32_t object = AllocateRawObject(*ws, 8);
  MoveEntryTo(*ws, uint32_t(hdr::kResultRegister), StackEntry{0x81, 0, object});
  EXPECT_EQ(ws->u32(object + obj::kBackPointer), uint32_t(hdr::kResultRegister));

  const uint32_t slot = PushStackEntry(*ws, ReadStackEntry(*ws, uint32_t(hdr::kResultRegister)));
  EXPECT_EQ(slot, ws->size() - 4 - 6);
  EXPECT_EQ(ws->u32(object + obj::kBackPointer), slot);
  EXPECT_EQ(ws->u8(object) & obj::kOwnerKindMask, obj::kOwnerStack);
  WriteStackEntry(*ws, uint32_t(hdr::kResultRegister), StackEntry{});
  EXPECT_EQ(VerifyHeap(*ws), "");

  const StackEntry popped = PopStackEntry(*ws);
  EXPECT_EQ(popped.value, object);
  EXPECT_EQ(ws->u32(hdr::kStackPointer), ws->size() - 4);
}

TEST(StackPush, KeepsFiftyBytesAboveTheHeapOrFails) {
  auto ws = MakeClearWorkspace();
  int pushes = 0;
  const int code = RaisedCode(*ws, [&] {
    for (;;) {
      PushEmptyEntry(*ws);
      ++pushes;
    }
  });
  EXPECT_EQ(code, errc::kWsFull);
  const uint32_t room = ws->u32(hdr::kStackPointer) - ws->u32(hdr::kHeapTop);
  EXPECT_GT(room, kStackMargin);
  EXPECT_LE(room, kStackMargin + 6);
  EXPECT_GT(pushes, 1000);
}

TEST(StackPush, CompactsWhenShortThenTestsAgain) {
  auto ws = MakeClearWorkspace();
  // Leave a hole of 40 bytes, then fill the free space with entries until
  // a push needs the hole.
  const uint32_t hole = AllocateArray(*ws, 7, 4, etype::kInteger) - obj::kShape;
  const uint32_t holeEntry = ws->u32(hdr::kStackPointer);
  AllocateArray(*ws, 1, 0, etype::kInteger);
  ReleaseObject(*ws, hole);
  WriteStackEntry(*ws, holeEntry, StackEntry{});
  const int code = RaisedCode(*ws, [&] {
    for (;;) PushEmptyEntry(*ws);
  });
  EXPECT_EQ(code, errc::kWsFull);
  EXPECT_EQ(ws->i32(hdr::kHoleBytes), 0);  // it compacted on the way
  EXPECT_GT(ws->u32(hdr::kStackPointer) - ws->u32(hdr::kHeapTop), kStackMargin);
  EXPECT_EQ(VerifyHeap(*ws), "");
}

TEST(StackLineStart, MarkIsToldFromRightParenthesis) {
  auto ws = MakeClearWorkspace();
  PushStackEntry(*ws, StackEntry{5, 0, 0});
  PushStackEntry(*ws, StackEntry{5, 0, 0x51});  // a parenthesis: nonzero low byte
  EXPECT_EQ(IsLineStartBelow(*ws, 0), 0);
  EXPECT_EQ(IsLineStartBelow(*ws, 1), 1);
  EXPECT_EQ(IsLineStartBelow(*ws, 5), 0);
}

TEST(SaveStack, LeftDescriptorRoundTripsAllButItsLastTwoBytes) {
  auto ws = MakeClearWorkspace();
  AllocateArray(*ws, 1, 0, etype::kInteger);
  BeginScratchBuild(*ws);
  uint8_t original[desc::kBytes];
  for (int i = 0; i < desc::kBytes; ++i) ws->setU8(hdr::kLeftDescriptor + i, uint8_t(i + 1));
  ws->setU32(hdr::kLeftHolder, 0xDEADBEEF);
  std::memcpy(original, ws->at(hdr::kLeftDescriptor, desc::kBytes), desc::kBytes);
  SaveLeftDescriptor(*ws);
  EXPECT_EQ(ws->u32(hdr::kSaveStackPointer), ws->u32(hdr::kStackPointer) - 46);
  std::memset(ws->at(hdr::kLeftDescriptor, desc::kBytes), 0xAA, desc::kBytes);
  ws->setU32(hdr::kLeftHolder, 0);
  RestoreLeftDescriptor(*ws);
  EXPECT_EQ(std::memcmp(original, ws->at(hdr::kLeftDescriptor, 42), 42), 0);
  EXPECT_EQ(ws->u16(hdr::kLeftDescriptor + 42), 0xAAAA);
  EXPECT_EQ(ws->u32(hdr::kLeftHolder), 0xDEADBEEFu);
  EXPECT_EQ(ws->u32(hdr::kSaveStackPointer), ws->u32(hdr::kStackPointer));
}

TEST(SaveStack, MeetingTheScratchTopIsWsFull) {
  auto ws = MakeClearWorkspace();
  AllocateArray(*ws, 1, 0, etype::kInteger);
  BeginScratchBuild(*ws);
  EXPECT_EQ(RaisedCode(*ws, [&] {
              for (;;) SaveResultDescriptor(*ws);
            }),
            errc::kWsFull);
}

TEST(Scratch, ArraysBuiltInPlaceExtendTheLastObject) {
  auto ws = MakeClearWorkspace();
  const uint32_t result = AllocateArray(*ws, 2, 4, etype::kNested, 64) - obj::kShape;
  const uint32_t entries = ws->u32(hdr::kStackPointer);
  BeginScratchBuild(*ws);
  const uint32_t item = AllocateArray(*ws, 3, 4, etype::kInteger) - obj::kShape;
  EXPECT_EQ(item, result + ws->u32(result + obj::kSize));
  EXPECT_EQ(ws->u32(hdr::kStackPointer), entries);  // no entry for a scratch array
  EXPECT_EQ(ws->u32(hdr::kResultDescriptor + desc::kOwnHolder), item);
  EndScratchBuild(*ws, result);
  EXPECT_EQ(ws->u32(result + obj::kSize), item + 28 - result);
  EXPECT_EQ(ws->u32(hdr::kHeapTop), result + ws->u32(result + obj::kSize) + 4);
  EXPECT_EQ(VerifyHeap(*ws), "");
}

TEST(Scratch, RunningIntoTheSaveStackIsWsFullWithoutCompaction) {
  auto ws = MakeClearWorkspace();
  AllocateArray(*ws, 1, 0, etype::kInteger);
  BeginScratchBuild(*ws);
  EXPECT_EQ(RaisedCode(*ws, [&] {
              for (;;) AllocateArray(*ws, 1000, 4, etype::kInteger);
            }),
            errc::kWsFull);
  EXPECT_LT(ws->u32(hdr::kScratchTop) + kScratchMargin, ws->u32(hdr::kSaveStackPointer));
}

TEST(Lines, StartLineReadsShortAndLongForms) {
  auto ws = MakeClearWorkspace();
  const uint32_t line = AllocateRawObject(*ws, 40);
  ws->setU16(line + 18, 12);
  ws->setU8(line + 21, 7);
  StartLine(*ws, line);
  EXPECT_EQ(ws->u32(hdr::kCurrentLine), line);
  EXPECT_EQ(ws->u32(line + obj::kBackPointer), uint32_t(hdr::kCurrentLine));
  EXPECT_EQ(ws->u32(hdr::kReadPosition), line + 30);
  EXPECT_EQ(ws->u8(hdr::kLineKeyword), 7);
  EXPECT_EQ(ws->u16(hdr::kExecFlags) & exec::kLineStarted, exec::kLineStarted);
  EXPECT_EQ(IsLineStartBelow(*ws, 0), 1);

  ws->setU16(line + 18, 0xFFFF);
  ws->setU32(line + 20, 20);
  ws->setU8(line + 25, 9);
  ResumeLine(*ws, line);
  EXPECT_EQ(ws->u32(hdr::kReadPosition), line + 38);
  EXPECT_EQ(ws->u8(hdr::kLineKeyword), 9);
  EXPECT_EQ(ws->u32(hdr::kTokenCounter), 0u);
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

// Pushing a copy of an owning entry when the push has to compact: the object
// moves, and the pushed entry must name it where it now lies.
TEST(StackPush, OwnedObjectMovedByThePushIsFollowed) {
  auto ws = test::MakeClearWorkspace();
  const uint32_t hole = AllocateArray(*ws, 7, 4, etype::kInteger) - obj::kShape;
  const uint32_t holeEntry = ws->u32(hdr::kStackPointer);
  const uint32_t value = AllocateArray(*ws, 1, 0, etype::kInteger) - obj::kShape;
  ws->setI32(value + obj::kShape, 42);
  const uint32_t valueEntry = ws->u32(hdr::kStackPointer);
  ReleaseObject(*ws, hole);
  WriteStackEntry(*ws, holeEntry, StackEntry{});
  // Fill the free space so that the next push must compact.
  while (ws->u32(hdr::kStackPointer) - 6 > ws->u32(hdr::kHeapTop) + kStackMargin)
    PushEmptyEntry(*ws);
  const StackEntry source = ReadStackEntry(*ws, valueEntry);
  const uint32_t slot = PushStackEntry(*ws, source);
  WriteStackEntry(*ws, valueEntry, StackEntry{});
  const uint32_t moved = ws->u32(slot + entry::kValue);
  EXPECT_NE(moved, value);
  EXPECT_EQ(ws->i32(moved + obj::kShape), 42);
  EXPECT_EQ(ws->u32(moved + obj::kBackPointer), slot);
  EXPECT_EQ(VerifyHeap(*ws), "");
}

}  // namespace
}  // namespace zelk
