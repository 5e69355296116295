// Building blocks shared by the mixed functions and their callers: integer
// elements, axis of a call, prototypes, and the finishing of nested results.
#include "interpreter/scalar/building_blocks.h"

#include <cstring>

#include "interpreter/engine/call_axes.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/work_buffers.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/scalar/boolean_kernels.h"
#include "interpreter/scalar/typed_loop_support.h"
#include "interpreter/scalar/type_conversion.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;
constexpr int64_t kResult = hdr::kResultDescriptor;

constexpr uint32_t kPrototypeMark = 0x80000000u;
constexpr uint32_t kFirstAxisProperty = 0x8000;
constexpr uint32_t kAxisListProperty = 0x40000;
// The smallest array image: tag, size, type and shape-length words.
constexpr int64_t kSmallestImageBytes = 12;
// The internal code of the blank, the fill of character arrays.
constexpr uint8_t kBlank = 32;

bool InNestedBuild(const Workspace& ws) {
  return (ws.u8(hdr::kModeFlags) & mode::kScratchAllocation) != 0;
}

}  // namespace

void TakeBudgetUnit(Workspace& ws) {
  const int16_t budget = ws.i16(hdr::kNestingBudget);
  if (budget < 1) RaiseDepthLimit(ws);
  ws.setI16(hdr::kNestingBudget, int16_t(budget - 1));
}
void GiveBudgetUnit(Workspace& ws) {
  ws.setI16(hdr::kNestingBudget, int16_t(ws.i16(hdr::kNestingBudget) + 1));
}


uint32_t DescribedRank(const Workspace& ws, int64_t descriptor) {
  if (ws.u8(descriptor + desc::kShapeFlags) & desc::kOwnItem) return 0;
  return ArrayRank(ws, DescribedObject(ws, descriptor));
}

uint32_t AllocateShapedLike(Workspace& ws, int64_t descriptor, uint8_t type) {
  const uint32_t rank = DescribedRank(ws, descriptor);
  const uint64_t count = rank == 0 ? 1 : ElementCount(ws, DescribedObject(ws, descriptor));
  const uint32_t shape = AllocateArray(ws, int64_t(count), 4 * rank, type);
  // Compaction may have moved the argument: find it again.
  const uint32_t object = DescribedObject(ws, descriptor);
  if (rank != 0)
    std::memmove(ws.at(shape, 4 * rank), ws.at(object + obj::kShape, 4 * rank), 4 * rank);
  return shape - obj::kShape;
}

void CopyRightValueToResult(Workspace& ws) {
  std::memmove(ws.at(ext::kResultSlot, ext::kBytes), ws.at(ext::kRightSlot, ext::kBytes),
               ext::kBytes);
}

uint64_t SumLeftMagnitudes(Workspace& ws, uint32_t& positives, uint32_t& zeros) {
  positives = 0;
  zeros = 0;
  // 64 bits hold the sum of any left argument: fewer than 2^32 elements of
  // at most 2^31 each.
  uint64_t sum = 0;
  const uint32_t count = ws.u32(kLeft + desc::kCount);
  const uint8_t type = ws.u8(kLeft + desc::kType);
  if (count != 0 && !(ws.u8(kLeft + desc::kShapeFlags) & desc::kEmpty)) {
    const int64_t data = int64_t(DescribedObject(ws, kLeft)) + ws.u32(kLeft + desc::kCursor);
    if (type == etype::kBoolean) {
      uint32_t ones = 0;
      const uint8_t* words = ws.at(data, 4 * ((int64_t(count) + 31) / 32));
      for (uint32_t word = 0; word < (count + 31) / 32; ++word) {
        const uint32_t bits = KeepFirstBits(typed::LoadWord(words + 4 * word), count - 32 * word);
        ones += uint32_t(__builtin_popcount(bits));
      }
      sum = ones;
      positives = ones;
      zeros = count - ones;
    } else if (type == etype::kInteger) {
      const uint8_t* values = ws.at(data, 4 * int64_t(count));
      for (uint32_t i = 0; i < count; ++i) {
        const int32_t v = typed::LoadInt(values + 4 * i);
        sum += v < 0 ? uint64_t(0) - uint64_t(int64_t(v)) : uint64_t(v);
        positives += v > 0;
        zeros += v == 0;
      }
    } else {
      for (uint32_t i = 0; i < count; ++i) {
        const int32_t v = NextElementAsInteger(ws, kLeft);
        sum += v < 0 ? uint64_t(0) - uint64_t(int64_t(v)) : uint64_t(v);
        positives += v > 0;
        zeros += v == 0;
      }
    }
  }
  ws.setU32(kLeft + desc::kCursor, ws.u32(kLeft + desc::kFirstElement));
  ws.setU16(kLeft + desc::kBitsLeft, 0);
  return sum;
}

