// Reading the axes recorded on a primitive call: the axis and fraction bytes
// of its entry, or the axis list of the derived function it stands in.
#include "interpreter/engine/call_axes.h"

#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/property_word.h"
#include "interpreter/engine/work_buffers.h"

namespace zelk {

uint16_t RecordedAxis(const Workspace& ws, uint32_t functionEntry) {
  return uint16_t(ws.u32(functionEntry + entry::kValue) >> 16);
}

namespace {

// The axis list on the derived object a call names, or -1 when it has none.
int64_t CallAxisList(const Workspace& ws, uint32_t functionEntry, uint32_t propertyWord) {
  if (!(propertyWord & prop::kAsOperand)) return -1;
  const uint32_t derivedObject = functionEntry - uint32_t(derivedobj::kFirstOperand);
  const uint32_t listOffset = ws.u32(derivedObject + derivedobj::kAxisList);
  return listOffset == 0 ? -1 : int64_t(derivedObject) + listOffset;
}

}  // namespace

bool CallHasAxis(const Workspace& ws, uint32_t functionEntry, uint32_t propertyWord) {
  if (RecordedAxis(ws, functionEntry) != 0) return true;
  const int64_t list = CallAxisList(ws, functionEntry, propertyWord);
  return list >= 0 && ws.u32(list) != 0;
}

bool CallHasAxisSpecification(const Workspace& ws, uint32_t functionEntry,
                              uint32_t propertyWord) {
  return RecordedAxis(ws, functionEntry) != 0 || CallAxisList(ws, functionEntry, propertyWord) >= 0;
}

uint32_t ResolveAxes(Workspace& ws, uint32_t& first, uint32_t rankBytes, uint32_t& count,
                     uint32_t propertyWord, uint32_t functionEntry) {
  count = 0;
  first = 0;
  const int64_t buffer = ScratchBufferAt(ws, scratchbuf::kPickIndexBuffer);
  uint32_t listOffset = 0;
  const uint32_t derivedObject = functionEntry - uint32_t(derivedobj::kFirstOperand);
  if (propertyWord & prop::kAsOperand) listOffset = ws.u32(derivedObject + derivedobj::kAxisList);
  const uint32_t rank = rankBytes / 4;
  if (listOffset == 0) {
    if (ws.u8(functionEntry + entry::kValue + entry::kFractionByte) != 0) RaiseAxisError(ws);
    const uint8_t axisByte = ws.u8(functionEntry + entry::kValue + entry::kAxisByte);
    if (axisByte == 0) return 0;
    const uint32_t k = axisByte - 1u;
    ws.setU32(buffer, k);
    if (k >= rank) RaiseAxisError(ws);
    count = 1;
    first = k;
    return 4 * k;
  }
  const int64_t list = int64_t(derivedObject) + listOffset;
  const uint32_t n = ws.u32(list);
  count = n;
  if (n == 0) return 0;
  if (n > scratchbuf::kWords) RaiseRankError(ws);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t k = ws.u32(list + 4 + 4 * int64_t(i)) - 1u;
    if (k >= rank) RaiseAxisError(ws);
    ws.setU32(buffer + 4 * int64_t(i), k);
  }
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = i + 1; j < n; ++j)
      if (ws.u32(buffer + 4 * int64_t(i)) == ws.u32(buffer + 4 * int64_t(j))) RaiseAxisError(ws);
  first = ws.u32(buffer);
  return 4 * first;
}

}  // namespace zelk
