// Scalar function application: the result type rule, conformance and shape
// source, the walk through nested arrays, and the axis form.
#include "interpreter/scalar/scalar_application.h"

#include <algorithm>
#include <cstring>

#include "interpreter/engine/call_axes.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/scalar_entry.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/work_buffers.h"
#include "interpreter/scalar/array_drivers.h"
#include "interpreter/scalar/building_blocks.h"
#include "interpreter/scalar/scalar_tables.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;
constexpr int64_t kResult = hdr::kResultDescriptor;

constexpr uint32_t kFloatResult = 0x10;
constexpr uint32_t kBooleanResult = 0x04;
constexpr uint32_t kMonadicIntegerResult = 0x80;
constexpr uint32_t kSimplifyNested = 0x20000;
// Masks that make the item set-up refuse characters for functions that need
// numbers: the right argument's bit, and both bits for the left.
constexpr uint32_t kRightItemMask = 0x100;
constexpr uint32_t kLeftItemMask = 0x300;
// Descriptor flag: the cursor was placed by the caller and is not rewound.
constexpr uint8_t kPlacedByCaller = 0x02;
// An empty result's prototype item needs this much room in the scratch area.
constexpr int64_t kPrototypeRoom = 256;

bool IsSingle(const Workspace& ws, int64_t d) {
  return (ws.u8(d + desc::kShapeFlags) & desc::kSingle) != 0;
}
bool IsOwnItem(const Workspace& ws, int64_t d) {
  return (ws.u8(d + desc::kShapeFlags) & desc::kOwnItem) != 0;
}

// Sets an argument descriptor back to its first element, unless its position
// belongs to the caller or it stands for a single element of a larger array.
void RewindArgument(Workspace& ws, int64_t d) {
  const uint8_t flags = ws.u8(d + desc::kShapeFlags);
  if (flags & (kPlacedByCaller | desc::kOwnItem)) return;
  ws.setU16(d + desc::kBitsLeft, 0);
  ws.setU32(d + desc::kCursor, ws.u32(d + desc::kFirstElement));
}

// The item words of a nested object and their count.
int64_t ItemTable(const Workspace& ws, uint32_t object) {
  return int64_t(object) + obj::kShape + ws.u16(object + obj::kRankBytes);
}

// = and ≠ give simple results when every item is a simple scalar.
void SimplifyIfScalarItems(Workspace& ws, uint32_t object) {
  const uint64_t count = ElementCount(ws, object);
  if (count == 0) return;
  const uint8_t common = CommonScalarItemType(ws, uint32_t(count), ItemTable(ws, object), object);
  if (common != etype::kNested) BuildSimpleFromScalarItems(ws, common, object, 0);
}

// Writes an empty result's prototype item at the scratch top: the zero
// structure of the nested source's prototype (of the default prototype, an
// empty vector, when it stores none), or a boolean scalar 0.
void WriteEmptyResultPrototype(Workspace& ws, int64_t source) {
  const int64_t top = ws.u32(hdr::kScratchTop);
  const int64_t room = int64_t(ws.u32(hdr::kSaveStackPointer)) - top;
  if (room < kPrototypeRoom) RaiseWsFull(ws);
  if (ws.u8(source + desc::kType) == etype::kNested) {
    const uint32_t stored = StoredPrototype(ws, DescribedObject(ws, source));
    int64_t position = top;
    if (stored != 0) BuildZeroPrototype(ws, room - kPrototypeRoom / 2, position, stored);
    else position = WriteOneWordImage(ws, top, etype::kBoolean, 4, 0);
    ws.setU32(hdr::kScratchTop, uint32_t(position));
    return;
  }
  ws.setU32(hdr::kScratchTop, uint32_t(WriteOneWordImage(ws, top, etype::kBoolean, 0, 0)));
}

// One item of a dyadic walk whose two items are simple: its own result type,
// and its own retry in floating point after an integer overflow.
void ApplyToSimpleItems(Workspace& ws) {
  for (;;) {
    const int64_t source = ConformAndChooseShapeSource(ws);
    const uint8_t type = ScalarResultTypeByRule(ws.u32(hdr::kPropertyWord),
                                                ws.u8(kLeft + desc::kType),
                                                ws.u8(kRight + desc::kType));
    const uint32_t itemStart = ws.u32(hdr::kScratchTop);
    AllocateShapedLike(ws, source, type);
    if (ApplyScalarDyadic(ws) == 0) return;
    ws.setU32(hdr::kPropertyWord, ws.u32(hdr::kPropertyWord) | kFloatResult);
    ws.setU32(hdr::kScratchTop, itemStart);
    RewindArgument(ws, kLeft);
    RewindArgument(ws, kRight);
  }
}

