// The element loop, step for step, as a reference for the typed loops: the
// monadic driver has no switch that forces it, so tests and fuzz targets run
// it themselves; and the discard that precedes a float retry.
#pragma once

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/property_word.h"
#include "interpreter/engine/stack.h"
#include "interpreter/scalar/array_drivers.h"
#include "interpreter/scalar/scalar_tables.h"

namespace zelk::test {

// Drops a partial integer result and rewinds both arguments, so the
// application can run again with a float result.
inline void DiscardForRetry(Workspace& ws) {
  ws.setU32(hdr::kPropertyWord, ws.u32(hdr::kPropertyWord) | prop::kFloatResult);
  const StackEntry top = PopStackEntry(ws);
  ReleaseObject(ws, top.value);
  for (int64_t d : {hdr::kLeftDescriptor, hdr::kRightDescriptor}) {
    ws.setU16(d + desc::kBitsLeft, 0);
    ws.setU32(d + desc::kCursor, ws.u32(d + desc::kFirstElement));
  }
}

// The monadic element loop: 0 when the result is complete, 4 when an integer
// result overflowed.
inline int MonadicByElements(Workspace& ws) {
  constexpr int64_t kRight = hdr::kRightDescriptor;
  if (ws.u8(kRight + desc::kShapeFlags) & desc::kEmpty) return 0;
  const ElementKernel kernel = MonadicElementKernel(ws);
  for (;;) {
    NextElementAsExtended(ws, kRight);
    kernel(ws);
    const int stored = StoreResultElement(ws);
    if (stored == store::kLast) return 0;
    if (stored != store::kMore) return 4;
  }
}

}  // namespace zelk::test
