// Index-of, membership and without over the one search.
#include "interpreter/structural/searching.h"

#include <algorithm>
#include <cstring>

#include "interpreter/engine/call_axes.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/scalar/building_blocks.h"
#include "interpreter/scalar/typed_loop_support.h"
#include "interpreter/structural/search_engine.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;
// Probes answered at a time.
constexpr uint64_t kBlock = 4096;

uint32_t RankBytes(const Workspace& ws, uint32_t object) { return ws.u16(object + obj::kRankBytes); }

// Runs the search over all its probes, handing each block of answers to
// use(first probe, answers, count).
template <typename Use>
void ForEachBlock(Search& search, Use use) {
  uint32_t positions[kBlock];
  const uint64_t count = search.ProbeCount();
  for (uint64_t first = 0; first < count; first += kBlock) {
    const uint64_t n = std::min(kBlock, count - first);
    search.FirstMatches(first, n, positions);
    use(first, positions, n);
  }
}

// The result: a copy of the left argument, shape, items and stored
// prototype included.
void CopyOfLeft(Workspace& ws) {
  const uint32_t left = DescribedObject(ws, kLeft);
  const uint8_t type = ws.u8(left + obj::kType);
  const uint32_t rankBytes = RankBytes(ws, left);
  const uint64_t count = ElementCount(ws, left);
  const uint32_t size = ws.u32(left + obj::kSize);
  const uint64_t table = obj::kShape + rankBytes + 4 * count;
  const uint32_t extra = type == etype::kNested && size > table ? uint32_t(size - table) : 0;
  const uint32_t shape = AllocateArray(ws, int64_t(count), rankBytes, type, extra);
  const uint32_t result = shape - obj::kShape;
  const uint32_t from = DescribedObject(ws, kLeft);
  const uint32_t bytes = std::min(size, ws.u32(result + obj::kSize)) - obj::kShape;
  std::memmove(ws.at(shape, bytes), ws.at(from + obj::kShape, bytes), bytes);
}

// Cuts the simple vector just allocated at the heap top down to `kept`
// elements and gives the rest back.
void ShrinkSimpleResult(Workspace& ws, uint32_t result, uint8_t type, uint64_t kept) {
  ws.setU32(result + obj::kShape, uint32_t(kept));
  const uint64_t bytes = obj::kShape + 4 + ElementDataBytes(type, kept);
  const uint32_t size = uint32_t((bytes + 3) / 4 * 4);
  ws.setU32(result + obj::kSize, size);
  ws.setU32(hdr::kHeapTop, result + size + 4);
}

}  // namespace

void IndexOf(Workspace& ws, uint32_t /*leftObject*/, uint32_t /*rightObject*/,
             uint32_t functionEntry, uint32_t propertyWord) {
  if (CallHasAxis(ws, functionEntry, propertyWord)) RaiseAxisError(ws);
  const uint32_t result = AllocateShapedLike(ws, kRight, etype::kInteger);
  const uint32_t right = DescribedObject(ws, kRight);
  const uint64_t count = ElementCount(ws, right);
  const uint32_t left = DescribedObject(ws, kLeft);
  if (ArrayRank(ws, left) != 1) RaiseRankError(ws);
  const int32_t origin = int32_t(IndexOrigin(ws));
  uint8_t* out = ws.at(result + obj::kShape + RankBytes(ws, result), int64_t(4 * count));
  if (ElementCount(ws, left) == 0) {
    for (uint64_t i = 0; i < count; ++i) typed::StoreInt(out + 4 * i, origin);
    return;
  }
  if (count == 0) return;
  Search search(ws, left, right);
  ForEachBlock(search, [&](uint64_t first, const uint32_t* positions, uint64_t n) {
    for (uint64_t k = 0; k < n; ++k)
      typed::StoreInt(out + 4 * (first + k), origin + int32_t(positions[k]));
  });
}

