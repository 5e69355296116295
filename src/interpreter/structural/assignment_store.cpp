// The store of indexed and selective assignment: the shape check, the names
// still waiting for the old value, the in-place store with type promotion,
// the nested rebuild for nested or mixed values, and the replacement of the
// target's value.  One body serves both kinds of position (a bracket
// selection's odometer, a selective assignment's list).
#include "interpreter/structural/assignment_store.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "interpreter/engine/array_values.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/error_undo.h"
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
  void Fill(uint64_t* out, uint64_t n) {
    for (uint64_t k = 0; k < n; ++k) out[k] = list_[at_ + k];
    at_ += n;
  }
  void Seek(uint64_t j) { at_ = size_t(j); }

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
  void Fill(uint64_t* out, uint64_t n) {
    for (uint64_t k = 0; k < n; ++k) out[k] = LoadWord(words_ + 4 * (at_ + k));
    at_ += n;
  }
  void Seek(uint64_t j) { at_ = j; }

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
// a new top stack entry.  It is copied a tick's worth at a time: an
// attention drops the copy.
void PushWidenedCopy(Workspace& ws, const AssignmentTarget& target, uint8_t type) {
  const uint32_t shapeBytes = ws.u16(ws.u32(target.holder) + obj::kRankBytes);
  const uint64_t count = ElementCount(ws, ws.u32(target.holder));
  const uint32_t shape = AllocateArray(ws, int64_t(count), shapeBytes, type);
  const uint32_t source = ws.u32(target.holder);
  std::memmove(ws.at(shape, shapeBytes), ws.at(source + obj::kShape, shapeBytes), shapeBytes);
  AttentionTicker ticker(ws);
  if (ws.u8(source + obj::kType) == type) {
    const uint64_t bytes = ElementDataBytes(type, count);
    uint8_t* to = ws.at(shape + shapeBytes, int64_t(bytes));
    const uint8_t* from = ws.at(DataOf(ws, source), int64_t(bytes));
    ForEachTickedSlice(ticker, bytes, [&](uint64_t b0, uint64_t b1) {
      std::memmove(to + b0, from + b0, b1 - b0);
    });
    return;
  }
  ForEachTickedSlice(ticker, count, [&](uint64_t i0, uint64_t i1) {
    CopyElementsAs(ws, source, i0, i1 - i0, shape - obj::kShape, i0);
  });
}

// --- the store of simple values ------------------------------------------------------

// Positions are stored a slice at a time, a tick's worth of them.
constexpr uint64_t kStoreSlice = uint64_t(kElementsPerPollTick);
// A store of this many positions at the most needs no slices.
constexpr uint64_t kShortStore = 64;

// The data of a simple array as a store reads or writes it, taken once
// nothing more allocates before the store ends.
struct SimpleData {
  uint8_t* data;
  uint8_t type;
  bool single;  // one element, which goes to every position
};

SimpleData SimpleDataOf(Workspace& ws, uint32_t array) {
  const uint8_t type = ws.u8(array + obj::kType);
  const uint64_t count = ElementCount(ws, array);
  // An index vector is held as its first element.
  const uint64_t bytes = type == etype::kIndexVector ? 4 : ElementDataBytes(type, count);
  return {ws.at(DataOf(ws, array), int64_t(bytes)), type, count == 1};
}

// V's element j as the kinds of target read it.
int32_t IntegerOf(const SimpleData& v, uint64_t j) {
  switch (v.type) {
    case etype::kBoolean: return int32_t(BooleanAt(v.data, j));
    case etype::kIndexVector: return int32_t(LoadWord(v.data) + uint32_t(j));
    default: {
      int32_t k;
      std::memcpy(&k, v.data + 4 * j, 4);
      return k;
    }
  }
}

double NumberOf(const SimpleData& v, uint64_t j) {
  if (v.type != etype::kFloat) return double(IntegerOf(v, j));
  double d;
  std::memcpy(&d, v.data + 8 * j, 8);
  return d;
}

