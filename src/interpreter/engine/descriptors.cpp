// Argument and result descriptors: set-up over an argument or an item,
// stepping, loading elements into value slots, storing result elements, the
// scalar result type and shape, and the integer conversions of single values.
#include "interpreter/engine/descriptors.h"

#include <cmath>
#include <cstring>

#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"

namespace zelk {

namespace {

constexpr int64_t kResult = hdr::kResultDescriptor;
constexpr uint32_t kFloatResultBit = 0x10;
constexpr uint8_t kBooleanResultBit = 0x04;
constexpr uint8_t kMonadicIntegerBit = 0x80;
constexpr uint32_t kTopBit = 0x80000000u;

// --- descriptor fields ----------------------------------------------------------

uint8_t TypeOf(const Workspace& ws, int64_t d) { return ws.u8(d + desc::kType); }
uint8_t FlagsOf(const Workspace& ws, int64_t d) { return ws.u8(d + desc::kShapeFlags); }
uint32_t CursorOf(const Workspace& ws, int64_t d) { return ws.u32(d + desc::kCursor); }
uint32_t FirstOf(const Workspace& ws, int64_t d) { return ws.u32(d + desc::kFirstElement); }
uint32_t StrideOf(const Workspace& ws, int64_t d) { return ws.u32(d + desc::kStride); }
bool IsSingle(const Workspace& ws, int64_t d) { return (FlagsOf(ws, d) & desc::kSingle) != 0; }

// The next boolean of a boolean descriptor: bit 31 of the bit buffer, loading
// the word at the cursor when no bits are left; a single element is not
// shifted out, so it is seen again at every step.
bool NextBit(Workspace& ws, int64_t d) {
  uint16_t bitsLeft = ws.u16(d + desc::kBitsLeft);
  uint32_t buffer = ws.u32(d + desc::kBitBuffer);
  if (bitsLeft == 0) {
    const uint32_t cursor = CursorOf(ws, d);
    buffer = ws.u32(DescribedObject(ws, d) + cursor);
    bitsLeft = 32;
    ws.setU32(d + desc::kCursor, cursor + 4);
  }
  const bool bit = (buffer & kTopBit) != 0;
  if (!IsSingle(ws, d)) {
    buffer <<= 1;
    --bitsLeft;
  }
  ws.setU32(d + desc::kBitBuffer, buffer);
  ws.setU16(d + desc::kBitsLeft, bitsLeft);
  return bit;
}

// The boolean a stride-0 descriptor stands for, without stepping it.
bool CurrentBit(const Workspace& ws, int64_t d) {
  if (ws.u16(d + desc::kBitsLeft) != 0) return (ws.u32(d + desc::kBitBuffer) & kTopBit) != 0;
  return (ws.u32(DescribedObject(ws, d) + CursorOf(ws, d)) & kTopBit) != 0;
}

// Element `index` of an index vector: its one data word plus the index.
int32_t IndexVectorElement(const Workspace& ws, uint32_t object, uint32_t first, uint32_t index) {
  return int32_t(ws.u32(object + first) + index);
}

// Writes the element at `at` (an offset within `object`) into the value slot.
// `index` serves the index vector, whose elements are computed.
void LoadElement(Workspace& ws, int64_t d, uint8_t type, uint32_t object, uint32_t at,
                 uint32_t index) {
  const int64_t slot = d + desc::kValueSlot;
  switch (type) {
    case etype::kInteger:
      WriteExtended(ws, slot, IntegerToExtended(ws.i32(object + at)));
      return;
    case etype::kFloat:
      WriteExtended(ws, slot, DoubleToExtendedValue(ws.f64(object + at)));
      return;
    case etype::kCharacter:
      WriteExtended(ws, slot, ext::kZero);
      ws.setU8(slot, ws.u8(object + at));
      return;
    case etype::kNested:
      // The item's offset within the nested array.
      WriteExtended(ws, slot, ext::kZero);
      ws.setU32(slot, ws.u32(object + at));
      return;
    case etype::kIndexVector:
      WriteExtended(ws, slot,
                    IntegerToExtended(IndexVectorElement(ws, object, FirstOf(ws, d), index)));
      return;
    default:
      // Type 13 cells are stepped over but have no value as a number.
      RaiseNonceError(ws);
  }
}

void WriteBooleanSlot(Workspace& ws, int64_t d, bool bit) {
  WriteExtended(ws, d + desc::kValueSlot, bit ? ext::kOne : ext::kZero);
}

void RewindArgument(Workspace& ws, int64_t d) {
  ws.setU16(d + desc::kBitsLeft, 0);
  ws.setU32(d + desc::kCursor, FirstOf(ws, d));
}

bool IsSimpleType(uint8_t type) {
  switch (type) {
    case etype::kBoolean:
    case etype::kInteger:
    case etype::kFloat:
    case etype::kCharacter:
    case etype::kCell16:
    case etype::kIndexVector:
      return true;
    default:
      return false;
  }
}

// An index vector counts as an integer when result types are chosen.
uint8_t ArithmeticType(uint8_t type) {
  return type == etype::kIndexVector ? etype::kInteger : type;
}

}  // namespace

uint32_t DescribedObject(const Workspace& ws, int64_t descriptor) {
  return ws.u32(ws.u32(descriptor + desc::kHolderPointer));
}

// --- set-up ---------------------------------------------------------------------

void SetUpArgumentDescriptor(Workspace& ws, uint16_t typeMask, int64_t d, uint32_t holder) {
  ws.setU16(d + desc::kBitsLeft, 0);
  ws.setU32(d + desc::kHolderPointer, holder);
  const uint32_t object = ws.u32(holder);
  const uint8_t type = ws.u8(object + obj::kType);
  ws.setU8(d + desc::kType, type);
  const uint16_t shapeBytes = ws.u16(object + obj::kRankBytes);

  uint64_t count = 1;
  uint8_t flags = desc::kSingle;
  const uint32_t cursor = obj::kShape + shapeBytes;
  if (shapeBytes > 0) {
    count = ElementCount(ws, object);
    if (count > UINT32_MAX) RaiseSystemError(ws);
    const uint8_t rankOne = shapeBytes == 4 ? desc::kRankOne : 0;
    if (count == 1) {
      flags = desc::kSingle | desc::kSingleOfArray | rankOne;
    } else if (count == 0) {
      flags = desc::kEmpty | rankOne;
    } else {
      flags = rankOne;
    }
  }
  ws.setU8(d + desc::kShapeFlags, flags);
  ws.setU32(d + desc::kCount, uint32_t(count));
  ws.setU32(d + desc::kCursor, cursor);

  // An empty array passes whatever the mask: it has no element to refuse.
  if (count != 0 && type == etype::kCharacter &&
      (typeMask & uint16_t(ws.u32(hdr::kPropertyWord))) != 0)
    RaiseDomainError(ws);

  if (type == etype::kNested) ws.setU32(d + desc::kBitBuffer, cursor + 4 * uint32_t(count));
  ws.setU32(d + desc::kStride, (flags & desc::kSingle) ? 0 : ElementSizeOfType(type));
  ws.setU32(d + desc::kFirstElement, cursor);
}

uint32_t SetUpItemDescriptor(Workspace& ws, uint16_t typeMask, int64_t d, uint32_t holder,
                             uint32_t passThrough) {
  if (TypeOf(ws, d) == etype::kNested) {
    const uint32_t object = DescribedObject(ws, d);
    const uint32_t item = object + ws.u32(object + CursorOf(ws, d));
    ws.setU32(holder, item);
    SetUpArgumentDescriptor(ws, typeMask, d, holder);
    return item;
  }
  // A simple argument is its own item: its current element is seen again.
  ws.setU32(d + desc::kStride, 0);
  ws.orU8(d + desc::kShapeFlags, desc::kSingle | desc::kOwnItem);
  if (TypeOf(ws, d) == etype::kBoolean && ws.u16(d + desc::kBitsLeft) != 0)
    ws.orU8(hdr::kModeFlags, mode::kSimpleAsItem);
  return passThrough;
}

// --- stepping and loading -------------------------------------------------------

void AdvanceArgumentCursor(Workspace& ws, int64_t d) {
  if (TypeOf(ws, d) == etype::kBoolean) {
    NextBit(ws, d);
    return;
  }
  ws.setU32(d + desc::kCursor, CursorOf(ws, d) + StrideOf(ws, d));
}

void NextElementAsExtended(Workspace& ws, int64_t d) {
  WriteExtended(ws, ext::kResultSlot, ext::kZero);
  const uint8_t type = TypeOf(ws, d);
  if (type == etype::kBoolean) {
    WriteBooleanSlot(ws, d, NextBit(ws, d));
    return;
  }
  const uint32_t cursor = CursorOf(ws, d);
  const uint32_t index = (cursor - FirstOf(ws, d)) / 4;  // index vectors only
  LoadElement(ws, d, type, DescribedObject(ws, d), cursor, index);
  ws.setU32(d + desc::kCursor, cursor + StrideOf(ws, d));
}

void ElementAtIndex(Workspace& ws, uint32_t index, int64_t d) {
  WriteExtended(ws, ext::kResultSlot, ext::kZero);
  const uint8_t type = TypeOf(ws, d);
  const uint32_t object = DescribedObject(ws, d);
  // A single element stands for every index: it is the current element.
  if (IsSingle(ws, d)) {
    if (type == etype::kBoolean) {
      WriteBooleanSlot(ws, d, CurrentBit(ws, d));
      return;
    }
    const uint32_t cursor = CursorOf(ws, d);
    LoadElement(ws, d, type, object, cursor, (cursor - FirstOf(ws, d)) / 4);
    return;
  }
  const uint32_t first = FirstOf(ws, d);
  if (type == etype::kBoolean) {
    WriteBooleanSlot(ws, d, BooleanAt(ws, int64_t(object) + first, index));
    return;
  }
  const uint32_t at = type == etype::kIndexVector ? first : first + index * ElementSizeOfType(type);
  LoadElement(ws, d, type, object, at, index);
}

void PositionCursor(Workspace& ws, uint32_t index, int64_t d) {
  const uint8_t type = TypeOf(ws, d);
  const uint32_t first = FirstOf(ws, d);
  if (type != etype::kBoolean) {
    ws.setU32(d + desc::kCursor, first + index * ElementSizeOfType(type));
    return;
  }
  const bool bit = BooleanAt(ws, int64_t(DescribedObject(ws, d)) + first, index);
  ws.setU32(d + desc::kBitBuffer, bit ? kTopBit : 0);
  ws.setU16(d + desc::kBitsLeft, 1);
}

int32_t NextElementAsInteger(Workspace& ws, int64_t d) {
  switch (TypeOf(ws, d)) {
    case etype::kInteger: {
      const uint32_t cursor = CursorOf(ws, d);
      const int32_t value = ws.i32(DescribedObject(ws, d) + cursor);
      ws.setU32(d + desc::kCursor, cursor + StrideOf(ws, d));
      return value;
    }
    case etype::kBoolean:
      NextElementAsExtended(ws, d);
      return ws.u16(d + desc::kValueSlot) != 0 ? 1 : 0;
    case etype::kFloat:
    case etype::kIndexVector: {
      NextElementAsExtended(ws, d);
      int32_t value;
      if (ExtendedToInteger(ReadExtended(ws, d + desc::kValueSlot), &value) != ext::kDone)
        RaiseDomainError(ws);
      return value;
    }
    default:
      RaiseDomainError(ws);
  }
}

// --- storing --------------------------------------------------------------------

int StoreResultElement(Workspace& ws) {
  uint32_t count = ws.u32(kResult + desc::kCount);
  // Storing past the last element would write beyond the result object.
  if (count == 0) RaiseSystemError(ws);
  const uint8_t type = TypeOf(ws, kResult);
  const ExtendedValue value = ReadExtended(ws, ext::kResultSlot);
  const uint32_t object = DescribedObject(ws, kResult);
  uint32_t cursor = CursorOf(ws, kResult);

  if (type == etype::kBoolean) {
    // 640 counts the bits still missing from the word being gathered in 636.
    uint16_t missing = ws.u16(kResult + desc::kBitsLeft);
    uint32_t buffer = ws.u32(kResult + desc::kBitBuffer);
    if (missing == 0) {
      missing = 32;
      buffer = 0;
    }
    buffer = buffer << 1 | (value.high != 0 ? 1 : 0);
    --missing;
    --count;
    if (missing == 0) {
      ws.setU32(object + cursor, buffer);
      cursor += 4;
    } else if (count == 0) {
      // The last elements are left-justified in the last word, zeros below.
      ws.setU32(object + cursor, buffer << missing);
    }
    ws.setU16(kResult + desc::kBitsLeft, missing);
    ws.setU32(kResult + desc::kBitBuffer, buffer);
  } else {
    switch (type) {
      case etype::kInteger: {
        int32_t n;
        if (ExtendedToIntegerResult(value, &n) != ext::kDone) return store::kOverflow;
        ws.setI32(object + cursor, n);
        break;
      }
      case etype::kFloat:
        ws.setF64(object + cursor, ExtendedToDouble(ws, value));
        break;
      case etype::kCharacter:
        ws.setU8(object + cursor, ws.u8(ext::kResultSlot));
        break;
      default:
        RaiseNonceError(ws);
    }
    cursor += ElementSizeOfType(type);
    --count;
  }
  ws.setU32(kResult + desc::kCursor, cursor);
  ws.setU32(kResult + desc::kCount, count);
  return count == 0 ? store::kLast : store::kMore;
}

int StoreResultOrRetry(Workspace& ws, uint32_t* propertyWord) {
  const int answer = StoreResultElement(ws);
  if (answer != store::kOverflow) {
    if (propertyWord != nullptr) *propertyWord = ws.u32(hdr::kPropertyWord);
    return answer;
  }
  const uint32_t property = ws.u32(hdr::kPropertyWord) | kFloatResultBit;
  ws.setU32(hdr::kPropertyWord, property);
  const StackEntry top = ReadStackEntry(ws, ws.u32(hdr::kStackPointer));
  if (top.tag & entry::kOwns) ReleaseObject(ws, top.value);
  PopStackEntry(ws);
  RewindArgument(ws, hdr::kLeftDescriptor);
  RewindArgument(ws, hdr::kRightDescriptor);
  if (propertyWord != nullptr) *propertyWord = property;
  return store::kOverflow;
}

void StoreElementsAsItems(Workspace& ws, int64_t d) {
  const uint8_t type = TypeOf(ws, d);
  if (!IsSimpleType(type)) RaiseNonceError(ws);
  const uint8_t itemType = ArithmeticType(type);
  const uint32_t dataBytes = ElementSizeOfType(itemType);
  const uint32_t itemSize = (obj::kShape + dataBytes + 3) & ~uint32_t(3);
  const uint32_t count = ws.u32(d + desc::kCount);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t result = DescribedObject(ws, kResult);
    const uint32_t tableCursor = CursorOf(ws, kResult);
    const uint32_t itemAt = ws.u32(kResult + desc::kBitBuffer);
    ws.setU32(result + tableCursor, itemAt);
    const uint32_t item = result + itemAt;
    ws.setU32(item + obj::kTag, 0);
    ws.setU32(item + obj::kSize, itemSize);
    ws.setU8(item + obj::kType, itemType);
    ws.setU8(item + obj::kZero, 0);
    ws.setU16(item + obj::kRankBytes, 0);
    const uint32_t data = item + obj::kShape;
    std::memset(ws.at(data, itemSize - obj::kShape), 0, itemSize - obj::kShape);

    const uint32_t source = DescribedObject(ws, d);
    const uint32_t cursor = CursorOf(ws, d);
    if (type == etype::kBoolean) {
      ws.setU32(data, NextBit(ws, d) ? kTopBit : 0);
    } else {
      if (type == etype::kIndexVector) {
        ws.setI32(data, IndexVectorElement(ws, source, FirstOf(ws, d),
                                           (cursor - FirstOf(ws, d)) / 4));
      } else {
        std::memmove(ws.at(data, dataBytes), ws.at(source + cursor, dataBytes), dataBytes);
      }
      ws.setU32(d + desc::kCursor, cursor + StrideOf(ws, d));
    }
    ws.setU32(kResult + desc::kCursor, tableCursor + 4);
    ws.setU32(kResult + desc::kBitBuffer, itemAt + itemSize);
  }
}

