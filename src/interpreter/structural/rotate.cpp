// Rotate: the left argument checked against the right argument's shape
// without the rotated axis, then every line moved in at most two runs.
#include "interpreter/structural/rotate.h"

#include <cstring>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/scalar/building_blocks.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/structural/element_runs.h"
#include "interpreter/structural/shared_operations.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;

// RANK ERROR or LENGTH ERROR unless the left argument is a single element or
// has the right argument's shape without axis k.
void CheckAmountsShape(Workspace& ws, uint32_t axis) {
  if (ws.u8(kLeft + desc::kShapeFlags) & desc::kSingle) return;
  const uint32_t left = DescribedObject(ws, kLeft);
  const uint32_t right = DescribedObject(ws, kRight);
  const uint32_t rank = ArrayRank(ws, right);
  const uint32_t expectedRank = rank == 0 ? 0 : rank - 1;
  if (ArrayRank(ws, left) != expectedRank) RaiseRankError(ws);
  for (uint32_t j = 0, k = 0; j < expectedRank; ++j, ++k) {
    if (k == axis) ++k;
    if (ws.u32(left + obj::kShape + 4 * int64_t(j)) != ws.u32(right + obj::kShape + 4 * int64_t(k)))
      RaiseLengthError(ws);
  }
}

}  // namespace

uint64_t RotationShift(int64_t amount, uint64_t length) {
  const uint64_t magnitude = uint64_t(amount < 0 ? -amount : amount) % length;
  return amount >= 0 || magnitude == 0 ? magnitude : length - magnitude;
}

void Rotate(Workspace& ws, uint32_t /*leftObject*/, uint32_t /*rightObject*/,
            uint32_t functionEntry, uint32_t propertyWord) {
  if (ws.u8(kLeft + desc::kType) == etype::kNested) RaiseDomainError(ws);
  uint32_t length = 0;
  const uint32_t axis = CallAxisAndLength(ws, length, propertyWord, functionEntry);
  CheckAmountsShape(ws, axis);

  uint32_t right = DescribedObject(ws, kRight);
  const uint8_t type = ws.u8(right + obj::kType);
  RequireKnownElementType(ws, type);
  const uint32_t shapeBytes = ws.u16(right + obj::kRankBytes);
  const uint64_t count = ElementCount(ws, right);
  // A nested result inherits the item area, so the moved item words stay good.
  const uint32_t shape = AllocateLikeRight(ws, int64_t(count), shapeBytes, type);
  right = DescribedObject(ws, kRight);
  if (shapeBytes != 0) std::memmove(ws.at(shape, shapeBytes), ws.at(right + obj::kShape, shapeBytes), shapeBytes);
  if (count == 0) return;

  const uint64_t stride = shapeBytes == 0 ? 1 : TrailingAxesProduct(ws, right, axis);
  const uint64_t block = uint64_t(length) * stride;
  const ElementData source = DataOf(ws, right);
  const uint32_t result = shape - obj::kShape;
  const ElementData target = DataOf(ws, result);
  const bool single = (ws.u8(kLeft + desc::kShapeFlags) & desc::kSingle) != 0;
  const uint64_t singleShift = single ? RotationShift(NextElementAsInteger(ws, kLeft), length) : 0;
  ElementTicker ticker(ws);
  for (uint64_t start = 0; start < count; start += block) {
    if (single) {
      // Every line of the block turns alike: the block turns as a whole.
      const uint64_t moved = singleShift * stride;
      CopyElements(ticker, target, start, source, start + moved, block - moved);
      CopyElements(ticker, target, start + block - moved, source, start, moved);
    } else {
      for (uint64_t line = 0; line < stride; ++line) {
        // Result position i of the line takes source position i + shift,
        // turning round at the line's end.
        const uint64_t shift = RotationShift(NextElementAsInteger(ws, kLeft), length);
        const uint64_t first = start + line;
        if (stride == 1) {
          CopyElements(ticker, target, first, source, first + shift, length - shift);
          CopyElements(ticker, target, first + length - shift, source, first, shift);
          continue;
        }
        for (uint64_t i = 0; i < length; ++i) {
          CopyElements(target, first + i * stride, source, first + (i + shift) % length * stride, 1);
          ticker.Count(1);
        }
      }
    }
  }
  if (type != etype::kNested) ClearAfterLastElement(ws, result);
}

}  // namespace zelk
