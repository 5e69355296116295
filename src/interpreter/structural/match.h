// Match and depth (dyadic and monadic ≡), and the deep comparison behind
// match, the searches (⍳ ∊ ~), find (⍷) and the :Case comparisons: same rank,
// same shape, and equal elements or items all the way down, numbers compared
// under ⎕CT, characters never equal to numbers.
//
// The comparison spends the nesting budget (header 284) one unit per level of
// items: an array compared with items 100 levels below it answers, one with
// items 101 levels below is a SYSTEM LIMIT.  It allocates nothing.
#pragma once

#include <cstdint>

#include "interpreter/structural/array_views.h"

namespace zelk {

class Workspace;
class ComparisonTolerance;

// Whether the two arrays match, the nesting budget as the caller set it.
bool DeepCompare(Workspace& ws, const ComparisonTolerance& tolerance, ArrayView a, ArrayView b);

// Whether the values at the two array objects match under ⎕CT: the test of
// ≡ and of :Case and :CaseList.  Resets the nesting budget; allocates nothing.
bool ValuesMatch(Workspace& ws, uint32_t left, uint32_t right);

// The comparison of :Case (the case value matches the selected value) and
// of :CaseList (`eachItem`: some item of the list, a vector, matches it).
// Allocates nothing.
bool CaseMatches(Workspace& ws, uint32_t selected, uint32_t caseValue, bool eachItem);

// Whether item i of `a` matches item j of `b` (items as ItemOf gives them),
// each comparison of items starting from a fresh budget.
bool ItemsMatch(Workspace& ws, const ComparisonTolerance& tolerance, const ArrayView& a,
                uint64_t i, const ArrayView& b, uint64_t j);

// ItemsMatch with the pair of element types resolved once, for loops that
// compare many items of the same two arrays.
class ItemComparer {
 public:
  ItemComparer(Workspace& ws, const ComparisonTolerance& tolerance, const ArrayView& a,
               const ArrayView& b);
  bool operator()(uint64_t i, uint64_t j) const;
  // No item of one array can match any item of the other.
  bool NeverMatches() const { return pairing_ == Pairing::kNever; }

 private:
  enum class Pairing : uint8_t { kIntegers, kCharacters, kNumbers, kCells, kItems, kNever };
  Workspace& ws_;
  const ComparisonTolerance& tolerance_;
  const ArrayView& a_;
  const ArrayView& b_;
  Pairing pairing_;
  bool eitherFloat_;
};

// Whether the two items are the same: same types, shapes and values at every
// level, so that they match exactly the same items.  Answers false beyond a
// few levels of items rather than look further.
bool IdenticalItems(Workspace& ws, const ArrayView& a, const ArrayView& b);

// Whether some item of the array lies more than `levels` levels of items deep
// (a simple array's elements are no items here).
bool ItemsDeeperThan(Workspace& ws, const ArrayView& array, int levels);

// ≡R: the depth of R, an integer scalar.
void Depth(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
           uint32_t propertyWord);
// L≡R: whether L and R match, a boolean scalar.
void Match(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
           uint32_t propertyWord);

}  // namespace zelk