uint32_t CopyNestedItems(Workspace& ws, uint32_t table, uint32_t destination, uint32_t source,
                         uint32_t base) {
  const uint64_t count = ElementCount(ws, source);
  const uint32_t offsets = source + obj::kShape + ws.u16(source + obj::kRankBytes);
  for (uint64_t i = 0; i < count; ++i) {
    const uint32_t item = source + ws.u32(offsets + 4 * i);
    const uint32_t size = ws.u32(item + obj::kSize);
    std::memmove(ws.at(destination, size), ws.at(item, size), size);
    ws.setU32(table + 4 * i, destination - base);
    destination += size;
  }
  return destination;
}

// --- result type and shape ------------------------------------------------------

uint8_t ScalarResultType(Workspace& ws, int* extra, uint8_t propertyByte) {
  if (propertyByte & kFloatResultBit) return etype::kFloat;
  if (propertyByte & kBooleanResultBit) return etype::kBoolean;
  const uint8_t left = ArithmeticType(TypeOf(ws, hdr::kLeftDescriptor));
  const uint8_t right = ArithmeticType(TypeOf(ws, hdr::kRightDescriptor));
  const int combined = left | right;
  if (extra != nullptr) *extra = combined - etype::kInteger;
  if (combined < 8) return etype::kInteger;  // booleans and integers
  if ((propertyByte & kMonadicIntegerBit) && left == 0) return etype::kInteger;
  return etype::kFloat;
}