// The element kinds a store writes, each with the bytes an overwritten
// element is kept in.
struct BitTarget {
  using Element = uint8_t;  // 0 or 1
  uint8_t* data;
  Element Get(uint64_t p) const { return Element(BooleanAt(data, p)); }
  void Put(uint64_t p, Element bit) const {
    uint8_t* word = data + 4 * (p / 32);
    const uint32_t mask = BooleanBitMask(p);
    StoreWord(word, bit != 0 ? LoadWord(word) | mask : LoadWord(word) & ~mask);
  }
};

template <typename T>
struct WholeTarget {
  using Element = T;
  uint8_t* data;
  Element Get(uint64_t p) const {
    T e;
    std::memcpy(&e, data + sizeof(T) * p, sizeof(T));
    return e;
  }
  void Put(uint64_t p, Element e) const { std::memcpy(data + sizeof(T) * p, &e, sizeof(T)); }
};

// V's element j as the target's kind stores it; the target's type was
// chosen to hold every value of V.
struct ToBit {
  const SimpleData& v;
  uint8_t operator()(uint64_t j) const { return NumberOf(v, j) != 0.0 ? 1 : 0; }
};
struct ToInteger {
  Workspace& ws;
  const SimpleData& v;
  int32_t operator()(uint64_t j) const {
    if (v.type != etype::kFloat) return IntegerOf(v, j);
    int32_t k;
    if (ExtendedToInteger(DoubleToExtendedValue(NumberOf(v, j)), &k) != ext::kDone)
      RaiseSystemError(ws);
    return k;
  }
};
struct ToNumber {
  const SimpleData& v;
  double operator()(uint64_t j) const { return NumberOf(v, j); }
};
// The same type: V's element as it lies.
template <typename T>
struct AsItLies {
  const SimpleData& v;
  T operator()(uint64_t j) const {
    T e;
    std::memcpy(&e, v.data + sizeof(T) * j, sizeof(T));
    return e;
  }
};

// Stores V's elements j0… at the `n` positions, keeping what each overwrites
// in `kept` when it is given.
template <typename Target, typename Convert>
void StoreRun(const Target& target, const uint64_t* positions, uint64_t n, uint64_t j0,
              bool single, Convert convert, typename Target::Element* kept) {
  using Element = typename Target::Element;
  if (single) {
    // One value for every position: converted once.
    const Element e = Element(convert(0));
    if (kept != nullptr)
      for (uint64_t k = 0; k < n; ++k) kept[k] = target.Get(positions[k]);
    for (uint64_t k = 0; k < n; ++k) target.Put(positions[k], e);
    return;
  }
  for (uint64_t k = 0; k < n; ++k) {
    if (kept != nullptr) kept[k] = target.Get(positions[k]);
    target.Put(positions[k], Element(convert(j0 + k)));
  }
}

// The store of V into one simple array, in slices: each slice of positions
// is walked into a buffer, then stored.
class SimpleStore {
 public:
  SimpleStore(Workspace& ws, uint32_t array, uint32_t value)
      : ws_(ws), target_(SimpleDataOf(ws, array)), value_(SimpleDataOf(ws, value)) {
    const uint8_t type = target_.type;
    if (type != value_.type && type != etype::kBoolean && type != etype::kInteger &&
        type != etype::kFloat)
      RaiseSystemError(ws);
    elementBytes_ = type == etype::kBoolean ? 1 : ElementSizeOfType(type);
  }

  // Bytes an overwritten element is kept in.
  uint32_t KeptBytes() const { return elementBytes_; }

