// Find (L⍷R): the places where the pattern L begins as a block of R.
#include <cstring>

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
void FindText(AttentionTicker& ticker, const ArrayView& pattern, const ArrayView& text, uint8_t* bits) {
  if (pattern.count > text.count) return;
  const uint64_t last = text.count - pattern.count;
  const uint8_t first = CharacterAt(pattern, 0);
  for (uint64_t s = 0; s <= last; ++s) {
    const void* at = std::memchr(text.data + s, first, last - s + 1);
    if (at == nullptr) break;
    const uint64_t place = uint64_t(static_cast<const uint8_t*>(at) - text.data);
    ticker.Done(int64_t(place - s + pattern.count));
    s = place;
    if (std::memcmp(text.data + s, pattern.data, pattern.count) == 0) MarkPlace(bits, s);
  }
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
    uint64_t patternAt = 0, compared = 0;
    do {
      for (uint64_t c = 0; c < rowLength && found; ++c, ++compared)
        found = compare(patternAt + c, start + row.offset() + c);
      patternAt += rowLength;
    } while (found && row.Next());
    if (found) MarkPlace(bits, start);
    ticker.Done(int64_t(compared + 1));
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
  std::memset(bits, 0, 4 * words);
  const ArrayView pattern = ViewArray(ws, DescribedObject(ws, kLeft));
  const ArrayView array = ViewArray(ws, right);
  if (count == 0 || pattern.count == 0 || pattern.rank > array.rank) return;
  if (IsNested(pattern) && !IsNested(array)) return;
  const bool textPattern = pattern.type == etype::kCharacter;
  if (!IsNested(array) && textPattern != (array.type == etype::kCharacter)) return;
  AttentionTicker ticker(ws);
  if (textPattern && array.type == etype::kCharacter && array.rank == 1) {
    FindText(ticker, pattern, array, bits);
    return;
  }
  FindBlocks(ws, ticker, pattern, array, bits);
}

}  // namespace zelk
