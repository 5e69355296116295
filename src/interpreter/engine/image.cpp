// The task's memory block: host block and workspace in one mapping of
// anonymous memory, so that only the pages a task writes cost memory.
#include "interpreter/engine/image.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <utility>
#include <stdexcept>

namespace zelk {

Workspace::Workspace(size_t blockBytes, const Vocabulary& vocabulary) : vocabulary_(&vocabulary) {
  if (blockBytes < kSmallestBlockBytes || blockBytes > kLargestBlockBytes)
    throw std::invalid_argument("workspace block size out of range");
  // An anonymous mapping is zero and has no pages yet.  It is charged
  // against the system's commit limit now, so a block the system cannot
  // back is refused here rather than failing on first use.
  void* mapped =
      mmap(nullptr, blockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  block_ = static_cast<uint8_t*>(mapped);
  blockBytes_ = blockBytes;
  const long page = sysconf(_SC_PAGESIZE);
  pageBytes_ = page > 0 ? size_t(page) : 4096;
  base_ = block_ + host::kBlockBytes;
  size_ = uint32_t((blockBytes & ~size_t(3)) - host::kBlockBytes);
}

Workspace::~Workspace() { munmap(block_, blockBytes_); }

void Workspace::ExchangeMemory(Workspace& other) {
  std::memcpy(other.block_, block_, size_t(host::kBlockBytes));
  std::swap(block_, other.block_);
  std::swap(blockBytes_, other.blockBytes_);
  std::swap(pageBytes_, other.pageBytes_);
  std::swap(base_, other.base_);
  std::swap(size_, other.size_);
  std::swap(spareRoomBytes, other.spareRoomBytes);
  statementCursor = {};
  selectiveStandIn = 0;
}

void Workspace::DiscardPages(int64_t from, int64_t to) {
  CheckRange(from, to - from);
  const uintptr_t mask = ~uintptr_t(pageBytes_ - 1);
  const uintptr_t first = (reinterpret_cast<uintptr_t>(base_ + from) + pageBytes_ - 1) & mask;
  const uintptr_t end = reinterpret_cast<uintptr_t>(base_ + to) & mask;
  if (end <= first) return;
  // Advice only: pages it cannot drop stay as they are, which is as good.
  madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

}  // namespace zelk