uint32_t AxisAndLength(Workspace& ws, uint32_t axis, uint32_t& length) {
  const uint32_t right = DescribedObject(ws, kRight);
  const uint32_t rank = ArrayRank(ws, right);
  if (rank == 0) {
    length = 1;
    return 0;
  }
  uint32_t zeroBased;
  if (axis == 0) {
    zeroBased = (ws.u32(hdr::kPropertyWord) & kFirstAxisProperty) ? 0 : rank - 1;
  } else {
    zeroBased = axis - 1;
  }
  if (zeroBased >= rank) RaiseAxisError(ws);
  length = ws.u32(right + obj::kShape + 4 * int64_t(zeroBased));
  return zeroBased;
}

uint32_t CallAxisAndLength(Workspace& ws, uint32_t& length, uint32_t propertyWord,
                           uint32_t functionEntry) {
  uint32_t axis = 0;
  uint32_t listOffset = 0;
  const uint32_t derivedObject = functionEntry - uint32_t(derivedobj::kFirstOperand);
  if (propertyWord & kAxisListProperty) listOffset = ws.u32(derivedObject + derivedobj::kAxisList);
  if (listOffset != 0) {
    // A call along one axis takes a list of exactly one value.
    const int64_t list = int64_t(derivedObject) + listOffset;
    if (ws.u32(list) != 1) RaiseAxisError(ws);
    axis = ws.u32(list + 4);
  } else if (!(ws.u8(functionEntry + entry::kTag) & entry::kOwns)) {
    // The symbol's own entry (a primitive, or a slash with an array on its
    // left) carries the axis in its value bytes.
    if (ws.u8(functionEntry + entry::kValue + entry::kFractionByte) != 0) RaiseAxisError(ws);
    axis = ws.u8(functionEntry + entry::kValue + entry::kAxisByte);
  }
  return AxisAndLength(ws, axis, length);
}

uint32_t AllocateFromShapeBuffer(Workspace& ws, uint8_t type) {
  const int64_t buffer = ScratchBufferAt(ws, scratchbuf::kShapeBuffer);
  const uint32_t shapeBytes = ws.u32(buffer);
  const uint32_t rank = shapeBytes / 4;
  if (rank > scratchbuf::kWords - 1) RaiseRankLimit(ws);
  uint64_t count = 1;
  bool overflow = false;
  bool anyZero = false;
  for (uint32_t k = 0; k < rank; ++k) {
    const uint32_t n = ws.u32(buffer + 4 + 4 * int64_t(k));
    if (n == 0) anyZero = true;
    if (!overflow && n != 0 && count > UINT32_MAX / n) overflow = true;
    if (!overflow) count *= n;
  }
  if (anyZero) count = 0;
  else if (overflow || count > INT32_MAX) RaiseWsFull(ws);
  if (type == etype::kNested) CompactWorkspace(ws);
  const uint32_t shape = AllocateArray(ws, int64_t(count), shapeBytes, type);
  std::memmove(ws.at(shape, shapeBytes), ws.at(buffer + 4, shapeBytes), shapeBytes);
  if (type == etype::kNested) BeginScratchBuild(ws);
  return shapeBytes;
}

