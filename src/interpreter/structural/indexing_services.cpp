// Indexing-module services used across the interpreter: strides, single
// element loads into the result value slot, and popping stack entries.
#include "interpreter/structural/indexing_services.h"

#include <cstring>

#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"

namespace zelk {

uint32_t FillStrideBuffer(Workspace& ws, uint32_t passThrough, uint32_t& rank, uint32_t object,
                          int64_t& shapeAddress) {
  rank = ArrayRank(ws, object);
  shapeAddress = int64_t(object) + obj::kShape;
  if (rank == 0) RaiseRankError(ws);
  if (rank > scratchbuf::kWords) RaiseRankLimit(ws);
  const int64_t strides = ScratchBufferAt(ws, scratchbuf::kStrideBuffer);
  uint32_t product = 1;
  for (uint32_t k = rank; k-- > 0;) {
    ws.setU32(strides + 4 * int64_t(k), product);
    product *= ws.u32(shapeAddress + 4 * int64_t(k));
  }
  return passThrough;
}

void LoadElementToResult(Workspace& ws, uint32_t k, int64_t data, uint8_t type) {
  ExtendedValue value;
  switch (type) {
    case etype::kBoolean:
      value = BooleanAt(ws, data, k) ? ext::kOne : ext::kZero;
      break;
    case etype::kInteger:
      value = IntegerToExtended(ws.i32(data + 4 * int64_t(k)));
      break;
    case etype::kFloat:
      value = DoubleToExtendedValue(ws.f64(data + 8 * int64_t(k)));
      break;
    case etype::kCharacter:
      WriteExtended(ws, ext::kResultSlot, ext::kZero);
      ws.setU8(ext::kResultSlot, ws.u8(data + k));
      return;
    case etype::kNested:
      WriteExtended(ws, ext::kResultSlot, ext::kZero);
      ws.setU32(ext::kResultSlot, ws.u32(data + 4 * int64_t(k)));
      return;
    default:
      RaiseSystemError(ws);
  }
  WriteExtended(ws, ext::kResultSlot, value);
}

void CopyLeftValueToResult(Workspace& ws) {
  std::memmove(ws.at(ext::kResultSlot, ext::kBytes), ws.at(ext::kLeftSlot, ext::kBytes),
               ext::kBytes);
}

uint32_t PopStackEntries(Workspace& ws, uint32_t count, uint32_t& newTop) {
  uint32_t value = 0;
  for (; count > 0; --count) {
    const StackEntry e = PopStackEntry(ws);
    if ((e.tag & entry::kOwns) && e.value != 0) ReleaseObject(ws, e.value);
    value = e.value;
  }
  newTop = ws.u32(hdr::kStackPointer);
  return value;
}

}  // namespace zelk
