// The deep comparison of arrays, match and depth.
#include "interpreter/structural/match.h"

#include <algorithm>
#include <cstring>

#include "interpreter/engine/call_axes.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/scalar/building_blocks.h"
#include "interpreter/structural/tolerant_equality.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;
// Elements compared between two ticks of the attention countdown.
constexpr uint64_t kSlice = uint64_t(kElementsPerPollTick);
// Doubles compared as raw bytes at a time: runs of identical bits need no
// arithmetic.
constexpr uint64_t kRawRun = 256;
// Levels of items IdenticalItems looks into.
constexpr int kIdentityLevels = 8;

uint32_t LastWordMask(uint64_t count) {
  return count % 32 == 0 ? ~0u : ~(~0u >> (count % 32));
}

// Two runs of `count` packed booleans from the first bit of their words.
bool BitRunsEqual(const uint8_t* a, const uint8_t* b, uint64_t count) {
  const uint64_t whole = count / 32;
  if (std::memcmp(a, b, 4 * whole) != 0) return false;
  if (count % 32 == 0) return true;
  return ((LoadWord(a + 4 * whole) ^ LoadWord(b + 4 * whole)) & LastWordMask(count)) == 0;
}

// Runs body(from, to) over [0, count) in slices, ticking the attention
// countdown after each; stops with false as soon as a slice answers false.
template <typename Body>
bool AllSlices(Workspace& ws, uint64_t count, Body body) {
  for (uint64_t from = 0; from < count; from += kSlice) {
    const uint64_t to = std::min(count, from + kSlice);
    if (!body(from, to)) return false;
    TickAttentionCountdown(ws);
  }
  return true;
}

// Two doubles runs: identical stretches by their bytes, the rest under ⎕CT.
bool DoubleRunsMatch(Workspace& ws, const ComparisonTolerance& tolerance, const ArrayView& a,
                     const ArrayView& b) {
  return AllSlices(ws, a.count, [&](uint64_t from, uint64_t to) {
    for (uint64_t i = from; i < to; i += kRawRun) {
      const uint64_t end = std::min(to, i + kRawRun);
      if (std::memcmp(a.data + 8 * i, b.data + 8 * i, 8 * (end - i)) == 0) continue;
      for (uint64_t k = i; k < end; ++k)
        if (!tolerance.Equal(NumberAt(a, k), NumberAt(b, k), true)) return false;
    }
    return true;
  });
}

// Two simple arrays of the same shape.
bool SimpleArraysMatch(Workspace& ws, const ComparisonTolerance& tolerance, const ArrayView& a,
                       const ArrayView& b) {
  const ElementKind kind = KindOf(a.type);
  const uint64_t n = a.count;
  if (kind == ElementKind::kCharacter || KindOf(b.type) == ElementKind::kCharacter) {
    if (kind != KindOf(b.type)) return false;
    return std::memcmp(a.data, b.data, n) == 0;
  }
  // Any two empty arrays of numbers (or cells) of one shape match.
  if (n == 0) return true;
  if (kind != KindOf(b.type)) return false;
  if (kind == ElementKind::kCell) return std::memcmp(a.data, b.data, 16 * n) == 0;
  // An element of a simple array may start within a word.
  if (n == 1 || a.first != 0 || b.first != 0) {
    return AllSlices(ws, n, [&](uint64_t from, uint64_t to) {
      for (uint64_t i = from; i < to; ++i)
        if (!ElementsMatch(tolerance, a, i, b, i)) return false;
      return true;
    });
  }
  if (a.type == b.type) {
    switch (a.type) {
      case etype::kInteger: return std::memcmp(a.data, b.data, 4 * n) == 0;
      case etype::kBoolean: return BitRunsEqual(a.data, b.data, n);
      case etype::kFloat: return DoubleRunsMatch(ws, tolerance, a, b);
      default: break;
    }
  }
  const bool eitherFloat = a.type == etype::kFloat || b.type == etype::kFloat;
  return AllSlices(ws, n, [&](uint64_t from, uint64_t to) {
    for (uint64_t i = from; i < to; ++i)
      if (!tolerance.Equal(NumberAt(a, i), NumberAt(b, i), eitherFloat)) return false;
    return true;
  });
}

bool ShapesEqual(const ArrayView& a, const ArrayView& b) {
  if (a.rank != b.rank) return false;
  // An element seen as a scalar has no shape words to point at.
  return a.rank == 0 || std::memcmp(a.shape, b.shape, 4 * size_t(a.rank)) == 0;
}

