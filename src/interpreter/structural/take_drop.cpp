// Take and drop: reading the counts (plain or along listed axes), turning drop
// counts into take counts, and the one cut that copies the kept block row by
// row and pads the rest with the fill element.
#include "interpreter/structural/take_drop.h"

#include <algorithm>

#include "interpreter/engine/call_axes.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/work_buffers.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/scalar/building_blocks.h"
#include "interpreter/structural/element_runs.h"
#include "interpreter/structural/shared_operations.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;
constexpr int64_t kResult = hdr::kResultDescriptor;
constexpr uint32_t kMaxRank = 63;
// An item word with this bit stands for the prototype of the item it names.
constexpr uint32_t kPrototypeMark = 0x80000000u;

// The counts of a take or drop and the lengths of the axes they cut, or
// nothing when the result is the right argument itself (then already made).
struct Counts {
  bool copyOfRight = false;
  std::vector<int64_t> counts;
  std::vector<uint32_t> lengths;
};

// Checks the arguments and reads the counts.  Drop's counts are presets of
// 0 along the axes the axis form leaves out; take's, the whole axis.
Counts ReadCounts(Workspace& ws, bool isTake, uint32_t functionEntry, uint32_t propertyWord) {
  const uint32_t left = DescribedObject(ws, kLeft);
  if (ws.u8(left + obj::kType) == etype::kNested) RaiseDomainError(ws);
  if (ArrayRank(ws, left) >= 2) RaiseRankError(ws);
  const uint64_t leftCount = ElementCount(ws, left);
  const uint32_t right = DescribedObject(ws, kRight);
  const uint32_t rank = ArrayRank(ws, right);
  Counts c;

  if (CallHasAxisSpecification(ws, functionEntry, propertyWord)) {
    uint32_t first = 0;
    uint32_t listed = 0;
    ResolveAxes(ws, first, 4 * rank, listed, propertyWord, functionEntry);
    if (leftCount != listed) RaiseAxisError(ws);
    if (listed == 0) {
      c.copyOfRight = true;
      return c;
    }
    const int64_t axes = ScratchBufferAt(ws, scratchbuf::kPickIndexBuffer);
    c.lengths = ArrayShape(ws, right);
    c.counts.resize(rank);
    for (uint32_t k = 0; k < rank; ++k) c.counts[k] = isTake ? c.lengths[k] : 0;
    for (uint32_t i = 0; i < listed; ++i)
      c.counts[ws.u32(axes + 4 * int64_t(i))] = NextElementAsInteger(ws, kLeft);
    return c;
  }

  if (leftCount == 0) {
    if (rank != 0) RaiseLengthError(ws);
    c.copyOfRight = true;
    return c;
  }
  if (leftCount > kMaxRank) RaiseLengthError(ws);
  c.counts.resize(leftCount);
  for (int64_t& count : c.counts) count = NextElementAsInteger(ws, kLeft);
  if (rank == 0) {
    c.lengths.assign(leftCount, 1);
  } else {
    if (rank != leftCount) RaiseLengthError(ws);
    c.lengths = ArrayShape(ws, right);
  }
  return c;
}

// The fill of the whole result: zero bits, blanks, or for items the
// prototype of the right argument's first item (the prototype an empty one
// stores, which its item area begins with).
uint32_t FillItemWord(const Workspace& ws, uint32_t right) {
  const uint32_t table = obj::kShape + ws.u16(right + obj::kRankBytes);
  if (ElementCount(ws, right) == 0) return table;
  return ws.u32(right + table) | kPrototypeMark;
}

// Makes the result of a cut of the right argument.
void RunCut(Workspace& ws, const BlockCut& cut) {
  const uint32_t rank = uint32_t(cut.resultShape.size());
  const uint8_t type = ws.u8(kRight + desc::kType);
  RequireKnownElementType(ws, type);
  if (type == etype::kNested) {
    // The items follow the result: the copied ones and a prototype per fill
    // (fewer than the result's count, which is checked below).
    const uint32_t right = DescribedObject(ws, kRight);
    uint64_t positions = 1;
    for (uint32_t n : cut.resultShape) positions = std::min<uint64_t>(positions * n, 1u << 31);
    CompactForRoom(ws, ItemAreaBytes(ws, right) + positions * (LargestItemBytes(ws, right) + 4) +
                           4 * rank + kFinishNestedSlack + kStackMargin);
  }
  const uint64_t count = AllocateWithShape(ws, cut.resultShape.data(), rank, type);
  if (count != 0) {
    const uint32_t right = DescribedObject(ws, kRight);
    const uint32_t result = DescribedObject(ws, kResult);
    const ElementData target = DataOf(ws, result);
    const ElementData source = DataOf(ws, right);
    const uint32_t fill = type == etype::kNested ? FillItemWord(ws, right) : SimpleFillOf(type);
    const uint64_t rowLength = cut.resultShape.back();
    const uint64_t run = cut.copied.back();
    const uint64_t runStart = cut.targetStart.back();
    CutRows rows(cut);
    CutRow row;
    ElementTicker ticker(ws);
    while (rows.Next(row)) {
      if (!row.holdsRun || run == 0) {
        FillElements(ticker, target, row.target, rowLength, fill);
        continue;
      }
      // A row that holds copied items pads with the prototype of its first.
      uint32_t rowFill = fill;
      if (type == etype::kNested) rowFill = LoadWord(source.data + 4 * row.source) | kPrototypeMark;
      FillElements(ticker, target, row.target, runStart, rowFill);
      CopyElements(ticker, target, row.target + runStart, source, row.source, run);
      FillElements(ticker, target, row.target + runStart + run, rowLength - runStart - run,
                   rowFill);
    }
  }
  if (type == etype::kNested) FinishNestedFromRight(ws);
  else ClearAfterLastElement(ws, DescribedObject(ws, kResult));
}

}  // namespace