void ApplyToSimpleItem(Workspace& ws) {
  for (;;) {
    const uint8_t type =
        ScalarResultTypeByRule(ws.u32(hdr::kPropertyWord), 0, ws.u8(kRight + desc::kType));
    const uint32_t itemStart = ws.u32(hdr::kScratchTop);
    AllocateShapedLike(ws, kRight, type);
    if (ApplyScalarMonadic(ws) == 0) return;
    ws.setU32(hdr::kPropertyWord, ws.u32(hdr::kPropertyWord) | kFloatResult);
    ws.setU32(hdr::kScratchTop, itemStart);
    RewindArgument(ws, kRight);
  }
}

// Enters walk mode around `walk`; an error leaves walk mode before it goes on
// to the error processor, so that the next allocation is an ordinary one.
template <typename Walk>
void InWalkMode(Workspace& ws, uint32_t resultEntry, Walk walk) {
  BeginScratchBuild(ws);
  ws.setI16(hdr::kNestingBudget, kFreshNestingBudget);
  try {
    walk();
  } catch (...) {
    ws.clearU8(hdr::kModeFlags, uint8_t(mode::kScratchAllocation | kForceElementLoop));
    throw;
  }
  EndScratchBuild(ws, ws.u32(resultEntry + entry::kValue));
  ws.clearU8(hdr::kModeFlags, kForceElementLoop);
}

}  // namespace

uint8_t ScalarResultTypeByRule(uint32_t property, uint8_t leftType, uint8_t rightType) {
  if (property & kFloatResult) return etype::kFloat;
  if (property & kBooleanResult) return etype::kBoolean;
  const uint8_t both = uint8_t(leftType | rightType);
  if (both > etype::kInteger && (!(property & kMonadicIntegerResult) || leftType != 0))
    return etype::kFloat;
  return etype::kInteger;
}

int64_t ConformAndChooseShapeSource(Workspace& ws) {
  const bool leftSingle = IsSingle(ws, kLeft);
  const bool rightSingle = IsSingle(ws, kRight);
  if (!leftSingle && !rightSingle) {
    const uint32_t left = DescribedObject(ws, kLeft);
    const uint32_t right = DescribedObject(ws, kRight);
    const uint32_t rank = DescribedRank(ws, kLeft);
    if (rank != DescribedRank(ws, kRight)) RaiseRankError(ws);
    for (uint32_t k = 0; k < rank; ++k)
      if (ws.u32(left + obj::kShape + 4 * k) != ws.u32(right + obj::kShape + 4 * k))
        RaiseLengthError(ws);
    return kRight;
  }
  if (!rightSingle) return kRight;
  if (!leftSingle) return kLeft;
  if (IsOwnItem(ws, kLeft)) return kRight;
  if (IsOwnItem(ws, kRight)) return kLeft;
  return DescribedRank(ws, kRight) > DescribedRank(ws, kLeft) ? kRight : kLeft;
}

