// Element access, nested items and index-vector materialisation for the
// executor's own actions.
#include "interpreter/engine/array_values.h"

#include <cstring>

#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"

namespace zelk {

namespace {

constexpr uint32_t kScalarHeaderBytes = 12;

uint32_t DataOffset(const Workspace& ws, uint32_t array) {
  return array + obj::kShape + ws.u16(array + obj::kRankBytes);
}

void SetBit(Workspace& ws, uint32_t data, uint64_t i, bool bit) {
  const uint32_t at = uint32_t(data + 4 * (i / 32));
  const uint32_t mask = BooleanBitMask(i);
  ws.setU32(at, bit ? ws.u32(at) | mask : ws.u32(at) & ~mask);
}

}  // namespace

uint32_t NestedItem(const Workspace& ws, uint32_t nested, uint64_t i) {
  return nested + ws.u32(DataOffset(ws, nested) + 4 * i);
}

int32_t IntegerElement(const Workspace& ws, uint32_t array, uint64_t i) {
  const uint32_t data = DataOffset(ws, array);
  switch (ws.u8(array + obj::kType)) {
    case etype::kBoolean: return BooleanAt(ws, data, i) ? 1 : 0;
    case etype::kIndexVector: return int32_t(ws.u32(data) + uint32_t(i));
    default: return ws.i32(data + 4 * i);
  }
}

double FloatElement(const Workspace& ws, uint32_t array, uint64_t i) {
  if (ws.u8(array + obj::kType) == etype::kFloat) return ws.f64(DataOffset(ws, array) + 8 * i);
  return IntegerElement(ws, array, i);
}

uint32_t ScalarItemBytes(uint8_t type) {
  switch (type) {
    case etype::kFloat: return 20;
    case etype::kCell16: return 28;
    default: return 16;
  }
}

uint32_t ValueItemBytes(const Workspace& ws, uint32_t value) {
  if (ws.u8(value + obj::kType) != etype::kIndexVector) return ws.u32(value + obj::kSize);
  const uint32_t rankBytes = ws.u16(value + obj::kRankBytes);
  return uint32_t((12 + rankBytes + 4 * ElementCount(ws, value) + 3) & ~uint64_t(3));
}

void CopyElementsAs(Workspace& ws, uint32_t source, uint64_t from, uint64_t n, uint32_t target,
                    uint64_t at) {
  const uint8_t sourceType = ws.u8(source + obj::kType);
  const uint8_t targetType = ws.u8(target + obj::kType);
  const uint32_t s = DataOffset(ws, source);
  const uint32_t t = DataOffset(ws, target);
  for (uint64_t k = 0; k < n; ++k) {
    const uint64_t i = from + k;
    const uint64_t j = at + k;
    switch (targetType) {
      case etype::kBoolean: SetBit(ws, t, j, BooleanAt(ws, s, i)); break;
      case etype::kInteger: ws.setI32(t + 4 * j, IntegerElement(ws, source, i)); break;
      case etype::kFloat: ws.setF64(t + 8 * j, FloatElement(ws, source, i)); break;
      case etype::kCharacter:
        if (sourceType != etype::kCharacter) RaiseSystemError(ws);
        ws.setU8(t + j, ws.u8(s + i));
        break;
      default: RaiseSystemError(ws);
    }
  }
}

void WriteScalarObject(Workspace& ws, uint32_t source, uint64_t i, uint32_t destination) {
  uint8_t type = ws.u8(source + obj::kType);
  const uint32_t data = DataOffset(ws, source);
  if (type == etype::kIndexVector) type = etype::kInteger;
  const uint32_t bytes = ScalarItemBytes(type);
  std::memset(ws.at(destination, bytes), 0, bytes);
  ws.setU32(destination + obj::kSize, bytes);
  ws.setU8(destination + obj::kType, type);
  const uint32_t element = destination + kScalarHeaderBytes;
  switch (type) {
    case etype::kBoolean: ws.setU32(element, BooleanAt(ws, data, i) ? 0x80000000u : 0); break;
    case etype::kInteger: ws.setI32(element, IntegerElement(ws, source, i)); break;
    case etype::kFloat: ws.setF64(element, ws.f64(data + 8 * i)); break;
    case etype::kCharacter: ws.setU8(element, ws.u8(data + i)); break;
    case etype::kCell16:
      std::memmove(ws.at(element, 16), ws.at(data + 16 * i, 16), 16);
      break;
    default: RaiseSystemError(ws);
  }
}

NestedBuilder::NestedBuilder(Workspace& ws, uint64_t count, uint32_t itemBytes)
    : ws_(ws), count_(count) {
  const uint32_t shape = AllocateArray(ws, int64_t(count), 4, etype::kNested, itemBytes);
  object_ = shape - obj::kShape;
  ws.setU32(shape, uint32_t(count));
  dataAt_ = uint32_t(obj::kShape + 4 + 4 * count);
  end_ = ws.u32(object_ + obj::kSize);
}

uint32_t NestedBuilder::NextItemPlace(uint32_t bytes) {
  if (index_ >= count_ || uint64_t(dataAt_) + bytes > end_) RaiseSystemError(ws_);
  ws_.setU32(object_ + obj::kShape + 4 + 4 * index_, dataAt_);
  const uint32_t at = object_ + dataAt_;
  dataAt_ += bytes;
  ++index_;
  return at;
}

void NestedBuilder::AppendValue(uint32_t value) {
  const uint32_t bytes = ValueItemBytes(ws_, value);
  const uint32_t at = NextItemPlace(bytes);
  if (ws_.u8(value + obj::kType) == etype::kIndexVector) {
    const uint32_t rankBytes = ws_.u16(value + obj::kRankBytes);
    std::memset(ws_.at(at, bytes), 0, bytes);
    ws_.setU32(at + obj::kSize, bytes);
    ws_.setU8(at + obj::kType, etype::kInteger);
    ws_.setU16(at + obj::kRankBytes, uint16_t(rankBytes));
    for (uint32_t k = 0; k < rankBytes; k += 4)
      ws_.setU32(at + obj::kShape + k, ws_.u32(value + obj::kShape + k));
    const uint64_t n = ElementCount(ws_, value);
    for (uint64_t i = 0; i < n; ++i)
      ws_.setI32(at + obj::kShape + rankBytes + 4 * i, IntegerElement(ws_, value, i));
    return;
  }
  std::memmove(ws_.at(at, bytes), ws_.at(value, bytes), bytes);
  ws_.setU8(at + obj::kTag, 0);
}

void NestedBuilder::AppendCopy(uint32_t item) {
  const uint32_t bytes = ws_.u32(item + obj::kSize);
  const uint32_t at = NextItemPlace(bytes);
  std::memmove(ws_.at(at, bytes), ws_.at(item, bytes), bytes);
}

void NestedBuilder::AppendScalar(uint32_t source, uint64_t i) {
  uint8_t type = ws_.u8(source + obj::kType);
  if (type == etype::kIndexVector) type = etype::kInteger;
  WriteScalarObject(ws_, source, i, NextItemPlace(ScalarItemBytes(type)));
}

uint32_t CharacterVectorItemBytes(uint32_t n) {
  return uint32_t(obj::kShape + 4 + ((uint64_t(n) + 3) & ~uint64_t(3)));
}

void NestedBuilder::AppendCharacters(const uint8_t* text, uint32_t length) {
  const uint32_t bytes = CharacterVectorItemBytes(length);
  const uint32_t at = NextItemPlace(bytes);
  std::memset(ws_.at(at, bytes), 0, bytes);
  ws_.setU32(at + obj::kSize, bytes);
  ws_.setU8(at + obj::kType, etype::kCharacter);
  ws_.setU16(at + obj::kRankBytes, 4);
  ws_.setU32(at + obj::kShape, length);
  if (length) std::memcpy(ws_.at(at + obj::kShape + 4, length), text, length);
}

uint32_t IntegerItemBytes(uint32_t n, bool vector) {
  return uint32_t(obj::kShape + (vector ? 4 : 0) + 4 * uint64_t(n));
}

void NestedBuilder::AppendIntegers(const int32_t* values, uint32_t count, bool vector) {
  const uint32_t bytes = IntegerItemBytes(count, vector);
  const uint32_t at = NextItemPlace(bytes);
  const uint32_t rankBytes = vector ? 4 : 0;
  std::memset(ws_.at(at, bytes), 0, bytes);
  ws_.setU32(at + obj::kSize, bytes);
  ws_.setU8(at + obj::kType, etype::kInteger);
  ws_.setU16(at + obj::kRankBytes, uint16_t(rankBytes));
  if (vector) ws_.setU32(at + obj::kShape, count);
  for (uint32_t i = 0; i < count; ++i) ws_.setI32(at + obj::kShape + rankBytes + 4 * i, values[i]);
}

void NestedBuilder::Finish() {
  if (index_ != count_) RaiseSystemError(ws_);
}

void MaterializeIndexVector(Workspace& ws, uint32_t slot) {
  const StackEntry e = ReadStackEntry(ws, slot);
  if (!(e.tag & entry::kOwns) || e.value == 0) return;
  if (ws.u8(e.value + obj::kType) != etype::kIndexVector) return;
  const uint32_t rankBytes = ws.u16(e.value + obj::kRankBytes);
  const uint64_t count = ElementCount(ws, e.value);
  const uint32_t shape = AllocateArray(ws, int64_t(count), rankBytes, etype::kInteger);
  // The allocation may have moved the index vector: re-read it from its slot.
  const uint32_t old = ws.u32(slot + entry::kValue);
  for (uint32_t k = 0; k < rankBytes; k += 4) ws.setU32(shape + k, ws.u32(old + obj::kShape + k));
  const uint32_t fresh = shape - obj::kShape;
  CopyElementsAs(ws, old, 0, count, fresh, 0);
  const StackEntry made = PopStackEntry(ws);
  ReleaseObject(ws, old);
  MoveEntryTo(ws, slot, StackEntry{e.tag, e.aux, made.value});
}

}  // namespace zelk
