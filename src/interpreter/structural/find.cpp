// Find (L⍷R): the places where the pattern L begins as a block of R.
#include <algorithm>
#include <cstring>
#include <vector>

#include "interpreter/engine/call_axes.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/work_buffers.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/scalar/building_blocks.h"
#include "interpreter/structural/array_views.h"
#include "interpreter/structural/match.h"
#include "interpreter/structural/element_runs.h"
#include "interpreter/structural/find_kernels.h"
#include "interpreter/structural/searching.h"
#include "interpreter/structural/tolerant_equality.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;

void MarkPlace(uint8_t* bits, uint64_t place) {
  uint8_t* word = bits + 4 * (place / 32);
  StoreWord(word, LoadWord(word) | BooleanBitMask(place));
}

// --- vectors: the places of 32 elements in a row at a time -----------------------------

template <typename T>
inline T ElementAt(const uint8_t* data, uint64_t i) {
  T v;
  std::memcpy(&v, data + sizeof(T) * i, sizeof(T));
  return v;
}

// How many of the pattern's first elements match at a place, `equal(k)`
// comparing element k: the attention is ticked for each slice of a long
// pattern, so that a place never holds a long stretch of compares between
// two ticks.
template <typename Equal>
uint64_t MatchingPrefix(AttentionTicker& ticker, uint64_t length, Equal equal) {
  uint64_t k = 0;
  for (;;) {
    const uint64_t from = k;
    const uint64_t to = std::min(length, k + uint64_t(kElementsPerPollTick));
    while (k < to && equal(k)) ++k;
    ticker.Done(int64_t(k - from + 1));
    if (k < to || k == length) return k;
  }
}

// A pattern longer than this narrows each word of places a slice of the
// pattern at a time, the attention ticked between slices: a word of places
// costs up to 32 compares for each pattern element.
constexpr uint64_t kLongPattern = uint64_t(kElementsPerPollTick) / 32;

// The pattern (`length` elements) in a vector of integers or characters
// compared exactly: whole words of places by the kernels of find_kernels.h
// at the processor's instruction-set level, a tick's worth of compares at a
// time (a long pattern a slice of it at a time for each word); places too
// near the end for a whole word are compared one by one.
template <typename T>
void FindRun(AttentionTicker& ticker, const uint8_t* data, uint64_t count, const T* pattern,
             uint64_t length, uint8_t* bits) {
  if (length > count) return;
  const uint64_t last = count - length;
  const uint64_t words = (last + 1) / 32;
  const CpuLevel level = ActiveCpuLevel();
  if (length <= kLongPattern) {
    for (uint64_t w = 0; w < words;) {
      FoundWords done;
      constexpr int64_t kBudget = kElementsPerPollTick;
      if constexpr (sizeof(T) == 4)
        done = FindIntegerWords(data, pattern, length, w, words - w, kBudget, bits, level);
      else
        done = FindCharacterWords(data, pattern, length, w, words - w, kBudget, bits, level);
      w += done.words;
      ticker.Done(done.compared);
    }
  } else {
    for (uint64_t w = 0; w < words; ++w) {
      uint32_t places = ~uint32_t(0);
      for (uint64_t from = 0; places != 0 && from < length; from += kLongPattern) {
        const uint64_t slice = std::min(kLongPattern, length - from);
        int64_t compared = 0;
        if constexpr (sizeof(T) == 4)
          places = NarrowIntegerPlaces(data, pattern, from, slice, w, places, compared, level);
        else
          places = NarrowCharacterPlaces(data, pattern, from, slice, w, places, compared, level);
        ticker.Done(compared);
      }
      StoreFoundPlaces(bits, w, places);
    }
  }
  for (uint64_t s = 32 * words; s <= last; ++s) {
    const uint64_t k = MatchingPrefix(
        ticker, length, [&](uint64_t j) { return ElementAt<T>(data, s + j) == pattern[j]; });
    if (k == length) MarkPlace(bits, s);
  }
}

// 32 booleans from element `place` of packed booleans, the first in bit 31.
inline uint32_t BitsFrom(const uint8_t* data, uint64_t place) {
  const uint64_t word = place / 32;
  const uint32_t shift = uint32_t(place % 32);
  const uint32_t high = LoadWord(data + 4 * word);
  if (shift == 0) return high;
  return high << shift | LoadWord(data + 4 * (word + 1)) >> (32 - shift);
}