ScalarResult AllocateScalarResult(Workspace& ws, uint8_t propertyByte, int64_t d) {
  const bool ownItem = (FlagsOf(ws, d) & desc::kOwnItem) != 0;
  const uint32_t count = ownItem ? 1 : ws.u32(d + desc::kCount);
  const uint16_t shapeBytes = ownItem ? 0 : ws.u16(DescribedObject(ws, d) + obj::kRankBytes);
  ScalarResult result{};
  if (TypeOf(ws, d) == etype::kNested) {
    result.type = etype::kNested;
  } else if (propertyByte & kFloatResultBit) {
    result.type = etype::kFloat;
  } else if (propertyByte & kBooleanResultBit) {
    result.type = etype::kBoolean;
  } else {
    result.type = ScalarResultType(ws, &result.extra, propertyByte);
  }
  const uint32_t shape = AllocateArray(ws, count, shapeBytes, result.type);
  // The allocation may have moved the argument: re-read it through its holder.
  const uint32_t argumentShape = DescribedObject(ws, d) + obj::kShape;
  if (shapeBytes > 0)
    std::memmove(ws.at(shape, shapeBytes), ws.at(argumentShape, shapeBytes), shapeBytes);
  result.object = shape - obj::kShape;
  result.data = shape + shapeBytes;
  return result;
}

