// The APL stack (6-byte entries growing downward from the end of the
// workspace), the result register, the descriptor save stack and the start of
// a tokenized line.  Entries own the objects of the values they carry, so
// pushing moves ownership.
#pragma once

#include <cstdint>
#include <cstring>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"

namespace zelk {

struct StackEntry {
  uint8_t tag = 0;    // bit 7 owns the object; bits 0-6 the syntactic class
  uint8_t aux = 0;    // 1: an assignment's result, not displayed
  uint32_t value = 0; // object offset, name token, symbol code or inline value
};

// The syntactic class of an entry's tag.
inline uint8_t ClassOf(uint8_t tag) { return tag & entry::kClassMask; }

// The offset of the top entry.
inline uint32_t StackPointer(const ImageAccess& ws) { return ws.u32(hdr::kStackPointer); }

// A line reached while stepping (stop mode 1): whether it is passed by.
// Stepping over (resume mode 1) passes lines deeper than the last stop (a
// smaller stack pointer); running to the end of the function (resume mode
// 3) passes those at the same depth as well.
inline bool SteppingPassesLine(int resumeMode, uint32_t stackPointer, uint32_t lastStopStackPointer) {
  if (resumeMode == 1) return stackPointer < lastStopStackPointer;
  if (resumeMode == 3) return stackPointer <= lastStopStackPointer;
  return false;
}

// The statement mark: the line-start tag with a zero low value byte.
inline bool IsStatementMark(const StackEntry& e) {
  return e.tag == entry::kLineStartTag && (e.value & 0xFF) == 0;
}

// The entry `n` places below the top (0 = the top).
inline uint32_t StackEntryOffset(const ImageAccess& ws, uint32_t n) {
  return StackPointer(ws) + n * entry::kBytes;
}

// The entry whose bytes start at p, taken from a span the caller checked.
inline StackEntry StackEntryFromBytes(const uint8_t* p) {
  StackEntry e;
  e.tag = p[entry::kTag];
  e.aux = p[entry::kAux];
  std::memcpy(&e.value, p + entry::kValue, sizeof e.value);
  return e;
}

// An entry is read and written whole, with one range check: the executor
// does so at every token.
inline StackEntry ReadStackEntry(const ImageAccess& ws, uint32_t offset) {
  return StackEntryFromBytes(ws.at(offset, entry::kBytes));
}
inline void WriteStackEntry(ImageAccess& ws, uint32_t offset, const StackEntry& e) {
  uint8_t* p = ws.at(offset, entry::kBytes);
  p[entry::kTag] = e.tag;
  p[entry::kAux] = e.aux;
  std::memcpy(p + entry::kValue, &e.value, sizeof e.value);
}

// Stores an entry at a slot (a stack slot or the result register) and, when
// it owns an object, makes that slot the owner.
inline void MoveEntryTo(ImageAccess& ws, uint32_t slot, const StackEntry& e) {
  WriteStackEntry(ws, slot, e);
  if ((e.tag & entry::kOwns) && e.value != 0) {
    ws.setU32(e.value + obj::kBackPointer, slot);
    ws.orU8(e.value + obj::kTag, obj::kOwnerStack);
  }
}

// The slot below the top entry when at least 50 bytes of free space lie
// below it, above the heap top (or the scratch top while a result is built
// in the scratch area); 0 when there is less.
inline uint32_t FreeStackSlot(const ImageAccess& ws) {
  const uint64_t sp = ws.u32(hdr::kStackPointer);
  const uint64_t floor = (ws.u8(hdr::kModeFlags) & mode::kScratchAllocation)
                             ? ws.u32(hdr::kScratchTop)
                             : ws.u32(hdr::kHeapTop);
  if (sp >= entry::kBytes && floor + kStackMargin < sp - entry::kBytes)
    return uint32_t(sp - entry::kBytes);
  return 0;
}

// The free slot after compacting the heap; WS FULL when compaction is not
// allowed or does not make the room.
uint32_t ReserveStackSlotByCompacting(Workspace& ws);

// The new top slot, with at least 50 bytes of free space below it: compacts
// when the room above the heap top is short, WS FULL when that does not make
// it.  The stack pointer is not moved.
inline uint32_t ReserveStackSlot(Workspace& ws) {
  const uint32_t slot = FreeStackSlot(ws);
  return slot != 0 ? slot : ReserveStackSlotByCompacting(ws);
}

// Pushes a copy of an entry; when it owns an object, ownership moves to the
// new slot (the caller discards or overwrites the source).  Compacts when the
// room above the heap top is short and raises WS FULL when compaction does not
// make it.  Returns the new slot's offset.
uint32_t PushStackEntry(Workspace& ws, const StackEntry& e);
// Pushes the all-zero entry (the absent left argument).
inline uint32_t PushEmptyEntry(Workspace& ws) {
  const uint32_t slot = ReserveStackSlot(ws);
  ws.setU32(hdr::kStackPointer, slot);
  WriteStackEntry(ws, slot, StackEntry{});
  return slot;
}
// Pops the top entry and returns it; ownership stays with the caller, who
// stores the entry somewhere and re-aims the object (MoveEntryTo does both).
// SYSTEM ERROR when the stack is empty.
inline StackEntry PopStackEntry(Workspace& ws) {
  const uint32_t sp = ws.u32(hdr::kStackPointer);
  if (uint64_t(sp) + entry::kBytes > uint64_t(ws.size()) - 4) RaiseSystemError(ws);
  const StackEntry e = ReadStackEntry(ws, sp);
  ws.setU32(hdr::kStackPointer, sp + entry::kBytes);
  return e;
}

// 1 when the entry n places below the top (0 = the top) is the line-start
// mark: tag 5 with a zero low value byte.
inline int IsLineStartBelow(const ImageAccess& ws, uint32_t n) {
  const uint64_t at = uint64_t(ws.u32(hdr::kStackPointer)) + uint64_t(n) * entry::kBytes;
  if (at + entry::kBytes > ws.size()) return 0;
  const uint8_t* p = ws.at(int64_t(at), entry::kBytes);
  return p[entry::kTag] == entry::kLineStartTag && p[entry::kValue] == 0;
}

// The descriptor save stack, growing downward from the stack pointer while a
// result is built in the scratch area.
void SaveLeftDescriptor(Workspace& ws);
void SaveRightDescriptor(Workspace& ws);
void SaveResultDescriptor(Workspace& ws);
void RestoreLeftDescriptor(Workspace& ws);
void RestoreRightDescriptor(Workspace& ws);
void RestoreResultDescriptor(Workspace& ws);
void PushSaveBytes(Workspace& ws, uint32_t n, const uint8_t* bytes);
void PopSaveStack(Workspace& ws, uint32_t n, uint8_t* destination);

// The scratch area: a nested result is built in place at the end of the last
// heap object (the one just allocated at the heap top).  Begin sets the
// scratch top and the save stack; End makes that object cover what was built
// and moves the heap top past it.
void BeginScratchBuild(Workspace& ws);
void EndScratchBuild(Workspace& ws, uint32_t lastObject);

// Makes a tokenized line the current line and readies it to be read from its
// end: token counter 0, read position, keyword byte, line-start mark.
void StartLine(Workspace& ws, uint32_t lineOffset);
// The same for a line that is already current.
void ResumeLine(Workspace& ws, uint32_t lineOffset);

}  // namespace zelk