// Element i of a simple array and element j of another, bit for bit.
bool SameElement(const ArrayView& a, uint64_t i, const ArrayView& b, uint64_t j) {
  switch (a.type) {
    case etype::kCharacter: return CharacterAt(a, i) == CharacterAt(b, j);
    case etype::kCell16: return std::memcmp(CellAt(a, i), CellAt(b, j), 16) == 0;
    case etype::kFloat: return std::memcmp(a.data + 8 * i, b.data + 8 * j, 8) == 0;
    default: return NumberAt(a, i) == NumberAt(b, j);
  }
}

bool Identical(Workspace& ws, const ArrayView& a, const ArrayView& b, int levels) {
  if (a.type != b.type || !ShapesEqual(a, b)) return false;
  if (!IsNested(a)) {
    for (uint64_t i = 0; i < a.count; ++i)
      if (!SameElement(a, i, b, i)) return false;
    return true;
  }
  if (levels == 0) return false;
  if (a.count == 0) {
    ArrayView pa, pb;
    const bool hasA = StoredPrototype(ws, a, &pa);
    const bool hasB = StoredPrototype(ws, b, &pb);
    if (!hasA || !hasB) return hasA == hasB;
    return Identical(ws, pa, pb, levels - 1);
  }
  for (uint64_t i = 0; i < a.count; ++i)
    if (!Identical(ws, ItemOf(ws, a, i), ItemOf(ws, b, i), levels - 1)) return false;
  return true;
}

// Whether the depth of v exceeds `limit` (0 or more).
bool DepthAbove(Workspace& ws, const ArrayView& v, int limit) {
  if (!IsNested(v)) return (v.rank == 0 ? 0 : 1) > limit;
  if (v.count == 0) {
    ArrayView prototype;
    if (!StoredPrototype(ws, v, &prototype)) return limit < 0;
    return limit < 1 || DepthAbove(ws, prototype, limit - 1);
  }
  if (limit < 1) return true;
  for (uint64_t i = 0; i < v.count; ++i)
    if (DepthAbove(ws, ItemOf(ws, v, i), limit - 1)) return true;
  return false;
}

// The depth of v, one unit of the budget spent on v itself.
int32_t DepthOf(Workspace& ws, const ArrayView& v) {
  TickAttentionCountdown(ws);
  TakeBudgetUnit(ws);
  int32_t depth;
  if (!IsNested(v)) {
    depth = v.rank == 0 ? 0 : 1;
  } else if (v.count == 0) {
    ArrayView prototype;
    depth = StoredPrototype(ws, v, &prototype) ? 1 + DepthOf(ws, prototype) : 0;
  } else {
    int32_t deepest = 0;
    for (uint64_t i = 0; i < v.count; ++i) deepest = std::max(deepest, DepthOf(ws, ItemOf(ws, v, i)));
    depth = 1 + deepest;
  }
  GiveBudgetUnit(ws);
  return depth;
}

}  // namespace

bool DeepCompare(Workspace& ws, const ComparisonTolerance& tolerance, ArrayView a, ArrayView b) {
  // Empty nested arrays compare their stored prototypes in this same loop.
  for (;;) {
    if (!ShapesEqual(a, b)) return false;
    if (!IsNested(a)) return !IsNested(b) && SimpleArraysMatch(ws, tolerance, a, b);
    if (!IsNested(b)) return false;
    if (a.count != 0) {
      for (uint64_t i = 0; i < a.count; ++i) {
        TakeBudgetUnit(ws);
        const bool same = DeepCompare(ws, tolerance, ItemOf(ws, a, i), ItemOf(ws, b, i));
        GiveBudgetUnit(ws);
        if (!same) return false;
      }
      return true;
    }
    ArrayView prototypeA, prototypeB;
    const bool hasA = StoredPrototype(ws, a, &prototypeA);
    const bool hasB = StoredPrototype(ws, b, &prototypeB);
    if (!hasA || !hasB) return hasA == hasB;
    a = prototypeA;
    b = prototypeB;
  }
}

bool ValuesMatch(Workspace& ws, uint32_t left, uint32_t right) {
  const ComparisonTolerance tolerance(ws);
  ws.setI16(hdr::kNestingBudget, kFreshNestingBudget);
  return DeepCompare(ws, tolerance, ViewArray(ws, left), ViewArray(ws, right));
}

