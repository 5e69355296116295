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
  axis.indices.resize(axis.count);
  for (uint64_t i = 0; i < axis.count;) {
    const uint64_t end = std::min<uint64_t>(axis.count, i + kPollSlice);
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

void SelectElements(Workspace& ws, uint32_t arraySlot, uint32_t listSlot) {
  LoadArgument(ws, 0, hdr::kLeftDescriptor, arraySlot);
  const int64_t arrayHolder = ws.u32(hdr::kLeftDescriptor + desc::kHolderPointer);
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
