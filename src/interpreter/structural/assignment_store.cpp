// The store of indexed and selective assignment: the shape check, the names
// still waiting for the old value, the in-place store with type promotion,
// the nested rebuild for nested or mixed values, and the replacement of the
// target's value.  One body serves both kinds of position (a bracket
// selection's odometer, a selective assignment's list).
#include "interpreter/structural/assignment_store.h"

#include <algorithm>
#include <cstring>

#include "interpreter/engine/array_values.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/scalar/building_blocks.h"
#include "interpreter/structural/indexing.h"
#include "interpreter/structural/indexing_internal.h"

namespace zelk {

namespace {

constexpr uint8_t kOwnedValueTag = entry::kOwns | syn::kValue;
constexpr uint32_t kNoSource = 0xFFFFFFFF;

// The two kinds of position, each walked from its first as often as needed.
struct SelectionPositions {
  const IndexSelection& selection;
  uint64_t count() const { return selection.count; }
  PositionWalk walk() const { return PositionWalk(selection); }
};

class ListWalk {
 public:
  explicit ListWalk(const std::vector<uint32_t>& list) : list_(list) {}
  uint64_t Next() { return list_[at_++]; }

 private:
  const std::vector<uint32_t>& list_;
  size_t at_ = 0;
};

struct ListPositions {
  const std::vector<uint32_t>& list;
  uint64_t count() const { return list.size(); }
  ListWalk walk() const { return ListWalk(list); }
};

class HeldWalk {
 public:
  explicit HeldWalk(const uint8_t* words) : words_(words) {}
  uint64_t Next() {
    uint32_t position;
    std::memcpy(&position, words_ + 4 * at_++, 4);
    return position;
  }

