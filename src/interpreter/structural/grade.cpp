// Grade up and grade down: the checks, the trivial cases, boolean vectors,
// and the ranking of characters that the sort reads.
#include "interpreter/structural/grade.h"

#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "interpreter/engine/call_axes.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/structural/grade_sort.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;

// Characters absent from a collating vector, and from every axis of a
// collating array, rank after all that occur in it.
constexpr uint8_t kAbsentFromVector = 255;
constexpr int32_t kAbsentFromArray = 0x7FFFFFFF;

uint32_t DataOffset(const Workspace& ws, uint32_t object) {
  return object + uint32_t(obj::kShape) + ws.u16(object + obj::kRankBytes);
}

// How characters rank: by one table of 256 bytes (the identity for the
// monadic grade, or from a collating vector), or by one table of 256
// positions per axis of a collating array, the last axis's first.
struct CharacterRanking {
  std::array<uint8_t, 256> table{};
  std::vector<int32_t> axisTables;
  uint32_t axisCount = 0;
};

CharacterRanking IdentityRanking() {
  CharacterRanking ranking;
  for (int c = 0; c < 256; ++c) ranking.table[c] = uint8_t(c);
  return ranking;
}

// Calls visit(code, ravel position) for the first occurrence of each
// character of the left argument, in ravel order.
template <typename Visit>
void ForEachFirstOccurrence(Workspace& ws, Visit&& visit) {
  const uint32_t left = DescribedObject(ws, kLeft);
  const uint64_t count = ElementCount(ws, left);
  const uint8_t* text = ws.at(DataOffset(ws, left), int64_t(count));
  std::array<bool, 256> seen{};
  int distinct = 0;
  AttentionTicker ticker(ws);
  for (uint64_t i = 0; i < count && distinct < 256; ++i) {
    ticker.Done(1);
    if (seen[text[i]]) continue;
    seen[text[i]] = true;
    ++distinct;
    visit(text[i], i);
  }
}

CharacterRanking RankingFromLeft(Workspace& ws) {
  CharacterRanking ranking;
  const uint32_t left = DescribedObject(ws, kLeft);
  const uint32_t rank = ArrayRank(ws, left);
  if (rank == 1) {
    ranking.table.fill(kAbsentFromVector);
    uint32_t next = 0;
    ForEachFirstOccurrence(ws, [&](uint8_t c, uint64_t) { ranking.table[c] = uint8_t(next++); });
    return ranking;
  }
  try {
    ranking.axisTables.assign(256 * size_t(rank), kAbsentFromArray);
  } catch (const std::bad_alloc&) {
    RaiseWsFull(ws);
  }
  ranking.axisCount = rank;
  std::array<uint32_t, 63> lengths{};
  for (uint32_t k = 0; k < rank; ++k)
    lengths[k] = ws.u32(left + obj::kShape + 4 * int64_t(rank - 1 - k));
  // Table k holds positions along axis rank − 1 − k: the ravel position's
  // digits, last axis first.
  ForEachFirstOccurrence(ws, [&](uint8_t c, uint64_t position) {
    for (uint32_t k = 0; k < rank; ++k) {
      ranking.axisTables[256 * size_t(k) + c] = int32_t(position % lengths[k]);
      position /= lengths[k];
    }
  });
  return ranking;
}

// The result: n integers, owned by a new stack entry.  Returns the offset of
// its data.  The sort works in the free space above it; holes are closed
// first when that space would be short of it.
uint32_t AllocateGradeResult(Workspace& ws, uint32_t n) {
  const uint64_t wanted = 2 * (4 * uint64_t(n)) + 64 + kStackMargin;
  const uint64_t contiguous = ws.u32(hdr::kStackPointer) - uint64_t(ws.u32(hdr::kHeapTop));
  if (contiguous < wanted && ws.i32(hdr::kHoleBytes) != 0) ForceCompaction(ws);
  const uint32_t shape = AllocateArray(ws, n, 4, etype::kInteger);
  ws.setU32(shape, n);
  return shape + 4;
}

void WriteIdentity(Workspace& ws, uint32_t data, uint32_t n) {
  const int32_t origin = IndexOrigin(ws);
  AttentionTicker ticker(ws);
  for (uint32_t i = 0; i < n; ++i) {
    ticker.Done(1);
    ws.setI32(data + 4 * int64_t(i), origin + int32_t(i));
  }
}

// A boolean vector in two passes: the positions of one value, then of the
// other.
void GradeBooleans(Workspace& ws, uint32_t n, bool descending) {
  const uint32_t data = AllocateGradeResult(ws, n);
  const uint32_t right = DescribedObject(ws, kRight);
  const uint8_t* bits = ws.at(DataOffset(ws, right), int64_t(ElementDataBytes(etype::kBoolean, n)));
  uint8_t* out = ws.at(data, 4 * int64_t(n));
  const int32_t origin = IndexOrigin(ws);
  AttentionTicker ticker(ws);
  uint64_t k = 0;
  for (uint32_t first : {descending ? 1u : 0u, descending ? 0u : 1u}) {
    for (uint32_t i = 0; i < n; ++i) {
      ticker.Done(1);
      if (BooleanAt(bits, i) != first) continue;
      const int32_t index = origin + int32_t(i);
      std::memcpy(out + 4 * k++, &index, 4);
    }
  }
}

