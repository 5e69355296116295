// Deal (A?B): by drawing and rejecting or by a partial shuffle, from the
// workspace's random-number generator.
#include "interpreter/structural/roll_deal.h"

#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/random.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/structural/axis.h"

namespace zelk {

namespace {

// Deal draws and rejects below this many values, above this range, or when
// the free space is at most 4B + this many bytes; otherwise it shuffles.
constexpr int32_t kShuffleFromCount = 11;
constexpr int32_t kShuffleUpToRange = 3000000;
constexpr uint64_t kShuffleSpareBytes = 1000;

// The first element of an integer vector, from the object's start.
constexpr int64_t kVectorData = obj::kShape + 4;

uint32_t ResultObject(const Workspace& ws) {
  return ws.u32(ws.u32(hdr::kResultDescriptor + desc::kHolderPointer));
}

// The values kept so far, for the rejection test in constant time: an open
// hash table of the kept values (the result holds them in order).
class KeptValues {
 public:
  KeptValues(AttentionTicker& ticker, int32_t count) {
    uint64_t size = 16;
    while (size < 2 * uint64_t(count)) size *= 2;
    AssignTicked(ticker, slots_, size, kEmptySlot);
    mask_ = size - 1;
  }
  // Adds v; false when it was there already.
  bool Insert(int32_t v) {
    const uint32_t key = uint32_t(v);
    for (uint64_t i = (uint64_t(key) * 0x9E3779B1u) & mask_;; i = (i + 1) & mask_) {
      if (slots_[i] == key) return false;
      if (slots_[i] == kEmptySlot) {
        slots_[i] = key;
        return true;
      }
    }
  }

 private:
  // No drawn value is this: values lie in ⎕IO … ⎕IO + B − 1 ≤ 2^31 − 1.
  static constexpr uint32_t kEmptySlot = 0xFFFFFFFFu;
  std::vector<uint32_t> slots_;
  uint64_t mask_ = 0;
};

// Draws ⎕IO + RandomBelow(B) until `count` distinct values are kept, in the
// order of their first drawing; a value drawn again is discarded.
void DrawAndReject(Workspace& ws, int32_t count, int32_t range) {
  const uint32_t shape = AllocateArray(ws, count, 4, etype::kInteger);
  ws.setU32(shape, uint32_t(count));
  if (count == 0) return;
  const int32_t origin = IndexOrigin(ws);
  // The table lives outside the workspace; a host that cannot give it the
  // room answers as a full workspace would.
  AttentionTicker ticker(ws);
  std::optional<KeptValues> table;
  try {
    table.emplace(ticker, count);
  } catch (const std::bad_alloc&) {
    RaiseWsFull(ws);
  }
  KeptValues& values = *table;
  for (int32_t kept = 0; kept < count;) {
    // An attention may leave from here: the result is the error's to clean.
    ticker.Done(1);
    const int32_t r = origin + int32_t(RandomBelow(ws, uint32_t(range)));
    if (!values.Insert(r)) continue;
    ws.setI32(int64_t(ResultObject(ws)) + kVectorData + 4 * int64_t(kept), r);
    ++kept;
  }
}

// Fisher–Yates over ⎕IO … ⎕IO + B − 1, stopped after A swaps.  The B words of
// the work area are the result's A data words followed by B − A words of the
// free space above the heap top; nothing allocates while they are in use.
void PartialShuffle(Workspace& ws, int32_t count, int32_t range) {
  const uint64_t tailBytes = 4 * uint64_t(range - count);
  // The measured free space counts the holes: close them when the space
  // above the heap top alone is too small.
  const uint64_t contiguous = ws.u32(hdr::kStackPointer) - uint64_t(ws.u32(hdr::kHeapTop));
  if (contiguous <= 4 * uint64_t(range) + kShuffleSpareBytes) ForceCompaction(ws);
  const uint32_t shape = AllocateArray(ws, count, 4, etype::kInteger);
  ws.setU32(shape, uint32_t(count));
  const uint64_t top = ws.u32(hdr::kHeapTop);
  if (top + tailBytes + kStackMargin >= ws.u32(hdr::kStackPointer)) RaiseWsFull(ws);
  uint8_t* head = ws.at(int64_t(ResultObject(ws)) + kVectorData, 4 * int64_t(count));
  uint8_t* tail = ws.at(int64_t(top), int64_t(tailBytes));
  auto word = [&](uint32_t p) { return p < uint32_t(count) ? head + 4 * p : tail + 4 * (p - count); };
  const int32_t origin = IndexOrigin(ws);
  AttentionTicker ticker(ws);
  ForEachTickedSlice(ticker, uint64_t(range), [&](uint64_t from, uint64_t to) {
    for (uint64_t p = from; p < to; ++p) {
      const int32_t v = origin + int32_t(p);
      std::memcpy(word(uint32_t(p)), &v, 4);
    }
  });
  for (uint32_t i = 0; i < uint32_t(count); ++i) {
    ticker.Done(1);
    const uint32_t j = RandomBelow(ws, uint32_t(range) - i);
    uint8_t* a = word(i);
    uint8_t* b = word(i + j);
    uint8_t held[4];
    std::memcpy(held, a, 4);
    std::memcpy(a, b, 4);
    std::memcpy(b, held, 4);
  }
}

}  // namespace

void Deal(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
          uint32_t propertyWord) {
  constexpr int64_t kLeft = hdr::kLeftDescriptor;
  constexpr int64_t kRight = hdr::kRightDescriptor;
  if (ws.u8(kLeft + desc::kType) == etype::kNested || ws.u8(kRight + desc::kType) == etype::kNested)
    RaiseDomainError(ws);
  if (CallHasAxis(ws, functionEntry, propertyWord)) RaiseAxisError(ws);
  if (ElementCount(ws, leftObject) != 1 || ElementCount(ws, rightObject) != 1)
    RaiseRankError(ws);
  const int32_t count = NextElementAsInteger(ws, kLeft);
  const int32_t range = NextElementAsInteger(ws, kRight);
  if (count < 0 || range < count) RaiseDomainError(ws);
  if (count < kShuffleFromCount || range > kShuffleUpToRange ||
      FreeWorkspaceBytes(ws) <= 4 * uint64_t(range) + kShuffleSpareBytes) {
    DrawAndReject(ws, count, range);
    return;
  }
  PartialShuffle(ws, count, range);
}

}  // namespace zelk
