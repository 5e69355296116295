// Transpose: the axis map read and checked, the plan of result lengths and
// source steps, and the gather that follows it, in tiles where the last two
// result axes make a plane so that both arrays are read and written in
// cache-sized pieces.
#include "interpreter/structural/transpose.h"

#include <algorithm>
#include <cstring>

#include "interpreter/engine/call_axes.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/scalar/building_blocks.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/structural/element_runs.h"
#include "interpreter/structural/shared_operations.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;
constexpr int64_t kResult = hdr::kResultDescriptor;
// The side of a square tile of the plane gather, in elements.
constexpr uint64_t kTile = 32;

struct Cell16 {
  uint8_t bytes[16];
};

template <typename Element>
inline void MoveElement(uint8_t* target, uint64_t to, const uint8_t* source, uint64_t from) {
  std::memcpy(target + sizeof(Element) * to, source + sizeof(Element) * from, sizeof(Element));
}

// The source element number of the first element of each row (innerAxes
// 1) or plane (innerAxes 2) of the result, in order: an odometer over the
// axes before them.
class OuterWalk {
 public:
  OuterWalk(const TransposePlan& plan, size_t innerAxes)
      : plan_(plan), outer_(plan.lengths.size() - innerAxes), at_(outer_, 0) {}
  uint64_t base() const { return base_; }
  void Step() {
    for (size_t k = outer_; k-- > 0;) {
      base_ += plan_.steps[k];
      if (++at_[k] < plan_.lengths[k]) return;
      base_ -= plan_.steps[k] * plan_.lengths[k];
      at_[k] = 0;
    }
  }

 private:
  const TransposePlan& plan_;
  size_t outer_;
  std::vector<uint32_t> at_;
  uint64_t base_ = 0;
};

// Gathers the result's planes from the argument in square tiles, for
// elements of one size.
template <typename Element>
void GatherPlanesInTiles(ElementTicker& ticker, uint8_t* target, const uint8_t* source,
                         const TransposePlan& plan) {
  const size_t rank = plan.lengths.size();
  const uint64_t rows = plan.lengths[rank - 2];
  const uint64_t columns = plan.lengths[rank - 1];
  const uint64_t rowStep = plan.steps[rank - 2];
  const uint64_t columnStep = plan.steps[rank - 1];
  const uint64_t plane = rows * columns;
  OuterWalk outer(plan, 2);
  for (uint64_t done = 0; done < plan.count; done += plane, outer.Step()) {
    uint8_t* to = target + sizeof(Element) * done;
    const uint64_t base = outer.base();
    for (uint64_t i0 = 0; i0 < rows; i0 += kTile) {
      const uint64_t i1 = std::min(rows, i0 + kTile);
      for (uint64_t j0 = 0; j0 < columns; j0 += kTile) {
        const uint64_t j1 = std::min(columns, j0 + kTile);
        for (uint64_t i = i0; i < i1; ++i) {
          const uint64_t from = base + i * rowStep;
          for (uint64_t j = j0; j < j1; ++j)
            MoveElement<Element>(to, i * columns + j, source, from + j * columnStep);
        }
        ticker.Count((i1 - i0) * (j1 - j0));
      }
    }
  }
}

// Gathers the result row by row along its last axis: rows that stay rows
// move as blocks, booleans bit by bit.
void GatherRows(ElementTicker& ticker, ElementData target, ElementData source,
                const TransposePlan& plan) {
  const uint64_t columns = plan.lengths.back();
  const uint64_t columnStep = plan.steps.back();
  OuterWalk outer(plan, 1);
  for (uint64_t done = 0; done < plan.count; done += columns, outer.Step()) {
    // A long row a tick's worth at a time.
    for (uint64_t j = 0; j < columns;) {
      const uint64_t slice = std::min<uint64_t>(columns - j, uint64_t(kElementsPerPollTick));
      GatherElements(target, done + j, source, outer.base() + j * columnStep, columnStep, slice);
      j += slice;
      ticker.Count(slice);
    }
  }
}