// A pattern in a boolean vector, each pattern element given by whether it
// equals 0 and whether it equals 1: the 32 elements after each place are one
// shifted word, so a word of places takes one step per pattern element.
void FindBits(AttentionTicker& ticker, const ArrayView& array, const std::vector<uint8_t>& equalsZero,
              const std::vector<uint8_t>& equalsOne, uint8_t* bits) {
  const uint64_t length = equalsOne.size();
  if (length > array.count) return;
  const uint64_t last = array.count - length;
  const uint64_t words = (last + 1) / 32;
  for (uint64_t w = 0; w < words; ++w) {
    uint32_t word = ~uint32_t(0);
    // A long pattern a slice at a time, the attention ticked between.
    for (uint64_t from = 0; word != 0 && from < length; from += kLongPattern) {
      const uint64_t to = std::min(length, from + kLongPattern);
      uint64_t k = from;
      for (; word != 0 && k < to; ++k) {
        const uint32_t ones = BitsFrom(array.data, array.first + 32 * w + k);
        word &= (equalsOne[k] ? ones : 0) | (equalsZero[k] ? ~ones : 0);
      }
      ticker.Done(int64_t(32 * (k - from)));
    }
    StoreWord(bits + 4 * w, word);
  }
  for (uint64_t s = 32 * words; s <= last; ++s) {
    const uint64_t k = MatchingPrefix(ticker, length, [&](uint64_t j) {
      return BooleanAt(array.data, array.first + s + j) ? equalsOne[j] : equalsZero[j];
    });
    if (k == length) MarkPlace(bits, s);
  }
}

// Whether a numeric type holds integers only (which compare exactly).
bool HoldsIntegers(uint8_t type) {
  return type == etype::kBoolean || type == etype::kInteger || type == etype::kIndexVector;
}

// Any pattern of rank 0 or 1 in a vector, by the comparer: the first element
// at each place, then the rest.
void FindByComparer(AttentionTicker& ticker, const ItemComparer& compare, uint64_t length,
                    uint64_t count, uint8_t* bits) {
  if (length > count) return;
  for (uint64_t s = 0; s <= count - length; ++s) {
    const uint64_t k =
        MatchingPrefix(ticker, length, [&](uint64_t j) { return compare(j, s + j); });
    if (k == length) MarkPlace(bits, s);
  }
}

// A pattern of rank 0 or 1 in a vector.  Characters in characters, and
// integers in integers or booleans, are compared exactly word by word of
// places; everything else (doubles under ⎕CT, items, cells) by the comparer.
void FindInVector(Workspace& ws, AttentionTicker& ticker, const ArrayView& pattern,
                  const ArrayView& array, uint8_t* bits) {
  const uint64_t length = pattern.count;
  if (pattern.type == etype::kCharacter && array.type == etype::kCharacter) {
    FindRun(ticker, array.data, array.count, pattern.data, length, bits);
    return;
  }
  if (HoldsIntegers(pattern.type) && array.type == etype::kInteger) {
    std::vector<int32_t> values;
    ReserveTable(ws, values, length);
    values.resize(length);
    for (uint64_t k = 0; k < length; ++k) {
      const double v = NumberAt(pattern, k);
      // A value no integer element can equal: no place matches.
      if (v < -2147483648.0 || v > 2147483647.0) return;
      values[k] = int32_t(v);
    }
    FindRun(ticker, array.data, array.count, values.data(), length, bits);
    return;
  }
  const ComparisonTolerance tolerance(ws);
  if (array.type == etype::kBoolean && KindOf(pattern.type) == ElementKind::kNumber) {
    std::vector<uint8_t> equalsZero, equalsOne;
    ReserveTable(ws, equalsZero, length);
    ReserveTable(ws, equalsOne, length);
    equalsZero.resize(length);
    equalsOne.resize(length);
    const bool floats = pattern.type == etype::kFloat;
    for (uint64_t k = 0; k < length; ++k) {
      const double v = NumberAt(pattern, k);
      equalsZero[k] = tolerance.Equal(0.0, v, floats);
      equalsOne[k] = tolerance.Equal(1.0, v, floats);
    }
    FindBits(ticker, array, equalsZero, equalsOne, bits);
    return;
  }
  const ItemComparer compare(ws, tolerance, pattern, array);
  if (compare.NeverMatches()) return;
  FindByComparer(ticker, compare, length, array.count, bits);
}