 private:
  const uint8_t* words_;
  uint64_t at_ = 0;
};

// A walk begins only once nothing more is allocated until it ends, so the
// array is found, and its words bounds-checked, once per walk.
struct HeldListPositions {
  Workspace& ws;
  uint32_t slot;
  uint32_t array() const { return ws.u32(slot + entry::kValue); }
  uint64_t count() const { return ElementCount(ws, array()); }
  HeldWalk walk() const {
    const uint32_t a = array();
    return HeldWalk(ws.at(int64_t(a) + obj::kShape + ws.u16(a + obj::kRankBytes),
                          int64_t(4 * ElementCount(ws, a))));
  }
};

int64_t DataOf(const Workspace& ws, uint32_t array) {
  return int64_t(array) + obj::kShape + ws.u16(array + obj::kRankBytes);
}

bool IsNumeric(uint8_t type) {
  return type == etype::kBoolean || type == etype::kInteger || type == etype::kFloat ||
         type == etype::kIndexVector;
}

// Element i of a simple numeric array as a double.
double NumberAt(const Workspace& ws, uint32_t array, uint64_t i) {
  if (ws.u8(array + obj::kType) == etype::kFloat) return ws.f64(DataOf(ws, array) + 8 * int64_t(i));
  return double(IntegerElement(ws, array, i));
}

// A copy of the object the word at `holder` holds, owned by the stack entry
// at `slot`, which becomes a value entry keeping its auxiliary byte.
void CopyObjectToSlot(Workspace& ws, int64_t holder, uint32_t slot) {
  const uint32_t copy = CopyHeldObject(ws, holder);
  const uint8_t aux = ws.u8(slot + entry::kAux);
  WriteStackEntry(ws, slot, StackEntry{kOwnedValueTag, aux, copy});
  SetOwner(ws, copy, obj::kOwnerStack, slot);
}

// A copy of the target's value with its elements widened to `type`, owned by
// a new top stack entry.
void PushWidenedCopy(Workspace& ws, const AssignmentTarget& target, uint8_t type) {
  const uint32_t shapeBytes = ws.u16(ws.u32(target.holder) + obj::kRankBytes);
  const uint64_t count = ElementCount(ws, ws.u32(target.holder));
  const uint32_t shape = AllocateArray(ws, int64_t(count), shapeBytes, type);
  const uint32_t source = ws.u32(target.holder);
  std::memmove(ws.at(shape, shapeBytes), ws.at(source + obj::kShape, shapeBytes), shapeBytes);
  if (ws.u8(source + obj::kType) == type) {
    const uint64_t bytes = ElementDataBytes(type, count);
    std::memmove(ws.at(shape + shapeBytes, int64_t(bytes)), ws.at(DataOf(ws, source), int64_t(bytes)),
                 bytes);
    return;
  }
  CopyElementsAs(ws, source, 0, count, shape - obj::kShape, 0);
}

// Stores V's elements (its first alone when it has one element) at the
// positions of `array`, whose type holds every value of V: no store can
// fail, and nothing allocates or polls.
template <typename Positions>
void StoreSimpleValues(Workspace& ws, uint32_t array, uint32_t value, const Positions& positions) {
  const uint8_t type = ws.u8(array + obj::kType);
  const uint8_t valueType = ws.u8(value + obj::kType);
  const bool single = ElementCount(ws, value) == 1;
  const int64_t data = DataOf(ws, array);
  const int64_t valueData = DataOf(ws, value);
  const uint64_t n = positions.count();
  auto walk = positions.walk();
  if (type == valueType && type != etype::kBoolean) {
    const uint32_t size = ElementSizeOfType(type);
    const uint64_t count = ElementCount(ws, array);
    uint8_t* target = ws.at(data, int64_t(count * size));
    const uint8_t* source = ws.at(valueData, int64_t(ElementDataBytes(type, ElementCount(ws, value))));
    for (uint64_t j = 0; j < n; ++j)
      std::memcpy(target + size * walk.Next(), source + (single ? 0 : size * j), size);
    return;
  }
  if (type != etype::kBoolean && type != etype::kInteger && type != etype::kFloat)
    RaiseSystemError(ws);
  // V's element i as A's type stores it.
  auto integerAt = [&](uint64_t i) {
    if (valueType != etype::kFloat) return IntegerElement(ws, value, i);
    int32_t k;
    if (ExtendedToInteger(DoubleToExtendedValue(NumberAt(ws, value, i)), &k) != ext::kDone)
      RaiseSystemError(ws);  // the type was chosen to hold every value
    return k;
  };
  auto store = [&](uint64_t p, double number, int32_t integer) {
    if (type == etype::kBoolean) {
      const int64_t word = data + 4 * int64_t(p / 32);
      const uint32_t bit = 0x80000000u >> (p % 32);
      ws.setU32(word, number != 0.0 ? ws.u32(word) | bit : ws.u32(word) & ~bit);
    } else if (type == etype::kInteger) {
      ws.setI32(data + 4 * int64_t(p), integer);
    } else {
      ws.setF64(data + 8 * int64_t(p), number);
    }
  };
  const bool integers = type == etype::kInteger;
  if (single) {
    // One value for every position: converted once.
    const double number = integers ? 0.0 : NumberAt(ws, value, 0);
    const int32_t integer = integers ? integerAt(0) : 0;
    for (uint64_t j = 0; j < n; ++j) store(walk.Next(), number, integer);
    return;
  }
  for (uint64_t j = 0; j < n; ++j) {
    const uint64_t p = walk.Next();
    if (integers) store(p, 0.0, integerAt(j));
    else store(p, NumberAt(ws, value, j), 0);
  }
}

// Bytes of element or item i of an array made an item of a nested array.
uint32_t ItemBytes(const Workspace& ws, uint32_t array, uint64_t i) {
  const uint8_t type = ws.u8(array + obj::kType);
  if (type != etype::kNested) return ScalarItemBytes(type);
  return ws.u32(NestedItem(ws, array, i) + obj::kSize);
}

// Writes element or item i of `array` as a whole item at `destination`.
void WriteItem(Workspace& ws, uint32_t array, uint64_t i, uint32_t destination) {
  if (ws.u8(array + obj::kType) != etype::kNested) {
    WriteScalarObject(ws, array, i, destination);
    return;
  }
  const uint32_t item = NestedItem(ws, array, i);
  const uint32_t bytes = ws.u32(item + obj::kSize);
  std::memmove(ws.at(destination, bytes), ws.at(item, bytes), bytes);
  ws.setU32(destination, 0);  // an item's head: tag, flags and line word 0
}

// A nested copy of the target with V's elements or items at the positions,
// owned by a new top stack entry; a result whose items are all simple
// scalars of one kind becomes a simple array.
template <typename Positions>
void PushNestedRebuild(Workspace& ws, const AssignmentTarget& target, int64_t valueHolder,
                       const Positions& positions) {
  const uint32_t array = ws.u32(target.holder);
  const uint32_t value = ws.u32(valueHolder);
  const uint64_t count = ElementCount(ws, array);
  const bool single = ElementCount(ws, value) == 1;
  // Which element of V lands at each position: the last store wins.
  std::vector<uint32_t> from(count, kNoSource);
  auto walk = positions.walk();
  const uint64_t n = positions.count();
  for (uint64_t j = 0; j < n; ++j) from[walk.Next()] = single ? 0 : uint32_t(j);
  uint64_t bytes = 0;
  for (uint64_t p = 0; p < count; ++p) {
    bytes += from[p] == kNoSource ? ItemBytes(ws, array, p) : ItemBytes(ws, value, from[p]);
    if (p % kPollSlice == 0) TickAttentionCountdown(ws);
  }
  if (bytes > ws.size()) RaiseWsFull(ws);
  const uint32_t shapeBytes = ws.u16(array + obj::kRankBytes);
  AllocateArray(ws, int64_t(count), shapeBytes, etype::kNested, uint32_t(bytes));
  const uint32_t slot = ws.u32(hdr::kStackPointer);
  // The allocation may have moved everything: find the objects afresh.
  const uint32_t source = ws.u32(target.holder);
  const uint32_t values = ws.u32(valueHolder);
  const uint32_t rebuilt = ws.u32(slot + entry::kValue);
  std::memmove(ws.at(rebuilt + obj::kShape, shapeBytes), ws.at(source + obj::kShape, shapeBytes),
               shapeBytes);
  const int64_t table = int64_t(rebuilt) + obj::kShape + shapeBytes;
  uint32_t at = uint32_t(obj::kShape + shapeBytes + 4 * count);
  for (uint64_t p = 0; p < count; ++p) {
    ws.setU32(table + 4 * int64_t(p), at);
    if (from[p] == kNoSource) {
      WriteItem(ws, source, p, rebuilt + at);
      at += ItemBytes(ws, source, p);
    } else {
      WriteItem(ws, values, from[p], rebuilt + at);
      at += ItemBytes(ws, values, from[p]);
    }
  }
  if (ws.u8(values + obj::kType) == etype::kNested) return;
  const uint8_t common = CommonScalarItemType(ws, uint32_t(count), table, rebuilt);
  if (common != etype::kNested && common != 0)
    BuildSimpleFromScalarItems(ws, common, rebuilt, 0);
}

template <typename Positions>
void Store(Workspace& ws, const AssignmentTarget& target, int64_t valueHolder,
           const Positions& positions, const std::vector<uint32_t>& pending) {
  if (positions.count() == 0) return;
  const uint8_t arrayType = ws.u8(ws.u32(target.holder) + obj::kType);
  const uint8_t valueType = ws.u8(ws.u32(valueHolder) + obj::kType);
  if (arrayType == etype::kCell16 || valueType == etype::kCell16) RaiseNonceError(ws);
  const bool nested = arrayType == etype::kNested || valueType == etype::kNested ||
                      (arrayType == etype::kCharacter) != (valueType == etype::kCharacter);
  if (nested) {
    PushNestedRebuild(ws, target, valueHolder, positions);
    ReplaceTargetValue(ws, target, pending);
    return;
  }
  const uint8_t type =
      IsNumeric(arrayType) ? TypeHoldingValues(ws, ws.u32(valueHolder), arrayType) : arrayType;
  if (type == arrayType && pending.empty()) {
    StoreSimpleValues(ws, ws.u32(target.holder), ws.u32(valueHolder), positions);
    return;
  }
  PushWidenedCopy(ws, target, type);
  StoreSimpleValues(ws, ws.u32(ws.u32(hdr::kStackPointer) + entry::kValue), ws.u32(valueHolder),
                    positions);
  ReplaceTargetValue(ws, target, pending);
}

}  // namespace

uint8_t TypeHoldingValues(Workspace& ws, uint32_t value, uint8_t atLeast) {
  const uint8_t type = ws.u8(value + obj::kType);
  if (type == etype::kBoolean) return std::max(atLeast, etype::kBoolean);
  if (atLeast == etype::kFloat) return etype::kFloat;
  const bool integers = type != etype::kFloat;
  if (integers && atLeast == etype::kInteger) return etype::kInteger;
  const uint64_t n = ElementCount(ws, value);
  uint8_t needed = etype::kBoolean;
  for (uint64_t i = 0; i < n; ++i) {
    const double v = NumberAt(ws, value, i);
    if (v == 0.0 || v == 1.0) continue;
    int32_t ignored;
    if (!integers && ExtendedToInteger(DoubleToExtendedValue(v), &ignored) != ext::kDone)
      return etype::kFloat;
    needed = etype::kInteger;
  }
  return std::max(atLeast, needed);
}

void CheckValueShape(Workspace& ws, const std::vector<uint32_t>& selected, uint32_t value) {
  if (ElementCount(ws, value) == 1) return;
  std::vector<uint32_t> left, right;
  for (uint32_t n : selected)
    if (n != 1) left.push_back(n);
  const uint32_t rank = ArrayRank(ws, value);
  for (uint32_t k = 0; k < rank; ++k) {
    const uint32_t n = ws.u32(value + obj::kShape + 4 * int64_t(k));
    if (n != 1) right.push_back(n);
  }
  const size_t common = std::min(left.size(), right.size());
  for (size_t k = 0; k < common; ++k)
    if (left[k] != right[k]) RaiseLengthError(ws);
  if (left.size() != right.size()) RaiseRankError(ws);
}

std::vector<uint32_t> PendingReferences(Workspace& ws, uint16_t token, uint32_t from) {
  std::vector<uint32_t> slots;
  const uint32_t bottom = ws.size() - 4;
  for (uint64_t at = from; at + entry::kBytes <= bottom; at += entry::kBytes) {
    const StackEntry e = ReadStackEntry(ws, uint32_t(at));
    if (IsStatementMark(e)) break;
    if ((e.tag == syn::kValue || e.tag == syn::kLeftArgument) && (e.value & 0xFFFF) == token)
      slots.push_back(uint32_t(at));
  }
  return slots;
}

void ReplaceTargetValue(Workspace& ws, const AssignmentTarget& target,
                        const std::vector<uint32_t>& pending) {
  const uint32_t newSlot = ws.u32(hdr::kStackPointer);
  for (size_t k = 1; k < pending.size(); ++k) CopyObjectToSlot(ws, target.holder, pending[k]);
  const uint32_t old = ws.u32(target.holder);
  if (pending.empty()) {
    ReleaseObject(ws, old);
  } else {
    const uint8_t aux = ws.u8(pending[0] + entry::kAux);
    WriteStackEntry(ws, pending[0], StackEntry{kOwnedValueTag, aux, old});
    SetOwner(ws, old, obj::kOwnerStack, pending[0]);
  }
  const uint32_t replacement = ws.u32(newSlot + entry::kValue);
  ws.setU8(replacement + obj::kTag, 0);
  SetOwner(ws, replacement, target.ownerKind, target.backPointer);
  WriteStackEntry(ws, newSlot, StackEntry{});
  PopStackEntry(ws);
}

void StoreAtPositions(Workspace& ws, const AssignmentTarget& target, int64_t valueHolder,
                      const IndexSelection& selection, const std::vector<uint32_t>& pending) {
  Store(ws, target, valueHolder, SelectionPositions{selection}, pending);
}

void StoreAtPositions(Workspace& ws, const AssignmentTarget& target, int64_t valueHolder,
                      const std::vector<uint32_t>& positions,
                      const std::vector<uint32_t>& pending) {
  Store(ws, target, valueHolder, ListPositions{positions}, pending);
}

void StoreAtPositions(Workspace& ws, const AssignmentTarget& target, int64_t valueHolder,
                      HeldPositions positions, const std::vector<uint32_t>& pending) {
  Store(ws, target, valueHolder, HeldListPositions{ws, positions.slot}, pending);
}

void StoreSimpleInPlace(Workspace& ws, uint32_t array, uint32_t value,
                        const std::vector<uint32_t>& positions) {
  StoreSimpleValues(ws, array, value, ListPositions{positions});
}

}  // namespace zelk