void Membership(Workspace& ws, uint32_t /*leftObject*/, uint32_t /*rightObject*/,
                uint32_t functionEntry, uint32_t propertyWord) {
  if (CallHasAxis(ws, functionEntry, propertyWord)) RaiseAxisError(ws);
  const uint32_t result = AllocateShapedLike(ws, kLeft, etype::kBoolean);
  const uint32_t left = DescribedObject(ws, kLeft);
  const uint64_t count = ElementCount(ws, left);
  if (count == 0) return;
  const uint32_t right = DescribedObject(ws, kRight);
  const uint64_t words = (count + 31) / 32;
  uint8_t* out = ws.at(result + obj::kShape + RankBytes(ws, result), int64_t(4 * words));
  if (ElementCount(ws, right) == 0) {
    std::memset(out, 0, 4 * words);
    return;
  }
  Search search(ws, right, left);
  const uint64_t none = search.TableCount();
  typed::BitWriter bits(out);
  ForEachBlock(search, [&](uint64_t, const uint32_t* positions, uint64_t n) {
    for (uint64_t k = 0; k < n; ++k) bits.Put(positions[k] < none ? 1u : 0u);
  });
  bits.Finish();
}

void Without(Workspace& ws, uint32_t /*leftObject*/, uint32_t /*rightObject*/,
             uint32_t functionEntry, uint32_t propertyWord) {
  if (CallHasAxis(ws, functionEntry, propertyWord)) RaiseAxisError(ws);
  if (ws.u8(hdr::kSelectionFlags) & selection::kInProgress) RaiseDomainError(ws);
  if (ArrayRank(ws, DescribedObject(ws, kLeft)) >= 2) RaiseRankError(ws);
  const uint64_t count = ElementCount(ws, DescribedObject(ws, kLeft));
  if (count == 0 || ElementCount(ws, DescribedObject(ws, kRight)) == 0) {
    CopyOfLeft(ws);
    return;
  }
  const uint8_t type = ws.u8(DescribedObject(ws, kLeft) + obj::kType);
  // The kept items are copied after the result: close the holes first.
  if (type == etype::kNested) CompactWorkspace(ws);
  const uint32_t shape = AllocateArray(ws, int64_t(count), 4, type);
  const uint32_t result = shape - obj::kShape;
  const uint32_t left = DescribedObject(ws, kLeft);
  Search search(ws, DescribedObject(ws, kRight), left);
  const uint64_t none = search.TableCount();
  const uint64_t dataBytes = ElementDataBytes(type, count);
  uint8_t* out = ws.at(shape + 4, int64_t(dataBytes));
  const uint8_t* from = ws.at(left + obj::kShape + RankBytes(ws, left), int64_t(dataBytes));
  uint64_t kept = 0;
  if (type == etype::kBoolean) {
    typed::BitWriter bits(out);
    ForEachBlock(search, [&](uint64_t first, const uint32_t* positions, uint64_t n) {
      for (uint64_t k = 0; k < n; ++k) {
        if (positions[k] < none) continue;
        const uint64_t i = first + k;
        bits.Put(BooleanAt(from, i));
        ++kept;
      }
    });
    bits.Finish();
  } else {
    // Item words of a nested left argument are copied as they are: they
    // still name the items inside the left argument.
    const uint32_t size = ElementSizeOfType(type);
    ForEachBlock(search, [&](uint64_t first, const uint32_t* positions, uint64_t n) {
      for (uint64_t k = 0; k < n; ++k) {
        if (positions[k] < none) continue;
        std::memcpy(out + size * kept, from + size * (first + k), size);
        ++kept;
      }
    });
  }
  if (type != etype::kNested) {
    ShrinkSimpleResult(ws, result, type, kept);
    return;
  }
  ws.setU32(result + obj::kShape, uint32_t(kept));
  FinishNestedFromLeft(ws);
}

}  // namespace zelk
