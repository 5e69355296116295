// The per-axis work buffers of the host block, as the header's work-buffer
// slots name them: the shape buffer, the pick-index buffer (also the axes of
// a call) and the stride buffer, 63 words each.
#pragma once

#include <cstdint>

#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"

namespace zelk {

// Header slots of the per-axis work buffers: each holds the buffer's
// base-relative offset.
namespace scratchbuf {
constexpr int64_t kShapeBuffer = hdr::kWorkBuffers + 0;
constexpr int64_t kPickIndexBuffer = hdr::kWorkBuffers + 4;  // also the axis list
constexpr int64_t kStrideBuffer = hdr::kWorkBuffers + 8;
constexpr uint32_t kWords = 63;
}  // namespace scratchbuf

// Aims the eight work-buffer slots of the header (948 to 976) at their fixed
// places in the host block, as base-relative offsets; done whenever a
// workspace is laid out afresh (cleared, loaded, its symbol table resized).
inline void SetScratchBufferPointers(Workspace& ws) {
  for (int i = 0; i < 8; ++i)
    ws.setU32(hdr::kWorkBuffers + 4 * i, uint32_t(Workspace::kWorkBufferOffsets[i]));
}

// The workspace offset of a work buffer, from its header slot.
inline int64_t ScratchBufferAt(const Workspace& ws, int64_t slot) { return ws.i32(slot); }

}  // namespace zelk