int64_t BuildZeroPrototype(Workspace& ws, int64_t room, int64_t& writePosition,
                           uint32_t source) {
  TakeBudgetUnit(ws);
  if (room < 12) RaiseWsFull(ws);
  const int64_t start = writePosition;
  const uint8_t type = ws.u8(source + obj::kType) == etype::kNested ? etype::kNested
                                                                     : etype::kBoolean;
  const uint32_t shapeBytes = ws.u16(source + obj::kRankBytes);
  if (room < 12 + int64_t(shapeBytes)) RaiseWsFull(ws);
  ws.setU32(start, 0);
  ws.setU32(start + obj::kSize, 0);
  ws.setU8(start + obj::kType, type);
  ws.setU8(start + obj::kZero, 0);
  ws.setU16(start + obj::kRankBytes, uint16_t(shapeBytes));
  std::memmove(ws.at(start + obj::kShape, shapeBytes), ws.at(source + obj::kShape, shapeBytes),
               shapeBytes);
  int64_t at = start + obj::kShape + shapeBytes;
  room -= 12 + int64_t(shapeBytes);
  const uint64_t count = ElementCount(ws, source);
  if (type == etype::kBoolean) {
    const int64_t bytes = int64_t(4 * ((count + 31) / 32));
    if (room < bytes) RaiseWsFull(ws);
    std::memset(ws.at(at, bytes), 0, size_t(bytes));
    at += bytes;
    room -= bytes;
  } else if (count > 0) {
    const int64_t table = at;
    if (room < int64_t(4 * count)) RaiseWsFull(ws);
    at += int64_t(4 * count);
    room -= int64_t(4 * count);
    for (uint64_t i = 0; i < count; ++i) {
      ws.setU32(table + 4 * int64_t(i), uint32_t(at - start));
      const uint32_t item = source + ws.u32(ItemTable(ws, source) + 4 * int64_t(i));
      room = BuildZeroPrototype(ws, room, at, item);
    }
  } else {
    // An empty nested array: the zero structure of its prototype, the
    // default one (an empty vector) when it stores none.
    const uint32_t stored = StoredPrototype(ws, source);
    if (stored != 0) {
      room = BuildZeroPrototype(ws, room, at, stored);
    } else {
      if (room < kOneWordImageBytes) RaiseWsFull(ws);
      at = WriteOneWordImage(ws, at, etype::kBoolean, 4, 0);
      room -= kOneWordImageBytes;
    }
  }
  ws.setU32(start + obj::kSize, uint32_t(at - start));
  writePosition = at;
  GiveBudgetUnit(ws);
  return room;
}

void ApplyScalarDyadicNested(Workspace& ws, uint32_t resultObject) {
  if (ws.u32(kResult + desc::kCount) == 0) {
    const int64_t source =
        (ws.u8(kRight + desc::kShapeFlags) & desc::kEmpty) ? kRight : kLeft;
    WriteEmptyResultPrototype(ws, source);
  }
  while (ws.u32(kResult + desc::kCount) > 0) {
    SaveResultDescriptor(ws);
    SaveRightDescriptor(ws);
    SaveLeftDescriptor(ws);
    ws.clearU8(hdr::kModeFlags, kForceElementLoop);
    const uint32_t slot = resultObject + ws.u32(kResult + desc::kCursor);
    ws.setU32(slot, ws.u32(hdr::kScratchTop) - resultObject);
    SetUpItemDescriptor(ws, kRightItemMask, kRight, hdr::kRightHolder, 0);
    SetUpItemDescriptor(ws, kLeftItemMask, kLeft, hdr::kLeftHolder, 0);
    const uint32_t property = ws.u32(hdr::kPropertyWord);
    if (ws.u8(kLeft + desc::kType) != etype::kNested &&
        ws.u8(kRight + desc::kType) != etype::kNested) {
      ApplyToSimpleItems(ws);
    } else {
      const int64_t source = ConformAndChooseShapeSource(ws);
      const uint32_t item = AllocateShapedLike(ws, source, etype::kNested);
      TakeBudgetUnit(ws);
      ApplyScalarDyadicNested(ws, item);
      GiveBudgetUnit(ws);
      if (property & kSimplifyNested) SimplifyIfScalarItems(ws, item);
    }
    ws.setU32(hdr::kPropertyWord, property);
    RestoreLeftDescriptor(ws);
    RestoreRightDescriptor(ws);
    RestoreResultDescriptor(ws);
    AdvanceArgumentCursor(ws, kLeft);
    AdvanceArgumentCursor(ws, kRight);
    ws.setU32(kResult + desc::kCursor, ws.u32(kResult + desc::kCursor) + 4);
    ws.setU32(kResult + desc::kCount, ws.u32(kResult + desc::kCount) - 1);
  }
  ws.setU32(resultObject + obj::kSize, ws.u32(hdr::kScratchTop) - resultObject);
}

void ApplyScalarMonadicNested(Workspace& ws, uint32_t resultObject) {
  if (ws.u32(kResult + desc::kCount) == 0) WriteEmptyResultPrototype(ws, kRight);
  while (ws.u32(kResult + desc::kCount) > 0) {
    SaveResultDescriptor(ws);
    SaveRightDescriptor(ws);
    const uint32_t slot = resultObject + ws.u32(kResult + desc::kCursor);
    ws.setU32(slot, ws.u32(hdr::kScratchTop) - resultObject);
    SetUpItemDescriptor(ws, kRightItemMask, kRight, hdr::kRightHolder, 0);
    const uint32_t property = ws.u32(hdr::kPropertyWord);
    if (ws.u8(kRight + desc::kType) != etype::kNested) {
      ApplyToSimpleItem(ws);
    } else {
      const uint32_t item = AllocateShapedLike(ws, kRight, etype::kNested);
      TakeBudgetUnit(ws);
      ApplyScalarMonadicNested(ws, item);
      GiveBudgetUnit(ws);
    }
    ws.setU32(hdr::kPropertyWord, property);
    RestoreRightDescriptor(ws);
    RestoreResultDescriptor(ws);
    AdvanceArgumentCursor(ws, kRight);
    ws.setU32(kResult + desc::kCursor, ws.u32(kResult + desc::kCursor) + 4);
    ws.setU32(kResult + desc::kCount, ws.u32(kResult + desc::kCount) - 1);
  }
  ws.setU32(resultObject + obj::kSize, ws.u32(hdr::kScratchTop) - resultObject);
}