// Makes the transpose of the right argument by the axis map.
void RunTranspose(Workspace& ws, const std::vector<uint32_t>& axisMap) {
  const TransposePlan plan = PlanTranspose(ArrayShape(ws, DescribedObject(ws, kRight)), axisMap);
  const uint8_t type = ws.u8(kRight + desc::kType);
  RequireKnownElementType(ws, type);
  const uint32_t rank = uint32_t(plan.lengths.size());
  if (type == etype::kNested)
    CompactForRoom(ws, ItemAreaBytes(ws, DescribedObject(ws, kRight)) + 4 * plan.count + 4 * rank +
                           kFinishNestedSlack + kStackMargin);
  AllocateWithShape(ws, plan.lengths.data(), rank, type);
  const uint32_t result = DescribedObject(ws, kResult);
  if (plan.count != 0) {
    const ElementData source = DataOf(ws, DescribedObject(ws, kRight));
    const ElementData target = DataOf(ws, result);
    ElementTicker ticker(ws);
    // A plane whose rows do not stay rows is gathered in tiles.
    const bool tiles = rank >= 2 && plan.steps.back() != 1 && type != etype::kBoolean;
    switch (tiles ? ElementSizeOfType(type) : 0) {
      case 1: GatherPlanesInTiles<uint8_t>(ticker, target.data, source.data, plan); break;
      case 4: GatherPlanesInTiles<uint32_t>(ticker, target.data, source.data, plan); break;
      case 8: GatherPlanesInTiles<uint64_t>(ticker, target.data, source.data, plan); break;
      case 16: GatherPlanesInTiles<Cell16>(ticker, target.data, source.data, plan); break;
      default: GatherRows(ticker, target, source, plan); break;
    }
  }
  // The item words still name the argument's items: copy those in.
  if (type == etype::kNested) FinishNestedFromRight(ws);
  else ClearAfterLastElement(ws, result);
}

}  // namespace

TransposePlan PlanTranspose(const std::vector<uint32_t>& shape,
                            const std::vector<uint32_t>& axisMap) {
  uint32_t largest = 0;
  for (uint32_t j : axisMap) largest = std::max(largest, j);
  TransposePlan plan;
  plan.lengths.assign(largest + 1, UINT32_MAX);
  plan.steps.assign(largest + 1, 0);
  uint64_t stride = 1;
  for (size_t k = shape.size(); k-- > 0;) {
    const uint32_t j = axisMap[k];
    plan.lengths[j] = std::min(plan.lengths[j], shape[k]);
    plan.steps[j] += stride;
    stride *= shape[k];
  }
  plan.count = 1;
  for (uint32_t length : plan.lengths) plan.count *= length;
  return plan;
}

void TransposeMonadic(Workspace& ws, uint32_t /*leftObject*/, uint32_t /*rightObject*/,
                      uint32_t functionEntry, uint32_t propertyWord) {
  if (CallHasAxis(ws, functionEntry, propertyWord)) RaiseAxisError(ws);
  const uint32_t rank = ArrayRank(ws, DescribedObject(ws, kRight));
  if (rank <= 1) {
    CopyRightAsResult(ws);
    return;
  }
  std::vector<uint32_t> axisMap(rank);
  for (uint32_t k = 0; k < rank; ++k) axisMap[k] = rank - 1 - k;
  RunTranspose(ws, axisMap);
}

void TransposeDyadic(Workspace& ws, uint32_t /*leftObject*/, uint32_t /*rightObject*/,
                     uint32_t functionEntry, uint32_t propertyWord) {
  if (ws.u8(kLeft + desc::kType) == etype::kNested) RaiseDomainError(ws);
  if (CallHasAxis(ws, functionEntry, propertyWord)) RaiseAxisError(ws);
  const uint32_t left = DescribedObject(ws, kLeft);
  if (ArrayRank(ws, left) >= 2) RaiseRankError(ws);
  const uint32_t rank = ArrayRank(ws, DescribedObject(ws, kRight));
  if (ElementCount(ws, left) != rank) RaiseLengthError(ws);
  if (rank == 0) {
    CopyRightAsResult(ws);
    return;
  }
  const int64_t origin = IndexOrigin(ws);
  std::vector<uint32_t> axisMap(rank);
  uint32_t largest = 0;
  for (uint32_t k = 0; k < rank; ++k) {
    const int64_t axis = int64_t(NextElementAsInteger(ws, kLeft)) - origin;
    if (axis < 0) RaiseDomainError(ws);
    // Result axes from 0 to the largest with none missing: never beyond the rank.
    if (axis >= int64_t(rank)) RaiseDomainError(ws);
    axisMap[k] = uint32_t(axis);
    largest = std::max(largest, axisMap[k]);
  }
  std::vector<bool> present(largest + 1, false);
  for (uint32_t j : axisMap) present[j] = true;
  if (std::find(present.begin(), present.end(), false) != present.end()) RaiseDomainError(ws);
  if (rank == 1) {
    CopyRightAsResult(ws);
    return;
  }
  RunTranspose(ws, axisMap);
}

}  // namespace zelk
