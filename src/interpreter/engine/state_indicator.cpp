// Pushing and popping state-indicator frames: every field of the level that
// is suspended goes into the frame, and objects the header owned (the current
// line, the result register's value, the error message) are re-owned by the
// frame's words so that compaction keeps them.
#include "interpreter/engine/state_indicator.h"

#include <algorithm>
#include <cstring>
#include <utility>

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
  // The header through a local copy of the accessor, the frame's words
  // through one range check; nothing below allocates.
  ImageAccess image = ws;
  const uint32_t sp = image.u32(hdr::kStackPointer);
  const uint32_t link = sp - 4;
  const uint32_t f = link - uint32_t(siframe::kBodyBytes);
  uint8_t* frame = image.at(f, siframe::kBodyBytes + 4);
  const auto put32 = [frame](int64_t field, uint32_t v) { std::memcpy(frame + field, &v, 4); };
  const auto put16 = [frame](int64_t field, uint16_t v) { std::memcpy(frame + field, &v, 2); };
  std::memset(frame, 0, size_t(siframe::kBodyBytes));
  put32(siframe::kBodyBytes, image.u32(hdr::kSiHead));
  image.setU32(hdr::kSiHead, link);
  put16(siframe::kEntryCount, entryCount);

  const uint8_t modeFlags = image.u8(hdr::kModeFlags);
  const bool immediate = image.u16(hdr::kExecFlags) & exec::kImmediate;
  if ((modeFlags & mode::kSaveErrorState) || (immediate && !(modeFlags & mode::kExecuteFrame))) {
    const uint32_t message = image.u32(hdr::kErrorMessage);
    put32(siframe::kErrorMessage, message);
    Reown(ws, message, f + siframe::kErrorMessage, obj::kOwnerHeader);
    image.setU32(hdr::kErrorMessage, 0);
    put16(siframe::kErrorClass, image.u16(hdr::kErrorClass) & 0x7FFF);
    put16(siframe::kErrorSubcode, image.u16(hdr::kErrorSubcode) & 0x7FFF);
    image.setU16(hdr::kErrorClass, 0);
    image.setU16(hdr::kErrorSubcode, 0);
  } else {
    put16(siframe::kErrorClass, siframe::kNotSaved);
    put16(siframe::kErrorSubcode, siframe::kNotSaved);
  }
  if (modeFlags & mode::kSaveErrorState)
    image.clearU8(hdr::kModeFlags, mode::kSaveErrorState);
  else
    image.clearU8(hdr::kModeFlags, mode::kExecuteFrame);

  put32(siframe::kBinding, image.u32(hdr::kRunningBinding));
  put16(siframe::kSymbol, image.u16(hdr::kRunningSymbol));
  put16(siframe::kExecFlags, image.u16(hdr::kExecFlags));
  const uint32_t line = image.u32(hdr::kCurrentLine);
  put32(siframe::kLine, line);
  Reown(ws, line, f + siframe::kLine, obj::kOwnerHeader);
  image.setU32(hdr::kCurrentLine, 0);

  uint8_t* reg = image.at(hdr::kResultRegister, entry::kBytes);
  const uint8_t tag = reg[0];
  uint32_t value;
  std::memcpy(&value, reg + 2, 4);
  std::memcpy(frame + siframe::kRegister, reg, entry::kBytes);
  if (tag & kRegisterOwns) Reown(ws, value, f + siframe::kRegister + 2, obj::kOwnerStack);
  std::memset(reg, 0, entry::kBytes);

  put32(siframe::kStackPointer, sp);
  put32(siframe::kLineNumber, image.u32(hdr::kLineNumber));
  put16(siframe::kErrorTokenCount, image.u16(hdr::kErrorTokenCount));
  image.setU16(hdr::kErrorTokenCount, 0);
  put16(siframe::kTokenCounter, uint16_t(image.u32(hdr::kTokenCounter)));
  // The read position is kept relative to the line, which compaction may
  // move while the level waits.
  uint32_t readPosition = image.u32(hdr::kReadPosition);
  if (line != 0) readPosition -= line;
  readPosition &= ~siframe::kReadPositionFlag;
  if (image.u8(hdr::kOutputFlags) & outflag::kTraced) readPosition |= siframe::kReadPositionFlag;
  image.clearU8(hdr::kOutputFlags, outflag::kTraced);
  put32(siframe::kReadPosition, readPosition);
  put32(siframe::kLevelKind, image.u32(hdr::kLevelKind));
  // The new level starts without a trap; under its caller's trap, or called
  // from a function whose errors its caller takes, its errors surface in
  // the caller.  A line typed at a suspended function runs under neither,
  // whatever the function set: the function gets both back with its frame.
  put32(siframe::kErrorTrap, image.u32(hdr::kErrorTrap));
  const bool toCaller = RunningTrap(ws) != 0 || ErrorsGoToCaller(ws);
  image.setU32(hdr::kErrorTrap, 0);
  if (toCaller)
    image.orU16(hdr::kExecFlags, exec::kErrorsToCaller);
  else
    image.clearU16(hdr::kExecFlags, exec::kErrorsToCaller);
  return f;
}