// --- the cut ----------------------------------------------------------------------

int64_t TakeCountForDrop(int64_t count, uint32_t length) {
  const int64_t magnitude = count < 0 ? -count : count;
  const int64_t kept = magnitude <= int64_t(length) ? int64_t(length) - magnitude : 0;
  // Dropping from the front keeps the end.
  return count > 0 ? -kept : kept;
}

BlockCut CutForCounts(const std::vector<int64_t>& counts, const std::vector<uint32_t>& lengths) {
  BlockCut cut;
  cut.sourceShape = lengths;
  const size_t n = counts.size();
  cut.resultShape.resize(n);
  cut.copied.resize(n);
  cut.sourceStart.assign(n, 0);
  cut.targetStart.assign(n, 0);
  for (size_t k = 0; k < n; ++k) {
    const int64_t count = counts[k];
    const uint64_t magnitude = uint64_t(count < 0 ? -count : count);
    const uint64_t length = lengths[k];
    cut.resultShape[k] = uint32_t(magnitude);
    cut.copied[k] = uint32_t(std::min(magnitude, length));
    if (count < 0) {
      // From the end: the last elements of the axis, at the end of the result's.
      if (length > magnitude) cut.sourceStart[k] = uint32_t(length - magnitude);
      else cut.targetStart[k] = uint32_t(magnitude - length);
    }
  }
  return cut;
}

CutRows::CutRows(const BlockCut& cut) : cut_(cut) {
  const size_t n = cut.resultShape.size();
  sourceStrides_.resize(n);
  uint64_t stride = 1;
  for (size_t k = n; k-- > 0;) {
    sourceStrides_[k] = stride;
    stride *= cut.sourceShape[k];
  }
  at_.assign(n - 1, 0);
  rows_ = 1;
  for (size_t k = 0; k + 1 < n; ++k) rows_ *= cut.resultShape[k];
  if (cut.resultShape[n - 1] == 0) rows_ = 0;
}

bool CutRows::Next(CutRow& row) {
  if (row_ == rows_) return false;
  const size_t last = cut_.resultShape.size() - 1;
  row.target = row_ * cut_.resultShape[last];
  row.holdsRun = true;
  row.source = uint64_t(cut_.sourceStart[last]);
  for (size_t k = 0; k < last; ++k) {
    const uint32_t index = at_[k];
    if (index < cut_.targetStart[k] || index - cut_.targetStart[k] >= cut_.copied[k]) {
      row.holdsRun = false;
      break;
    }
    row.source += uint64_t(index - cut_.targetStart[k] + cut_.sourceStart[k]) * sourceStrides_[k];
  }
  // The next row's indices, the axis before the last fastest.
  ++row_;
  for (size_t k = last; k-- > 0;) {
    if (++at_[k] < cut_.resultShape[k]) break;
    at_[k] = 0;
  }
  return true;
}

// --- the primitives -----------------------------------------------------------------

void Take(Workspace& ws, uint32_t /*leftObject*/, uint32_t /*rightObject*/,
          uint32_t functionEntry, uint32_t propertyWord) {
  const Counts c = ReadCounts(ws, true, functionEntry, propertyWord);
  if (c.copyOfRight) {
    CopyRightAsResult(ws);
    return;
  }
  RunCut(ws, CutForCounts(c.counts, c.lengths));
}

void Drop(Workspace& ws, uint32_t /*leftObject*/, uint32_t /*rightObject*/,
          uint32_t functionEntry, uint32_t propertyWord) {
  Counts c = ReadCounts(ws, false, functionEntry, propertyWord);
  if (c.copyOfRight) {
    CopyRightAsResult(ws);
    return;
  }
  for (size_t k = 0; k < c.counts.size(); ++k)
    c.counts[k] = TakeCountForDrop(c.counts[k], c.lengths[k]);
  TickAttentionCountdown(ws);
  RunCut(ws, CutForCounts(c.counts, c.lengths));
}

}  // namespace zelk
