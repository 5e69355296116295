// Find (L⍷R): the places where the pattern L begins as a block of R.
#include <cstring>
#include <vector>

#include "interpreter/engine/call_axes.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/scalar/building_blocks.h"
#include "interpreter/structural/array_views.h"
#include "interpreter/structural/match.h"
#include "interpreter/structural/search_engine.h"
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

// A character pattern in a character vector: a byte search from each place
// where the pattern's first character stands.
void FindText(WorkMeter& meter, const ArrayView& pattern, const ArrayView& text, uint8_t* bits) {
  if (pattern.count > text.count) return;
  const uint64_t last = text.count - pattern.count;
  const uint8_t first = CharacterAt(pattern, 0);
  for (uint64_t s = 0; s <= last; ++s) {
    const void* at = std::memchr(text.data + s, first, last - s + 1);
    if (at == nullptr) break;
    const uint64_t place = uint64_t(static_cast<const uint8_t*>(at) - text.data);
    meter.Add(place - s + pattern.count);
    s = place;
    if (std::memcmp(text.data + s, pattern.data, pattern.count) == 0) MarkPlace(bits, s);
  }
}

// Any pattern in an array of at least its rank: each place where a block of
// the pattern's shape (leading axes of length 1 added) fits is compared row
// by row; places where it cannot fit are never visited.
void FindBlocks(Workspace& ws, WorkMeter& meter, const ArrayView& pattern, const ArrayView& array,
                uint8_t* bits) {
  const uint32_t rank = array.rank;
  const uint32_t added = rank - pattern.rank;
  std::vector<uint64_t> blockShape(rank), stride(rank), places(rank);
  for (uint32_t k = 0; k < rank; ++k) {
    blockShape[k] = k < added ? 1 : ShapeWord(pattern, k - added);
    if (blockShape[k] > ShapeWord(array, k)) return;
    places[k] = ShapeWord(array, k) - blockShape[k] + 1;
  }
  stride[rank - 1] = 1;
  for (uint32_t k = rank - 1; k-- > 0;) stride[k] = stride[k + 1] * ShapeWord(array, k + 1);
  const ComparisonTolerance tolerance(ws);
  const ItemComparer compare(ws, tolerance, pattern, array);
  if (compare.NeverMatches()) return;
  const uint64_t rowLength = blockShape[rank - 1];
  const uint64_t rows = pattern.count / rowLength;
  std::vector<uint64_t> place(rank, 0), row(rank, 0);
  uint64_t start = 0;
  for (;;) {
    // The block at `start`, row by row; the first unequal element ends it.
    bool found = true;
    uint64_t patternAt = 0, rowAt = 0, compared = 0;
    std::fill(row.begin(), row.end(), 0);
    for (uint64_t r = 0; r < rows && found; ++r) {
      for (uint64_t c = 0; c < rowLength; ++c) {
        ++compared;
        if (!compare(patternAt + c, start + rowAt + c)) {
          found = false;
          break;
        }
      }
      patternAt += rowLength;
      for (uint32_t k = rank - 1; k-- > 0;) {
        rowAt += stride[k];
        if (++row[k] < blockShape[k]) break;
        rowAt -= blockShape[k] * stride[k];
        row[k] = 0;
      }
    }
    if (found) MarkPlace(bits, start);
    meter.Add(compared);
    // The next place, the last axis fastest.
    uint32_t k = rank;
    while (k-- > 0) {
      start += stride[k];
      if (++place[k] < places[k]) break;
      start -= places[k] * stride[k];
      place[k] = 0;
    }
    if (k == uint32_t(-1)) return;
  }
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
  std::memset(bits, 0, 4 * words);
  const ArrayView pattern = ViewArray(ws, DescribedObject(ws, kLeft));
  const ArrayView array = ViewArray(ws, right);
  if (count == 0 || pattern.count == 0 || pattern.rank > array.rank) return;
  if (IsNested(pattern) && !IsNested(array)) return;
  const bool textPattern = pattern.type == etype::kCharacter;
  if (!IsNested(array) && textPattern != (array.type == etype::kCharacter)) return;
  WorkMeter meter(ws);
  if (textPattern && array.type == etype::kCharacter && array.rank == 1) {
    FindText(meter, pattern, array, bits);
    return;
  }
  FindBlocks(ws, meter, pattern, array, bits);
}

}  // namespace zelk