uint8_t CommonScalarItemType(Workspace& ws, uint32_t count, int64_t itemWords, uint32_t base) {
  uint8_t current = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const int64_t item = int64_t(base) + (ws.u32(itemWords + 4 * int64_t(i)) & ~kPrototypeMark);
    const uint8_t type = ws.u8(item + obj::kType);
    if (ws.u16(item + obj::kRankBytes) != 0 || type == etype::kNested) return etype::kNested;
    if (i == 0) {
      current = type;
      continue;
    }
    if ((type == etype::kCharacter) != (current == etype::kCharacter)) return etype::kNested;
    if (type > current) current = type;
  }
  return current;
}

uint32_t BuildSimpleFromScalarItems(Workspace& ws, uint8_t type, uint32_t nested,
                                    int64_t baseHolder) {
  const bool inBuild = InNestedBuild(ws);
  const uint32_t shapeBytes = ws.u16(nested + obj::kRankBytes);
  const uint64_t count = ElementCount(ws, nested);
  const uint32_t nestedEntry = inBuild ? 0 : ws.u32(hdr::kStackPointer);
  const uint32_t shape = AllocateArray(ws, int64_t(count), shapeBytes, type);
  // Outside nested-build mode the allocation may have compacted the heap.
  if (!inBuild) nested = ws.u32(nestedEntry + entry::kValue);
  std::memmove(ws.at(shape, shapeBytes), ws.at(nested + obj::kShape, shapeBytes), shapeBytes);
  TickAttentionCountdown(ws);
  for (uint64_t i = 0; i < count; ++i) {
    const uint32_t word = ws.u32(nested + obj::kShape + shapeBytes + 4 * int64_t(i));
    if (word & kPrototypeMark) {
      WriteExtended(ws, ext::kResultSlot, ext::kZero);
      if (type == etype::kCharacter) ws.setU8(ext::kResultSlot, kBlank);
      const int stored = StoreResultElement(ws);
      if (stored != 0 && stored != 4) RaiseSystemError(ws);
      continue;
    }
    const uint32_t base = baseHolder != 0 ? ws.u32(baseHolder) : nested;
    ws.setU32(hdr::kLeftHolder, base + word);
    SetUpArgumentDescriptor(ws, 0, kLeft, hdr::kLeftHolder);
    ConvertElementType(ws, 1, kLeft);
  }
  const uint32_t simple = shape - obj::kShape;
  if (inBuild) {
    // The nested array was the last object built: the simple one takes its place.
    const uint32_t size = ws.u32(simple + obj::kSize);
    std::memmove(ws.at(nested, size), ws.at(simple, size), size);
    ws.setU32(hdr::kScratchTop, nested + size);
    return nested;
  }
  const StackEntry top = PopStackEntry(ws);
  ReleaseObject(ws, ws.u32(nestedEntry + entry::kValue));
  MoveEntryTo(ws, nestedEntry, StackEntry{top.tag, top.aux, simple});
  return ws.u32(nestedEntry + entry::kValue);
}

uint32_t StoredPrototype(const Workspace& ws, uint32_t emptyNested) {
  const int64_t stored = int64_t(emptyNested) + obj::kShape + ws.u16(emptyNested + obj::kRankBytes);
  const int64_t storedBytes = int64_t(emptyNested) + ws.u32(emptyNested + obj::kSize) - stored;
  return storedBytes >= kSmallestImageBytes ? uint32_t(stored) : 0;
}

int64_t WriteOneWordImage(Workspace& ws, int64_t destination, uint8_t type, uint16_t rankBytes,
                          uint32_t word) {
  ws.setU32(destination, 0);
  ws.setU32(destination + obj::kSize, kOneWordImageBytes);
  ws.setU8(destination + obj::kType, type);
  ws.setU8(destination + obj::kZero, 0);
  ws.setU16(destination + obj::kRankBytes, rankBytes);
  ws.setU32(destination + obj::kShape, word);
  return destination + kOneWordImageBytes;
}

