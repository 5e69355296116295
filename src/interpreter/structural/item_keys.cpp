// Hash values of items that agree for every two items that match.
#include "interpreter/structural/item_keys.h"

#include <algorithm>
#include <cstring>

#include "interpreter/structural/tolerant_equality.h"

namespace zelk {

namespace {

constexpr uint64_t kSeed = 0x243F6A8885A308D3u;
constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
// How much of an item the hash takes: the characters eight at a time.
constexpr uint64_t kCharactersHashed = 1024;
constexpr uint64_t kNumbersHashed = 4;
constexpr int kLevelsHashed = 3;
static_assert((1 << kNumbersHashed) <= kMaxItemCandidates);

// Kinds as the hash sees them: empty arrays of numbers and of cells match.
constexpr uint64_t kCharacterKind = 1;
constexpr uint64_t kNumberKind = 2;
constexpr uint64_t kItemKind = 3;
constexpr uint64_t kCellKind = 4;

uint64_t Mix(uint64_t h, uint64_t v) {
  h = (h ^ v) * kMultiplier;
  return h ^ (h >> 29);
}

void MixAll(ItemCandidates& set, uint64_t v) {
  for (int k = 0; k < set.count; ++k) set.values[k] = Mix(set.values[k], v);
}

// Each candidate goes on with v, and a copy of it with w.  Only the numbers
// of one simple array along the chain of first items double the set, at most
// kNumbersHashed times.
void MixEither(ItemCandidates& set, uint64_t v, uint64_t w) {
  if (w == ComparisonTolerance::kNoKey || w == v) {
    MixAll(set, v);
    return;
  }
  for (int k = 0; k < set.count; ++k) {
    set.values[set.count + k] = Mix(set.values[k], w);
    set.values[k] = Mix(set.values[k], v);
  }
  set.count *= 2;
}

uint64_t KindCode(const ArrayView& item) {
  switch (KindOf(item.type)) {
    case ElementKind::kCharacter: return kCharacterKind;
    case ElementKind::kItems: return kItemKind;
    case ElementKind::kCell: return item.count == 0 ? kNumberKind : kCellKind;
    default: return kNumberKind;
  }
}

}  // namespace

void ItemKeys::Walk(const ArrayView& item, bool withNeighbours, ItemCandidates& set) const {
  // The item, then its first item, and so on a few levels down: a nested
  // array's own part is its kind and shape.
  ArrayView at = item;
  for (int level = 0;; ++level) {
    MixAll(set, KindCode(at) | uint64_t(at.rank) << 8);
    for (uint32_t k = 0; k < at.rank; ++k) MixAll(set, ShapeWord(at, k));
    switch (KindOf(at.type)) {
      case ElementKind::kCharacter: {
        const uint64_t hashed = std::min(at.count, kCharactersHashed);
        for (uint64_t i = 0; i < hashed; i += 8) {
          // The shape is hashed already: zeros past the end tell nothing apart.
          uint64_t word = 0;
          std::memcpy(&word, at.data + i, size_t(std::min<uint64_t>(8, hashed - i)));
          MixAll(set, word);
        }
        return;
      }
      case ElementKind::kNumber:
        for (uint64_t i = 0; i < std::min(at.count, kNumbersHashed); ++i) {
          const double v = NumberAt(at, i);
          MixEither(set, tolerance_.Key(v),
                    withNeighbours ? tolerance_.NeighbourKey(v) : ComparisonTolerance::kNoKey);
        }
        return;
      case ElementKind::kCell:
        if (at.count != 0) {
          uint64_t halves[2];
          std::memcpy(halves, CellAt(at, 0), 16);
          MixAll(set, halves[0]);
          MixAll(set, halves[1]);
        }
        return;
      case ElementKind::kItems:
        if (at.count == 0 || level + 1 == kLevelsHashed) return;
        at = ItemOf(ws_, at, 0);
        break;
    }
  }
}

uint64_t ItemKeys::HashOf(const ArrayView& item) const {
  ItemCandidates own;
  own.values[own.count++] = kSeed;
  Walk(item, false, own);
  return own.values[0];
}

ItemCandidates ItemKeys::CandidatesOf(const ArrayView& item) const {
  ItemCandidates set;
  set.values[set.count++] = kSeed;
  Walk(item, true, set);
  if (set.count == 1) return set;
  std::sort(set.values, set.values + set.count);
  set.count = int(std::unique(set.values, set.values + set.count) - set.values);
  return set;
}

}  // namespace zelk
