// First and pick: the element locator and the making of a result from the
// element it finds.
#include "interpreter/structural/first_pick.h"

#include "interpreter/engine/array_values.h"
#include "interpreter/engine/call_axes.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/scalar/building_blocks.h"
#include "interpreter/structural/element_runs.h"
#include "interpreter/structural/selective_assignment.h"
#include "interpreter/structural/shared_operations.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;

uint32_t DataStart(const Workspace& ws, uint32_t object) {
  return object + obj::kShape + ws.u16(object + obj::kRankBytes);
}

// The index one item of a nested left argument gives for an array of rank
// `rank`: DOMAIN ERROR for a character or nested item (or anything but
// numbers), RANK ERROR for an item of rank 2 or more, DOMAIN ERROR when its
// length is not the rank.
std::vector<int64_t> IndicesOfItem(Workspace& ws, uint32_t item, uint32_t rank) {
  const uint8_t type = ws.u8(item + obj::kType);
  if (type != etype::kBoolean && type != etype::kInteger && type != etype::kFloat)
    RaiseDomainError(ws);
  if (ArrayRank(ws, item) >= 2) RaiseRankError(ws);
  const uint64_t count = ElementCount(ws, item);
  if (count != rank) RaiseDomainError(ws);
  std::vector<int64_t> indices(count);
  for (uint64_t k = 0; k < count; ++k)
    indices[k] = type == etype::kFloat ? FloatToInteger(ws, FloatElement(ws, item, k))
                                       : IntegerElement(ws, item, k);
  return indices;
}

// An empty integer vector as the result.
void EmptyIntegerVector(Workspace& ws) {
  const uint32_t shape = AllocateArray(ws, 0, 4, etype::kInteger);
  ws.setU32(shape, 0);
}

// What a selective assignment learns of the element first or pick selects in
// `holder`: -1 for an element of a simple array, else the number its
// selection tree wrote in the item's head word.
int32_t SelectedItemOf(const Workspace& ws, uint32_t holder, uint64_t element) {
  if (ws.u8(holder + obj::kType) != etype::kNested) return -1;
  const uint32_t word = ws.u32(DataStart(ws, holder) + 4 * element);
  return ws.i32(holder + word);
}

// A copy of the item `offset` bytes into the right argument as the result.
void ItemAsResult(Workspace& ws, uint32_t offset) {
  uint32_t size = 0;
  uint32_t base = DescribedObject(ws, kRight);
  CopyItemAsResult(ws, 0, offset, size, base);
}

}  // namespace

// --- locating -----------------------------------------------------------------

uint64_t ElementAtIndices(Workspace& ws, uint32_t array, const std::vector<int64_t>& indices) {
  const int64_t origin = IndexOrigin(ws);
  uint64_t element = 0;
  for (size_t k = 0; k < indices.size(); ++k) {
    const uint32_t length = ws.u32(array + obj::kShape + 4 * int64_t(k));
    const int64_t index = indices[k] - origin;
    if (index < 0 || index >= int64_t(length)) RaiseIndexError(ws);
    element = element * length + uint64_t(index);
  }
  return element;
}

LocatedElement LocatePick(Workspace& ws, std::vector<LocatedElement>* path) {
  const uint32_t left = DescribedObject(ws, kLeft);
  const uint32_t right = DescribedObject(ws, kRight);
  const bool nestedLeft = ws.u8(left + obj::kType) == etype::kNested;
  const uint64_t steps = ElementCount(ws, left);
  LocatedElement at;
  uint32_t array = right;
  for (uint64_t step = 0;; ++step) {
    const uint32_t rank = ArrayRank(ws, array);
    std::vector<int64_t> indices;
    if (nestedLeft) {
      indices = IndicesOfItem(ws, NestedItem(ws, left, step), rank);
    } else {
      if (rank != 1) RaiseRankError(ws);
      indices.push_back(NextElementAsInteger(ws, kLeft));
    }
    at.holder = array - right;
    at.element = ElementAtIndices(ws, array, indices);
    if (path) path->push_back(at);
    if (step + 1 == steps) return at;
    // More indices: the element reached must be an item to go into.
    if (ws.u8(array + obj::kType) != etype::kNested) RaiseLengthError(ws);
    array = NestedItem(ws, array, at.element);
  }
}

