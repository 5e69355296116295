// The grade sort: radix and counting sorts for vectors, a merge sort for
// cells, and the weak-heap sort that needs no working space.
#include "interpreter/structural/grade_sort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numeric>

#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/scalar/boolean_blocks.h"
#include "interpreter/scalar/typed_loop_support.h"

namespace zelk {

namespace {

// --- slots ---------------------------------------------------------------------

using typed::LoadInt;
using typed::LoadWord;
using typed::StoreWord;

// Workspace data lies at unaligned offsets: every load goes through memcpy.
inline uint64_t LoadBits64(const uint8_t* p) { return std::bit_cast<uint64_t>(typed::LoadDouble(p)); }

// n ordinals (0-based key numbers) as 32-bit slots at `at`.
class Slots {
 public:
  explicit Slots(uint8_t* at) : at_(at) {}
  uint32_t operator[](uint64_t i) const { return LoadWord(at_ + 4 * i); }
  void Set(uint64_t i, uint32_t v) { StoreWord(at_ + 4 * i, v); }
  uint8_t* bytes() const { return at_; }

 private:
  uint8_t* at_;
};

// Runs body(begin, end) over 0 … n−1 in slices, ticking the attention
// countdown after each.
template <typename Body>
void InSlices(uint32_t n, AttentionTicker& ticker, Body&& body) {
  for (uint32_t begin = 0; begin < n;) {
    const uint32_t end = uint32_t(std::min<uint64_t>(n, uint64_t(begin) + kElementsPerPollTick));
    body(begin, end);
    ticker.Done(int64_t(end - begin));
    begin = end;
  }
}

// Turns the ordinals in the result into indices from ⎕IO.
void OrdinalsToIndices(Slots result, uint32_t n, int32_t origin, AttentionTicker& ticker) {
  InSlices(n, ticker, [&](uint32_t begin, uint32_t end) {
    for (uint32_t i = begin; i < end; ++i) result.Set(i, result[i] + uint32_t(origin));
  });
}

// --- keys ----------------------------------------------------------------------

// A double's bit pattern as a signed 64-bit number in the double's order:
// non-negative doubles stand for themselves, ¯0 for 0, and a negative double
// for the complement of its magnitude bits, which falls as the magnitude grows.
inline int64_t OrderedFloatBits(uint64_t bits) {
  constexpr uint64_t kMagnitude = 0x7FFFFFFFFFFFFFFFu;
  if (!(bits >> 63)) return int64_t(bits);
  if ((bits & kMagnitude) == 0) return 0;
  return int64_t(bits ^ kMagnitude);
}

// Each key kind answers Compare(a, b) for ordinals a and b: negative, zero
// or positive as key a is smaller than, equal to or greater than key b, and
// Units(): the elements one comparison may read, for the attention countdown.

// The order of elements of each type as a number: integers as they are,
// doubles by their ordered bits, characters by their rank in a table.
struct IntegerOrder {
  static constexpr uint64_t kBytes = 4;
  int32_t operator()(const uint8_t* p) const { return LoadInt(p); }
};
struct FloatOrder {
  static constexpr uint64_t kBytes = 8;
  int64_t operator()(const uint8_t* p) const { return OrderedFloatBits(LoadBits64(p)); }
};
struct CollatedOrder {
  static constexpr uint64_t kBytes = 1;
  const uint8_t* table;
  uint8_t operator()(const uint8_t* p) const { return table[*p]; }
};

// Cells of `length` elements (one for a vector) compared element by element;
// the first that differs decides.
template <typename Order>
struct CellKeys {
  const uint8_t* data;
  uint64_t length;
  Order order;
  int Compare(uint32_t a, uint32_t b) const {
    const uint8_t* x = data + Order::kBytes * length * a;
    const uint8_t* y = data + Order::kBytes * length * b;
    for (uint64_t p = 0; p < length; ++p) {
      const auto u = order(x + Order::kBytes * p);
      const auto v = order(y + Order::kBytes * p);
      if (u != v) return u < v ? -1 : 1;
    }
    return 0;
  }
  int64_t Units() const { return int64_t(length); }
};

// Cells of packed booleans, 32 at a time: with the first element in the top
// bit, unsigned order of two pieces is their order bit by bit.
struct BooleanCellKeys {
  const uint8_t* data;
  uint64_t length;
  int Compare(uint32_t a, uint32_t b) const {
    const uint64_t x = length * a;
    const uint64_t y = length * b;
    for (uint64_t p = 0; p < length; p += 32) {
      const int bits = int(std::min<uint64_t>(32, length - p));
      const uint32_t u = LoadBitsAt(data, x + p, bits);
      const uint32_t v = LoadBitsAt(data, y + p, bits);
      if (u != v) return u < v ? -1 : 1;
    }
    return 0;
  }
  int64_t Units() const { return int64_t(length); }
};

// Table 0 over the whole cell first; a later table only between cells that
// agree everywhere under all the tables before it.
struct KeyTableCellKeys {
  const uint8_t* data;
  uint64_t length;
  const int32_t* tables;
  uint32_t count;
  int Compare(uint32_t a, uint32_t b) const {
    const uint8_t* x = data + length * a;
    const uint8_t* y = data + length * b;
    for (uint32_t k = 0; k < count; ++k) {
      const int32_t* table = tables + 256 * uint64_t(k);
      for (uint64_t p = 0; p < length; ++p) {
        const int32_t u = table[x[p]];
        const int32_t v = table[y[p]];
        if (u != v) return u < v ? -1 : 1;
      }
    }
    return 0;
  }
  int64_t Units() const { return int64_t(length) * count; }
};

// Calls `sort` with the comparison object of the keys' kind.
template <typename Sort>
void WithKeys(const GradeKeys& keys, Sort&& sort) {
  const uint64_t L = keys.cellLength;
  switch (keys.kind) {
    case GradeKeyKind::kInteger: return sort(CellKeys<IntegerOrder>{keys.data, L, {}});
    case GradeKeyKind::kFloat: return sort(CellKeys<FloatOrder>{keys.data, L, {}});
    case GradeKeyKind::kBoolean: return sort(BooleanCellKeys{keys.data, L});
    case GradeKeyKind::kCollated:
      return sort(CellKeys<CollatedOrder>{keys.data, L, {keys.collatingTable}});
    case GradeKeyKind::kKeyTables:
      return sort(KeyTableCellKeys{keys.data, L, keys.keyTables, keys.keyTableCount});
  }
}

// Whether the key of ordinal a must come before that of ordinal b.
template <typename Keys>
inline bool Precedes(const Keys& keys, bool descending, uint32_t a, uint32_t b) {
  const int c = keys.Compare(a, b);
  return descending ? c > 0 : c < 0;
}

// --- merge sort ----------------------------------------------------------------

// Sorts the ordinals 0 … n−1 into `order`, with `spare` as room for as many.
// Merging takes from the right run only what strictly precedes the left run's
// head, so equal keys keep their order of position.
template <typename Keys>
void MergeSort(const Keys& keys, bool descending, uint32_t n, Slots order, Slots spare,
               AttentionTicker& ticker) {
  const int64_t units = keys.Units();
  for (uint32_t i = 0; i < n; ++i) order.Set(i, i);
  for (uint32_t start = 0; start < n; start += kInsertionRun) {
    const uint32_t end = std::min(n, start + kInsertionRun);
    for (uint32_t i = start + 1; i < end; ++i) {
      const uint32_t x = order[i];
      uint32_t j = i;
      for (; j > start; --j) {
        ticker.Done(units);
        if (!Precedes(keys, descending, x, order[j - 1])) break;
        order.Set(j, order[j - 1]);
      }
      order.Set(j, x);
    }
  }
  Slots from = order;
  Slots to = spare;
  for (uint64_t width = kInsertionRun; width < n; width *= 2) {
    for (uint64_t start = 0; start < n; start += 2 * width) {
      const uint64_t middle = std::min<uint64_t>(n, start + width);
      const uint64_t end = std::min<uint64_t>(n, start + 2 * width);
      uint64_t i = start, j = middle, k = start;
      while (i < middle && j < end) {
        ticker.Done(units);
        if (Precedes(keys, descending, from[j], from[i]))
          to.Set(k++, from[j++]);
        else
          to.Set(k++, from[i++]);
      }
      if (i < middle) std::memcpy(to.bytes() + 4 * k, from.bytes() + 4 * i, 4 * (middle - i));
      if (j < end) std::memcpy(to.bytes() + 4 * k, from.bytes() + 4 * j, 4 * (end - j));
    }
    std::swap(from, to);
  }
  if (from.bytes() != order.bytes()) std::memcpy(order.bytes(), from.bytes(), 4 * uint64_t(n));
}

// --- radix sort ----------------------------------------------------------------

// The keys of integer and float vectors as unsigned numbers in the sort's
// order: ascending order of these is the wanted order (a descending grade
// complements them).
struct IntegerRadixKeys {
  using Key = uint32_t;
  const uint8_t* data;
  uint32_t flip;
  Key operator()(uint32_t i) const { return LoadWord(data + 4 * uint64_t(i)) ^ flip; }
};

struct FloatRadixKeys {
  using Key = uint64_t;
  const uint8_t* data;
  uint64_t flip;
  Key operator()(uint32_t i) const {
    return uint64_t(OrderedFloatBits(LoadBits64(data + 8 * uint64_t(i)))) ^ flip;
  }
};

template <typename Key>
inline Key LoadKey(const uint8_t* p) {
  Key k;
  std::memcpy(&k, p, sizeof k);
  return k;
}

// The counts of each byte value at each byte of the keys, from one reading
// of them in order of position.
template <typename RadixKeys>
auto CountKeyBytes(const RadixKeys& keyOf, uint32_t n, AttentionTicker& ticker) {
  using Key = typename RadixKeys::Key;
  std::array<std::array<uint32_t, 256>, sizeof(Key)> counts{};
  InSlices(n, ticker, [&](uint32_t begin, uint32_t end) {
    for (uint32_t i = begin; i < end; ++i) {
      const Key key = keyOf(i);
      for (size_t d = 0; d < sizeof(Key); ++d) ++counts[d][(key >> (8 * d)) & 0xFF];
    }
  });
  return counts;
}

// Where each byte value's run begins in a pass over byte d.
inline std::array<uint32_t, 256> RunStarts(const std::array<uint32_t, 256>& counts) {
  std::array<uint32_t, 256> next;
  uint32_t sum = 0;
  for (int b = 0; b < 256; ++b) {
    next[b] = sum;
    sum += counts[b];
  }
  return next;
}

// Least significant byte first, each pass a stable distribution by one byte
// of the keys; a byte that all keys share costs no pass.  Each record holds
// a key and its ordinal together, so that a pass reads one stream and writes
// one stream per byte value.  The sorted ordinals go to `order`.
template <typename RadixKeys>
void RadixSortRecords(const RadixKeys& keyOf, uint32_t n, Slots order, uint8_t* records,
                      AttentionTicker& ticker) {
  using Key = typename RadixKeys::Key;
  constexpr uint64_t kRecord = sizeof(Key) + 4;
  const auto counts = CountKeyBytes(keyOf, n, ticker);
  uint8_t* from = records;
  uint8_t* to = records + kRecord * uint64_t(n);
  InSlices(n, ticker, [&](uint32_t begin, uint32_t end) {
    for (uint32_t i = begin; i < end; ++i) {
      const Key key = keyOf(i);
      std::memcpy(from + kRecord * i, &key, sizeof key);
      std::memcpy(from + kRecord * i + sizeof key, &i, 4);
    }
  });
  const Key firstKey = keyOf(0);
  for (size_t d = 0; d < sizeof(Key); ++d) {
    const int shift = int(8 * d);
    if (counts[d][(firstKey >> shift) & 0xFF] == n) continue;
    std::array<uint32_t, 256> next = RunStarts(counts[d]);
    InSlices(n, ticker, [&](uint32_t begin, uint32_t end) {
      for (uint32_t i = begin; i < end; ++i) {
        const uint8_t* record = from + kRecord * i;
        const uint32_t at = next[(LoadKey<Key>(record) >> shift) & 0xFF]++;
        std::memcpy(to + kRecord * at, record, kRecord);
      }
    });
    std::swap(from, to);
  }
  InSlices(n, ticker, [&](uint32_t begin, uint32_t end) {
    for (uint32_t i = begin; i < end; ++i) order.Set(i, LoadWord(from + kRecord * i + sizeof(Key)));
  });
}

// The same with the ordinals alone, for when the working space holds no
// more than one copy of them: each pass reads each ordinal's key afresh.
template <typename RadixKeys>
void RadixSortOrdinals(const RadixKeys& keyOf, uint32_t n, Slots order, Slots spare,
                       AttentionTicker& ticker) {
  using Key = typename RadixKeys::Key;
  const auto counts = CountKeyBytes(keyOf, n, ticker);
  const Key firstKey = keyOf(0);
  bool placed = false;  // whether `from` holds the ordinals yet
  Slots from = spare;
  Slots to = order;
  for (size_t d = 0; d < sizeof(Key); ++d) {
    const int shift = int(8 * d);
    if (counts[d][(firstKey >> shift) & 0xFF] == n) continue;
    std::array<uint32_t, 256> next = RunStarts(counts[d]);
    InSlices(n, ticker, [&](uint32_t begin, uint32_t end) {
      for (uint32_t i = begin; i < end; ++i) {
        const uint32_t ordinal = placed ? from[i] : i;
        to.Set(next[(keyOf(ordinal) >> shift) & 0xFF]++, ordinal);
      }
    });
    placed = true;
    std::swap(from, to);
  }
  if (!placed) {
    for (uint32_t i = 0; i < n; ++i) order.Set(i, i);
  } else if (from.bytes() != order.bytes()) {
    std::memcpy(order.bytes(), from.bytes(), 4 * uint64_t(n));
  }
}

// Radix-sorts a vector of integers or floats in the working space of `room`
// bytes at `space`, with records when it holds two copies of them.
template <typename RadixKeys>
void RadixSortVector(const RadixKeys& keyOf, uint32_t n, Slots order, uint8_t* space,
                     uint64_t room, AttentionTicker& ticker) {
  constexpr uint64_t kRecord = sizeof(typename RadixKeys::Key) + 4;
  if (room >= 2 * kRecord * uint64_t(n))
    RadixSortRecords(keyOf, n, order, space, ticker);
  else
    RadixSortOrdinals(keyOf, n, order, Slots(space), ticker);
}

// --- counting sort of characters ----------------------------------------------

// The rank of every character code as a single key: the collating table's
// entry, or under key tables the place of the code's tuple of entries among
// all codes' tuples (codes with equal tuples share a place).
std::array<uint32_t, 256> CharacterRanks(const GradeKeys& keys) {
  std::array<uint32_t, 256> ranks{};
  if (keys.kind == GradeKeyKind::kCollated) {
    for (int c = 0; c < 256; ++c) ranks[c] = keys.collatingTable[c];
    return ranks;
  }
  std::array<uint8_t, 256> codes;
  std::iota(codes.begin(), codes.end(), 0);
  auto compare = [&](uint8_t a, uint8_t b) {
    for (uint32_t k = 0; k < keys.keyTableCount; ++k) {
      const int32_t* table = keys.keyTables + 256 * uint64_t(k);
      if (table[a] != table[b]) return table[a] < table[b] ? -1 : 1;
    }
    return 0;
  };
  std::sort(codes.begin(), codes.end(), [&](uint8_t a, uint8_t b) { return compare(a, b) < 0; });
  uint32_t rank = 0;
  for (int i = 0; i < 256; ++i) {
    if (i > 0 && compare(codes[i - 1], codes[i]) != 0) ++rank;
    ranks[codes[i]] = rank;
  }
  return ranks;
}

// A stable distribution of the ordinals by the rank of their character,
// straight into the result.
void CountingSortCharacters(const GradeKeys& keys, uint32_t n, bool descending, Slots order,
                            AttentionTicker& ticker) {
  std::array<uint32_t, 256> ranks = CharacterRanks(keys);
  if (descending)
    for (uint32_t& r : ranks) r = 255 - r;
  std::array<uint32_t, 256> next{};
  InSlices(n, ticker, [&](uint32_t begin, uint32_t end) {
    for (uint32_t i = begin; i < end; ++i) ++next[ranks[keys.data[i]]];
  });
  uint32_t sum = 0;
  for (uint32_t& slot : next) {
    const uint32_t count = slot;
    slot = sum;
    sum += count;
  }
  InSlices(n, ticker, [&](uint32_t begin, uint32_t end) {
    for (uint32_t i = begin; i < end; ++i) order.Set(next[ranks[keys.data[i]]]++, i);
  });
}

// --- weak-heap sort ------------------------------------------------------------

// Slots 1 … m of the result form the tree (children of slot c: 2c and 2c + 1)
// holding 1-based ordinals, the sign of a slot being its node's bit; X, the
// root's element, is held aside.  Each time X ranks after everything in the
// tree it goes to slot m + 1 and the tree shrinks.
template <typename Keys>
void WeakHeapSort(const Keys& keys, bool descending, uint32_t n, Slots result, int32_t origin,
                  AttentionTicker& ticker) {
  const int64_t units = keys.Units();
  auto slot = [&](uint64_t c) { return int32_t(result[c - 1]); };
  auto set = [&](uint64_t c, int32_t v) { result.Set(c - 1, uint32_t(v)); };
  // Whether element y (1-based) ranks after element x: a later key, or an
  // equal key further on.
  auto after = [&](int32_t y, int32_t x) {
    ticker.Done(units);
    const int c = keys.Compare(uint32_t(y - 1), uint32_t(x - 1));
    if (c == 0) return y > x;
    return descending ? c < 0 : c > 0;
  };
  for (uint64_t s = 1; s <= n; ++s) set(s, s <= n / 2 ? -int32_t(s) : int32_t(s));
  int32_t x = int32_t(n);
  uint64_t m = n - 1;
  bool building = true;
  for (;;) {
    // Descend from slot 1 along the distinguished children.
    uint64_t c = 1;
    for (;;) {
      const uint64_t child = slot(c) > 0 ? 2 * c : 2 * c + 1;
      if (child > m) break;
      c = child;
    }
    // Climb back to the root.
    while (c >= 1) {
      const int32_t v = slot(c);
      const int32_t y = v < 0 ? -v : v;
      if (v > 0) {
        if (after(y, x)) {
          set(c, -x);
          x = y;
        }
        c /= 2;
      } else if (building) {
        set(c, x);
        x = y;
        if (2 * c <= m) {
          // The subtree below gets X in its turn: descend into it again.
          c = 2 * c;
          for (;;) {
            const uint64_t child = slot(c) > 0 ? 2 * c : 2 * c + 1;
            if (child > m) break;
            c = child;
          }
        }
      } else {
        if (after(y, x)) {
          set(c, x);
          x = y;
        }
        c /= 2;
      }
    }
    set(m + 1, x - 1 + origin);
    const int32_t v = slot(m);
    x = v < 0 ? -v : v;
    --m;
    if (m == 0) {
      set(1, x - 1 + origin);
      return;
    }
    building = false;
  }
}

// The room above the heap top, less the margin kept below the stack.
uint64_t FreeSpaceAboveHeap(const Workspace& ws) {
  const uint64_t top = ws.u32(hdr::kHeapTop);
  const uint64_t stack = ws.u32(hdr::kStackPointer);
  return stack > top + kStackMargin ? stack - top - kStackMargin : 0;
}

}  // namespace

void SortGradeIndices(Workspace& ws, const GradeKeys& keys, uint32_t n, bool descending,
                      int32_t origin, uint8_t* result) {
  AttentionTicker ticker(ws);
  Slots order(result);
  const bool vector = keys.cellLength == 1;
  const bool characters =
      keys.kind == GradeKeyKind::kCollated || keys.kind == GradeKeyKind::kKeyTables;
  if (vector && characters && n >= kDistributionSortFrom) {
    CountingSortCharacters(keys, n, descending, order, ticker);
    OrdinalsToIndices(order, n, origin, ticker);
    return;
  }
  // The working space: as many slots again, above the heap top, which
  // nothing else uses while the sort runs.
  if (FreeSpaceAboveHeap(ws) < 4 * uint64_t(n)) {
    SortGradeIndicesInPlace(ws, keys, n, descending, origin, result);
    return;
  }
  const uint64_t room = FreeSpaceAboveHeap(ws);
  uint8_t* space = ws.at(ws.u32(hdr::kHeapTop), int64_t(room));
  const bool distribute = vector && n >= kDistributionSortFrom;
  if (distribute && keys.kind == GradeKeyKind::kInteger) {
    RadixSortVector(IntegerRadixKeys{keys.data, descending ? 0x7FFFFFFFu : 0x80000000u}, n, order,
                    space, room, ticker);
  } else if (distribute && keys.kind == GradeKeyKind::kFloat) {
    constexpr uint64_t kSign = uint64_t(1) << 63;
    RadixSortVector(FloatRadixKeys{keys.data, descending ? ~kSign : kSign}, n, order, space, room,
                    ticker);
  } else {
    WithKeys(keys, [&](const auto& k) { MergeSort(k, descending, n, order, Slots(space), ticker); });
  }
  OrdinalsToIndices(order, n, origin, ticker);
}

void SortGradeIndicesInPlace(Workspace& ws, const GradeKeys& keys, uint32_t n, bool descending,
                             int32_t origin, uint8_t* result) {
  AttentionTicker ticker(ws);
  WithKeys(keys, [&](const auto& k) { WeakHeapSort(k, descending, n, Slots(result), origin, ticker); });
}

}  // namespace zelk
