// The search of ⍳ ∊ ~: its methods and their tables.
#include "interpreter/structural/search_engine.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "interpreter/engine/header.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/scalar/building_blocks.h"
#include "interpreter/structural/item_keys.h"
#include "interpreter/structural/match.h"

namespace zelk {

namespace {

constexpr uint32_t kEmptySlot = 0xFFFFFFFFu;
constexpr uint64_t kSlotMultiplier = 0x9E3779B97F4A7C15u;
// A direct table of integers serves while the range of the table's values
// is at most this many times its count (or this many values).
constexpr uint64_t kDirectRangePerValue = 4;
constexpr uint64_t kDirectRangeAlways = 65536;
// The depth of items beyond which a comparison may run out of nesting budget.
constexpr int kBudgetDepth = kFreshNestingBudget;
// Same-hash entries an item entered is checked against for being a duplicate.
constexpr int kDuplicateChecks = 4;
// Probe items hashed ahead of the one looked up.
constexpr uint64_t kItemsAhead = 8;

// Open addressing in a power-of-two table at least twice the entries.
struct SlotIndex {
  uint64_t mask = 0;
  int shift = 64;
  void SizeFor(uint64_t entries) {
    uint64_t size = 16;
    while (size < 2 * entries) size *= 2;
    mask = size - 1;
    shift = 64 - std::countr_zero(size);
  }
  uint64_t size() const { return mask + 1; }
  uint64_t Home(uint64_t key) const { return (key * kSlotMultiplier) >> shift; }
  uint64_t Next(uint64_t i) const { return (i + 1) & mask; }
};

// The position of the first element equal to `wanted` in a run of booleans,
// or `count`; whole words without one are passed at once.
uint64_t FirstBit(const uint8_t* data, uint64_t count, bool wanted) {
  const uint64_t words = (count + 31) / 32;
  for (uint64_t w = 0; w < words; ++w) {
    uint32_t word = LoadWord(data + 4 * w);
    if (!wanted) word = ~word;
    if (w == words - 1 && count % 32 != 0) word &= ~(~0u >> (count % 32));
    if (word != 0) return 32 * w + uint64_t(std::countl_zero(word));
  }
  return count;
}

// The numbers 0 and 1 as the two elements of a boolean vector.
ArrayView ZeroAndOne() {
  ArrayView v;
  v.type = etype::kBoolean;
  v.rank = 1;
  v.count = 2;
  static const uint32_t word = 0x40000000u;
  v.data = reinterpret_cast<const uint8_t*>(&word);
  return v;
}

bool IsCharacterScalar(const ArrayView& item) {
  return item.type == etype::kCharacter && item.rank == 0;
}

constexpr uint64_t kTick = uint64_t(kElementsPerPollTick);

// step(p) for p from 0 to n − 1, the attention ticked after each tick's
// worth of steps.
template <typename Step>
void EachTicked(AttentionTicker& ticker, uint64_t n, Step step) {
  for (uint64_t from = 0; from < n; from += kTick) {
    const uint64_t to = std::min(n, from + kTick);
    for (uint64_t p = from; p < to; ++p) step(p);
    ticker.Done(int64_t(to - from));
  }
}

// The same from n − 1 down to 0.
template <typename Step>
void EachTickedDown(AttentionTicker& ticker, uint64_t n, Step step) {
  for (uint64_t to = n; to > 0;) {
    const uint64_t from = to > kTick ? to - kTick : 0;
    for (uint64_t p = to; p-- > from;) step(p);
    ticker.Done(int64_t(to - from));
    to = from;
  }
}

// The first p below n for which found(p) holds, or n, the attention ticked
// after each tick's worth of tries.
template <typename Found>
uint64_t FirstTicked(AttentionTicker& ticker, uint64_t n, Found found) {
  for (uint64_t from = 0;; from += kTick) {
    const uint64_t to = std::min(n, from + kTick);
    uint64_t p = from;
    while (p < to && !found(p)) ++p;
    ticker.Done(int64_t(p - from + 1));
    if (p < to || to == n) return p;
  }
}

// The most comparisons a search scans when the system refuses memory for
// its table: a fraction of a second's work.
constexpr uint64_t kLongestScan = uint64_t(1) << 26;

}  // namespace

bool NumberTablePays(uint64_t tableCount, uint64_t probeCount) {
  // The scan costs about table × probes comparisons; a table pays when that
  // is clearly more than building and probing it.  Products of two counts
  // below 2^31 fit in 64 bits.
  return (tableCount + probeCount) * 100 < (tableCount / 2) * probeCount;
}

bool ItemTablePays(uint64_t tableCount, uint64_t probeCount) {
  return tableCount >= 100 && probeCount >= 70;
}

struct Search::Tables {
  Tables(Workspace& ws, const ComparisonTolerance& tolerance) : keys(ws, tolerance) {}