uint32_t PopSiFrame(Workspace& ws) {
  ImageAccess image = ws;
  const uint32_t link = image.u32(hdr::kSiHead);
  if (link == 0 || link == image.size() - 4 || image.u32(link) == 0) RaiseSystemError(ws);
  const uint32_t f = link - uint32_t(siframe::kBodyBytes);
  const uint8_t* frame = image.at(f, siframe::kBodyBytes + 4);
  const auto get32 = [frame](int64_t field) {
    uint32_t v;
    std::memcpy(&v, frame + field, 4);
    return v;
  };
  const auto get16 = [frame](int64_t field) {
    uint16_t v;
    std::memcpy(&v, frame + field, 2);
    return v;
  };

  if (get16(siframe::kErrorClass) != siframe::kNotSaved) {
    // The level's own last error gives way to the one saved with the caller.
    ReleaseErrorMessage(ws);
    const uint32_t message = get32(siframe::kErrorMessage);
    image.setU32(hdr::kErrorMessage, message);
    Reown(ws, message, hdr::kErrorMessage, obj::kOwnerHeader);
    image.setU16(hdr::kErrorClass, get16(siframe::kErrorClass));
    image.setU16(hdr::kErrorSubcode, get16(siframe::kErrorSubcode));
  }
  image.setU32(hdr::kRunningBinding, get32(siframe::kBinding));
  image.setU16(hdr::kRunningSymbol, get16(siframe::kSymbol));
  const uint32_t line = get32(siframe::kLine);
  image.setU32(hdr::kCurrentLine, line);
  // The level goes on within a statement: its record is found again when
  // the executor reads the statement's start marker.
  ws.statementCursor = {};
  Reown(ws, line, hdr::kCurrentLine, obj::kOwnerHeader);

  uint8_t* reg = image.at(hdr::kResultRegister, entry::kBytes);
  std::memcpy(reg, frame + siframe::kRegister, entry::kBytes);
  const uint8_t tag = reg[0];
  uint32_t value;
  std::memcpy(&value, reg + 2, 4);
  if (tag & kRegisterOwns) Reown(ws, value, hdr::kResultRegister + 2, obj::kOwnerStack);

  image.setU32(hdr::kStackPointer, get32(siframe::kStackPointer));
  image.setU32(hdr::kLineNumber, get32(siframe::kLineNumber));
  image.setU32(hdr::kTokenCounter, get16(siframe::kTokenCounter));
  image.setU16(hdr::kErrorTokenCount, get16(siframe::kErrorTokenCount));
  const uint32_t readPosition = get32(siframe::kReadPosition);
  image.setU32(hdr::kReadPosition, (readPosition & ~siframe::kReadPositionFlag) + line);
  if (readPosition & siframe::kReadPositionFlag) image.orU8(hdr::kOutputFlags, outflag::kTraced);
  image.setU32(hdr::kLevelKind, get32(siframe::kLevelKind));
  image.setU32(hdr::kErrorTrap, get32(siframe::kErrorTrap));
  const uint16_t saved = get16(siframe::kExecFlags);
  image.setU16(hdr::kExecFlags, uint16_t((image.u16(hdr::kExecFlags) & kFlagsKeptOnPop) |
                                         (saved & ~exec::kAttentionPending)));
  const uint32_t head = get32(siframe::kBodyBytes);
  image.setU32(hdr::kSiHead, head);
  // The frames lie below one another on the stack: a hold whose level's
  // link word lies below the new head went with the level just left (one
  // that completed has handed its holds to its caller first).
  auto& held = ws.levelHolds.held;
  if (!held.empty()) {
    auto kept = held.begin();
    for (auto& hold : held) {
      if (hold.second < head)
        ws.levelHolds.released.push_back(hold.first);
      else
        *kept++ = hold;
    }
    held.erase(kept, held.end());
  }
  return f;
}

bool TypedLineRunning(const Workspace& ws) {
  const uint16_t flags = ws.u16(hdr::kExecFlags);
  return (flags & exec::kImmediate) && !(flags & exec::kExecuteInProgress);
}

bool TypedRoadRunning(const Workspace& ws) {
  uint16_t flags = ws.u16(hdr::kExecFlags);
  uint32_t link = ws.u32(hdr::kSiHead);
  // Each execute level's frame holds the flags of the level that ran it.
  while (flags & exec::kExecuteInProgress) {
    if (link < siframe::kBodyBytes || uint64_t(link) + 4 >= ws.size()) return false;
    flags = ws.u16(link - uint32_t(siframe::kBodyBytes) + siframe::kExecFlags);
    link = ws.u32(link);
  }
  return flags & exec::kImmediate;
}

uint32_t RunningTrap(const Workspace& ws) {
  return TypedLineRunning(ws) ? 0 : ws.u32(hdr::kErrorTrap);
}

bool ErrorsGoToCaller(const Workspace& ws) {
  return !TypedLineRunning(ws) && (ws.u16(hdr::kExecFlags) & exec::kErrorsToCaller);
}

void HoldCurrentLevel(Workspace& ws, uint64_t hold) {
  const uint32_t link = ws.u32(hdr::kSiHead);
  for (auto& held : ws.levelHolds.held)
    if (held.first == hold) {
      held.second = link;
      return;
    }
  ws.levelHolds.held.emplace_back(hold, link);
}

void KeepLevelHolds(Workspace& ws, const std::vector<uint64_t>& wanted) {
  auto& held = ws.levelHolds.held;
  held.erase(std::remove_if(held.begin(), held.end(),
                            [&](const auto& hold) {
                              return std::find(wanted.begin(), wanted.end(), hold.first) == wanted.end();
                            }),
             held.end());
}

void HandLevelHoldsToCaller(Workspace& ws) {
  const uint32_t link = ws.u32(hdr::kSiHead);
  if (ws.levelHolds.held.empty() || link == ws.size() - 4) return;
  const uint32_t caller = ws.u32(link);
  for (auto& hold : ws.levelHolds.held)
    if (hold.second == link) hold.second = caller;
}

void ReleaseAllLevelHolds(Workspace& ws) {
  for (const auto& hold : ws.levelHolds.held) ws.levelHolds.released.push_back(hold.first);
  ws.levelHolds.held.clear();
}

std::vector<uint64_t> TakeReleasedLevelHolds(Workspace& ws) {
  return std::exchange(ws.levelHolds.released, {});
}

}  // namespace zelk
