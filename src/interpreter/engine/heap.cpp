// Heap objects: allocation at the heap top and in the scratch area, release,
// compaction with owner re-aiming, and the heap verifier.
#include "interpreter/engine/heap.h"
#include "interpreter/engine/heap_reuse.h"

#include <algorithm>
#include <cstring>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/host_memory.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/workspace_check.h"

namespace zelk {

uint64_t FreeWorkspaceBytes(const Workspace& ws) {
  return uint64_t(ws.u32(hdr::kStackPointer)) - ws.u32(hdr::kHeapTop) +
         uint32_t(ws.i32(hdr::kHoleBytes));
}

void RequireFreeBytes(Workspace& ws, uint64_t bytes) {
  if (bytes > FreeWorkspaceBytes(ws)) RaiseWsFull(ws);
}

namespace {

constexpr int64_t kResultType = hdr::kResultDescriptor + desc::kType;
constexpr int64_t kResultHolderPointer = hdr::kResultDescriptor + desc::kHolderPointer;
constexpr int64_t kResultOwnHolder = hdr::kResultDescriptor + desc::kOwnHolder;
constexpr int64_t kResultCursor = hdr::kResultDescriptor + desc::kCursor;
constexpr int64_t kResultCount = hdr::kResultDescriptor + desc::kCount;
constexpr int64_t kResultStride = hdr::kResultDescriptor + desc::kStride;
constexpr int64_t kResultItems = hdr::kResultDescriptor + desc::kBitBuffer;
constexpr int64_t kResultBits = hdr::kResultDescriptor + desc::kBitsLeft;

bool IsKnownType(uint8_t type) {
  switch (type) {
    case etype::kBoolean:
    case etype::kInteger:
    case etype::kFloat:
    case etype::kCharacter:
    case etype::kCell16:
    case etype::kNested:
    case etype::kIndexVector:
      return true;
    default:
      return false;
  }
}

// Largest element count a type may have before the byte count stops fitting.
// An index vector holds one word whatever its length.
int64_t CountLimit(uint8_t type) {
  switch (type) {
    case etype::kInteger:
    case etype::kNested:
      return 0x1FFFFFFE;
    case etype::kFloat:
      return 0x0FFFFFFE;
    case etype::kCell16:
      return 0x07FFFFFE;
    default:
      return INT64_MAX;
  }
}

void CloseHoles(Workspace& ws, bool keepSpareRoom);

// Whether the holes are worth closing before the heap top moves on: a loop
// that makes and drops small objects leaves holes behind it, and without this
// the heap top would march through the whole free space, every new object on
// memory the cache has not seen, until the room ran out.  Compacting once the
// holes hold at least kEagerHoleBytes (heap_reuse.h) and at least half the
// bytes from the lowest hole to the top moves no more live bytes than it
// frees, and keeps such a loop on the same few warm pages.
bool HolesCrowdHeapTop(const Workspace& ws) {
  const int64_t holes = RealHoleBytes(ws);
  if (holes < kEagerHoleBytes) return false;
  const uint32_t lowest = ws.u32(hdr::kLowestHole);
  return lowest != 0 && 2 * uint64_t(holes) >= uint64_t(ws.u32(hdr::kHeapTop)) - lowest;
}

// Makes room for `size` bytes plus the back-pointer word at the heap top:
// compacts while there are holes, WS FULL when there are none.  In heap-check
// mode it compacts first every time, so stale offsets show at once.
[[gnu::noinline]] uint32_t HeapTopWithRoomByCompacting(Workspace& ws, uint64_t size) {
  if ((ws.heapCheck && RealHoleBytes(ws) != 0) || HolesCrowdHeapTop(ws)) CloseHoles(ws, true);
  for (;;) {
    uint64_t top = ws.u32(hdr::kHeapTop);
    // The stack pointer must lie more than size + 100 bytes above the heap top.
    if (uint64_t(ws.u32(hdr::kStackPointer)) > top + size + kHeapMargin) return uint32_t(top);
    if (ws.i32(hdr::kHoleBytes) == 0) RaiseWsFull(ws);
    ForceCompaction(ws);
  }
}

// The heap top when the room is there and nothing is to be compacted first
// (FitsAtTopWithoutCompacting: the common case, decided by the same tests),
// else the way above.
inline uint32_t HeapTopWithRoom(Workspace& ws, uint64_t size) {
  const uint64_t top = ws.u32(hdr::kHeapTop);
  if (FitsAtTopWithoutCompacting(ws, top, size)) return uint32_t(top);
  return HeapTopWithRoomByCompacting(ws, size);
}

// Makes the object at `at` one the stack entry `backPointer` owns, with no
// flags and no line word, through one range check over its header; returns
// the object's header bytes for the caller's own fields.
inline uint8_t* GiveObjectToStackEntry(Workspace& ws, uint32_t at, uint32_t backPointer) {
  uint8_t* head = ws.at(int64_t(at) + obj::kBackPointer, obj::kShape - obj::kBackPointer);
  uint8_t* object = head - obj::kBackPointer;
  std::memcpy(object + obj::kBackPointer, &backPointer, 4);
  object[obj::kTag] = obj::kOwnerStack;
  object[obj::kFlags] = 0;
  constexpr uint16_t kNoLine = 0;
  std::memcpy(object + obj::kLineWord, &kNoLine, 2);
  return object;
}

// Writes the header of a new heap object at the heap top (its owner fields
// and size) and moves the top.  Returns the object's header bytes for the
// caller's own fields.
inline uint8_t* PlaceObjectAtTop(Workspace& ws, uint32_t at, uint32_t size, uint32_t backPointer) {
  ws.setU32(hdr::kHeapTop, at + size + 4);
  uint8_t* object = GiveObjectToStackEntry(ws, at, backPointer);
  std::memcpy(object + obj::kSize, &size, 4);
  return object;
}

uint32_t AllocateArrayWorker(Workspace& ws, int64_t count, uint32_t shapeBytes, uint8_t type,
                             uint32_t extraBytes) {
  const bool inScratch = (ws.u8(hdr::kModeFlags) & mode::kScratchAllocation) != 0;
  ws.setU16(kResultBits, 0);
  uint32_t entryOffset = 0;
  if (!inScratch) entryOffset = PushEmptyEntry(ws);

  ws.setU8(kResultType, type);
  ws.setU32(kResultCount, uint32_t(count));
  ws.setU32(hdr::kLastAllocCount, uint32_t(count));
  if (count < 0) RaiseWsFull(ws);
  if (!IsKnownType(type)) RaiseNonceError(ws);
  if (count > CountLimit(type)) RaiseWsFull(ws);

  uint64_t dataBytes = ElementDataBytes(type, uint64_t(count));
  if (type == etype::kIndexVector) dataBytes = 4;
  if (type == etype::kNested) dataBytes += extraBytes;
  ws.setU32(kResultStride, ElementSizeOfType(type));
  const uint32_t cursor = 12 + shapeBytes;
  ws.setU32(kResultCursor, cursor);
  // 12 + shape + data, rounded up to a multiple of 4.
  const uint64_t size = (uint64_t(shapeBytes) + dataBytes + 15) & ~uint64_t(3);
  if (size > ws.size()) RaiseWsFull(ws);

  uint32_t at;
  if (inScratch) {
    const uint64_t top = ws.u32(hdr::kScratchTop);
    if (top + size + kScratchMargin >= ws.u32(hdr::kSaveStackPointer)) RaiseWsFull(ws);
    at = uint32_t(top);
    ws.setU32(hdr::kScratchTop, uint32_t(top + size));
    // An item's head: tag, flags and line word 0 (free space holds anything).
    ws.setU32(at, 0);
    ws.setU32(at + obj::kSize, uint32_t(size));
    ws.setU32(kResultOwnHolder, at);
    ws.setU32(kResultHolderPointer, uint32_t(kResultOwnHolder));
  } else {
    at = HeapTopWithRoom(ws, size);
    uint8_t* object = PlaceObjectAtTop(ws, at, uint32_t(size), entryOffset);
    object[obj::kType] = type;
    object[obj::kZero] = 0;
    const uint16_t rankBytes = uint16_t(shapeBytes);
    std::memcpy(object + obj::kRankBytes, &rankBytes, 2);
    WriteStackEntry(ws, entryOffset, StackEntry{uint8_t(entry::kOwns | 1), 0, at});
    ws.setU32(kResultHolderPointer, entryOffset + entry::kValue);
    if (type == etype::kNested) ws.setU32(kResultItems, cursor + 4 * uint32_t(count));
    return at + obj::kShape;
  }
  ws.setU8(at + obj::kType, type);
  ws.setU8(at + obj::kZero, 0);
  ws.setU16(at + obj::kRankBytes, uint16_t(shapeBytes));
  if (type == etype::kNested) ws.setU32(kResultItems, cursor + 4 * uint32_t(count));
  return at + obj::kShape;
}

// Finishes a one-element array at `at` held by the stack entry at
// `entryOffset`: its type, rank and unit shape, the entry, and the result
// descriptor over it, every field as AllocateArrayWorker leaves it.
uint32_t DressSingleNumber(Workspace& ws, uint32_t at, uint32_t entryOffset, uint32_t rank,
                           uint8_t type) {
  ImageAccess image = ws;
  const uint32_t shapeBytes = 4 * rank;
  uint8_t* object = image.at(int64_t(at) + obj::kType, 4 + int64_t(shapeBytes)) - obj::kType;
  object[obj::kType] = type;
  object[obj::kZero] = 0;
  const uint16_t rankBytes = uint16_t(shapeBytes);
  std::memcpy(object + obj::kRankBytes, &rankBytes, 2);
  constexpr uint32_t kUnit = 1;
  for (uint32_t i = 0; i < rank; ++i) std::memcpy(object + obj::kShape + 4 * i, &kUnit, 4);
  WriteStackEntry(image, entryOffset, StackEntry{uint8_t(entry::kOwns | 1), 0, at});
  uint8_t* d = image.at(hdr::kResultDescriptor, desc::kBytes);
  const auto put32 = [d](int64_t field, uint32_t v) { std::memcpy(d + field, &v, 4); };
  constexpr uint16_t kNoBits = 0;
  std::memcpy(d + desc::kBitsLeft, &kNoBits, 2);
  d[desc::kType] = type;
  put32(desc::kCount, 1);
  put32(desc::kStride, ElementSizeOfType(type));
  put32(desc::kCursor, 12 + shapeBytes);
  put32(desc::kHolderPointer, entryOffset + uint32_t(entry::kValue));
  image.setU32(hdr::kLastAllocCount, 1);
  return at + uint32_t(obj::kShape) + shapeBytes;
}

}  // namespace

uint32_t AllocateArray(Workspace& ws, int64_t count, uint32_t shapeBytes, uint8_t type,
                       uint32_t extraBytes) {
  return AllocateArrayWorker(ws, count, shapeBytes, type, extraBytes);
}

uint32_t AllocateSingleNumber(Workspace& ws, uint32_t rank, uint8_t type) {
  if (ws.u8(hdr::kModeFlags) & mode::kScratchAllocation) {
    const uint32_t shape = AllocateArray(ws, 1, 4 * rank, type);
    for (uint32_t i = 0; i < rank; ++i) ws.setU32(shape + 4 * i, 1);
    return shape + 4 * rank;
  }
  const uint32_t entryOffset = PushEmptyEntry(ws);
  const uint32_t size = SingleNumberBytes(type, rank);
  const uint32_t at = HeapTopWithRoom(ws, size);
  PlaceObjectAtTop(ws, at, size, entryOffset);
  return DressSingleNumber(ws, at, entryOffset, rank, type);
}

uint32_t TakeAsSingleNumber(Workspace& ws, uint32_t holder, uint32_t rank, uint8_t type) {
  const uint32_t at = ws.u32(holder);
  if (ws.u8(hdr::kModeFlags) & mode::kScratchAllocation || at == 0 ||
      ws.u32(at + obj::kSize) != SingleNumberBytes(type, rank))
    return 0;
  const uint32_t entryOffset = PushEmptyEntry(ws);
  // The push may have compacted: the holder names the object where it is now.
  const uint32_t object = ws.u32(holder);
  ws.setU32(holder, 0);
  GiveObjectToStackEntry(ws, object, entryOffset);
  return DressSingleNumber(ws, object, entryOffset, rank, type);
}

void PushQuietEmptyVector(Workspace& ws) {
  const uint32_t shape = AllocateArray(ws, 0, 4, etype::kInteger);
  ws.setU32(shape, 0);
  ws.setU8(StackPointer(ws) + entry::kAux, 1);
}

uint32_t AllocateRawObject(Workspace& ws, uint32_t bytes) {
  const uint64_t size = (uint64_t(bytes) + 11) & ~uint64_t(3);
  if (size > ws.size()) RaiseWsFull(ws);
  const uint32_t at = HeapTopWithRoom(ws, size);
  PlaceObjectAtTop(ws, at, uint32_t(size), uint32_t(hdr::kResultRegister));
  return at;
}

uint32_t CopyHeldObject(Workspace& ws, int64_t holder) {
  const uint32_t bytes = ws.u32(ws.u32(holder) + obj::kSize);
  const uint32_t copy = AllocateRawObject(ws, bytes - obj::kHeaderBytes);
  const uint32_t source = ws.u32(holder);
  std::memmove(ws.at(copy + obj::kHeaderBytes, bytes - obj::kHeaderBytes),
               ws.at(source + obj::kHeaderBytes, bytes - obj::kHeaderBytes),
               bytes - obj::kHeaderBytes);
  return copy;
}

uint32_t ScratchAllocate(Workspace& ws, uint32_t bytes) {
  const uint64_t size = (uint64_t(bytes) + 11) & ~uint64_t(3);
  const uint64_t top = ws.u32(hdr::kScratchTop);
  if (top + size + kScratchMargin >= ws.u32(hdr::kSaveStackPointer)) RaiseWsFull(ws);
  ws.setU32(hdr::kScratchTop, uint32_t(top + size));
  ws.setU32(top + obj::kSize, uint32_t(size));
  return uint32_t(top);
}

namespace {

// The spare room at `next`, after an object just released, is a hole like
// any other from now on.
inline void ReleaseSpareRoomAfter(Workspace& ws, uint64_t next) {
  if (next + obj::kHeaderBytes > ws.u32(hdr::kHeapTop)) return;
  uint8_t* head = ws.at(int64_t(next), obj::kHeaderBytes);
  if (!(head[obj::kTag] & obj::kFree) || !(head[obj::kFlags] & obj::kSpareRoom)) return;
  head[obj::kFlags] = uint8_t(head[obj::kFlags] & ~obj::kSpareRoom);
  uint32_t size;
  std::memcpy(&size, head + obj::kSize, 4);
  ws.spareRoomBytes -= std::min(ws.spareRoomBytes, size + 4);
}

// Writes the header of a free object at `at` (and a zero back-pointer word
// before it).
void WriteFreeObject(Workspace& ws, uint64_t at, uint32_t size, uint8_t tag, uint8_t flags) {
  uint8_t* head = ws.at(int64_t(at) + obj::kBackPointer, 4 + obj::kHeaderBytes) + 4;
  std::memset(head + obj::kBackPointer, 0, 4);
  head[obj::kTag] = tag;
  head[obj::kFlags] = flags;
  std::memset(head + obj::kLineWord, 0, 2);
  std::memcpy(head + obj::kSize, &size, 4);
}

}  // namespace

void ReleaseObject(Workspace& ws, uint32_t offset) {
  if (offset == 0) return;
  // The object's head through one range check; nothing below moves it.
  uint8_t* object = ws.at(offset, obj::kHeaderBytes);
  const uint8_t tag = object[obj::kTag];
  if (tag & obj::kFree) RaiseSystemError(ws);
  object[obj::kTag] = uint8_t(tag | obj::kFree);
  const uint8_t flags = object[obj::kFlags];
  uint32_t size;
  std::memcpy(&size, object + obj::kSize, 4);
  if (uint64_t(offset) + size + 4 == ws.u32(hdr::kHeapTop)) {
    // When the holes fill everything from the lowest of them up to this
    // object (objects lie end to end), all of it is free: the top drops to
    // the lowest hole and no compaction is left to do.  A loop whose objects
    // die in the order they were made then stays on the same few bytes.
    const uint32_t lowest = ws.u32(hdr::kLowestHole);
    const int64_t holes = ws.i32(hdr::kHoleBytes);
    if (lowest != 0 && holes != 0 && int64_t(offset) - int64_t(lowest) == holes) {
      ws.setU32(hdr::kHeapTop, lowest);
      ws.setU32(hdr::kLowestHole, 0);
      ws.setI32(hdr::kHoleBytes, 0);
      ws.spareRoomBytes = 0;
    } else {
      ws.setU32(hdr::kHeapTop, offset);
    }
  } else {
    const uint32_t lowest = ws.u32(hdr::kLowestHole);
    if (lowest == 0 || offset <= lowest) ws.setU32(hdr::kLowestHole, offset);
    ws.setI32(hdr::kHoleBytes, int32_t(int64_t(ws.i32(hdr::kHoleBytes)) + size + 4));
    ReleaseSpareRoomAfter(ws, uint64_t(offset) + size + 4);
  }
  if (flags & obj::kHoldsNames) ReleaseNameReferences(ws, offset);
}

bool ReleaseUnderSmallTopObject(Workspace& ws, uint32_t offset) {
  if (offset == 0) return false;
  const uint64_t top = ws.u32(hdr::kHeapTop);
  const uint8_t* head = ws.at(offset, obj::kHeaderBytes);
  uint32_t size;
  std::memcpy(&size, head + obj::kSize, 4);
  const uint64_t next = uint64_t(offset) + size + 4;
  if ((head[obj::kTag] & obj::kFree) || head[obj::kFlags] != 0 || next + obj::kHeaderBytes > top)
    return false;
  uint8_t* moving = ws.at(int64_t(next) + obj::kBackPointer, 4 + obj::kHeaderBytes) + 4;
  uint32_t bytes;
  std::memcpy(&bytes, moving + obj::kSize, 4);
  if (bytes > kSmallTopObjectBytes || next + bytes + 4 != top || moving[obj::kFlags] != 0 ||
      moving[obj::kTag] != obj::kOwnerStack)
    return false;
  uint32_t back;
  std::memcpy(&back, moving + obj::kBackPointer, 4);
  const int64_t slot = int64_t(back) + entry::kValue;
  if (ws.u32(slot) != next) return false;
  // The two objects lie end to end, the second the last: it moves down by
  // the first one's bytes, back pointer and all, and the top follows it.
  std::memmove(ws.at(int64_t(offset) + obj::kBackPointer, int64_t(bytes) + 4),
               ws.at(int64_t(next) + obj::kBackPointer, int64_t(bytes) + 4), size_t(bytes) + 4);
  ws.setU32(slot, offset);
  ws.setU32(hdr::kHeapTop, uint32_t(offset + bytes + 4));
  return true;
}

void ReleaseFrameObject(Workspace& ws, uint32_t frameOffset) {
  constexpr uint8_t kControlFrameMark = 254;
  if (ws.u8(frameOffset) != kControlFrameMark) return;
  const uint32_t object = ws.u32(frameOffset + 4);
  ws.setU32(frameOffset + 4, 0);
  ReleaseObject(ws, object);
  ws.setU8(frameOffset + 1, 0);
  ws.setU32(frameOffset + 8, 0);
}

int64_t OwnerSlotOf(const Workspace& ws, uint32_t offset) {
  const uint32_t back = ws.u32(offset + obj::kBackPointer);
  switch (ws.u8(offset + obj::kTag) & obj::kOwnerKindMask) {
    case obj::kOwnerHeader:
      return back;
    case obj::kOwnerStack:
      return int64_t(back) + entry::kValue;
    case obj::kOwnerSymbol:
      return int64_t(back) + symrec::kValue;
    case obj::kOwnerObject:
      return int64_t(back) + obj::kDependent;
    default:
      return -1;
  }
}

void SetOwner(Workspace& ws, uint32_t offset, uint8_t ownerKind, uint32_t backPointer) {
  ws.setU32(offset + obj::kBackPointer, backPointer);
  const uint8_t tag = ws.u8(offset + obj::kTag);
  ws.setU8(offset + obj::kTag, uint8_t((tag & ~obj::kOwnerKindMask) | ownerKind));
  ws.setU32(OwnerSlotOf(ws, offset), offset);
}

namespace {

// Slides the live objects down over the holes from the lowest one up,
// re-aiming every owner slot.  With `keepSpareRoom` a free object marked as
// spare room that follows a live one moves with it and stays, so that a
// growing value keeps its room; every other hole closes.
void CloseHoles(Workspace& ws, bool keepSpareRoom) {
  int64_t holes = ws.i32(hdr::kHoleBytes);
  uint64_t source = ws.u32(hdr::kLowestHole);
  uint64_t dest = source;
  const uint32_t first = FirstHeapObject(ws);
  if (source < first) RaiseSystemError(ws);
  ws.setU32(hdr::kLowestHole, 0);
  ws.setI32(hdr::kHoleBytes, 0);
  const uint64_t top = ws.u32(hdr::kHeapTop);
  const uint64_t firstMoved = source;
  bool cursorFollowed = false;
  // The lowest hole is the first free object: the one before it is live.
  bool afterLive = source != first;
  uint32_t keptLowest = 0;
  int64_t kept = 0;

  while (source != top) {
    if (source > top) RaiseSystemError(ws);
    const uint32_t size = ws.u32(source + obj::kSize);
    if (size < obj::kHeaderBytes || size % 4 != 0 || source + size + 4 > top) RaiseSystemError(ws);
    if (ws.u8(source + obj::kTag) & obj::kFree) {
      const int64_t bytes = int64_t(size) + 4;
      if (keepSpareRoom && afterLive && (ws.u8(source + obj::kFlags) & obj::kSpareRoom)) {
        WriteFreeObject(ws, dest, size, obj::kFree, obj::kSpareRoom);
        if (keptLowest == 0) keptLowest = uint32_t(dest);
        kept += bytes;
        dest += uint64_t(bytes);
      }
      holes -= bytes;
      source += uint64_t(bytes);
      afterLive = false;
      continue;
    }
    const int64_t slot = OwnerSlotOf(ws, uint32_t(source));
    if (slot < 0 || ws.u32(slot) != source) RaiseSystemError(ws);
    if (dest == source) {
      // Nothing closed below it yet (only spare room kept): it stays.
      source += size + 4;
      dest += size + 4;
      afterLive = true;
      continue;
    }
    ws.setU32(dest + obj::kBackPointer, ws.u32(source + obj::kBackPointer));
    // The destination always lies below the source: a move of overlapping ranges.
    std::memmove(ws.at(dest, size), ws.at(source, size), size);
    ws.setU32(slot, uint32_t(dest));
    ws.setU32(dest + size, 0);
    // The executor reads the current line by an offset into it.
    if (slot == hdr::kCurrentLine) {
      const uint32_t read = ws.u32(hdr::kReadPosition);
      if (read >= source && read <= source + size)
        ws.setU32(hdr::kReadPosition, uint32_t(read - (source - dest)));
    }
    // The target name a selective assignment waits for lies in a line that
    // may be the current one or a suspended level's.
    if (ws.selectiveStandIn > source && ws.selectiveStandIn < source + size)
      ws.selectiveStandIn -= uint32_t(source - dest);
    if (source == ws.statementCursor.line && slot == hdr::kCurrentLine) {
      ws.statementCursor.line = uint32_t(dest);
      ws.statementCursor.header -= uint32_t(source - dest);
      cursorFollowed = true;
    }
    const uint8_t flags = ws.u8(dest + obj::kFlags);
    const uint32_t dependent = ws.u32(dest + obj::kDependent);
    if ((flags & obj::kHoldsNames) && dependent != 0)
      ws.setU32(dependent + obj::kBackPointer, uint32_t(dest));
    source += size + 4;
    dest += size + 4;
    afterLive = true;
  }
  if (holes != 0) RaiseSystemError(ws);
  // A cursor into anything but the current line would be stale once moved.
  if (!cursorFollowed && ws.statementCursor.line >= firstMoved) ws.statementCursor = {};
  ws.setU32(hdr::kHeapTop, uint32_t(dest));
  ws.setU32(hdr::kLowestHole, keptLowest);
  ws.setI32(hdr::kHoleBytes, int32_t(kept));
  ws.spareRoomBytes = uint32_t(kept);
}

}  // namespace

void CompactWorkspace(Workspace& ws) {
  const int64_t holes = RealHoleBytes(ws);
  if (holes == 0 || holes <= int64_t(int32_t(ws.u32(hdr::kCompactionThreshold)))) return;
  CloseHoles(ws, true);
}

void ForceCompaction(Workspace& ws) {
  if (ws.i32(hdr::kHoleBytes) != 0) CloseHoles(ws, false);
  ws.spareRoomBytes = 0;
}

namespace {

// Room for a value of `newSize` bytes at the heap top, and as much again as
// spare room where the free space allows: the value at `holder` moves there
// with its owner, its old place becomes a hole, and the spare room a marked
// free object after it.  False, with nothing moved, when even the value alone
// has no room.
bool MoveHeldObjectWithSpareRoom(Workspace& ws, int64_t holder, uint32_t newSize) {
  if (ws.heapCheck && RealHoleBytes(ws) != 0) CloseHoles(ws, true);
  const uint64_t need = uint64_t(newSize) + 4 + kHeapMargin;
  const uint64_t free = FreeWorkspaceBytes(ws);
  if (free <= need) return false;
  // The spare room, its back-pointer word included: the value's size again,
  // at most half of what stays free, a multiple of 4 and none if too small
  // for a free object.
  uint64_t spare = std::min<uint64_t>(newSize, (free - need) / 2) & ~uint64_t(3);
  if (spare < 4 + obj::kHeaderBytes) spare = 0;
  uint64_t top = ws.u32(hdr::kHeapTop);
  const auto fits = [&](uint64_t bytes) { return uint64_t(ws.u32(hdr::kStackPointer)) > top + bytes; };
  if (!fits(need + spare)) {
    if (ws.i32(hdr::kHoleBytes) != 0) ForceCompaction(ws);
    top = ws.u32(hdr::kHeapTop);
    if (!fits(need + spare)) spare = 0;
    if (!fits(need)) return false;
  }
  const uint32_t old = ws.u32(holder);  // compaction may have moved it
  const uint32_t oldSize = ws.u32(old + obj::kSize);
  const uint32_t at = uint32_t(top);
  ws.setU32(at + obj::kBackPointer, ws.u32(old + obj::kBackPointer));
  std::memcpy(ws.at(at, obj::kSize), ws.at(old, obj::kSize), obj::kSize);  // tag, flags, line word
  ws.setU32(at + obj::kSize, newSize);
  std::memmove(ws.at(int64_t(at) + obj::kHeaderBytes, oldSize - obj::kHeaderBytes),
               ws.at(int64_t(old) + obj::kHeaderBytes, oldSize - obj::kHeaderBytes),
               oldSize - obj::kHeaderBytes);
  const uint64_t end = uint64_t(at) + newSize + 4;
  ws.setU32(hdr::kHeapTop, uint32_t(end));
  ws.setU32(holder, at);
  ReleaseObject(ws, old);
  if (spare != 0) {
    WriteFreeObject(ws, end, uint32_t(spare - 4), obj::kFree, obj::kSpareRoom);
    ws.setU32(hdr::kHeapTop, uint32_t(end + spare));
    if (ws.u32(hdr::kLowestHole) == 0) ws.setU32(hdr::kLowestHole, uint32_t(end));
    ws.setI32(hdr::kHoleBytes, int32_t(int64_t(ws.i32(hdr::kHoleBytes)) + int64_t(spare)));
    ws.spareRoomBytes += uint32_t(spare);
  }
  return true;
}

}  // namespace

bool ExtendHeldObject(Workspace& ws, int64_t holder, uint32_t newSize) {
  const uint32_t object = ws.u32(holder);
  const uint32_t size = ws.u32(object + obj::kSize);
  if (newSize < size || newSize % 4 != 0) RaiseSystemError(ws);
  const uint32_t more = newSize - size;
  const uint64_t next = uint64_t(object) + size + 4;
  const uint64_t top = ws.u32(hdr::kHeapTop);
  if (next == top) {
    // The last object: the heap top moves.
    if (uint64_t(ws.u32(hdr::kStackPointer)) > top + more + kHeapMargin) {
      ws.setU32(object + obj::kSize, newSize);
      ws.setU32(hdr::kHeapTop, uint32_t(top + more));
      return true;
    }
  } else if (next + obj::kHeaderBytes <= top) {
    // A free object after it gives up its first bytes, keeping at least a
    // header of its own: the lowest hole, if it was, moves with its start.
    const uint8_t* head = ws.at(int64_t(next), obj::kHeaderBytes);
    uint32_t room;
    std::memcpy(&room, head + obj::kSize, 4);
    if ((head[obj::kTag] & obj::kFree) && uint64_t(more) + obj::kHeaderBytes <= room) {
      const uint8_t tag = head[obj::kTag];
      const uint8_t flags = head[obj::kFlags];
      ws.setU32(object + obj::kSize, newSize);
      WriteFreeObject(ws, next + more, room - more, tag, flags);
      if (ws.u32(hdr::kLowestHole) == next) ws.setU32(hdr::kLowestHole, uint32_t(next + more));
      ws.setI32(hdr::kHoleBytes, ws.i32(hdr::kHoleBytes) - int32_t(more));
      if (flags & obj::kSpareRoom) ws.spareRoomBytes -= std::min(ws.spareRoomBytes, more);
      return true;
    }
  }
  return MoveHeldObjectWithSpareRoom(ws, holder, newSize);
}

void ForgetSpareRoom(Workspace& ws) {
  const uint64_t top = ws.u32(hdr::kHeapTop);
  for (uint64_t at = FirstHeapObject(ws); at + obj::kHeaderBytes <= top;) {
    uint8_t* head = ws.at(int64_t(at), obj::kHeaderBytes);
    if (head[obj::kTag] & obj::kFree) head[obj::kFlags] = uint8_t(head[obj::kFlags] & ~obj::kSpareRoom);
    uint32_t size;
    std::memcpy(&size, head + obj::kSize, 4);
    if (size < obj::kHeaderBytes) break;
    at += uint64_t(size) + 4;
  }
  ws.spareRoomBytes = 0;
}

void CompactForRoom(Workspace& ws, uint64_t bytes) {
  const uint64_t room = uint64_t(ws.u32(hdr::kStackPointer)) - ws.u32(hdr::kHeapTop);
  if (room < bytes) ForceCompaction(ws);
  else CompactWorkspace(ws);
}

void SetCompactionThreshold(Workspace& ws) {
  const uint32_t sp = ws.u32(hdr::kStackPointer);
  const uint32_t top = ws.u32(hdr::kHeapTop);
  ws.setU32(hdr::kCompactionThreshold, sp > top ? (sp - top) / 100 : 0);
}

void ReclaimScratchArea(Workspace& ws) {
  // Name objects made while tokenizing lie between the name-allocation
  // pointer (the back-pointer word of the lowest) and the stack pointer.  A
  // free object from the heap top to the lowest of them makes them part of
  // the heap; compacting then slides them down next to the line object.
  const uint32_t top = ws.u32(hdr::kHeapTop);
  const uint32_t names = ws.u32(hdr::kNameAllocation);
  const uint32_t namesEnd = ws.u32(hdr::kStackPointer) & ~3u;  // where the tokenizer began them
  if (names < top + obj::kHeaderBytes || names > namesEnd) RaiseSystemError(ws);

  const uint32_t threshold = ws.u32(hdr::kCompactionThreshold);
  const uint32_t savedLowest = ws.u32(hdr::kLowestHole);
  const int32_t savedHoles = ws.i32(hdr::kHoleBytes);
  const uint32_t savedSpareRoom = ws.spareRoomBytes;
  const bool holesPassed = RealHoleBytes(ws) > int32_t(threshold);
  if (!holesPassed) {
    // Close only the new gap; the holes below stay for a later compaction.
    ws.setU32(hdr::kLowestHole, 0);
    ws.setI32(hdr::kHoleBytes, 0);
    ws.spareRoomBytes = 0;
  }
  ws.setU8(top + obj::kTag, obj::kOwnerHeader);
  ws.setU8(top + obj::kFlags, 0);
  ws.setU16(top + obj::kLineWord, 0);
  ws.setU32(top + obj::kSize, names - top);
  ws.setU32(hdr::kHeapTop, namesEnd + 4);
  ReleaseObject(ws, top);
  if (ws.i32(hdr::kHoleBytes) != 0) CloseHoles(ws, true);
  if (!holesPassed) {
    ws.setU32(hdr::kLowestHole, savedLowest);
    ws.setI32(hdr::kHoleBytes, savedHoles);
    ws.spareRoomBytes = savedSpareRoom;
  }
}

void CloseObjectAtHeapTop(Workspace& ws, uint32_t bytes, uint32_t* writePosition) {
  ws.setU16(*writePosition, 0);
  *writePosition += 2;
  const uint32_t top = ws.u32(hdr::kHeapTop);
  const uint64_t size = (uint64_t(ws.u32(top + obj::kSize)) + bytes + 3) & ~uint64_t(3);
  ws.setU32(top + obj::kSize, uint32_t(size));
  const uint64_t newTop = top + size + 4;
  if (newTop > ws.u32(hdr::kNameAllocation) + 4) RaiseSystemError(ws);
  // The heap top moves past the object; the name objects above it join the heap.
  ws.setU32(hdr::kHeapTop, uint32_t(newTop));
  if (ws.u32(hdr::kNameAllocation) + 4 == newTop) {
    // The object reaches the names: nothing lies between.
    ws.setU32(hdr::kHeapTop, (ws.u32(hdr::kStackPointer) & ~3u) + 4);
    return;
  }
  ReclaimScratchArea(ws);
}

int HasRoomBelowNames(Workspace& ws, uint32_t position) {
  return uint64_t(ws.u32(hdr::kNameAllocation)) > uint64_t(position) + kStackMargin ? 1 : 0;
}

uint32_t FirstHeapObject(const Workspace& ws) {
  return uint32_t(hdr::kUserRecords + symrec::kRecordBytes * ws.u16(hdr::kUserRecordCount) + 4);
}

uint64_t ElementCount(const Workspace& ws, uint32_t object) {
  const uint32_t rank = ArrayRank(ws, object);
  uint64_t count = 1;
  for (uint32_t i = 0; i < rank; ++i) count *= ws.u32(object + obj::kShape + 4 * i);
  return count;
}

uint64_t TrailingAxesProduct(const Workspace& ws, uint32_t object, uint32_t axis) {
  const uint32_t rank = ArrayRank(ws, object);
  uint64_t product = 1;
  for (uint32_t i = axis + 1; i < rank; ++i) product *= ws.u32(object + obj::kShape + 4 * i);
  return product;
}

void CheckHeapIfEnabled(Workspace& ws) {
  if (!ws.heapCheck) return;
  // The check's own tables are no statement's: without memory for them the
  // check is left out, and the statement goes on as it would unchecked.
  bool passed = true;
  UnlessMemoryRefused([&] { passed = CheckWorkspaceIntegrity(ws).passed(); }, [] {});
  if (!passed) RaiseSystemError(ws);
}

}  // namespace zelk
