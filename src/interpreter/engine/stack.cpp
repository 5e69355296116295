// APL stack entries, pushing and popping with ownership, the descriptor save
// stack, the scratch area and the start of a line.
#include "interpreter/engine/stack.h"

#include <cstring>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"

namespace zelk {

namespace {

constexpr uint16_t kLongLineMark = 0xFFFF;

}  // namespace

// Room is tested again after compaction: a push never writes into the heap.
uint32_t ReserveStackSlotByCompacting(Workspace& ws) {
  const bool canCompact = ws.i32(hdr::kHoleBytes) != 0 &&
                          !(ws.u8(hdr::kModeFlags) & mode::kScratchAllocation);
  if (!canCompact) RaiseWsFull(ws);
  ForceCompaction(ws);
  const uint32_t slot = FreeStackSlot(ws);
  if (slot == 0) RaiseWsFull(ws);
  return slot;
}

namespace {

void PushDescriptor(Workspace& ws, int64_t descriptor, int64_t holder) {
  PushSaveBytes(ws, desc::kSavedBytes, ws.at(descriptor, desc::kSavedBytes));
  PushSaveBytes(ws, 4, ws.at(holder, 4));
}

void PopDescriptor(Workspace& ws, int64_t descriptor, int64_t holder) {
  PopSaveStack(ws, 4, ws.at(holder, 4));
  PopSaveStack(ws, desc::kSavedBytes, ws.at(descriptor, desc::kSavedBytes));
}

}  // namespace

uint32_t PushStackEntry(Workspace& ws, const StackEntry& e) {
  // Making room may compact and move the object the entry owns: its owner
  // slot (the source entry) is kept current by compaction, so read the
  // offset from there afterwards.
  StackEntry pushed = e;
  int64_t ownerSlot = -1;
  if ((e.tag & entry::kOwns) && e.value != 0) {
    ownerSlot = OwnerSlotOf(ws, e.value);
    if (ownerSlot >= 0 && ws.u32(ownerSlot) != e.value) ownerSlot = -1;
  }
  const uint32_t slot = ReserveStackSlot(ws);
  if (ownerSlot >= 0) pushed.value = ws.u32(ownerSlot);
  ws.setU32(hdr::kStackPointer, slot);
  MoveEntryTo(ws, slot, pushed);
  return slot;
}

void PushSaveBytes(Workspace& ws, uint32_t n, const uint8_t* bytes) {
  const uint64_t sp = ws.u32(hdr::kSaveStackPointer);
  if (sp < n || sp - n <= ws.u32(hdr::kScratchTop)) RaiseWsFull(ws);
  const uint32_t at = uint32_t(sp - n);
  std::memmove(ws.at(at, n), bytes, n);
  ws.setU32(hdr::kSaveStackPointer, at);
}

void PopSaveStack(Workspace& ws, uint32_t n, uint8_t* destination) {
  const uint32_t at = ws.u32(hdr::kSaveStackPointer);
  std::memmove(destination, ws.at(at, n), n);
  ws.setU32(hdr::kSaveStackPointer, at + n);
}

void SaveLeftDescriptor(Workspace& ws) {
  PushDescriptor(ws, hdr::kLeftDescriptor, hdr::kLeftHolder);
}
void SaveRightDescriptor(Workspace& ws) {
  PushDescriptor(ws, hdr::kRightDescriptor, hdr::kRightHolder);
}
void SaveResultDescriptor(Workspace& ws) {
  PushSaveBytes(ws, desc::kSavedBytes, ws.at(hdr::kResultDescriptor, desc::kSavedBytes));
}
void RestoreLeftDescriptor(Workspace& ws) {
  PopDescriptor(ws, hdr::kLeftDescriptor, hdr::kLeftHolder);
}
void RestoreRightDescriptor(Workspace& ws) {
  PopDescriptor(ws, hdr::kRightDescriptor, hdr::kRightHolder);
}
void RestoreResultDescriptor(Workspace& ws) {
  PopSaveStack(ws, desc::kSavedBytes, ws.at(hdr::kResultDescriptor, desc::kSavedBytes));
}

void BeginScratchBuild(Workspace& ws) {
  ws.setU32(hdr::kScratchTop, ws.u32(hdr::kHeapTop) - 4);
  ws.setU32(hdr::kSaveStackPointer, ws.u32(hdr::kStackPointer));
  ws.orU8(hdr::kModeFlags, mode::kScratchAllocation);
}

void EndScratchBuild(Workspace& ws, uint32_t lastObject) {
  ws.clearU8(hdr::kModeFlags, mode::kScratchAllocation);
  const uint32_t scratchTop = ws.u32(hdr::kScratchTop);
  if (scratchTop < lastObject + obj::kHeaderBytes) RaiseSystemError(ws);
  ws.setU32(lastObject + obj::kSize, scratchTop - lastObject);
  ws.setU32(hdr::kHeapTop, scratchTop + 4);
}

namespace {

// ResumeLine's work, inline in StartLine, which every function line takes.
inline void ReadyLine(Workspace& ws, uint32_t lineOffset) {
  ws.setU32(hdr::kTokenCounter, 0);
  uint32_t length = ws.u16(lineOffset + 18);
  uint8_t keyword = ws.u8(lineOffset + 21);
  if (length == kLongLineMark) {
    length = ws.u32(lineOffset + 20);
    keyword = ws.u8(lineOffset + 25);
  }
  ws.setU8(hdr::kLineKeyword, keyword);
  ws.setU32(hdr::kReadPosition, lineOffset + length + 18);
  ws.statementCursor = {lineOffset, lineOffset + 18};
  ws.orU16(hdr::kExecFlags, exec::kLineStarted);
  // The mark owns nothing: no owner to follow through a compaction.
  const uint32_t slot = ReserveStackSlot(ws);
  ws.setU32(hdr::kStackPointer, slot);
  WriteStackEntry(ws, slot, StackEntry{entry::kLineStartTag, 0, 0});
}

}  // namespace

void ResumeLine(Workspace& ws, uint32_t lineOffset) { ReadyLine(ws, lineOffset); }

void StartLine(Workspace& ws, uint32_t lineOffset) {
  ws.setU32(hdr::kCurrentLine, lineOffset);
  ws.setU8(lineOffset + obj::kTag, obj::kOwnerHeader);
  ws.setU32(lineOffset + obj::kBackPointer, uint32_t(hdr::kCurrentLine));
  ReadyLine(ws, lineOffset);
}

}  // namespace zelk
