// State-indicator frames: what a push saves and clears, what a pop gives
// back, objects the frame holds through compaction, and the room test.
#include "interpreter/engine/state_indicator.h"

#include <gtest/gtest.h>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/stack.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

class StateIndicatorTest : public ::testing::Test {
 protected:
  // A raw object of `bytes` owned by the header word at `slot`.
  uint32_t OwnedByHeader(int64_t slot, uint32_t bytes) {
    const uint32_t object = AllocateRawObject(*ws_, bytes);
    ws_->setU32(object + obj::kBackPointer, uint32_t(slot));
    ws_->setU8(object + obj::kTag, obj::kOwnerHeader);
    ws_->setU32(slot, object);
    return object;
  }

  std::unique_ptr<Workspace> ws_ = test::MakeClearWorkspace();
};

TEST_F(StateIndicatorTest, PopGivesBackWhatPushSaved) {
  Workspace& ws = *ws_;
  const uint32_t line = OwnedByHeader(hdr::kCurrentLine, 40);
  const uint32_t value = AllocateRawObject(ws, 8);  // owned by the result register
  ws.setU8(hdr::kResultRegister, 0x81);
  ws.setU8(hdr::kResultRegister + 1, 1);
  ws.setU32(hdr::kResultRegister + 2, value);
  ws.setU32(hdr::kReadPosition, line + 30);
  ws.setU32(hdr::kLineNumber, 7);
  ws.setU32(hdr::kTokenCounter, 5);
  ws.setU16(hdr::kErrorTokenCount, 3);
  // A function's line runs under the trap (a line typed at its level would
  // run under none).
  ws.clearU16(hdr::kExecFlags, exec::kImmediate);
  ws.setU32(hdr::kErrorTrap, 12);
  ws.setU16(hdr::kRunningSymbol, 40);
  ws.setU8(hdr::kLevelKind, 2);
  ws.orU8(hdr::kOutputFlags, outflag::kTraced);
  const uint16_t flags = ws.u16(hdr::kExecFlags);
  const uint32_t sp = ws.u32(hdr::kStackPointer);
  const uint32_t head = ws.u32(hdr::kSiHead);

  const uint32_t frame = PushSiFrame(ws, 100, 100, 1);
  EXPECT_EQ(frame, sp - 4 - siframe::kBodyBytes);
  EXPECT_EQ(ws.u32(hdr::kSiHead), sp - 4);
  EXPECT_EQ(ws.u32(sp - 4), head);
  // The suspended level's objects belong to the frame now.
  EXPECT_EQ(ws.u32(hdr::kCurrentLine), 0u);
  EXPECT_EQ(ws.u32(frame + siframe::kLine), line);
  EXPECT_EQ(ws.u8(hdr::kResultRegister), 0);
  EXPECT_EQ(ws.u32(frame + siframe::kRegister + 2), value);
  // Every caller moves the stack top below the frame at once; only then are
  // the frame's words on the stack, where owners may be.
  ws.setU32(hdr::kStackPointer, frame);
  EXPECT_EQ(VerifyHeap(ws), "");
  // A trap does not reach into the new level: its errors go to the caller.
  EXPECT_EQ(ws.u32(hdr::kErrorTrap), 0u);
  EXPECT_TRUE(ws.u16(hdr::kExecFlags) & exec::kErrorsToCaller);
  EXPECT_FALSE(ws.u8(hdr::kOutputFlags) & outflag::kTraced);
  EXPECT_EQ(ws.u16(hdr::kErrorTokenCount), 0);

  ws.setU32(hdr::kStackPointer, frame - 12);
  ws.setU32(hdr::kLineNumber, 99);
  EXPECT_EQ(PopSiFrame(ws), frame);
  EXPECT_EQ(ws.u32(hdr::kSiHead), head);
  EXPECT_EQ(ws.u32(hdr::kStackPointer), sp);
  EXPECT_EQ(ws.u32(hdr::kCurrentLine), line);
  EXPECT_EQ(ws.u32(hdr::kReadPosition), line + 30);
  EXPECT_EQ(ws.u32(hdr::kLineNumber), 7u);
  EXPECT_EQ(ws.u32(hdr::kTokenCounter), 5u);
  EXPECT_EQ(ws.u16(hdr::kErrorTokenCount), 3);
  EXPECT_EQ(ws.u32(hdr::kErrorTrap), 12u);
  EXPECT_EQ(ws.u16(hdr::kRunningSymbol), 40);
  EXPECT_EQ(ws.u8(hdr::kLevelKind), 2);
  EXPECT_EQ(ws.u8(hdr::kResultRegister), 0x81);
  EXPECT_EQ(ws.u8(hdr::kResultRegister + 1), 1);
  EXPECT_EQ(ws.u32(hdr::kResultRegister + 2), value);
  EXPECT_TRUE(ws.u8(hdr::kOutputFlags) & outflag::kTraced);
  EXPECT_EQ(ws.u16(hdr::kExecFlags), flags);
  EXPECT_EQ(VerifyHeap(ws), "");
}

