// Hash values of items for the item hash of the searches: an item is an item
// of a nested array or an element of a simple one seen as a scalar.
//
// Every two items that match hash alike, whatever their element types: the
// hash takes an item's kind (characters, numbers, cells, items), rank and
// shape, the bytes of its first 1024 characters, the bucket keys under ⎕CT
// of its first few numbers (never the raw bits of a type), and the same of
// its first item, a few levels down.  A number near a bucket's edge may match numbers of the
// bucket beyond it, so an item looked up has a small set of candidate values:
// one for each choice of bucket for each such number.
#pragma once

#include <cstdint>

#include "interpreter/structural/array_views.h"

namespace zelk {

class Workspace;
class ComparisonTolerance;

// The most candidates an item has: one per choice of bucket for each of the
// numbers hashed.
constexpr int kMaxItemCandidates = 16;

struct ItemCandidates {
  uint64_t values[kMaxItemCandidates];
  int count = 0;
};

class ItemKeys {
 public:
  ItemKeys(Workspace& ws, const ComparisonTolerance& tolerance) : ws_(ws), tolerance_(tolerance) {}

  // The item's own hash value (the one a table entry is filed under).
  uint64_t HashOf(const ArrayView& item) const;
  // Every hash value an item that matches this one may have, each once; its
  // own value among them.
  ItemCandidates CandidatesOf(const ArrayView& item) const;

 private:
  void Walk(const ArrayView& item, bool withNeighbours, ItemCandidates& set) const;

  Workspace& ws_;
  const ComparisonTolerance& tolerance_;
};

}  // namespace zelk
