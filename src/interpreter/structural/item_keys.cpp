// Hash values of items that agree for every two items that match.
#include "interpreter/structural/item_keys.h"

#include <algorithm>
#include <cstring>

#include "interpreter/structural/tolerant_equality.h"

namespace zelk {

namespace {

constexpr uint64_t kSeed = 0x243F6A8885A308D3u;
constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
// How much of an item the hash takes.
constexpr uint64_t kCharactersHashed = 8;
constexpr uint64_t kNumbersHashed = 4;
constexpr int kLevelsHashed = 3;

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

// Each candidate goes on with v, and a copy of it with w.
void MixEither(ItemCandidates& set, uint64_t v, uint64_t w) {
  if (w == ComparisonTolerance::kNoKey || w == v) {
    MixAll(set, v);
    return;
  }
  if (2 * set.count > kMaxItemCandidates) {
    set.tooMany = true;
    MixAll(set, v);
    return;
  }
  for (int k = 0; k < set.count; ++k) {
    set.values[set.count + k] = Mix(set.values[k], w);
    set.values[k] = Mix(set.values[k], v);
  }
  set.count *= 2;
}

// Each candidate goes on with each candidate of the first item.
void MixProduct(ItemCandidates& set, const ItemCandidates& first) {
  if (first.tooMany || set.count * first.count > kMaxItemCandidates) {
    set.tooMany = true;
    MixAll(set, first.values[0]);
    return;
  }
  ItemCandidates product;
  for (int k = 0; k < set.count; ++k)
    for (int s = 0; s < first.count; ++s) product.values[product.count++] = Mix(set.values[k], first.values[s]);
  product.tooMany = set.tooMany;
  set = product;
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

void ItemKeys::Walk(const ArrayView& item, int level, bool withNeighbours,
                    ItemCandidates& set) const {
  MixAll(set, KindCode(item) | uint64_t(item.rank) << 8);
  for (uint32_t k = 0; k < item.rank; ++k) MixAll(set, ShapeWord(item, k));
  switch (KindOf(item.type)) {
    case ElementKind::kCharacter:
      for (uint64_t i = 0; i < std::min(item.count, kCharactersHashed); ++i)
        MixAll(set, CharacterAt(item, i));
      break;
    case ElementKind::kNumber:
      for (uint64_t i = 0; i < std::min(item.count, kNumbersHashed); ++i) {
        const double v = NumberAt(item, i);
        MixEither(set, tolerance_.Key(v),
                  withNeighbours ? tolerance_.NeighbourKey(v) : ComparisonTolerance::kNoKey);
      }
      break;
    case ElementKind::kCell:
      if (item.count != 0) {
        uint64_t halves[2];
        std::memcpy(halves, CellAt(item, 0), 16);
        MixAll(set, halves[0]);
        MixAll(set, halves[1]);
      }
      break;
    case ElementKind::kItems:
      if (item.count != 0 && level < kLevelsHashed) {
        ItemCandidates first;
        first.values[first.count++] = kSeed;
        Walk(ItemOf(ws_, item, 0), level + 1, withNeighbours, first);
        MixProduct(set, first);
      }
      break;
  }
}

uint64_t ItemKeys::HashOf(const ArrayView& item) const {
  ItemCandidates own;
  own.values[own.count++] = kSeed;
  Walk(item, 0, false, own);
  return own.values[0];
}

ItemCandidates ItemKeys::CandidatesOf(const ArrayView& item) const {
  ItemCandidates set;
  set.values[set.count++] = kSeed;
  Walk(item, 0, true, set);
  std::sort(set.values, set.values + set.count);
  set.count = int(std::unique(set.values, set.values + set.count) - set.values);
  return set;
}

}  // namespace zelk
