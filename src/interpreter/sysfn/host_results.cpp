// Adopting a host service's result.
#include "interpreter/sysfn/host_results.h"

#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/scalar/building_blocks.h"

namespace zelk {

void AdoptHostResult(Workspace& ws, uint32_t slot) {
  const uint32_t top = ws.u32(hdr::kHeapTop);
  const uint32_t size = ws.u32(top + obj::kSize);
  const uint64_t end = uint64_t(top) + size + 4;
  if (size < obj::kShape || size % 4 != 0 || end + kStackMargin > ws.u32(hdr::kStackPointer))
    RaiseSystemError(ws);
  ws.setU32(hdr::kHeapTop, uint32_t(end));
  // The whole tag word is the workspace's: a foreign writer (a processor)
  // may have left any bits there, a free mark or a line word among them.
  ws.setU32(top + obj::kTag, 0);
  MoveEntryTo(ws, slot, StackEntry{uint8_t(entry::kOwns | syn::kValue), 0, top});
  if (ws.u8(top + obj::kType) != etype::kNested || slot != ws.u32(hdr::kStackPointer)) return;
  const uint32_t count = uint32_t(ElementCount(ws, top));
  if (count == 0) return;
  const int64_t items = top + obj::kShape + ws.u16(top + obj::kRankBytes);
  const uint8_t common = CommonScalarItemType(ws, count, items, top);
  if (common != etype::kNested && common != 0) BuildSimpleFromScalarItems(ws, common, top, 0);
}

}  // namespace zelk
