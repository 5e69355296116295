// Partition: the pieces are counted from L first, then the nested result is
// allocated and its items are built in place after it, one vector per piece
// and trailing position.
#include "interpreter/structural/partition.h"

#include "base/charset.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/scalar/building_blocks.h"
#include "interpreter/structural/element_runs.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;
constexpr int64_t kResult = hdr::kResultDescriptor;

// The number of pieces L marks over `length` positions.  Reads every element
// of L as an integer (DOMAIN ERROR for a negative one, or one that is no
// integer), then rewinds L.
uint64_t CountPieces(Workspace& ws, uint64_t length) {
  const uint32_t elements = ws.u32(kLeft + desc::kCount);
  const bool single = (ws.u8(kLeft + desc::kShapeFlags) & desc::kSingle) != 0;
  uint64_t pieces = 0;
  int64_t previous = -1;
  for (uint32_t i = 0; i < elements; ++i) {
    const int32_t v = NextElementAsInteger(ws, kLeft);
    if (v < 0) RaiseDomainError(ws);
    if (v != 0 && v > previous) ++pieces;
    previous = v;
  }
  ws.setU32(kLeft + desc::kCursor, ws.u32(kLeft + desc::kFirstElement));
  ws.setU16(kLeft + desc::kBitsLeft, 0);
  // One element stands for every position: one piece, unless there are none.
  if (single) return length == 0 ? 0 : pieces;
  return pieces;
}

// The prototype of an empty result from a simple argument: a scalar blank
// for characters, else a boolean 0, laid down after the result's shape.
void StoreSimplePrototype(Workspace& ws, uint8_t rightType) {
  const bool character = rightType == etype::kCharacter;
  const uint32_t at = ScratchAllocate(ws, 8);
  ws.setU8(at + obj::kTag, 0);
  ws.setU8(at + obj::kFlags, 0);
  ws.setU16(at + obj::kLineWord, 0);
  ws.setU8(at + obj::kType, character ? etype::kCharacter : etype::kBoolean);
  ws.setU8(at + obj::kZero, 0);
  ws.setU16(at + obj::kRankBytes, 0);
  ws.setU32(at + obj::kShape, character ? ch::kBlank : 0);
}

}  // namespace

void Partition(Workspace& ws, uint32_t /*leftObject*/, uint32_t /*rightObject*/,
               uint32_t functionEntry, uint32_t propertyWord) {
  if (ArrayRank(ws, DescribedObject(ws, kRight)) == 0) RaiseRankError(ws);
  uint32_t length = 0;
  const uint32_t axis = CallAxisAndLength(ws, length, propertyWord, functionEntry);
  TickAttentionCountdown(ws);
  const uint64_t pieces = CountPieces(ws, length);
  const bool single = (ws.u8(kLeft + desc::kShapeFlags) & desc::kSingle) != 0;
  if (!single) {
    if (ArrayRank(ws, DescribedObject(ws, kLeft)) != 1) RaiseRankError(ws);
    if (ws.u32(kLeft + desc::kCount) != length) RaiseLengthError(ws);
  }

  const AxisLayout layout = LayoutAlongAxis(ws, DescribedObject(ws, kRight), axis);
  const uint32_t rightHolder = ws.u32(kRight + desc::kHolderPointer);
  const uint64_t count =
      AllocateWithAxisExtent(ws, rightHolder, layout, pieces, etype::kNested);
  const uint32_t resultSlot = ws.u32(hdr::kStackPointer);
  BeginScratchBuild(ws);
  // From here on nothing moves: the items go to the scratch top.
  const uint32_t result = ws.u32(resultSlot + entry::kValue);
  const uint32_t right = ws.u32(rightHolder);
  const uint8_t type = ws.u8(right + obj::kType);

  if (count == 0) {
    if (type == etype::kNested) FinishNestedFromRight(ws);
    else StoreSimplePrototype(ws, type);
    EndScratchBuild(ws, result);
    return;
  }

  const IntegersByPosition marks(ws, kLeft);
  auto mark = [&](uint64_t p) { return marks[single ? 0 : p]; };
  const ElementData source = DataOf(ws, right);
  const uint64_t n = layout.length;
  const uint64_t trail = layout.trail;
  const int64_t itemWords = int64_t(result) + obj::kShape + ws.u16(result + obj::kRankBytes);
  ElementTicker ticker(ws);
  uint64_t item = 0;
  for (uint64_t pass = 0; pass < layout.lead; ++pass) {
    for (uint64_t p = 0; p < n;) {
      if (mark(p) == 0) {
        ++p;
        continue;
      }
      uint64_t pieceLength = 1;
      while (p + pieceLength < n && mark(p + pieceLength) != 0 &&
             mark(p + pieceLength) <= mark(p + pieceLength - 1))
        ++pieceLength;
      const uint64_t first = (pass * n + p) * trail;
      for (uint64_t t = 0; t < trail; ++t) {
        if (item >= count) RaiseSystemError(ws);
        ws.setU32(itemWords + 4 * int64_t(item), ws.u32(hdr::kScratchTop) - result);
        const uint32_t shape = AllocateArray(ws, int64_t(pieceLength), 4, type);
        ws.setU32(shape, uint32_t(pieceLength));
        const ElementData target = DataOf(ws, shape - obj::kShape);
        GatherElements(target, 0, source, first + t, trail, pieceLength);
        if (type == etype::kNested) FinishNestedFromRight(ws);
        else ClearAfterLastElement(ws, shape - obj::kShape);
        ticker.Count(pieceLength);
        ++item;
      }
      p += pieceLength;
    }
  }
  if (item != count) RaiseSystemError(ws);
  EndScratchBuild(ws, result);
}

}  // namespace zelk