bool CaseMatches(Workspace& ws, uint32_t selected, uint32_t caseValue, bool eachItem) {
  if (!eachItem) return ValuesMatch(ws, caseValue, selected);
  const ComparisonTolerance tolerance(ws);
  const ArrayView list = ViewArray(ws, caseValue);
  const ArrayView value = ViewArray(ws, selected);
  if (value.rank == 0 && !IsNested(value)) {
    // A simple scalar is compared with each item as an element.
    const ItemComparer same(ws, tolerance, list, value);
    if (same.NeverMatches()) return false;
    for (uint64_t i = 0; i < list.count; ++i)
      if (same(i, 0)) return true;
    return false;
  }
  // Any other value can match only an item of a nested list.
  if (!IsNested(list)) return false;
  for (uint64_t i = 0; i < list.count; ++i) {
    ws.setI16(hdr::kNestingBudget, kFreshNestingBudget);
    if (DeepCompare(ws, tolerance, ItemOf(ws, list, i), value)) return true;
  }
  return false;
}

bool ItemsMatch(Workspace& ws, const ComparisonTolerance& tolerance, const ArrayView& a,
                uint64_t i, const ArrayView& b, uint64_t j) {
  if (!IsNested(a) && !IsNested(b)) return ElementsMatch(tolerance, a, i, b, j);
  ws.setI16(hdr::kNestingBudget, kFreshNestingBudget);
  return DeepCompare(ws, tolerance, ItemOf(ws, a, i), ItemOf(ws, b, j));
}

ItemComparer::ItemComparer(Workspace& ws, const ComparisonTolerance& tolerance,
                           const ArrayView& a, const ArrayView& b)
    : ws_(ws),
      tolerance_(tolerance),
      a_(a),
      b_(b),
      eitherFloat_(a.type == etype::kFloat || b.type == etype::kFloat) {
  const ElementKind ka = KindOf(a.type);
  const ElementKind kb = KindOf(b.type);
  if (ka == ElementKind::kItems || kb == ElementKind::kItems) {
    pairing_ = Pairing::kItems;
  } else if (ka != kb) {
    pairing_ = Pairing::kNever;
  } else if (ka == ElementKind::kCharacter) {
    pairing_ = Pairing::kCharacters;
  } else if (ka == ElementKind::kCell) {
    pairing_ = Pairing::kCells;
  } else if (a.type == etype::kInteger && b.type == etype::kInteger) {
    pairing_ = Pairing::kIntegers;
  } else {
    pairing_ = Pairing::kNumbers;
  }
}

bool ItemComparer::operator()(uint64_t i, uint64_t j) const {
  switch (pairing_) {
    case Pairing::kIntegers: return std::memcmp(a_.data + 4 * i, b_.data + 4 * j, 4) == 0;
    case Pairing::kCharacters: return CharacterAt(a_, i) == CharacterAt(b_, j);
    case Pairing::kNumbers:
      return tolerance_.Equal(NumberAt(a_, i), NumberAt(b_, j), eitherFloat_);
    case Pairing::kCells: return std::memcmp(CellAt(a_, i), CellAt(b_, j), 16) == 0;
    case Pairing::kItems: return ItemsMatch(ws_, tolerance_, a_, i, b_, j);
    default: return false;
  }
}

bool IdenticalItems(Workspace& ws, const ArrayView& a, const ArrayView& b) {
  return Identical(ws, a, b, kIdentityLevels);
}

bool ItemsDeeperThan(Workspace& ws, const ArrayView& array, int levels) {
  if (!IsNested(array)) return false;
  for (uint64_t i = 0; i < array.count; ++i)
    if (DepthAbove(ws, ItemOf(ws, array, i), levels)) return true;
  return false;
}

// --- the primitives ---------------------------------------------------------------

void Depth(Workspace& ws, uint32_t /*leftObject*/, uint32_t /*rightObject*/,
           uint32_t functionEntry, uint32_t propertyWord) {
  if (CallHasAxis(ws, functionEntry, propertyWord)) RaiseAxisError(ws);
  ws.setI16(hdr::kNestingBudget, kFreshNestingBudget);
  const int32_t depth = DepthOf(ws, ViewArray(ws, DescribedObject(ws, kRight)));
  const uint32_t data = AllocateArray(ws, 1, 0, etype::kInteger);
  ws.setI32(data, depth);
}

void Match(Workspace& ws, uint32_t /*leftObject*/, uint32_t /*rightObject*/,
           uint32_t functionEntry, uint32_t propertyWord) {
  if (CallHasAxis(ws, functionEntry, propertyWord)) RaiseAxisError(ws);
  const bool same = ValuesMatch(ws, DescribedObject(ws, kLeft), DescribedObject(ws, kRight));
  const uint32_t data = AllocateArray(ws, 1, 0, etype::kBoolean);
  ws.setU32(data, same ? 0x80000000u : 0);
}

}  // namespace zelk