TEST_F(StateIndicatorTest, ErrorStateOfImmediateExecutionWaitsInTheFrame) {
  Workspace& ws = *ws_;
  ASSERT_TRUE(ws.u16(hdr::kExecFlags) & exec::kImmediate);
  const uint32_t message = OwnedByHeader(hdr::kErrorMessage, 12);
  ws.setU16(hdr::kErrorClass, 5);
  ws.setU16(hdr::kErrorSubcode, 4);
  const uint32_t frame = PushSiFrame(ws, 100, 100, 1);
  EXPECT_EQ(ws.u32(hdr::kErrorMessage), 0u);
  EXPECT_EQ(ws.u16(hdr::kErrorClass), 0);
  EXPECT_EQ(ws.u16(frame + siframe::kErrorClass), 5);
  // The level's own error message gives way when the frame is popped.
  OwnedByHeader(hdr::kErrorMessage, 20);
  PopSiFrame(ws);
  EXPECT_EQ(ws.u32(hdr::kErrorMessage), message);
  EXPECT_EQ(ws.u16(hdr::kErrorClass), 5);
  EXPECT_EQ(ws.u16(hdr::kErrorSubcode), 4);
  ForceCompaction(ws);
  EXPECT_EQ(VerifyHeap(ws), "");
}

TEST_F(StateIndicatorTest, CompactionMovesTheSavedLineAndItsReadPosition) {
  Workspace& ws = *ws_;
  const uint32_t hole = AllocateRawObject(ws, 64);
  ws.setU32(hole + obj::kBackPointer, uint32_t(hdr::kWorkArea));
  ws.setU8(hole + obj::kTag, obj::kOwnerHeader);
  ws.setU32(hdr::kWorkArea, hole);
  const uint32_t line = OwnedByHeader(hdr::kCurrentLine, 40);
  ws.setU32(hdr::kReadPosition, line + 25);
  const uint32_t frame = PushSiFrame(ws, 100, 100, 1);
  ws.setU32(hdr::kStackPointer, frame - 12);
  ReleaseObject(ws, hole);
  ForceCompaction(ws);
  const uint32_t moved = ws.u32(frame + siframe::kLine);
  EXPECT_LT(moved, line);
  // The frame keeps the read position relative to its line, so the move
  // leaves it valid.
  EXPECT_EQ(ws.u32(frame + siframe::kReadPosition), 25u);
  EXPECT_EQ(VerifyHeap(ws), "");
  PopSiFrame(ws);
  EXPECT_EQ(ws.u32(hdr::kCurrentLine), moved);
  EXPECT_EQ(ws.u32(hdr::kReadPosition), moved + 25);
}

TEST_F(StateIndicatorTest, NoRoomIsWsFullAndLinksNothing) {
  Workspace& ws = *ws_;
  const uint32_t head = ws.u32(hdr::kSiHead);
  ws.setU32(hdr::kStackPointer, ws.u32(hdr::kHeapTop) + 150);
  EXPECT_EQ(test::RaisedCode(ws, [&] { PushSiFrame(ws, 100, 100, 1); }), errc::kWsFull);
  EXPECT_EQ(ws.u32(hdr::kSiHead), head);
}

TEST_F(StateIndicatorTest, PopWithoutAFrameIsASystemError) {
  EXPECT_EQ(test::RaisedCode(*ws_, [&] { PopSiFrame(*ws_); }), -1);
}

}  // namespace
}  // namespace zelk
