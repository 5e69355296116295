// Element and item movers shared by the structural primitives, the operators,
// indexing and the scalar comparison loops.
#include "interpreter/structural/shared_operations.h"

#include <algorithm>
#include <cstring>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/scalar/building_blocks.h"

namespace zelk {

namespace {

constexpr int64_t kResult = hdr::kResultDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;

}  // namespace

int64_t CursorAddress(const Workspace& ws, int64_t descriptor) {
  return int64_t(DescribedObject(ws, descriptor)) + ws.u32(descriptor + desc::kCursor);
}

void CopyElement(Workspace& ws, uint32_t i, uint32_t j, int64_t source) {
  const int64_t from = CursorAddress(ws, source);
  const int64_t to = CursorAddress(ws, kResult);
  switch (ws.u8(source + desc::kType)) {
    case etype::kCharacter:
      ws.setU8(to + j, ws.u8(from + i));
      return;
    case etype::kInteger:
    case etype::kNested:
      ws.setU32(to + 4 * int64_t(j), ws.u32(from + 4 * int64_t(i)));
      return;
    case etype::kBoolean: {
      const uint32_t bit = BooleanAt(ws, from, i);
      const int64_t word = to + 4 * int64_t(j / 32);
      const uint32_t mask = 0x80000000u >> (j % 32);
      const uint32_t old = ws.u32(word);
      ws.setU32(word, bit ? old | mask : old & ~mask);
      return;
    }
    default: {
      // Floats and 16-byte cells, each moved whole.
      const int64_t size = ElementSizeOfType(ws.u8(source + desc::kType));
      std::memmove(ws.at(to + size * j, size), ws.at(from + size * i, size), size_t(size));
      return;
    }
  }
}

void CopyElementFromRight(Workspace& ws, uint32_t i, uint32_t j) {
  CopyElement(ws, i, j, kRight);
}

int64_t ElementAddress(Workspace& ws, uint32_t n, int64_t descriptor) {
  const int64_t at = CursorAddress(ws, descriptor);
  switch (ws.u8(descriptor + desc::kType)) {
    case etype::kCharacter:
      return at + n;
    case etype::kBoolean:
      return at + 4 * int64_t(n / 32);
    case etype::kFloat:
      return at + 8 * int64_t(n);
    case etype::kCell16:
      return at + 16 * int64_t(n);
    default:
      return at + 4 * int64_t(n);
  }
}

uint32_t AllocateLikeRight(Workspace& ws, int64_t count, uint32_t shapeBytes, uint8_t type) {
  uint32_t itemBytes = 0;
  if (type == etype::kNested) {
    const uint32_t right = DescribedObject(ws, kRight);
    itemBytes = ws.u32(right + obj::kSize) - ws.u32(kRight + desc::kBitBuffer);
  }
  const uint32_t shape = AllocateArray(ws, count, shapeBytes, type, itemBytes);
  if (type == etype::kNested && itemBytes != 0) {
    // Compaction may have moved the right argument: find it again.
    const uint32_t right = DescribedObject(ws, kRight);
    const uint32_t from = right + ws.u32(kRight + desc::kBitBuffer);
    const uint32_t to = ws.u32(kResult + desc::kBitBuffer) + (shape - obj::kShape);
    std::memmove(ws.at(to, itemBytes), ws.at(from, itemBytes), itemBytes);
  }
  return shape;
}

void DuplicateRightArgument(Workspace& ws, uint8_t& type, uint32_t& result) {
  const uint32_t right = DescribedObject(ws, kRight);
  type = ws.u8(right + obj::kType);
  const uint32_t shapeBytes = ws.u16(right + obj::kRankBytes);
  const uint64_t count = ElementCount(ws, right);
  const uint32_t shape = AllocateLikeRight(ws, int64_t(count), shapeBytes, type);
  result = shape - obj::kShape;
  const uint32_t source = DescribedObject(ws, kRight);
  if (shapeBytes != 0) {
    std::memmove(ws.at(shape, shapeBytes), ws.at(source + obj::kShape, shapeBytes), shapeBytes);
    if (count == 0) return;
  }
  // Whole data area at once: the same copy CopyElement would make one by one
  // (booleans included, whose bits after the last element come along zero).
  const uint64_t dataBytes = ElementDataBytes(type, count);
  std::memmove(ws.at(shape + shapeBytes, int64_t(dataBytes)),
               ws.at(source + obj::kShape + shapeBytes, int64_t(dataBytes)), dataBytes);
}

void CopyRightAsResult(Workspace& ws) {
  uint8_t type = 0;
  uint32_t result = 0;
  DuplicateRightArgument(ws, type, result);
}

uint64_t ItemAreaBytes(const Workspace& ws, uint32_t nested) {
  const uint64_t tableEnd = obj::kShape + ws.u16(nested + obj::kRankBytes) +
                            4 * ElementCount(ws, nested);
  return ws.u32(nested + obj::kSize) - tableEnd;
}

uint64_t LargestItemBytes(const Workspace& ws, uint32_t nested) {
  const uint64_t count = ElementCount(ws, nested);
  const int64_t table = int64_t(nested) + obj::kShape + ws.u16(nested + obj::kRankBytes);
  if (count == 0) {
    const uint32_t stored = StoredPrototype(ws, nested);
    return stored != 0 ? ws.u32(stored + obj::kSize) : kDefaultPrototypeBytes;
  }
  uint64_t largest = 0;
  for (uint64_t i = 0; i < count; ++i)
    largest = std::max<uint64_t>(largest, ws.u32(nested + ws.u32(table + 4 * int64_t(i)) + obj::kSize));
  return largest;
}

std::vector<uint32_t> ArrayShape(const Workspace& ws, uint32_t object) {
  std::vector<uint32_t> shape(ArrayRank(ws, object));
  for (size_t k = 0; k < shape.size(); ++k)
    shape[k] = ws.u32(int64_t(object) + obj::kShape + 4 * int64_t(k));
  return shape;
}

uint32_t CopyItemAsResult(Workspace& ws, uint32_t passThrough, uint32_t itemOffset,
                          uint32_t& itemSize, uint32_t& base) {
  const uint32_t item = base + itemOffset;
  const uint8_t itemType = ws.u8(item + obj::kType);
  const bool scalar = ws.u16(item + obj::kRankBytes) == 0;
  if ((ws.u8(hdr::kModeFlags) & mode::kSquadSelection) && (itemType == etype::kNested || !scalar)) {
    const uint32_t size = ws.u32(item + obj::kSize);
    itemSize = size;
    // A nested scalar: one item word of 16, the item image right after it.
    const uint32_t shape = AllocateArray(ws, 1, 0, etype::kNested, size);
    base = DescribedObject(ws, kRight);
    ws.setU32(shape, 16);
    std::memmove(ws.at(shape + 4, size), ws.at(base + itemOffset, size), size);
    return 0;
  }
  const uint32_t n = ws.u32(item + obj::kSize) - obj::kHeaderBytes;
  uint32_t object;
  if (ws.u8(hdr::kModeFlags) & mode::kScratchAllocation) {
    object = ScratchAllocate(ws, n);
  } else {
    const uint32_t slot = PushEmptyEntry(ws);
    object = AllocateRawObject(ws, n);
    WriteStackEntry(ws, slot, StackEntry{uint8_t(entry::kOwns | 1), 0, object});
    SetOwner(ws, object, obj::kOwnerStack, slot);
  }
  base = DescribedObject(ws, kRight);
  std::memmove(ws.at(object + obj::kType, n), ws.at(base + itemOffset + obj::kType, n), n);
  return passThrough;
}

namespace {

double NextAsDouble(Workspace& ws, uint8_t type, int& bitPosition, uint32_t step,
                    int64_t& address) {
  switch (type) {
    case etype::kBoolean: {
      const double value = double((ws.u32(address) >> bitPosition) & 1);
      bitPosition -= int(step);
      if (bitPosition < 0) {
        bitPosition = 31;
        address += 4;
      }
      return value;
    }
    case etype::kInteger: {
      const double value = double(ws.i32(address));
      address += step;
      return value;
    }
    default: {
      const double value = ws.f64(address);
      address += step;
      return value;
    }
  }
}

}  // namespace

double NextLeftAsDouble(Workspace& ws, int& bitPosition, uint32_t step, int64_t& address) {
  return NextAsDouble(ws, ws.u8(hdr::kLeftDescriptor + desc::kType), bitPosition, step, address);
}

double NextRightAsDouble(Workspace& ws, int& bitPosition, uint32_t step, int64_t& address) {
  return NextAsDouble(ws, ws.u8(kRight + desc::kType), bitPosition, step, address);
}

}  // namespace zelk
