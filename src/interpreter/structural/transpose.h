// Transpose (⍉).  Monadic ⍉ reverses the order of the axes; dyadic ⍉ sends
// each axis of the right argument to the result axis its left element names,
// and where several go to one result axis the result takes their diagonal.
#pragma once

#include <cstdint>
#include <vector>

namespace zelk {

class Workspace;

void TransposeMonadic(Workspace& ws, uint32_t leftObject, uint32_t rightObject,
                      uint32_t functionEntry, uint32_t propertyWord);
void TransposeDyadic(Workspace& ws, uint32_t leftObject, uint32_t rightObject,
                     uint32_t functionEntry, uint32_t propertyWord);

// Where each element of a transpose comes from: the result's lengths, and
// for each result axis the step its index makes in the argument's ravel.
// Element (i0, i1, …) of the result is element Σ ik × steps[k] of the
// argument.
struct TransposePlan {
  std::vector<uint32_t> lengths;
  std::vector<uint64_t> steps;
  uint64_t count = 0;
};

// The plan for an argument of `shape` whose axis k goes to result axis
// axisMap[k] (0-based; the mapped axes are 0 to the largest, without gaps).
TransposePlan PlanTranspose(const std::vector<uint32_t>& shape,
                            const std::vector<uint32_t>& axisMap);

}  // namespace zelk