int ApplyScalarDyadicNestedStart(Workspace& ws) {
  CompactWorkspace(ws);
  const int64_t source = ConformAndChooseShapeSource(ws);
  AllocateShapedLike(ws, source, etype::kNested);
  const uint32_t resultEntry = ws.u32(hdr::kStackPointer);
  InWalkMode(ws, resultEntry,
             [&] { ApplyScalarDyadicNested(ws, ws.u32(resultEntry + entry::kValue)); });
  if (ws.u32(hdr::kPropertyWord) & kSimplifyNested)
    SimplifyIfScalarItems(ws, ws.u32(resultEntry + entry::kValue));
  return 0;
}

int ApplyScalarMonadicNestedStart(Workspace& ws) {
  CompactWorkspace(ws);
  AllocateShapedLike(ws, kRight, etype::kNested);
  const uint32_t resultEntry = ws.u32(hdr::kStackPointer);
  InWalkMode(ws, resultEntry,
             [&] { ApplyScalarMonadicNested(ws, ws.u32(resultEntry + entry::kValue)); });
  return 0;
}

namespace {

// Where the element of L paired with each element of H lies: L's axis i
// pairs with H's axis axes[i], whose lengths must agree.
class AxisPairing {
 public:
  AxisPairing(Workspace& ws, int64_t high, int64_t low, const uint32_t* axes, uint32_t axisCount)
      : axes_(axes), axisCount_(axisCount) {
    const uint32_t highObject = DescribedObject(ws, high);
    const uint32_t lowObject = DescribedObject(ws, low);
    for (uint32_t i = 0; i < axisCount; ++i)
      if (ws.u32(lowObject + obj::kShape + 4 * i) !=
          ws.u32(highObject + obj::kShape + 4 * int64_t(axes[i])))
        RaiseLengthError(ws);
    uint64_t product = 1;
    for (uint32_t k = ArrayRank(ws, highObject); k-- > 0;) {
      highStride_[k] = product;
      highLength_[k] = ws.u32(highObject + obj::kShape + 4 * int64_t(k));
      product *= highLength_[k];
    }
    count_ = product;
    product = 1;
    for (uint32_t i = axisCount; i-- > 0;) {
      lowStride_[i] = product;
      product *= ws.u32(lowObject + obj::kShape + 4 * int64_t(i));
    }
  }
  uint64_t count() const { return count_; }
  // The ravel index in L of the element paired with H's element `index`.
  uint64_t LowIndex(uint64_t index) const {
    uint64_t low = 0;
    for (uint32_t i = 0; i < axisCount_; ++i)
      low += (index / highStride_[axes_[i]]) % highLength_[axes_[i]] * lowStride_[i];
    return low;
  }