  // Stores V's elements j0…j0+n−1 at the n positions; `kept` (n elements of
  // KeptBytes, or null) receives what they overwrite.
  void Run(const uint64_t* positions, uint64_t n, uint64_t j0, uint8_t* kept) {
    const SimpleData& v = value_;
    const bool single = v.single;
    uint8_t* data = target_.data;
    switch (target_.type) {
      case etype::kBoolean:
        StoreRun(BitTarget{data}, positions, n, j0, single, ToBit{v}, kept);
        return;
      case etype::kInteger: {
        auto* keptWords = reinterpret_cast<int32_t*>(kept);
        if (v.type == etype::kInteger)
          StoreRun(WholeTarget<int32_t>{data}, positions, n, j0, single, AsItLies<int32_t>{v},
                   keptWords);
        else
          StoreRun(WholeTarget<int32_t>{data}, positions, n, j0, single, ToInteger{ws_, v},
                   keptWords);
        return;
      }
      case etype::kFloat: {
        auto* keptNumbers = reinterpret_cast<double*>(kept);
        if (v.type == etype::kFloat)
          StoreRun(WholeTarget<double>{data}, positions, n, j0, single, AsItLies<double>{v},
                   keptNumbers);
        else
          StoreRun(WholeTarget<double>{data}, positions, n, j0, single, ToNumber{v}, keptNumbers);
        return;
      }
      default:
        RunAsItLies(positions, n, j0, kept);
        return;
    }
  }

  // Puts back what the n positions held (`kept`, as Run kept it), the last
  // first, so that a position stored twice gets back what it held before
  // the first store.
  void PutBack(const uint64_t* positions, uint64_t n, const uint8_t* kept) {
    uint8_t* data = target_.data;
    const uint32_t size = elementBytes_;
    for (uint64_t k = n; k-- > 0;) {
      if (target_.type == etype::kBoolean)
        BitTarget{data}.Put(positions[k], kept[k]);
      else
        std::memcpy(data + size * positions[k], kept + size * k, size);
    }
  }

 private:
  // Characters, or any type stored into its own: the elements as they lie.
  void RunAsItLies(const uint64_t* positions, uint64_t n, uint64_t j0, uint8_t* kept) {
    const uint32_t size = elementBytes_;
    uint8_t* data = target_.data;
    const uint8_t* source = value_.data;
    for (uint64_t k = 0; k < n; ++k) {
      uint8_t* at = data + size * positions[k];
      if (kept != nullptr) std::memcpy(kept + size * k, at, size);
      std::memmove(at, source + (value_.single ? 0 : size * (j0 + k)), size);
    }
  }

  Workspace& ws_;
  SimpleData target_;
  SimpleData value_;
  uint32_t elementBytes_;
};

