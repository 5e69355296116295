// Reusing the place of the object at the heap top for the next allocation,
// for a step that releases one object and at once makes another of a known
// size (the executor's copy of each function line): the heap is left as the
// release and the allocation would leave it, without their general work.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"

namespace zelk {

// Holes of at least this many bytes are closed before an allocation when
// they crowd the heap top (heap.cpp).
constexpr int64_t kEagerHoleBytes = 32 * 1024;

// The hole bytes a compaction would give back: the hole total without the
// spare room kept after growing values (Workspace::spareRoomBytes).
inline int64_t RealHoleBytes(const Workspace& ws) {
  const int64_t holes = ws.i32(hdr::kHoleBytes);
  return holes - std::min<int64_t>(holes, ws.spareRoomBytes);
}

// Whether `size` bytes (an object's, header included) fit at `top`, taken as
// the heap top, with nothing to be compacted first: the holes do not call
// for closing (every allocation closes them in heap-checking mode), and the
// stack pointer lies more than size + 100 bytes above.
inline bool FitsAtTopWithoutCompacting(const Workspace& ws, uint64_t top, uint64_t size) {
  const int64_t holes = RealHoleBytes(ws);
  return (holes == 0 || (!ws.heapCheck && holes < kEagerHoleBytes)) &&
         uint64_t(ws.u32(hdr::kStackPointer)) > top + size + kHeapMargin;
}

// Whether an object of `size` bytes would be allocated at `at` without
// compacting first.
inline bool AllocationLandsAt(const Workspace& ws, uint32_t at, uint64_t size) {
  return ws.u32(hdr::kHeapTop) == at && FitsAtTopWithoutCompacting(ws, at, size);
}

// Releases the object at `offset` as ReleaseObject would, when it lies at the
// heap top, holds no names, and releasing it drops the top to it, where an
// object of `size` bytes would then be allocated without compacting; returns
// false and does nothing otherwise.
inline bool ReleaseTopObjectForReuse(Workspace& ws, uint32_t offset, uint64_t size) {
  if (offset == 0) return false;
  uint8_t* object = ws.at(offset, obj::kHeaderBytes);
  uint32_t bytes;
  std::memcpy(&bytes, object + obj::kSize, 4);
  if ((object[obj::kTag] & obj::kFree) || (object[obj::kFlags] & obj::kHoldsNames) ||
      uint64_t(offset) + bytes + 4 != ws.u32(hdr::kHeapTop))
    return false;
  // Not when the holes reach up to the object: its release would drop the
  // top to the lowest of them.
  const uint32_t lowest = ws.u32(hdr::kLowestHole);
  const int64_t holes = ws.i32(hdr::kHoleBytes);
  if (lowest != 0 && holes != 0 && int64_t(offset) - int64_t(lowest) == holes) return false;
  if (!FitsAtTopWithoutCompacting(ws, offset, size)) return false;
  object[obj::kTag] = uint8_t(object[obj::kTag] | obj::kFree);
  ws.setU32(hdr::kHeapTop, offset);
  return true;
}

}  // namespace zelk