ConformedShapes ConformShapes(Workspace& ws) {
  constexpr int64_t kLeft = hdr::kLeftDescriptor;
  constexpr int64_t kRight = hdr::kRightDescriptor;
  const uint32_t leftObject = DescribedObject(ws, kLeft);
  const uint32_t rightObject = DescribedObject(ws, kRight);
  ConformedShapes out{kRight, leftObject + uint32_t(obj::kShape),
                      rightObject + uint32_t(obj::kShape)};
  const uint8_t leftFlags = FlagsOf(ws, kLeft);
  const uint8_t rightFlags = FlagsOf(ws, kRight);
  const uint16_t leftShapeBytes = ws.u16(leftObject + obj::kRankBytes);
  const uint16_t rightShapeBytes = ws.u16(rightObject + obj::kRankBytes);

  if (!(leftFlags & desc::kSingle) && !(rightFlags & desc::kSingle)) {
    if (leftShapeBytes != rightShapeBytes) RaiseRankError(ws);
    for (uint32_t i = 0; i < leftShapeBytes; i += 4) {
      if (ws.u32(out.leftShape + i) != ws.u32(out.rightShape + i)) RaiseLengthError(ws);
    }
    return out;
  }
  if ((rightFlags & desc::kSingle) && !(leftFlags & desc::kOwnItem)) {
    out.descriptor = kLeft;
    if ((leftFlags & desc::kSingle) && !(rightFlags & desc::kOwnItem) &&
        rightShapeBytes > leftShapeBytes)
      out.descriptor = kRight;
  }
  return out;
}

