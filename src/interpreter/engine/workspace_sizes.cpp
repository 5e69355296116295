#include "interpreter/engine/workspace_sizes.h"

#include <algorithm>
#include <memory>
#include <new>

namespace zelk {

uint64_t WorkspaceBytesAsked(double bytes, uint64_t largest) {
  // Compared as doubles before the conversion: a double beyond 64 bits has
  // no integer to become.
  if (!(bytes > 0)) return 0;
  if (bytes >= double(largest)) return largest;
  return uint64_t(bytes);
}

uint64_t StepDownWorkspace(uint64_t n, const std::function<bool(uint64_t)>& tryBlock) {
  std::unique_ptr<char[]> reserve(new (std::nothrow) char[kWorkspaceReserveBytes]);
  for (; n > kSmallestSteppedWorkspace; n = NextSmallerWorkspace(n))
    if (tryBlock(n)) return n;
  return 0;
}

uint64_t StepDownResize(uint64_t bytes, const std::function<bool(uint64_t)>& tryBlock) {
  std::unique_ptr<char[]> reserve(new (std::nothrow) char[kWorkspaceReserveBytes]);
  for (uint64_t k = std::max(bytes, kSmallestResizedWorkspace) / 1024; k > 49; k = k * 3 / 4)
    if (tryBlock(k * 1024)) return k * 1024;
  return 0;
}

std::string WorkspaceSettingRefusal(int64_t kilobytes) {
  constexpr int64_t kLeast = int64_t(kSmallestSessionWorkspace / 1024);
  constexpr int64_t kMost = int64_t(kLargestWorkspace / 1024);
  if (kilobytes < kLeast) return "Invalid WS size (less than " + std::to_string(kLeast) + " KB). Program aborted";
  if (kilobytes > kMost) return "Invalid WS size (more than " + std::to_string(kMost) + " KB). Program aborted";
  return {};
}

}  // namespace zelk
