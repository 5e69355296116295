// The task's memory block: host block and workspace in one allocation.
#include "interpreter/engine/image.h"

#include <stdexcept>

namespace zelk {

namespace {
// Offsets are 32-bit: the workspace stays below 2 GB.
constexpr size_t kMaximumBlock = size_t(0x7FFF0000);
constexpr size_t kMinimumBlock = size_t(host::kBlockBytes) + 32 * 1024;
}  // namespace

Workspace::Workspace(size_t blockBytes) {
  if (blockBytes < kMinimumBlock || blockBytes > kMaximumBlock)
    throw std::invalid_argument("workspace block size out of range");
  block_ = std::make_unique<uint8_t[]>(blockBytes);  // zeroed
  blockBytes_ = blockBytes;
  base_ = block_.get() + host::kBlockBytes;
  size_ = uint32_t((blockBytes & ~size_t(3)) - host::kBlockBytes);
}

}  // namespace zelk