 private:
  const uint32_t* axes_;
  uint32_t axisCount_;
  uint64_t count_ = 0;
  uint64_t highStride_[64] = {};
  uint64_t highLength_[64] = {};
  uint64_t lowStride_[64] = {};
};

// The axis form where the lower-rank argument L spreads along the named axes
// of the higher-rank argument H: every result element is computed singly, in
// the ravel order of H, through the extended kernel of the function.
void ApplyAlongAxes(Workspace& ws, int64_t high, int64_t low, const uint32_t* axes,
                    uint32_t axisCount) {
  const AxisPairing pairing(ws, high, low, axes, axisCount);
  const ElementKernel kernel = DyadicElementKernel(ws);
  for (;;) {
    const uint8_t type = ScalarResultTypeByRule(ws.u32(hdr::kPropertyWord),
                                                ws.u8(kLeft + desc::kType),
                                                ws.u8(kRight + desc::kType));
    AllocateShapedLike(ws, high, type);
    bool overflow = false;
    for (uint64_t index = 0; index < pairing.count() && !overflow; ++index) {
      ElementAtIndex(ws, uint32_t(pairing.LowIndex(index)), low);
      ElementAtIndex(ws, uint32_t(index), high);
      // Each argument stays on its own side: its element is in its own slot.
      WriteExtended(ws, ext::kResultSlot, ext::kZero);
      kernel(ws);
      const int stored = StoreResultElement(ws);
      overflow = stored != store::kMore && stored != store::kLast;
    }
    if (!overflow) return;
    // An integer result cannot hold a value: all of it again in floats.
    ws.setU32(hdr::kPropertyWord, ws.u32(hdr::kPropertyWord) | kFloatResult);
    const StackEntry partial = PopStackEntry(ws);
    ReleaseObject(ws, partial.value);
  }
}

// The same with a nested argument: a nested result whose items are made one
// at a time by the item walk, with H's and L's descriptors placed on the pair.
void ApplyNestedAlongAxes(Workspace& ws, int64_t high, int64_t low, const uint32_t* axes,
                          uint32_t axisCount) {
  CompactWorkspace(ws);
  const AxisPairing pairing(ws, high, low, axes, axisCount);
  AllocateShapedLike(ws, high, etype::kNested);
  const uint32_t resultEntry = ws.u32(hdr::kStackPointer);
  const uint32_t table = ws.u32(kResult + desc::kCursor);
  InWalkMode(ws, resultEntry, [&] {
    const uint32_t result = ws.u32(resultEntry + entry::kValue);
    if (pairing.count() == 0) {
      ApplyScalarDyadicNested(ws, result);
      return;
    }
    // Each call stretches the result over the items built so far; the result
    // keeps the size of its own table until the walk ends, so that an error
    // part-way leaves a heap object that ends at the heap top.
    const uint32_t ownSize = ws.u32(result + obj::kSize);
    for (uint64_t index = 0; index < pairing.count(); ++index) {
      ws.setU32(kResult + desc::kCount, 1);
      ws.setU32(kResult + desc::kCursor, uint32_t(table + 4 * index));
      PositionCursor(ws, uint32_t(index), high);
      PositionCursor(ws, uint32_t(pairing.LowIndex(index)), low);
      ApplyScalarDyadicNested(ws, result);
      ws.setU32(result + obj::kSize, ownSize);
    }
  });
  if (ws.u32(hdr::kPropertyWord) & kSimplifyNested)
    SimplifyIfScalarItems(ws, ws.u32(resultEntry + entry::kValue));
}

}  // namespace

int ApplyScalarFunction(Workspace& ws, uint32_t functionEntry) {
  constexpr int kCompleteApplication = 2;
  const uint32_t leftRank = DescribedRank(ws, kLeft);
  const uint32_t rightRank = DescribedRank(ws, kRight);
  const int64_t high = leftRank > rightRank ? kLeft : kRight;
  const int64_t low = high == kLeft ? kRight : kLeft;
  const uint32_t highRank = high == kLeft ? leftRank : rightRank;
  const uint32_t lowRank = high == kLeft ? rightRank : leftRank;
  // The axes, 0-based and checked against the higher rank, in ascending order
  // whatever their order in the brackets.
  uint32_t first = 0, axisCount = 0;
  ResolveAxes(ws, first, 4 * highRank, axisCount, ws.u32(hdr::kPropertyWord), functionEntry);
  uint32_t axes[64];
  const int64_t buffer = ScratchBufferAt(ws, scratchbuf::kPickIndexBuffer);
  for (uint32_t i = 0; i < axisCount; ++i) axes[i] = ws.u32(buffer + 4 * int64_t(i));
  std::sort(axes, axes + axisCount);
  if (lowRank != axisCount) {
    // Only a scalar with a vector may leave the axes nothing to say.
    if (lowRank != 0 || highRank != 1) RaiseAxisError(ws);
    return ApplyDyadicScalarFunction(ws, ws.u32(hdr::kPropertyWord));
  }
  if (lowRank == 0 || lowRank == highRank)
    return ApplyDyadicScalarFunction(ws, ws.u32(hdr::kPropertyWord));
  if (ws.u8(kLeft + desc::kType) == etype::kNested || ws.u8(kRight + desc::kType) == etype::kNested)
    ApplyNestedAlongAxes(ws, high, low, axes, axisCount);
  else
    ApplyAlongAxes(ws, high, low, axes, axisCount);
  return kCompleteApplication;
}

}  // namespace zelk