int64_t WriteDefaultPrototype(Workspace& ws, int64_t destination) {
  static_assert(kDefaultPrototypeBytes == kOneWordImageBytes);
  return WriteOneWordImage(ws, destination, etype::kInteger, 4, 0);
}

namespace {

// Copies the prototype that the empty nested array `source` stores, or the
// default one, to `at`; `room` shrinks by what it takes.
int64_t CopyStoredPrototype(Workspace& ws, int64_t at, uint32_t source, int64_t& room) {
  const uint32_t stored = StoredPrototype(ws, source);
  const int64_t bytes = stored != 0 ? ws.u32(stored + obj::kSize) : kDefaultPrototypeBytes;
  if (room < bytes) RaiseWsFull(ws);
  room -= bytes;
  if (stored == 0) return WriteDefaultPrototype(ws, at);
  std::memmove(ws.at(at, bytes), ws.at(stored, bytes), size_t(bytes));
  return at + bytes;
}

// The prototype of `source` at `destination`; `room` shrinks by what it takes.
int64_t WritePrototypeWithin(Workspace& ws, int64_t destination, uint32_t source,
                             int64_t& room) {
  constexpr int64_t kHead = kSmallestImageBytes;
  if (room < kHead) RaiseWsFull(ws);
  const uint8_t sourceType = ws.u8(source + obj::kType);
  const uint32_t shapeBytes = ws.u16(source + obj::kRankBytes);
  const uint8_t type = sourceType == etype::kNested      ? etype::kNested
                       : sourceType == etype::kCharacter ? etype::kCharacter
                                                         : etype::kBoolean;
  if (room < kHead + shapeBytes) RaiseWsFull(ws);
  ws.setU32(destination, 0);
  ws.setU32(destination + obj::kSize, 0);
  ws.setU8(destination + obj::kType, type);
  ws.setU8(destination + obj::kZero, 0);
  ws.setU16(destination + obj::kRankBytes, uint16_t(shapeBytes));
  std::memmove(ws.at(destination + kHead, shapeBytes), ws.at(source + obj::kShape, shapeBytes),
               shapeBytes);
  int64_t at = destination + kHead + shapeBytes;
  room -= kHead + shapeBytes;
  const uint64_t count = ElementCount(ws, source);
  if (type != etype::kNested) {
    const int64_t bytes =
        int64_t(type == etype::kCharacter ? (count + 3) / 4 * 4 : 4 * ((count + 31) / 32));
    if (room < bytes) RaiseWsFull(ws);
    std::memset(ws.at(at, bytes), type == etype::kCharacter ? kBlank : 0, size_t(bytes));
    at += bytes;
    room -= bytes;
  } else if (count > 0) {
    const int64_t table = at;
    if (room < int64_t(4 * count)) RaiseWsFull(ws);
    at += int64_t(4 * count);
    room -= int64_t(4 * count);
    for (uint64_t i = 0; i < count; ++i) {
      ws.setU32(table + 4 * int64_t(i), uint32_t(at - destination));
      const uint32_t item = source + ws.u32(source + obj::kShape + shapeBytes + 4 * int64_t(i));
      TakeBudgetUnit(ws);
      at = WritePrototypeWithin(ws, at, item, room);
      GiveBudgetUnit(ws);
    }
  } else {
    // An empty nested array: its stored prototype, which is prototypical.
    at = CopyStoredPrototype(ws, at, source, room);
  }
  ws.setU32(destination + obj::kSize, uint32_t(at - destination));
  return at;
}

}  // namespace

int64_t WritePrototype(Workspace& ws, int64_t destination, uint32_t source, int64_t room) {
  return WritePrototypeWithin(ws, destination, source, room);
}

