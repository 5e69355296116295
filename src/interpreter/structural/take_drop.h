// Take and drop (dyadic ↑ and ↓), with or without an axis.  Each cuts a block
// out of the right argument with one count per axis; take pads with the
// fill element where a count exceeds its axis, and a negative count works
// from the end of its axis.  Drop turns every drop count into the take count
// of the part that remains, so the two share one cut.
#pragma once

#include <cstdint>
#include <vector>

namespace zelk {

class Workspace;

void Take(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
          uint32_t propertyWord);
void Drop(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
          uint32_t propertyWord);

// The take count that keeps what dropping `count` leaves of an axis.
int64_t TakeCountForDrop(int64_t count, uint32_t length);

// What take keeps of an array, axis by axis: `copied` elements from
// `sourceStart` in the argument land at `targetStart` in the result; every
// other position of the result is fill.
struct BlockCut {
  std::vector<uint32_t> sourceShape;  // the argument's lengths (ones for a scalar)
  std::vector<uint32_t> resultShape;  // the magnitudes of the counts
  std::vector<uint32_t> copied;
  std::vector<uint32_t> sourceStart;
  std::vector<uint32_t> targetStart;
};
BlockCut CutForCounts(const std::vector<int64_t>& counts, const std::vector<uint32_t>& lengths);

// The rows of a cut's result along its last axis, in row-major order.  A row
// holds a run of copied elements (of the last axis's `copied` length, at its
// `targetStart`) unless some earlier axis puts it among the fill.
struct CutRow {
  uint64_t target = 0;  // element number of the row's first element in the result
  bool holdsRun = false;
  uint64_t source = 0;  // element number in the argument of the run's first element
};
class CutRows {
 public:
  explicit CutRows(const BlockCut& cut);
  // The next row; false after the last.
  bool Next(CutRow& row);

 private:
  const BlockCut& cut_;
  std::vector<uint64_t> sourceStrides_;
  std::vector<uint32_t> at_;  // the row's index along each axis but the last
  uint64_t rows_ = 0;
  uint64_t row_ = 0;
};

}  // namespace zelk
