// The heap of the workspace: objects with one owner slot each, allocated at
// the heap top, released in place and closed up by compaction, which re-aims
// every owner slot through the object's back pointer.
//
// Any call that may allocate may compact, and compaction moves objects: after
// such a call, re-read an object's offset from its owner slot.
#pragma once

#include <cstdint>
#include <string>

#include "interpreter/engine/element_types.h"

namespace zelk {

class Workspace;

// Allocates an array of `count` elements with `shapeBytes` (4 x rank) of shape
// at the heap top (or in the scratch area while mode flag 0x01 is set), owned
// by a new stack entry; prepares the result descriptor over it.  For nested
// arrays `extraBytes` is the room for the items.  Returns the offset of the
// shape words (the object's offset + 12).  WS FULL, NONCE ERROR.
uint32_t AllocateArray(Workspace& ws, int64_t count, uint32_t shapeBytes, uint8_t type,
                       uint32_t extraBytes = 0);

// Bytes of a one-element array of a simple type and the given rank, as
// AllocateArray sizes it: the header, the shape, the element rounded up to a
// word.
inline uint32_t SingleNumberBytes(uint8_t type, uint32_t rank) {
  return 4 * rank + (type == etype::kFloat ? 20 : 16);
}

// A one-element array of a simple type (boolean, integer or float) and rank
// `rank`, every axis 1, with its stack entry and result descriptor exactly as
// AllocateArray(ws, 1, 4 * rank, type) leaves them, by a shorter way.
// Returns the offset of its element, which the caller writes.  WS FULL.
uint32_t AllocateSingleNumber(Workspace& ws, uint32_t rank, uint8_t type);

// The same array made of an object the word at `holder` holds (a stack
// entry's value word), when the object is exactly that array's size: the
// holder lets go of it (the word is zeroed, so releasing the entry releases
// nothing) and a new entry on top owns it, as AllocateSingleNumber leaves
// it.  Returns the offset of its element, or 0 (nothing done) when the
// object's size differs.  WS FULL.
uint32_t TakeAsSingleNumber(Workspace& ws, uint32_t holder, uint32_t rank, uint8_t type);

// An empty numeric vector owned by a new stack entry marked not to be
// displayed: the result of a call that has nothing to show.
void PushQuietEmptyVector(Workspace& ws);

// Allocates an object of n bytes after its 8-byte header, owned by the result
// register.  Returns its offset.
uint32_t AllocateRawObject(Workspace& ws, uint32_t bytes);

// A new object at the heap top holding a copy of the object the word at
// `holder` holds, which is read again after the allocation (it may move the
// object).  Owned by the result register until the caller gives it an owner.
uint32_t CopyHeldObject(Workspace& ws, int64_t holder);

// Allocates an object of n bytes after its 8-byte header in the scratch area
// above the heap top.  Returns its offset.
uint32_t ScratchAllocate(Workspace& ws, uint32_t bytes);

// Releases the object at an offset (0: nothing).  Releasing a free object is
// an inconsistency (SYSTEM ERROR).
void ReleaseObject(Workspace& ws, uint32_t offset);

// Releases the object at `offset` when right after it lies the heap's last
// object, small (up to kSmallTopObjectBytes) and owned by a stack entry: that
// object slides down into its place, so that no hole is left below it (its
// owner slot follows).  False, with nothing done, for any other object.
constexpr uint32_t kSmallTopObjectBytes = 256;
bool ReleaseUnderSmallTopObject(Workspace& ws, uint32_t offset);

// Gives back one symbol reference for every name token of a stored line or
// function.
void ReleaseNameReferences(Workspace& ws, uint32_t offset);

// Releases the object named by word 4 of a 12-byte control frame (first byte
// 254), zeroing that word, byte 1 and word 8.
void ReleaseFrameObject(Workspace& ws, uint32_t frameOffset);

// The free space: stack pointer − heap top, plus the holes (they are
// reclaimed whenever room is needed).
uint64_t FreeWorkspaceBytes(const Workspace& ws);
// WS FULL when `bytes` exceed the free space: for a result gathered outside
// the workspace before it is made there, which then could never fit.
void RequireFreeBytes(Workspace& ws, uint64_t bytes);

// Closes the holes once they pass the compaction threshold (the spare room
// after growing values stays where it is needed).
void CompactWorkspace(Workspace& ws);
// Closes every hole, giving back all spare room.
void ForceCompaction(Workspace& ws);

// Makes the object the word at `holder` holds `newSize` bytes long (a
// multiple of 4, not below its size), its first bytes as they were and its
// owner the same: in place when the heap top or a free object (spare room
// above all) follows it, else by moving it to the heap top with spare room
// after it, about as much again, for the next growth.  The bytes added are
// not written.  False, with nothing changed but perhaps closed holes, when
// there is no room.  For a value that grows at its end (R←R,X).
bool ExtendHeldObject(Workspace& ws, int64_t holder, uint32_t newSize);

// Clears the spare-room marks of the free objects of an image read back
// from outside: such an image has no value that grows.
void ForgetSpareRoom(Workspace& ws);
// Before a result whose items are copied after it at the heap top: closes
// every hole when fewer than `bytes` lie free above the heap top, else only
// what the threshold asks.
void CompactForRoom(Workspace& ws, uint64_t bytes);
// Threshold = (stack pointer - heap top) / 100.
void SetCompactionThreshold(Workspace& ws);

// The line object being built at the heap top grows by n bytes and is closed:
// two zero bytes are written at *writePosition (which advances by 2), the heap
// top moves past the object and the space left up to the name-allocation end
// is returned to the heap.
void CloseObjectAtHeapTop(Workspace& ws, uint32_t bytes, uint32_t* writePosition);

// 1 when the name-allocation end lies more than 50 bytes above `position`.
int HasRoomBelowNames(Workspace& ws, uint32_t position);

// Returns the space between the heap top and the name-allocation end to the
// heap and closes it up.
void ReclaimScratchArea(Workspace& ws);

// The owner slot named by an object's back pointer and owner kind, or -1 for
// an unknown kind.
int64_t OwnerSlotOf(const Workspace& ws, uint32_t offset);

// Makes `slot` (of the given owner kind: the back pointer is derived from it)
// the owner of the object at `offset`, and stores the offset there.
void SetOwner(Workspace& ws, uint32_t offset, uint8_t ownerKind, uint32_t backPointer);

// Shape helpers.  `object` is an array object's offset.
inline uint32_t ArrayRank(const Workspace& ws, uint32_t object) {
  return ws.u16(object + obj::kRankBytes) / 4;
}
uint64_t ElementCount(const Workspace& ws, uint32_t object);
// Product of the shape words after axis `axis` (0-based).
uint64_t TrailingAxesProduct(const Workspace& ws, uint32_t object, uint32_t axis);
// The first object of the heap: just past the user symbol records and the
// first back-pointer word.
uint32_t FirstHeapObject(const Workspace& ws);

// Walks the heap and checks every object: sizes, tags, owner kinds, owner
// slots pointing back from where owners of their kinds can be, dependent
// objects, the lowest hole and the hole total (the heap stage of the
// integrity check, workspace_check.h).  Returns an empty string when the
// heap is sound, else what is wrong.
std::string VerifyHeap(const Workspace& ws);

// In heap-checking mode: run the whole integrity check (workspace_check.h)
// on the workspace and treat a failure as SYSTEM ERROR.
void CheckHeapIfEnabled(Workspace& ws);

}  // namespace zelk
