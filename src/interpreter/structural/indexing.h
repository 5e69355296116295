// Bracket indexing: A[I;J;…] selects the elements of A named by one index
// array per axis (an empty position takes the whole axis).  The same set-up
// serves indexed assignment, which stores instead of selecting.
//
// Every index is read, converted and checked once, before anything is
// allocated or stored, so an index fault leaves the stack and every object as
// they were.  The positions are then walked in row-major order: the last
// axis's index array varies fastest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelk {

class Workspace;

// One axis of a selection: the 0-based indices in ravel order of the
// position's index array, or the whole axis for an empty position.
struct AxisSelection {
  bool whole = false;
  uint32_t count = 0;              // indices used along this axis
  std::vector<uint32_t> indices;   // empty when `whole`
};

// What an index list selects from an array.
struct IndexSelection {
  std::vector<AxisSelection> axes;  // one per axis of the array
  std::vector<uint64_t> strides;    // element step of each axis of the array
  std::vector<uint32_t> shape;      // the selection's shape
  uint64_t count = 0;               // its element count
};

// Reads the index list `list` (a nested scalar or vector of index arrays, an
// item word of 0 standing for an empty position) against the array `array`.
// RANK ERROR for a scalar array, a list of rank above 1 or a number of
// positions other than the array's rank; INDEX ERROR for a non-empty
// character or nested index array, a negative index or one beyond its axis;
// DOMAIN ERROR for a float index that is not integral; SYSTEM LIMIT for a
// selection of rank above 63; WS FULL for a count beyond 32 bits.  When the
// selection is empty the indices are not read (nothing is selected).
// Allocates nothing.
IndexSelection PrepareSelection(Workspace& ws, uint32_t array, uint32_t list);

// The linear positions (element numbers of the array) of a selection in
// row-major order.  Between two carries only the last axis moves.
class PositionWalk {
 public:
  explicit PositionWalk(const IndexSelection& selection);
  uint64_t Next();
  // The next n positions written to `out`, as n calls of Next give them.
  void Fill(uint64_t* out, uint64_t n);
  // Goes on from position j (0 the first) of the walk.
  void Seek(uint64_t j);

 private:
  uint64_t Contribution(size_t axis) const;
  void Carry();

  const IndexSelection& selection_;
  std::vector<uint32_t> at_;  // position along each axis's index array
  uint64_t outer_ = 0;        // what the axes before the last contribute
};

// Executor action 0E03: the array (a value or a name) on top, the index list
// beneath it.  Selects, or performs the indexed assignment when an
// assignment arrow lies beneath the list.  Returns state 9.
int BracketIndex(Workspace& ws);

// The engine behind BracketIndex (and squad): replaces the array and index
// list entries by the selection, or runs the indexed assignment.
void IndexArray(Workspace& ws);

}  // namespace zelk
