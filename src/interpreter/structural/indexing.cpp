// Bracket indexing: reading an index list against an array, the row-major
// walk of the selected positions, and the selection A[I;J;…] itself.
#include "interpreter/structural/indexing.h"

#include <algorithm>
#include <cstring>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/heap_reuse.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/scalar/building_blocks.h"
#include "interpreter/structural/indexed_assignment.h"
#include "interpreter/structural/indexing_internal.h"

namespace zelk {

namespace {

constexpr uint32_t kMaxRank = 63;
constexpr uint64_t kMaxCount = 0x7FFFFFFF;

// The 0-based indices of one index array along an axis of `length`; ticks the
// attention countdown as it goes, which is harmless: nothing has changed yet.
void ReadAxisIndices(Workspace& ws, uint32_t item, uint32_t length, AxisSelection& axis) {
  const uint8_t type = ws.u8(item + obj::kType);
  const int64_t data = int64_t(item) + obj::kShape + ws.u16(item + obj::kRankBytes);
  const int64_t origin = IndexOrigin(ws);
  // The table grows a slice at a time: a large one takes its memory from
  // the system page by page as it is first written, which the ticks count.
  ReserveTable(ws, axis.indices, axis.count);
  for (uint64_t i = 0; i < axis.count;) {
    const uint64_t end = std::min<uint64_t>(axis.count, i + kPollSlice);
    axis.indices.resize(end);
    for (; i < end; ++i) {
      int64_t v;
      switch (type) {
        case etype::kBoolean:
          v = int32_t(BooleanAt(ws, data, i));
          break;
        case etype::kInteger:
          v = ws.i32(data + 4 * int64_t(i));
          break;
        case etype::kIndexVector:
          v = int64_t(ws.i32(data)) + int64_t(i);
          break;
        case etype::kFloat:
          v = FloatToInteger(ws, ws.f64(data + 8 * int64_t(i)));
          break;
        default:
          RaiseIndexError(ws);
      }
      if (v < 0) RaiseIndexError(ws);
      const int64_t index = v - origin;
      if (index < 0 || index >= int64_t(length)) RaiseIndexError(ws);
      axis.indices[i] = uint32_t(index);
    }
    TickAttentionCountdown(ws);
  }
}

bool IsIndexType(uint8_t type) {
  return type == etype::kBoolean || type == etype::kInteger || type == etype::kFloat ||
         type == etype::kIndexVector;
}

}  // namespace

// --- the set-up -------------------------------------------------------------------

IndexSelection PrepareSelection(Workspace& ws, uint32_t array, uint32_t list) {
  const uint32_t rank = ArrayRank(ws, array);
  if (rank == 0) RaiseRankError(ws);
  if (ws.u8(list + obj::kType) != etype::kNested) RaiseRankError(ws);
  const uint32_t listRank = ArrayRank(ws, list);
  if (listRank > 1) RaiseRankError(ws);
  const uint32_t positions = listRank == 0 ? 1 : ws.u32(list + obj::kShape);
  if (positions != rank) RaiseRankError(ws);
  const int64_t itemWords = int64_t(list) + obj::kShape + 4 * int64_t(listRank);

  IndexSelection selection;
  selection.axes.resize(rank);
  selection.strides.resize(rank);
  uint64_t stride = 1;
  for (uint32_t k = rank; k-- > 0;) {
    selection.strides[k] = stride;
    stride *= ws.u32(array + obj::kShape + 4 * int64_t(k));
  }

  uint64_t count = 1;
  bool overflow = false;
  std::vector<uint32_t> items(rank, 0);
  for (uint32_t k = 0; k < rank; ++k) {
    AxisSelection& axis = selection.axes[k];
    const uint32_t word = ws.u32(itemWords + 4 * int64_t(k));
    if (word == 0) {
      axis.whole = true;
      axis.count = ws.u32(array + obj::kShape + 4 * int64_t(k));
      selection.shape.push_back(axis.count);
    } else {
      const uint32_t item = list + word;
      items[k] = item;
      const uint32_t itemRank = ArrayRank(ws, item);
      const uint64_t n = ElementCount(ws, item);
      if (n > kMaxCount) RaiseWsFull(ws);
      axis.count = uint32_t(n);
      for (uint32_t j = 0; j < itemRank; ++j)
        selection.shape.push_back(ws.u32(item + obj::kShape + 4 * int64_t(j)));
      if (n != 0 && !IsIndexType(ws.u8(item + obj::kType))) RaiseIndexError(ws);
    }
    if (selection.shape.size() > kMaxRank) RaiseRankLimit(ws);
    count *= axis.count;
    if (count > kMaxCount) {
      overflow = true;
      count = 1;  // only whether a later axis is empty still matters
    }
    if (axis.count == 0) {
      overflow = false;
      count = 0;
    }
  }
  if (overflow) RaiseWsFull(ws);
  selection.count = count;
  if (count == 0) return selection;

  for (uint32_t k = 0; k < rank; ++k)
    if (!selection.axes[k].whole)
      ReadAxisIndices(ws, items[k], ws.u32(array + obj::kShape + 4 * int64_t(k)),
                      selection.axes[k]);
  return selection;
}

// --- the walk -----------------------------------------------------------------------

PositionWalk::PositionWalk(const IndexSelection& selection)
    : selection_(selection), at_(selection.axes.size(), 0) {
  if (selection.count == 0) return;
  for (size_t k = 0; k + 1 < at_.size(); ++k) outer_ += Contribution(k);
}

uint64_t PositionWalk::Contribution(size_t axis) const {
  const AxisSelection& a = selection_.axes[axis];
  const uint64_t index = a.whole ? at_[axis] : a.indices[at_[axis]];
  return index * selection_.strides[axis];
}

uint64_t PositionWalk::Next() {
  const size_t last = at_.size() - 1;
  const uint64_t position = outer_ + Contribution(last);
  if (++at_[last] == selection_.axes[last].count) Carry();
  return position;
}

void PositionWalk::Fill(uint64_t* out, uint64_t n) {
  const size_t last = at_.size() - 1;
  const AxisSelection& axis = selection_.axes[last];
  const uint64_t stride = selection_.strides[last];
  while (n > 0) {
    // Along the last axis up to its end: only it moves.
    const uint32_t from = at_[last];
    const uint64_t run = std::min<uint64_t>(n, axis.count - from);
    if (axis.whole) {
      for (uint64_t k = 0; k < run; ++k) out[k] = outer_ + (from + k) * stride;
    } else {
      const uint32_t* indices = axis.indices.data() + from;
      for (uint64_t k = 0; k < run; ++k) out[k] = outer_ + uint64_t(indices[k]) * stride;
    }
    out += run;
    n -= run;
    at_[last] = uint32_t(from + run);
    if (at_[last] == axis.count) Carry();
  }
}

void PositionWalk::Seek(uint64_t j) {
  for (size_t k = at_.size(); k-- > 0;) {
    const uint64_t count = selection_.axes[k].count;
    at_[k] = uint32_t(j % count);
    j /= count;
  }
  outer_ = 0;
  for (size_t k = 0; k + 1 < at_.size(); ++k) outer_ += Contribution(k);
}

void PositionWalk::Carry() {
  size_t k = at_.size() - 1;
  at_[k] = 0;
  while (k > 0) {
    --k;
    if (++at_[k] < selection_.axes[k].count) break;
    at_[k] = 0;
  }
  outer_ = 0;
  for (size_t j = 0; j + 1 < at_.size(); ++j) outer_ += Contribution(j);
}

// --- the selection ------------------------------------------------------------------

namespace {

// Bytes of the items a nested selection will copy.
uint64_t SelectedItemBytes(Workspace& ws, uint32_t array, const IndexSelection& selection) {
  const int64_t table = int64_t(array) + obj::kShape + ws.u16(array + obj::kRankBytes);
  PositionWalk walk(selection);
  uint64_t bytes = 0;
  for (uint64_t j = 0; j < selection.count; ++j) {
    const uint32_t word = ws.u32(table + 4 * int64_t(walk.Next()));
    bytes += ws.u32(int64_t(array) + word + obj::kSize);
  }
  return bytes;
}

// Copies the selected elements of `array` into the result's data, slice by
// slice, ticking the attention countdown after each slice.  Nothing may be
// allocated meanwhile, but a poll may reach the host: the data are found
// afresh for every slice.
void CopySelectedElements(Workspace& ws, int64_t arrayHolder, int64_t resultHolder,
                          const IndexSelection& selection) {
  PositionWalk walk(selection);
  uint32_t bits = 0;
  for (uint64_t j = 0; j < selection.count;) {
    const uint32_t array = ws.u32(arrayHolder);
    const uint32_t result = ws.u32(resultHolder);
    const uint8_t type = ws.u8(array + obj::kType);
    const int64_t from = int64_t(array) + obj::kShape + ws.u16(array + obj::kRankBytes);
    const int64_t to = int64_t(result) + obj::kShape + ws.u16(result + obj::kRankBytes);
    const uint64_t fromBytes = ElementDataBytes(type, ElementCount(ws, array));
    const uint64_t toBytes = ElementDataBytes(type, selection.count);
    const uint8_t* source = ws.at(from, int64_t(fromBytes));
    uint8_t* target = ws.at(to, int64_t(toBytes));
    const uint64_t end = std::min<uint64_t>(selection.count, j + kPollSlice);
    switch (type) {
      case etype::kBoolean:
        for (; j < end; ++j) {
          const uint64_t p = walk.Next();
          if (BooleanAt(source, p)) bits |= BooleanBitMask(j);
          if (j % 32 == 31 || j + 1 == selection.count) {
            std::memcpy(target + 4 * (j / 32), &bits, 4);
            bits = 0;
          }
        }
        break;
      case etype::kInteger:
      case etype::kNested:
        for (; j < end; ++j) std::memcpy(target + 4 * j, source + 4 * walk.Next(), 4);
        break;
      case etype::kFloat:
        for (; j < end; ++j) std::memcpy(target + 8 * j, source + 8 * walk.Next(), 8);
        break;
      case etype::kCharacter:
        for (; j < end; ++j) target[j] = source[walk.Next()];
        break;
      case etype::kCell16:
        for (; j < end; ++j) std::memcpy(target + 16 * j, source + 16 * walk.Next(), 16);
        break;
      default:
        RaiseSystemError(ws);
    }
    TickAttentionCountdown(ws);
  }
}

// --- a vector indexed by integers ----------------------------------------------------

// The integer index array a vector V[I] is indexed by, when the selection is
// that simple: V a vector of a simple type, I one integer array of at most
// the largest rank and count.  0 when it is not.
uint32_t IntegerIndexOfVector(Workspace& ws, uint32_t array, uint32_t list) {
  if (ArrayRank(ws, array) != 1) return 0;
  const uint8_t type = ws.u8(array + obj::kType);
  if (type != etype::kBoolean && type != etype::kInteger && type != etype::kFloat &&
      type != etype::kCharacter && type != etype::kCell16)
    return 0;
  if (ws.u8(list + obj::kType) != etype::kNested) return 0;
  const uint32_t listRank = ArrayRank(ws, list);
  if (listRank > 1 || (listRank == 1 && ws.u32(list + obj::kShape) != 1)) return 0;
  const uint32_t word = ws.u32(int64_t(list) + obj::kShape + 4 * int64_t(listRank));
  if (word == 0) return 0;
  const uint32_t item = list + word;
  if (ws.u8(item + obj::kType) != etype::kInteger || ArrayRank(ws, item) > kMaxRank) return 0;
  const uint64_t n = ElementCount(ws, item);
  if (n == 0 || n > kMaxCount) return 0;
  return item;
}

// Whether the result of V[I] will be made without WS FULL, as it must be
// before anything shows whether some index is out of range: the general
// selection finds a bad index before it makes the result.
bool ResultSurelyFits(Workspace& ws, uint32_t item, uint8_t type) {
  if (ws.u8(hdr::kModeFlags) & mode::kScratchAllocation) return false;
  const uint64_t bytes = 16 + 4 * uint64_t(ArrayRank(ws, item)) +
                         ElementDataBytes(type, ElementCount(ws, item));
  constexpr uint64_t kSlack = 4096;  // the entry, the margin, the rounding
  const uint64_t top = ws.u32(hdr::kHeapTop);
  const uint64_t sp = ws.u32(hdr::kStackPointer);
  return sp > top && sp - top + uint64_t(RealHoleBytes(ws)) > bytes + kSlack;
}

// V[I] for I from IntegerIndexOfVector: the result (I's shape, V's type)
// made and filled in one pass over I, slice by slice; its entry is left on
// top.  False, with the result and its entry gone, at an index out of range.
bool GatherFromVector(Workspace& ws, int64_t arrayHolder, uint32_t listSlot, uint32_t itemWord) {
  uint32_t array = ws.u32(arrayHolder);
  const uint8_t type = ws.u8(array + obj::kType);
  uint32_t item = IndexListObject(ws, listSlot) + itemWord;
  const uint32_t rank = ArrayRank(ws, item);
  const uint64_t n = ElementCount(ws, item);
  const uint32_t shape = AllocateArray(ws, int64_t(n), 4 * rank, type);
  const uint32_t resultHolder = ws.u32(hdr::kStackPointer) + entry::kValue;
  item = IndexListObject(ws, listSlot) + itemWord;
  for (uint32_t k = 0; k < rank; ++k) ws.setU32(shape + 4 * k, ws.u32(item + obj::kShape + 4 * k));
  const int64_t origin = IndexOrigin(ws);
  const uint64_t length = ws.u32(ws.u32(arrayHolder) + obj::kShape);
  const uint64_t width = type == etype::kBoolean ? 0 : ElementDataBytes(type, 1);
  uint32_t bits = 0;
  for (uint64_t j = 0; j < n;) {
    // Found afresh for every slice: the poll between slices may reach the host.
    array = ws.u32(arrayHolder);
    item = IndexListObject(ws, listSlot) + itemWord;
    const uint32_t result = ws.u32(resultHolder);
    const uint8_t* source = ws.at(int64_t(array) + obj::kShape + 4, int64_t(ElementDataBytes(type, length)));
    const uint8_t* indices = ws.at(int64_t(item) + obj::kShape + 4 * int64_t(rank), int64_t(4 * n));
    uint8_t* target = ws.at(int64_t(result) + obj::kShape + 4 * int64_t(rank),
                            int64_t(ElementDataBytes(type, n)));
    const uint64_t end = std::min<uint64_t>(n, j + kPollSlice);
    bool within = true;
    auto at = [&](uint64_t i) {
      int32_t v;
      std::memcpy(&v, indices + 4 * i, 4);
      const uint64_t k = uint64_t(int64_t(v) - origin);
      if (k >= length) [[unlikely]] {
        within = false;
        return uint64_t(0);
      }
      return k;
    };
    switch (width) {
      case 0:
        for (; j < end; ++j) {
          if (BooleanAt(source, at(j))) bits |= BooleanBitMask(j);
          if (j % 32 == 31 || j + 1 == n) {
            StoreWord(target + 4 * (j / 32), bits);
            bits = 0;
          }
        }
        break;
      case 1:
        for (; j < end; ++j) target[j] = source[at(j)];
        break;
      case 4:
        for (; j < end; ++j) std::memcpy(target + 4 * j, source + 4 * at(j), 4);
        break;
      case 8:
        for (; j < end; ++j) std::memcpy(target + 8 * j, source + 8 * at(j), 8);
        break;
      default:
        for (; j < end; ++j) std::memcpy(target + 16 * j, source + 16 * at(j), 16);
        break;
    }
    if (!within) {
      const StackEntry result = PopStackEntry(ws);
      ReleaseObject(ws, result.value);
      return false;
    }
    TickAttentionCountdown(ws);
  }
  return true;
}

// The selection's result, on top, takes the place of the array and the list.
void FinishSelection(Workspace& ws, uint32_t arraySlot, uint32_t listSlot) {
  const StackEntry result = PopStackEntry(ws);
  const StackEntry arrayEntry = ReadStackEntry(ws, arraySlot);
  const StackEntry listEntry = ReadStackEntry(ws, listSlot);
  if ((arrayEntry.tag & entry::kOwns) && arrayEntry.value != 0)
    ReleaseObject(ws, arrayEntry.value);
  if ((listEntry.tag & entry::kOwns) && listEntry.value != 0) ReleaseObject(ws, listEntry.value);
  MoveEntryTo(ws, listSlot,
              StackEntry{result.tag,
                         uint8_t(result.aux | (arrayEntry.aux & derived::kSelectiveMark)),
                         result.value});
  ws.setU32(hdr::kStackPointer, listSlot);
}

void SelectElements(Workspace& ws, uint32_t arraySlot, uint32_t listSlot) {
  LoadArgument(ws, 0, hdr::kLeftDescriptor, arraySlot);
  const int64_t arrayHolder = ws.u32(hdr::kLeftDescriptor + desc::kHolderPointer);
  // A vector indexed by integers: one pass.  Anything else, and any index
  // out of range, takes the general selection, which raises its errors in
  // their order.
  {
    const uint32_t list = IndexListObject(ws, listSlot);
    const uint32_t item = IntegerIndexOfVector(ws, ws.u32(arrayHolder), list);
    if (item != 0 && ResultSurelyFits(ws, item, ws.u8(ws.u32(arrayHolder) + obj::kType)) &&
        GatherFromVector(ws, arrayHolder, listSlot, item - list)) {
      FinishSelection(ws, arraySlot, listSlot);
      return;
    }
  }
  const IndexSelection selection =
      PrepareSelection(ws, ws.u32(arrayHolder), IndexListObject(ws, listSlot));
  uint8_t type = ws.u8(ws.u32(arrayHolder) + obj::kType);
  if (type == etype::kIndexVector) RaiseSystemError(ws);  // never held by a value
  const uint32_t shapeBytes = uint32_t(4 * selection.shape.size());

  if (type == etype::kNested && selection.count != 0) {
    // The items are copied after the result: make the room one run above the
    // heap top when the holes are needed for it.
    CompactForRoom(ws, SelectedItemBytes(ws, ws.u32(arrayHolder), selection) + 16 + shapeBytes +
                           4 * selection.count + kStackMargin);
  }
  const uint32_t shape = AllocateArray(ws, int64_t(selection.count), shapeBytes, type);
  const uint32_t resultSlot = ws.u32(hdr::kStackPointer);
  for (size_t k = 0; k < selection.shape.size(); ++k)
    ws.setU32(shape + 4 * int64_t(k), selection.shape[k]);
  CopySelectedElements(ws, arrayHolder, resultSlot + entry::kValue, selection);
  // The left descriptor still covers the array: the items come from it.
  if (type == etype::kNested) FinishNestedFromLeft(ws);
  FinishSelection(ws, arraySlot, listSlot);
}

}  // namespace

uint32_t IndexListObject(Workspace& ws, uint32_t listSlot) {
  return ResolveEntryValue(ws, listSlot);
}

void IndexArray(Workspace& ws) {
  const uint32_t arraySlot = ws.u32(hdr::kStackPointer);
  const uint32_t listSlot = arraySlot + entry::kBytes;
  const uint64_t arrowSlot = uint64_t(listSlot) + entry::kBytes;
  if (arrowSlot + entry::kBytes <= ws.size() && ws.u8(arrowSlot) == syn::kAssign) {
    IndexedAssignment(ws);
    return;
  }
  SelectElements(ws, arraySlot, listSlot);
}

int BracketIndex(Workspace& ws) {
  ws.clearU8(hdr::kModeFlags, mode::kSquadSelection);
  IndexArray(ws);
  return xstate::kParse;
}

}  // namespace zelk