// Vectors and arrays of higher rank, by their major cells; `ranking` is null
// for the monadic grade of a numeric array.
void GradeCells(Workspace& ws, bool descending, const CharacterRanking* ranking) {
  uint32_t right = DescribedObject(ws, kRight);
  const uint32_t rank = ArrayRank(ws, right);
  if (rank == 0) RaiseRankError(ws);
  const uint8_t type = ws.u8(right + obj::kType);
  const uint32_t n = ws.u32(right + obj::kShape);
  const uint64_t cellLength = rank == 1 ? 1 : TrailingAxesProduct(ws, right, 0);
  GradeKeys keys;
  keys.cellLength = cellLength;
  switch (type) {
    case etype::kBoolean: keys.kind = GradeKeyKind::kBoolean; break;
    case etype::kInteger: keys.kind = GradeKeyKind::kInteger; break;
    case etype::kFloat: keys.kind = GradeKeyKind::kFloat; break;
    case etype::kCharacter:
      if (ranking->axisCount == 0) {
        keys.kind = GradeKeyKind::kCollated;
        keys.collatingTable = ranking->table.data();
      } else {
        keys.kind = GradeKeyKind::kKeyTables;
        keys.keyTables = ranking->axisTables.data();
        keys.keyTableCount = ranking->axisCount;
      }
      break;
    default: RaiseNonceError(ws);  // 16-byte cells: no primitive makes them, and they have no order
  }
  const uint32_t data = AllocateGradeResult(ws, n);
  if (n == 0) return;
  if (n == 1 || cellLength == 0) {
    // One cell, or cells that are all empty and so all equal.
    WriteIdentity(ws, data, n);
    return;
  }
  right = DescribedObject(ws, kRight);
  keys.data = ws.at(DataOffset(ws, right),
                    int64_t(ElementDataBytes(type, uint64_t(n) * cellLength)));
  SortGradeIndices(ws, keys, n, descending, IndexOrigin(ws), ws.at(data, 4 * int64_t(n)));
}

void GradeMonadic(Workspace& ws, uint32_t functionEntry, uint32_t propertyWord, bool descending) {
  const uint8_t type = ws.u8(kRight + desc::kType);
  if (type == etype::kNested) RaiseDomainError(ws);
  if (CallHasAxis(ws, functionEntry, propertyWord)) RaiseAxisError(ws);
  const uint32_t right = DescribedObject(ws, kRight);
  if (type == etype::kCharacter) {
    const CharacterRanking identity = IdentityRanking();
    GradeCells(ws, descending, &identity);
    return;
  }
  if (type == etype::kBoolean && ArrayRank(ws, right) == 1) {
    GradeBooleans(ws, ws.u32(right + obj::kShape), descending);
    return;
  }
  GradeCells(ws, descending, nullptr);
}

void GradeCollated(Workspace& ws, uint32_t functionEntry, uint32_t propertyWord, bool descending) {
  if (ws.u8(kLeft + desc::kType) == etype::kNested) RaiseDomainError(ws);
  if (CallHasAxis(ws, functionEntry, propertyWord)) RaiseAxisError(ws);
  const uint32_t left = DescribedObject(ws, kLeft);
  if (ws.u8(kLeft + desc::kType) != etype::kCharacter ||
      ws.u8(kRight + desc::kType) != etype::kCharacter || ArrayRank(ws, left) == 0 ||
      ElementCount(ws, left) == 0)
    RaiseDomainError(ws);
  if (ArrayRank(ws, DescribedObject(ws, kRight)) == 0) RaiseRankError(ws);
  const CharacterRanking ranking = RankingFromLeft(ws);
  GradeCells(ws, descending, &ranking);
}

}  // namespace

void GradeUp(Workspace& ws, uint32_t, uint32_t, uint32_t functionEntry, uint32_t propertyWord) {
  GradeMonadic(ws, functionEntry, propertyWord, false);
}

void GradeDown(Workspace& ws, uint32_t, uint32_t, uint32_t functionEntry, uint32_t propertyWord) {
  GradeMonadic(ws, functionEntry, propertyWord, true);
}

void CollatedGradeUp(Workspace& ws, uint32_t, uint32_t, uint32_t functionEntry,
                     uint32_t propertyWord) {
  GradeCollated(ws, functionEntry, propertyWord, false);
}

void CollatedGradeDown(Workspace& ws, uint32_t, uint32_t, uint32_t functionEntry,
                       uint32_t propertyWord) {
  GradeCollated(ws, functionEntry, propertyWord, true);
}

}  // namespace zelk