// --- integer conversions --------------------------------------------------------

double GetComparisonTolerance(Workspace& ws) {
  // The nearest double, as decimal literals are: the clear workspace holds
  // 1E-13 to 64 bits, and a ⎕CT assigned from a double comes back exactly.
  return ExtendedToDouble(ws, ReadExtended(ws, hdr::kComparisonTolerance));
}

int32_t FloatToInteger(Workspace& ws, double value) {
  int32_t n;
  if (ExtendedToInteger(DoubleToExtendedValue(value), &n) != ext::kDone) RaiseDomainError(ws);
  return n;
}

int32_t ValueToInteger(Workspace& ws, uint8_t type, int64_t first) {
  switch (type) {
    case etype::kInteger:
    case etype::kIndexVector:
      return ws.i32(first);
    case etype::kBoolean:
      return int32_t(ws.u32(first) >> 31);
    case etype::kFloat:
      return FloatToInteger(ws, ws.f64(first));
    default:
      RaiseDomainError(ws);
  }
}

int32_t SingleValueToInteger(Workspace& ws, uint32_t object) {
  const uint16_t shapeBytes = ws.u16(object + obj::kRankBytes);
  for (uint32_t i = 0; i < shapeBytes; i += 4) {
    if (ws.u32(object + obj::kShape + i) != 1) RaiseLengthError(ws);
  }
  return ValueToInteger(ws, ws.u8(object + obj::kType), object + obj::kShape + shapeBytes);
}

int BooleanArgument(Workspace& ws, int32_t* value, uint32_t holder) {
  const int32_t v = SingleValueToInteger(ws, ws.u32(holder));
  if (value != nullptr) *value = v;
  if (v < 0) RaiseDomainError(ws);
  return v == 0 ? 1 : 0;
}

int32_t TwoElementArgument(Workspace& ws, int32_t* second, uint32_t* rightObject) {
  constexpr int64_t kRight = hdr::kRightDescriptor;
  const uint32_t object = DescribedObject(ws, kRight);
  if (ws.u16(object + obj::kRankBytes) != 4) RaiseRankError(ws);
  if (ws.u32(kRight + desc::kCount) != 2) RaiseLengthError(ws);
  const int32_t first = NextElementAsInteger(ws, kRight);
  const int32_t last = NextElementAsInteger(ws, kRight);
  if (second != nullptr) *second = last;
  if (rightObject != nullptr) *rightObject = object;
  return first;
}

}  // namespace zelk
