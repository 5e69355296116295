// Pushing and popping state-indicator frames: every field of the level that
// is suspended goes into the frame, and objects the header owned (the current
// line, the result register's value, the error message) are re-owned by the
// frame's words so that compaction keeps them.
#include "interpreter/engine/state_indicator.h"

#include "interpreter/engine/errors.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"

namespace zelk {

namespace {

constexpr uint16_t kFlagsKeptOnPop = exec::kAttentionPending | exec::kDefinitionMode;
constexpr uint8_t kRegisterOwns = 0x80;

// The object at `object` (if any) now belongs to the u32 at `slot`.
void Reown(Workspace& ws, uint32_t object, int64_t slot, uint8_t ownerKind) {
  if (object == 0) return;
  const int64_t backPointer = ownerKind == obj::kOwnerStack ? slot - 2 : slot;
  ws.setU32(object + obj::kBackPointer, uint32_t(backPointer));
  ws.setU8(object + obj::kTag, uint8_t((ws.u8(object + obj::kTag) & ~obj::kOwnerKindMask) | ownerKind));
}

void MakeRoom(Workspace& ws, uint32_t room, uint32_t frameBytes) {
  for (;;) {
    const int64_t free = int64_t(ws.u32(hdr::kStackPointer)) - int64_t(ws.u32(hdr::kHeapTop));
    if (free > int64_t(room) && int64_t(frameBytes) < free - int64_t(room)) return;
    if (ws.i32(hdr::kHoleBytes) == 0) RaiseWsFull(ws);
    ForceCompaction(ws);
  }
}

}  // namespace

uint32_t PushSiFrame(Workspace& ws, uint32_t room, uint32_t frameBytes, uint16_t entryCount) {
  MakeRoom(ws, room, frameBytes);
  const uint32_t sp = ws.u32(hdr::kStackPointer);
  const uint32_t link = sp - 4;
  const uint32_t f = link - uint32_t(siframe::kBodyBytes);
  for (int64_t i = 0; i < siframe::kBodyBytes; i += 4) ws.setU32(f + i, 0);
  ws.setU32(link, ws.u32(hdr::kSiHead));
  ws.setU32(hdr::kSiHead, link);
  ws.setU16(f + siframe::kEntryCount, entryCount);

  const uint8_t modeFlags = ws.u8(hdr::kModeFlags);
  const bool immediate = ws.u16(hdr::kExecFlags) & exec::kImmediate;
  if ((modeFlags & mode::kSaveErrorState) || (immediate && !(modeFlags & mode::kExecuteFrame))) {
    const uint32_t message = ws.u32(hdr::kErrorMessage);
    ws.setU32(f + siframe::kErrorMessage, message);
    Reown(ws, message, f + siframe::kErrorMessage, obj::kOwnerHeader);
    ws.setU32(hdr::kErrorMessage, 0);
    ws.setU16(f + siframe::kErrorClass, ws.u16(hdr::kErrorClass) & 0x7FFF);
    ws.setU16(f + siframe::kErrorSubcode, ws.u16(hdr::kErrorSubcode) & 0x7FFF);
    ws.setU16(hdr::kErrorClass, 0);
    ws.setU16(hdr::kErrorSubcode, 0);
  } else {
    ws.setU16(f + siframe::kErrorClass, siframe::kNotSaved);
    ws.setU16(f + siframe::kErrorSubcode, siframe::kNotSaved);
  }
  if (modeFlags & mode::kSaveErrorState)
    ws.clearU8(hdr::kModeFlags, mode::kSaveErrorState);
  else
    ws.clearU8(hdr::kModeFlags, mode::kExecuteFrame);

  ws.setU32(f + siframe::kBinding, ws.u32(hdr::kRunningBinding));
  ws.setU16(f + siframe::kSymbol, ws.u16(hdr::kRunningSymbol));
  ws.setU16(f + siframe::kExecFlags, ws.u16(hdr::kExecFlags));
  const uint32_t line = ws.u32(hdr::kCurrentLine);
  ws.setU32(f + siframe::kLine, line);
  Reown(ws, line, f + siframe::kLine, obj::kOwnerHeader);
  ws.setU32(hdr::kCurrentLine, 0);

  const uint8_t tag = ws.u8(hdr::kResultRegister);
  const uint32_t value = ws.u32(hdr::kResultRegister + 2);
  ws.setU8(f + siframe::kRegister, tag);
  ws.setU8(f + siframe::kRegister + 1, ws.u8(hdr::kResultRegister + 1));
  ws.setU32(f + siframe::kRegister + 2, value);
  if (tag & kRegisterOwns) Reown(ws, value, f + siframe::kRegister + 2, obj::kOwnerStack);
  for (int64_t i = 0; i < 6; ++i) ws.setU8(hdr::kResultRegister + i, 0);

  ws.setU32(f + siframe::kStackPointer, sp);
  ws.setU32(f + siframe::kLineNumber, ws.u32(hdr::kLineNumber));
  ws.setU16(f + siframe::kErrorTokenCount, ws.u16(hdr::kErrorTokenCount));
  ws.setU16(hdr::kErrorTokenCount, 0);
  ws.setU16(f + siframe::kTokenCounter, uint16_t(ws.u32(hdr::kTokenCounter)));
  // The read position is kept relative to the line, which compaction may
  // move while the level waits.
  uint32_t readPosition = ws.u32(hdr::kReadPosition);
  if (line != 0) readPosition -= line;
  readPosition &= ~siframe::kReadPositionFlag;
  if (ws.u8(hdr::kOutputFlags) & outflag::kTraced) readPosition |= siframe::kReadPositionFlag;
  ws.clearU8(hdr::kOutputFlags, outflag::kTraced);
  ws.setU32(f + siframe::kReadPosition, readPosition);
  ws.setU32(f + siframe::kLevelKind, ws.u32(hdr::kLevelKind));
  ws.setU32(f + siframe::kErrorTrap, ws.u32(hdr::kErrorTrap));
  if (ws.u32(hdr::kErrorTrap) != 0) {
    ws.orU16(hdr::kExecFlags, exec::kErrorsToCaller);
    ws.setU32(hdr::kErrorTrap, 0);
  }
  return f;
}

uint32_t PopSiFrame(Workspace& ws) {
  const uint32_t link = ws.u32(hdr::kSiHead);
  if (link == 0 || link == ws.size() - 4 || ws.u32(link) == 0) RaiseSystemError(ws);
  const uint32_t f = link - uint32_t(siframe::kBodyBytes);

  if (ws.u16(f + siframe::kErrorClass) != siframe::kNotSaved) {
    // The level's own last error gives way to the one saved with the caller.
    ReleaseErrorMessage(ws);
    const uint32_t message = ws.u32(f + siframe::kErrorMessage);
    ws.setU32(hdr::kErrorMessage, message);
    Reown(ws, message, hdr::kErrorMessage, obj::kOwnerHeader);
    ws.setU16(hdr::kErrorClass, ws.u16(f + siframe::kErrorClass));
    ws.setU16(hdr::kErrorSubcode, ws.u16(f + siframe::kErrorSubcode));
  }
  ws.setU32(hdr::kRunningBinding, ws.u32(f + siframe::kBinding));
  ws.setU16(hdr::kRunningSymbol, ws.u16(f + siframe::kSymbol));
  const uint32_t line = ws.u32(f + siframe::kLine);
  ws.setU32(hdr::kCurrentLine, line);
  // The level goes on within a statement: its record is found again when
  // the executor reads the statement's start marker.
  ws.statementCursor = {};
  Reown(ws, line, hdr::kCurrentLine, obj::kOwnerHeader);

  const uint8_t tag = ws.u8(f + siframe::kRegister);
  const uint32_t value = ws.u32(f + siframe::kRegister + 2);
  ws.setU8(hdr::kResultRegister, tag);
  ws.setU8(hdr::kResultRegister + 1, ws.u8(f + siframe::kRegister + 1));
  ws.setU32(hdr::kResultRegister + 2, value);
  if (tag & kRegisterOwns) Reown(ws, value, hdr::kResultRegister + 2, obj::kOwnerStack);

  ws.setU32(hdr::kStackPointer, ws.u32(f + siframe::kStackPointer));
  ws.setU32(hdr::kLineNumber, ws.u32(f + siframe::kLineNumber));
  ws.setU32(hdr::kTokenCounter, ws.u16(f + siframe::kTokenCounter));
  ws.setU16(hdr::kErrorTokenCount, ws.u16(f + siframe::kErrorTokenCount));
  const uint32_t readPosition = ws.u32(f + siframe::kReadPosition);
  ws.setU32(hdr::kReadPosition, (readPosition & ~siframe::kReadPositionFlag) + line);
  if (readPosition & siframe::kReadPositionFlag) ws.orU8(hdr::kOutputFlags, outflag::kTraced);
  ws.setU32(hdr::kLevelKind, ws.u32(f + siframe::kLevelKind));
  ws.setU32(hdr::kErrorTrap, ws.u32(f + siframe::kErrorTrap));
  const uint16_t saved = ws.u16(f + siframe::kExecFlags);
  ws.setU16(hdr::kExecFlags, uint16_t((ws.u16(hdr::kExecFlags) & kFlagsKeptOnPop) |
                                      (saved & ~exec::kAttentionPending)));
  ws.setU32(hdr::kSiHead, ws.u32(link));
  return f;
}

}  // namespace zelk