void FinishNestedResult(Workspace& ws, int64_t sourceHolder) {
  const bool inBuild = InNestedBuild(ws);
  const int64_t freeStart = inBuild ? ws.u32(hdr::kScratchTop) : ws.u32(hdr::kHeapTop);
  const int64_t freeEnd = inBuild ? ws.u32(hdr::kSaveStackPointer) : ws.u32(hdr::kStackPointer);
  constexpr int64_t kSlack = int64_t(kFinishNestedSlack);
  if (freeEnd - freeStart <= kSlack - 1) RaiseWsFull(ws);
  int64_t room = freeEnd - freeStart - kSlack;
  const uint32_t result = DescribedObject(ws, kResult);
  const uint32_t source = ws.u32(sourceHolder);
  const uint32_t shapeBytes = ws.u16(result + obj::kRankBytes);
  const uint64_t count = ElementCount(ws, result);
  const int64_t table = int64_t(result) + obj::kShape + shapeBytes;
  int64_t at = table + int64_t(4 * count);

  if (count == 0) {
    const uint32_t sourceShapeBytes = ws.u16(source + obj::kRankBytes);
    const bool sourceEmpty = sourceShapeBytes != 0 && ElementCount(ws, source) == 0;
    if (sourceEmpty) {
      at = CopyStoredPrototype(ws, at, source, room);
    } else {
      const uint32_t first =
          source + ws.u32(source + obj::kShape + sourceShapeBytes);
      if (ws.u8(first + obj::kType) != etype::kNested && ws.u16(first + obj::kRankBytes) == 0) {
        // A simple scalar first item: the result is an empty simple array.
        ws.setU32(result + obj::kSize, uint32_t(at - result));
        if (!inBuild) ws.setU32(hdr::kHeapTop, uint32_t(at + 4));
        else ws.setU32(hdr::kScratchTop, uint32_t(at));
        BuildSimpleFromScalarItems(ws, ws.u8(first + obj::kType), result, sourceHolder);
        return;
      }
      ws.setI16(hdr::kNestingBudget, kFreshNestingBudget);
      at = WritePrototypeWithin(ws, at, first, room);
    }
  } else {
    // Every word of a result made from an empty source names the prototype
    // that source stores (or its default, a vector).
    const bool sourceEmpty = ElementCount(ws, source) == 0;
    const uint8_t common = sourceEmpty && StoredPrototype(ws, source) == 0
                               ? etype::kNested
                               : CommonScalarItemType(ws, uint32_t(count), table, source);
    if (common != etype::kNested) {
      ws.setU32(result + obj::kSize, uint32_t(at - result));
      if (!inBuild) ws.setU32(hdr::kHeapTop, result + ws.u32(result + obj::kSize) + 4);
      else ws.setU32(hdr::kScratchTop, result + ws.u32(result + obj::kSize));
      BuildSimpleFromScalarItems(ws, common, result, sourceHolder);
      return;
    }
    AttentionTicker ticker(ws);
    for (uint64_t i = 0; i < count; ++i) {
      ticker.Done(1);
      const int64_t slot = table + 4 * int64_t(i);
      const uint32_t word = ws.u32(slot);
      const uint32_t item = source + (word & ~kPrototypeMark);
      ws.setU32(slot, uint32_t(at - result));
      if (sourceEmpty) {
        at = CopyStoredPrototype(ws, at, source, room);
      } else if (word & kPrototypeMark) {
        ws.setI16(hdr::kNestingBudget, kFreshNestingBudget);
        at = WritePrototypeWithin(ws, at, item, room);
      } else {
        const uint32_t bytes = ws.u32(item + obj::kSize);
        if (room < bytes) RaiseWsFull(ws);
        std::memmove(ws.at(at, bytes), ws.at(item, bytes), bytes);
        at += bytes;
        room -= bytes;
      }
    }
  }
  ws.setU32(result + obj::kSize, uint32_t(at - result));
  if (!inBuild) ws.setU32(hdr::kHeapTop, uint32_t(at + 4));
  else ws.setU32(hdr::kScratchTop, uint32_t(at));
}

void FinishNestedFromRight(Workspace& ws) {
  FinishNestedResult(ws, ws.u32(kRight + desc::kHolderPointer));
}

void FinishNestedFromLeft(Workspace& ws) {
  FinishNestedResult(ws, ws.u32(kLeft + desc::kHolderPointer));
}

}  // namespace zelk
