// Squad indexing: single elements through the element locator, everything
// else through the bracket-indexing engine.
#include "interpreter/structural/squad.h"

#include <cstring>
#include <vector>

#include "interpreter/engine/array_values.h"
#include "interpreter/engine/call_axes.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/work_buffers.h"
#include "interpreter/structural/first_pick.h"
#include "interpreter/structural/indexing.h"
#include "interpreter/structural/shared_operations.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;
// A simple left argument names at most this many indices.
constexpr uint64_t kMaxIndices = 63;

// While squad selects, a nested item comes back enclosed; the mode ends with
// the selection, also when it fails.
class SquadSelection {
 public:
  explicit SquadSelection(Workspace& ws) : ws_(ws) {
    ws_.orU8(hdr::kModeFlags, mode::kSquadSelection);
  }
  ~SquadSelection() { ws_.clearU8(hdr::kModeFlags, mode::kSquadSelection); }
  SquadSelection(const SquadSelection&) = delete;
  SquadSelection& operator=(const SquadSelection&) = delete;

 private:
  Workspace& ws_;
};

// Moves the entry at `slot` to a new entry above the stack top, with what it
// owns; the old slot keeps its value but owns nothing.
void MoveEntryAboveTop(Workspace& ws, uint32_t slot) {
  const StackEntry e = ReadStackEntry(ws, slot);
  PushStackEntry(ws, e);
  WriteStackEntry(ws, slot, StackEntry{0, 0, e.value});
}

// Runs the bracket-indexing engine over the right argument (moved on top)
// and the index list beneath it.
void IndexThroughEngine(Workspace& ws, uint32_t rightSlot) {
  MoveEntryAboveTop(ws, rightSlot);
  const SquadSelection selecting(ws);
  IndexArray(ws);
}

// The index list of I⌷[K]A: one position per axis of A, empty (the whole
// axis) but for the listed axes, which take the items (or, for a simple I,
// the elements as scalars) of I in order.  Pushed on the stack.
void PushAxisIndexList(Workspace& ws, const std::vector<uint32_t>& axes, uint32_t rank) {
  uint32_t left = DescribedObject(ws, kLeft);
  const uint8_t type = ws.u8(left + obj::kType);
  const bool nested = type == etype::kNested;
  uint64_t itemBytes = 0;
  for (size_t i = 0; i < axes.size(); ++i)
    itemBytes += nested ? ws.u32(NestedItem(ws, left, i) + obj::kSize) : ScalarItemBytes(type);
  if (itemBytes > ws.size()) RaiseWsFull(ws);
  const uint32_t shape = AllocateArray(ws, rank, 4, etype::kNested, uint32_t(itemBytes));
  const uint32_t list = shape - obj::kShape;
  ws.setU32(shape, rank);
  const int64_t words = int64_t(shape) + 4;
  std::memset(ws.at(words, 4 * int64_t(rank)), 0, 4 * size_t(rank));
  left = DescribedObject(ws, kLeft);
  uint32_t at = uint32_t(words + 4 * int64_t(rank) - list);
  for (size_t i = 0; i < axes.size(); ++i) {
    uint32_t bytes;
    if (nested) {
      const uint32_t item = NestedItem(ws, left, i);
      bytes = ws.u32(item + obj::kSize);
      std::memmove(ws.at(list + at, bytes), ws.at(item, bytes), bytes);
    } else {
      bytes = ScalarItemBytes(type);
      WriteScalarObject(ws, left, i, list + at);
    }
    ws.setU32(words + 4 * int64_t(axes[i]), at);
    at += bytes;
  }
}

}  // namespace

void SquadIndex(Workspace& ws, uint32_t /*leftObject*/, uint32_t /*rightObject*/,
                uint32_t functionEntry, uint32_t propertyWord) {
  const uint32_t leftSlot = StackEntryOffset(ws, 0);
  const uint32_t rightSlot = StackEntryOffset(ws, 2);
  if (ws.u8(kLeft + desc::kType) == etype::kCharacter) RaiseDomainError(ws);
  const uint32_t right = DescribedObject(ws, kRight);
  const uint32_t rank = ArrayRank(ws, right);
  uint32_t first = 0;
  uint32_t axisCount = 0;
  ResolveAxes(ws, first, 4 * rank, axisCount, propertyWord, functionEntry);
  const int64_t axisBuffer = ScratchBufferAt(ws, scratchbuf::kPickIndexBuffer);
  std::vector<uint32_t> axes(axisCount);
  for (uint32_t i = 0; i < axisCount; ++i) axes[i] = ws.u32(axisBuffer + 4 * int64_t(i));

  const uint32_t left = DescribedObject(ws, kLeft);
  const uint32_t leftRank = ArrayRank(ws, left);
  const uint64_t leftCount = ElementCount(ws, left);
  const bool nestedLeft = ws.u8(left + obj::kType) == etype::kNested;

  if (!axes.empty()) {
    if (leftRank > 1) RaiseRankError(ws);
    if (leftCount != axes.size()) RaiseIndexError(ws);
    PushAxisIndexList(ws, axes, rank);
    IndexThroughEngine(ws, rightSlot);
    return;
  }
  if (rank == 0) {
    if (leftRank != 1 || leftCount != 0) RaiseRankError(ws);
    CopyRightAsResult(ws);
    return;
  }
  if (nestedLeft) {
    // I is the index list itself.
    MoveEntryAboveTop(ws, leftSlot);
    IndexThroughEngine(ws, rightSlot);
    return;
  }
  if (leftRank > 1) RaiseRankError(ws);
  if (leftCount > kMaxIndices) RaiseIndexError(ws);
  if (leftCount != rank) RaiseRankError(ws);
  std::vector<int64_t> indices(rank);
  for (uint32_t k = 0; k < rank; ++k) indices[k] = NextElementAsInteger(ws, kLeft);
  const uint64_t element = ElementAtIndices(ws, right, indices);
  const SquadSelection selecting(ws);
  SelectLocatedElement(ws, LocatedElement{0, element});
}

}  // namespace zelk