// Stores V's elements (its first alone when it has one element) at the
// positions of `array`, whose type holds every value of V: nothing
// allocates.  A store longer than a slice goes a slice at a time and ticks
// the attention countdown between slices.  Into the variable's own value
// (`ownValue`) it then keeps what each slice overwrites, and an attention,
// or any error met meanwhile, puts that back: the variable is left as it
// was.  Into a working copy nothing is kept: the copy is dropped.
template <typename Positions>
void StoreSimpleValues(Workspace& ws, uint32_t array, uint32_t value, const Positions& positions,
                       bool ownValue) {
  SimpleStore store(ws, array, value);
  const uint64_t n = positions.count();
  auto walk = positions.walk();
  if (n <= kShortStore) {
    uint64_t slice[kShortStore];
    walk.Fill(slice, n);
    store.Run(slice, n, 0, nullptr);
    return;
  }
  // A slice's positions (left as they come: each is written before read).
  const std::unique_ptr<uint64_t[]> sliceBuffer(new uint64_t[std::min(n, kStoreSlice)]);
  uint64_t* const slice = sliceBuffer.get();
  // What the store overwrites, written as it goes.  It lies in the free
  // space above the heap top, whose pages the workspace has in use, where it
  // fits: nothing allocates until the store ends, and the error processor
  // puts it back before it allocates anything.  Else it lies outside, and
  // memory the system cannot give is WS FULL, before anything is stored.
  const bool keep = ownValue && n > kStoreSlice;
  uint8_t* kept = nullptr;
  std::unique_ptr<uint8_t[]> keptOutside;
  if (keep) {
    const uint64_t bytes = uint64_t(store.KeptBytes()) * n;
    // From the heap top moved on to an address of a multiple of eight: the
    // kept elements are read and written as floats.
    const uint32_t top = ws.u32(hdr::kHeapTop);
    const uint64_t start =
        top + (8 - (reinterpret_cast<uintptr_t>(ws.base()) + top) % 8) % 8;
    if (start + bytes <= uint64_t(ws.u32(hdr::kStackPointer))) {
      kept = ws.at(int64_t(start), int64_t(bytes));
    } else {
      keptOutside.reset(new (std::nothrow) uint8_t[bytes]);
      if (keptOutside == nullptr) RaiseWsFull(ws);
      kept = keptOutside.get();
    }
  }
  uint64_t stored = 0;
  std::optional<ErrorUndo> putBack;
  if (keep) {
    putBack.emplace(ws, [&] {
      // The slices stored, the last first, each walked again.
      auto again = positions.walk();
      for (uint64_t j0 = (stored + kStoreSlice - 1) / kStoreSlice * kStoreSlice; j0 > 0;) {
        j0 -= kStoreSlice;
        const uint64_t m = std::min(kStoreSlice, stored - j0);
        again.Seek(j0);
        again.Fill(slice, m);
        store.PutBack(slice, m, kept + uint64_t(store.KeptBytes()) * j0);
      }
    });
  }
  AttentionTicker ticker(ws);
  for (uint64_t j0 = 0; j0 < n; j0 += kStoreSlice) {
    // The slice before is reported: an attention now leaves with INTERRUPT.
    if (j0 != 0) ticker.Done(int64_t(kStoreSlice));
    const uint64_t m = std::min(kStoreSlice, n - j0);
    walk.Fill(slice, m);
    uint8_t* keptHere = keep ? kept + uint64_t(store.KeptBytes()) * j0 : nullptr;
    store.Run(slice, m, j0, keptHere);
    stored = j0 + m;
  }
  if (putBack) putBack->Dismiss();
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
  // Which element of V lands at each position: the last store wins.  Every
  // loop ticks as it goes: what it writes is the copy's, which an attention
  // drops.
  AttentionTicker ticker(ws);
  std::vector<uint32_t> from;
  ReserveTable(ws, from, count);
  AssignTicked(ticker, from, count, kNoSource);
  auto walk = positions.walk();
  const uint64_t n = positions.count();
  ForEachTickedSlice(ticker, n, [&](uint64_t j0, uint64_t j1) {
    for (uint64_t j = j0; j < j1; ++j) from[walk.Next()] = single ? 0 : uint32_t(j);
  });
  uint64_t bytes = 0;
  ForEachTickedSlice(ticker, count, [&](uint64_t p0, uint64_t p1) {
    for (uint64_t p = p0; p < p1; ++p)
      bytes += from[p] == kNoSource ? ItemBytes(ws, array, p) : ItemBytes(ws, value, from[p]);
  });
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
  ForEachTickedSlice(ticker, count, [&](uint64_t p0, uint64_t p1) {
    for (uint64_t p = p0; p < p1; ++p) {
      ws.setU32(table + 4 * int64_t(p), at);
      if (from[p] == kNoSource) {
        WriteItem(ws, source, p, rebuilt + at);
        at += ItemBytes(ws, source, p);
      } else {
        WriteItem(ws, values, from[p], rebuilt + at);
        at += ItemBytes(ws, values, from[p]);
      }
    }
  });
  // Whatever V was (a mixed value's numbers can replace every character),
  // the result is simple when its items are: an array's value never depends
  // on the road that built it.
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
    // In place: a working copy of the caller's (on the stack) is dropped as
    // a whole by an attention, the value of a name must be put back.
    StoreSimpleValues(ws, ws.u32(target.holder), ws.u32(valueHolder), positions,
                      target.ownerKind != obj::kOwnerStack);
    return;
  }
  PushWidenedCopy(ws, target, type);
  StoreSimpleValues(ws, ws.u32(ws.u32(hdr::kStackPointer) + entry::kValue), ws.u32(valueHolder),
                    positions, false);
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
  // Only read: the ticks may stop it anywhere.
  AttentionTicker ticker(ws);
  for (uint64_t i = 0; i < n; ++i) {
    if (i % kElementsPerPollTick == 0 && i != 0) ticker.Done(kElementsPerPollTick);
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
  StoreSimpleValues(ws, array, value, ListPositions{positions}, true);
}

}  // namespace zelk