// --- selecting ----------------------------------------------------------------

void SelectLocatedElement(Workspace& ws, const LocatedElement& located) {
  uint32_t holder = DescribedObject(ws, kRight) + located.holder;
  const uint8_t type = ws.u8(holder + obj::kType);
  if (type == etype::kNested) {
    const uint32_t word = ws.u32(DataStart(ws, holder) + 4 * located.element);
    ItemAsResult(ws, located.holder + word);
    return;
  }
  RequireKnownElementType(ws, type);
  const uint32_t scalar = AllocateArray(ws, 1, 0, type) - obj::kShape;
  // The allocation may have moved the right argument.
  holder = DescribedObject(ws, kRight) + located.holder;
  CopyElements(DataOf(ws, scalar), 0, DataOf(ws, holder), located.element, 1);
  ClearAfterLastElement(ws, scalar);
}

// --- the primitives ----------------------------------------------------------

void First(Workspace& ws, uint32_t /*leftObject*/, uint32_t /*rightObject*/,
           uint32_t functionEntry, uint32_t propertyWord) {
  if (CallHasAxis(ws, functionEntry, propertyWord)) RaiseAxisError(ws);
  ws.clearU8(hdr::kModeFlags, mode::kSquadSelection);
  const uint32_t right = DescribedObject(ws, kRight);
  const uint8_t type = ws.u8(right + obj::kType);
  RequireKnownElementType(ws, type);
  const bool empty = ElementCount(ws, right) == 0;
  if (SelectiveAssignmentInProgress(ws)) {
    const uint32_t stored = empty && type == etype::kNested ? StoredPrototype(ws, right) : 0;
    NoteFirstOrPick(ws, !empty ? SelectedItemOf(ws, right, 0)
                    : stored != 0 ? ws.i32(stored)
                                  : -1);
  }
  if (!empty) {
    SelectLocatedElement(ws, LocatedElement{});
    return;
  }
  // The prototype of an empty argument.
  if (type == etype::kNested) {
    const uint32_t stored = StoredPrototype(ws, right);
    if (stored == 0) EmptyIntegerVector(ws);
    else ItemAsResult(ws, stored - right);
    return;
  }
  const uint32_t scalar = AllocateArray(ws, 1, 0, type) - obj::kShape;
  FillElements(DataOf(ws, scalar), 0, 1, SimpleFillOf(type));
  ClearAfterLastElement(ws, scalar);
}

void Pick(Workspace& ws, uint32_t /*leftObject*/, uint32_t /*rightObject*/,
          uint32_t functionEntry, uint32_t propertyWord) {
  if (CallHasAxis(ws, functionEntry, propertyWord)) RaiseAxisError(ws);
  ws.clearU8(hdr::kModeFlags, mode::kSquadSelection);
  const bool selective = SelectiveAssignmentInProgress(ws);
  // (I⊃A)←V: pick stores V where it finds the element, and its result is
  // only a place holder the assignment discards.
  const bool stores = selective && PickStoresHere(ws);
  std::vector<LocatedElement> path;
  if (ws.u8(kLeft + desc::kShapeFlags) & desc::kEmpty) {
    if (stores) {
      AssignPickedElement(ws, path);
      EmptyIntegerVector(ws);
      return;
    }
    if (selective) NoteFirstOrPick(ws, 0);
    CopyRightAsResult(ws);
    return;
  }
  if (ArrayRank(ws, DescribedObject(ws, kLeft)) >= 2) RaiseRankError(ws);
  const LocatedElement located = LocatePick(ws, stores ? &path : nullptr);
  if (stores) {
    AssignPickedElement(ws, path);
    EmptyIntegerVector(ws);
    return;
  }
  if (selective)
    NoteFirstOrPick(ws, SelectedItemOf(ws, DescribedObject(ws, kRight) + located.holder,
                                       located.element));
  SelectLocatedElement(ws, located);
}

}  // namespace zelk