  ItemKeys keys;
  uint32_t firstOfCode[256];
  uint32_t firstOfZero = 0;
  uint32_t firstOfOne = 0;

  // Integers: a direct table over lowest … lowest + range − 1, or a hash.
  int64_t lowest = 0;
  uint64_t range = 0;
  std::vector<uint32_t> direct;
  struct IntegerSlot {
    int32_t key;
    uint32_t position;
  };
  std::vector<IntegerSlot> integers;

  struct NumberSlot {
    uint64_t key;  // the tolerant bucket key
    double value;
    uint32_t position;
  };
  std::vector<NumberSlot> numbers;

  struct ItemSlot {
    uint64_t hash;
    uint32_t position;
  };
  std::vector<ItemSlot> items;

  SlotIndex index;
};

Search::Search(Workspace& ws, int64_t table, int64_t probes)
    : ws_(ws),
      tolerance_(ws),
      table_(ViewArray(ws, table)),
      probes_(ViewArray(ws, probes)),
      method_(Choose()),
      ticker_(ws) {
  if (method_ == SearchMethod::kScan) return;
  try {
    tables_ = std::make_unique<Tables>(ws_, tolerance_);
    Build();
  } catch (const std::bad_alloc&) {
    // No room outside the workspace for a table: a short scan needs none.
    // A long one (hours, for arguments of millions) would keep the session
    // from the user as surely as an end would: memory refused to the table
    // is then WS FULL of the statement, as for any other (host_memory.h).
    if (uint64_t(table_.count) * probes_.count > kLongestScan) throw;
    tables_.reset();
    method_ = SearchMethod::kScan;
  }
}

Search::~Search() = default;

SearchMethod Search::Choose() {
  const ElementKind tableKind = KindOf(table_.type);
  const ElementKind probeKind = KindOf(probes_.type);
  if (tableKind == ElementKind::kCharacter || probeKind == ElementKind::kCharacter)
    return SearchMethod::kCharacters;
  if (probes_.type == etype::kBoolean) return SearchMethod::kProbeBits;
  if (table_.type == etype::kBoolean) return SearchMethod::kTableBits;
  if (tableKind == ElementKind::kNumber && probeKind == ElementKind::kNumber) {
    if (!NumberTablePays(table_.count, probes_.count)) return SearchMethod::kScan;
    if (table_.type == etype::kInteger && probes_.type == etype::kInteger)
      return SearchMethod::kIntegers;
    return SearchMethod::kNumbers;
  }
  if (!ItemTablePays(table_.count, probes_.count)) return SearchMethod::kScan;
  // Where items on both sides lie deep enough for a comparison to run out
  // of nesting budget, which pairs get compared decides whether it does:
  // the scan compares the pairs the answer is defined by.
  if (ItemsDeeperThan(ws_, table_, kBudgetDepth) && ItemsDeeperThan(ws_, probes_, kBudgetDepth))
    return SearchMethod::kScan;
  return SearchMethod::kItems;
}

void Search::Build() {
  Tables& t = *tables_;
  const uint64_t n = table_.count;
  const uint32_t none = uint32_t(n);
  switch (method_) {
    case SearchMethod::kCharacters: {
      std::fill(std::begin(t.firstOfCode), std::end(t.firstOfCode), none);
      const bool simple = table_.type == etype::kCharacter;
      if (!simple && !IsNested(table_)) break;
      EachTickedDown(ticker_, n, [&](uint64_t p) {
        if (simple) {
          t.firstOfCode[CharacterAt(table_, p)] = uint32_t(p);
          return;
        }
        const ArrayView item = ItemOf(ws_, table_, p);
        if (IsCharacterScalar(item)) t.firstOfCode[CharacterAt(item, 0)] = uint32_t(p);
      });
      break;
    }
    case SearchMethod::kProbeBits: {
      const ArrayView zeroOne = ZeroAndOne();
      const ItemComparer compare(ws_, tolerance_, table_, zeroOne);
      auto first = [&](uint64_t value) {
        return uint32_t(FirstTicked(ticker_, n, [&](uint64_t p) { return compare(p, value); }));
      };
      t.firstOfZero = first(0);
      t.firstOfOne = first(1);
      break;
    }
    case SearchMethod::kTableBits:
      // A word of 32 at a time: even a long run of one value is quick.
      t.firstOfZero = uint32_t(FirstBit(table_.data, n, false));
      t.firstOfOne = uint32_t(FirstBit(table_.data, n, true));
      ticker_.Done(int64_t(n / 32 + 1));
      break;
    case SearchMethod::kIntegers: {
      int64_t lowest = INT64_MAX, highest = INT64_MIN;
      EachTicked(ticker_, n, [&](uint64_t p) {
        const int64_t v = int64_t(NumberAt(table_, p));
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
      });
      t.lowest = lowest;
      t.range = uint64_t(highest - lowest) + 1;
      if (t.range <= std::max(kDirectRangePerValue * n, kDirectRangeAlways)) {
        AssignTicked(ticker_, t.direct, t.range, none);
        EachTickedDown(ticker_, n, [&](uint64_t p) {
          int32_t v;
          std::memcpy(&v, table_.data + 4 * p, 4);
          t.direct[uint64_t(int64_t(v) - lowest)] = uint32_t(p);
        });
      } else {
        t.index.SizeFor(n);
        AssignTicked(ticker_, t.integers, t.index.size(), Tables::IntegerSlot{0, kEmptySlot});
        EachTicked(ticker_, n, [&](uint64_t p) {
          int32_t v;
          std::memcpy(&v, table_.data + 4 * p, 4);
          uint64_t i = t.index.Home(uint32_t(v));
          while (t.integers[i].position != kEmptySlot && t.integers[i].key != v) i = t.index.Next(i);
          if (t.integers[i].position == kEmptySlot) t.integers[i] = {v, uint32_t(p)};
        });
      }
      break;
    }
    case SearchMethod::kNumbers: {
      t.index.SizeFor(n);
      AssignTicked(ticker_, t.numbers, t.index.size(), Tables::NumberSlot{0, 0.0, kEmptySlot});
      EachTicked(ticker_, n, [&](uint64_t p) {
        const double v = NumberAt(table_, p);
        const uint64_t key = tolerance_.Key(v);
        uint64_t i = t.index.Home(key);
        bool duplicate = false;
        for (; t.numbers[i].position != kEmptySlot; i = t.index.Next(i)) {
          // The table holds one type: the same value matches the same numbers.
          if (t.numbers[i].key == key && t.numbers[i].value == v) {
            duplicate = true;
            break;
          }
        }
        if (!duplicate) t.numbers[i] = {key, v, uint32_t(p)};
      });
      break;
    }
    case SearchMethod::kItems: {
      t.index.SizeFor(n);
      AssignTicked(ticker_, t.items, t.index.size(), Tables::ItemSlot{0, kEmptySlot});
      for (uint64_t p = 0; p < n; ++p) {
        const ArrayView item = ItemOf(ws_, table_, p);
        const uint64_t hash = t.keys.HashOf(item);
        uint64_t i = t.index.Home(hash);
        int checks = 0;
        bool duplicate = false;
        for (; t.items[i].position != kEmptySlot; i = t.index.Next(i)) {
          if (t.items[i].hash != hash || checks == kDuplicateChecks) continue;
          ++checks;
          if (IdenticalItems(ws_, ItemOf(ws_, table_, t.items[i].position), item)) {
            duplicate = true;
            break;
          }
        }
        if (!duplicate) t.items[i] = {hash, uint32_t(p)};
        ticker_.Done(int64_t(1 + uint64_t(checks)));
      }
      break;
    }
    case SearchMethod::kScan:
      break;
  }
}

void Search::FirstMatches(uint64_t first, uint64_t n, uint32_t* positions) {
  if (method_ == SearchMethod::kScan) {
    Scan(first, n, positions);
    ticker_.Done(int64_t(n));
    return;
  }
  Tables& t = *tables_;
  const uint64_t tableCount = table_.count;
  const uint32_t none = uint32_t(tableCount);
  const uint64_t end = first + n;
  switch (method_) {
    case SearchMethod::kCharacters: {
      const bool simple = probes_.type == etype::kCharacter;
      for (uint64_t j = first; j < end; ++j) {
        uint32_t answer = none;
        if (simple) {
          answer = t.firstOfCode[CharacterAt(probes_, j)];
        } else if (IsNested(probes_)) {
          const ArrayView item = ItemOf(ws_, probes_, j);
          if (IsCharacterScalar(item)) answer = t.firstOfCode[CharacterAt(item, 0)];
        }
        *positions++ = answer;
      }
      break;
    }
    case SearchMethod::kProbeBits:
      for (uint64_t j = first; j < end; ++j)
        *positions++ = NumberAt(probes_, j) != 0 ? t.firstOfOne : t.firstOfZero;
      break;
    case SearchMethod::kTableBits: {
      const ArrayView zeroOne = ZeroAndOne();
      const ItemComparer compare(ws_, tolerance_, zeroOne, probes_);
      for (uint64_t j = first; j < end; ++j) {
        uint32_t answer = none;
        if (t.firstOfZero < none && compare(0, j)) answer = t.firstOfZero;
        if (t.firstOfOne < answer && compare(1, j)) answer = t.firstOfOne;
        *positions++ = answer;
      }
      break;
    }
    case SearchMethod::kIntegers:
      for (uint64_t j = first; j < end; ++j) {
        int32_t v;
        std::memcpy(&v, probes_.data + 4 * j, 4);
        uint32_t answer = none;
        if (!t.direct.empty()) {
          const uint64_t at = uint64_t(int64_t(v) - t.lowest);
          if (at < t.range) answer = t.direct[at];
        } else {
          for (uint64_t i = t.index.Home(uint32_t(v)); t.integers[i].position != kEmptySlot;
               i = t.index.Next(i)) {
            if (t.integers[i].key == v) {
              answer = t.integers[i].position;
              break;
            }
          }
        }
        *positions++ = answer;
      }
      break;
    case SearchMethod::kNumbers: {
      const bool eitherFloat = table_.type == etype::kFloat || probes_.type == etype::kFloat;
      for (uint64_t j = first; j < end; ++j) {
        const double v = NumberAt(probes_, j);
        uint32_t answer = none;
        for (const uint64_t key : {tolerance_.Key(v), tolerance_.NeighbourKey(v)}) {
          if (key == ComparisonTolerance::kNoKey) continue;
          for (uint64_t i = t.index.Home(key); t.numbers[i].position != kEmptySlot;
               i = t.index.Next(i)) {
            const Tables::NumberSlot& slot = t.numbers[i];
            // Entries of one key lie in the order of their positions.
            if (slot.key == key && tolerance_.Equal(slot.value, v, eitherFloat)) {
              answer = std::min(answer, slot.position);
              break;
            }
          }
        }
        *positions++ = answer;
      }
      break;
    }
    case SearchMethod::kItems:
      FindItems(first, n, positions);
      break;
    case SearchMethod::kScan:
      break;
  }
  ticker_.Done(int64_t(n));
}

void Search::FindItems(uint64_t first, uint64_t n, uint32_t* positions) {
  Tables& t = *tables_;
  const uint32_t none = uint32_t(table_.count);
  const ItemComparer compare(ws_, tolerance_, table_, probes_);
  // Probes are hashed a few ahead of the one looked up and the slots they
  // start at fetched meanwhile; then, a few probes later, the first table
  // item of the same hash: a large table and its items are seldom in the
  // cache.
  ItemCandidates ahead[2 * kItemsAhead];
  auto hashAhead = [&](uint64_t k) {
    ItemCandidates& set = ahead[k % (2 * kItemsAhead)];
    set = t.keys.CandidatesOf(ItemOf(ws_, probes_, first + k));
    for (int c = 0; c < set.count; ++c) __builtin_prefetch(&t.items[t.index.Home(set.values[c])]);
  };
  const bool nestedTable = IsNested(table_);
  const uint8_t* tableBase = table_.shape - obj::kShape;
  auto fetchAhead = [&](uint64_t k) {
    if (!nestedTable) return;
    const uint64_t hash = ahead[k % (2 * kItemsAhead)].values[0];
    for (uint64_t i = t.index.Home(hash); t.items[i].position != kEmptySlot; i = t.index.Next(i)) {
      if (t.items[i].hash != hash) continue;
      const uint32_t word = LoadWord(table_.data + 4 * uint64_t(t.items[i].position));
      if (word < table_.size) __builtin_prefetch(tableBase + word);
      return;
    }
  };
  for (uint64_t k = 0; k < std::min(n, 2 * kItemsAhead); ++k) hashAhead(k);
  for (uint64_t k = 0; k < std::min(n, kItemsAhead); ++k) fetchAhead(k);
  for (uint64_t k = 0; k < n; ++k) {
    const ItemCandidates& candidates = ahead[k % (2 * kItemsAhead)];
    const uint64_t j = first + k;
    uint32_t answer = none;
    uint64_t compared = 0;
    for (int c = 0; c < candidates.count; ++c) {
      const uint64_t hash = candidates.values[c];
      for (uint64_t i = t.index.Home(hash); t.items[i].position != kEmptySlot;
           i = t.index.Next(i)) {
        const Tables::ItemSlot& slot = t.items[i];
        if (slot.hash != hash) continue;
        ++compared;
        if (compare(slot.position, j)) {
          answer = std::min(answer, slot.position);
          break;
        }
      }
    }
    *positions++ = answer;
    ticker_.Done(int64_t(compared));
    if (k + 2 * kItemsAhead < n) hashAhead(k + 2 * kItemsAhead);
    if (k + kItemsAhead < n) fetchAhead(k + kItemsAhead);
  }
}

void Search::Scan(uint64_t first, uint64_t n, uint32_t* positions) {
  const uint64_t tableCount = table_.count;
  const ItemComparer compare(ws_, tolerance_, table_, probes_);
  if (compare.NeverMatches()) {
    std::fill(positions, positions + n, uint32_t(tableCount));
    return;
  }
  const bool integers = table_.type == etype::kInteger && probes_.type == etype::kInteger;
  for (uint64_t j = first; j < first + n; ++j) {
    uint64_t p;
    if (integers) {
      int32_t v;
      std::memcpy(&v, probes_.data + 4 * j, 4);
      p = FirstTicked(ticker_, tableCount, [&](uint64_t q) {
        int32_t w;
        std::memcpy(&w, table_.data + 4 * q, 4);
        return w == v;
      });
    } else {
      p = FirstTicked(ticker_, tableCount, [&](uint64_t q) { return compare(q, j); });
    }
    *positions++ = uint32_t(p);
  }
}

}  // namespace zelk