// Any pattern in an array of at least its rank: each place where a block of
// the pattern's shape (leading axes of length 1 added) fits is compared row
// by row; places where it cannot fit are never visited.
void FindBlocks(Workspace& ws, AttentionTicker& ticker, const ArrayView& pattern,
                const ArrayView& array, uint8_t* bits) {
  const uint32_t rank = array.rank;
  const uint32_t added = rank - pattern.rank;
  uint32_t blockShape[scratchbuf::kWords], places[scratchbuf::kWords];
  uint64_t strides[scratchbuf::kWords];
  for (uint32_t k = 0; k < rank; ++k) {
    blockShape[k] = k < added ? 1 : ShapeWord(pattern, k - added);
    if (blockShape[k] > ShapeWord(array, k)) return;
    places[k] = ShapeWord(array, k) - blockShape[k] + 1;
  }
  strides[rank - 1] = 1;
  for (uint32_t k = rank - 1; k-- > 0;) strides[k] = strides[k + 1] * ShapeWord(array, k + 1);
  const ComparisonTolerance tolerance(ws);
  const ItemComparer compare(ws, tolerance, pattern, array);
  if (compare.NeverMatches()) return;
  const uint64_t rowLength = blockShape[rank - 1];
  Odometer place(places, strides, rank);
  do {
    // The block at this place, row by row; the first unequal element ends it.
    const uint64_t start = place.offset();
    Odometer row(blockShape, strides, rank - 1);
    bool found = true;
    uint64_t patternAt = 0;
    do {
      // Each compare counts: a row of the pattern may be long.
      for (uint64_t c = 0; c < rowLength && found; ++c) {
        found = compare(patternAt + c, start + row.offset() + c);
        ticker.Done(1);
      }
      patternAt += rowLength;
    } while (found && row.Next());
    if (found) MarkPlace(bits, start);
    ticker.Done(1);
  } while (place.Next());
}

}  // namespace

void Find(Workspace& ws, uint32_t /*leftObject*/, uint32_t /*rightObject*/, uint32_t functionEntry,
          uint32_t propertyWord) {
  if (CallHasAxis(ws, functionEntry, propertyWord)) RaiseAxisError(ws);
  uint32_t right = DescribedObject(ws, kRight);
  if (ArrayRank(ws, right) == 0) {
    const bool same = ValuesMatch(ws, DescribedObject(ws, kLeft), right);
    const uint32_t data = AllocateArray(ws, 1, 0, etype::kBoolean);
    ws.setU32(data, same ? 0x80000000u : 0);
    return;
  }
  const uint32_t result = AllocateShapedLike(ws, kRight, etype::kBoolean);
  right = DescribedObject(ws, kRight);
  const uint64_t count = ElementCount(ws, right);
  const uint64_t words = (count + 31) / 32;
  uint8_t* bits = ws.at(result + obj::kShape + ws.u16(result + obj::kRankBytes), int64_t(4 * words));
  AttentionTicker ticker(ws);
  ForEachTickedSlice(ticker, words, [&](uint64_t from, uint64_t to) {
    std::memset(bits + 4 * from, 0, 4 * (to - from));
  });
  const ArrayView pattern = ViewArray(ws, DescribedObject(ws, kLeft));
  const ArrayView array = ViewArray(ws, right);
  if (count == 0 || pattern.count == 0 || pattern.rank > array.rank) return;
  if (IsNested(pattern) && !IsNested(array)) return;
  const bool textPattern = pattern.type == etype::kCharacter;
  if (!IsNested(array) && textPattern != (array.type == etype::kCharacter)) return;
  if (array.rank == 1) {
    FindInVector(ws, ticker, pattern, array, bits);
    return;
  }
  FindBlocks(ws, ticker, pattern, array, bits);
}

}  // namespace zelk
