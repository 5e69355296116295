// The sizes a workspace block is asked for by: where a request starts, the
// smaller sizes tried while the system gives none, and which settings a
// program refuses to begin sessions with.
#include "interpreter/engine/workspace_sizes.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace zelk {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(WorkspaceSizes, ARequestStartsFromItsWholeBytesWithinTheLargest) {
  constexpr uint64_t kLargest = 4 << 20;
  const struct {
    const char* name;
    double asked;
    uint64_t bytes;
  } cases[] = {
      {"whole bytes", 1048576.0, 1048576},
      {"a fraction truncated", 1048576.9, 1048576},
      {"the largest", double(kLargest), kLargest},
      {"above the largest", double(kLargest) + 1, kLargest},
      {"beyond 64 bits", 1e300, kLargest},
      {"infinite", kInfinity, kLargest},
      {"zero", 0.0, 0},
      {"negative", -1048576.0, 0},
      {"minus infinity", -kInfinity, 0},
      {"not a number", kNaN, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WorkspaceBytesAsked(c.asked, kLargest), c.bytes);
  }
}

// The system gives blocks of at most `available` bytes; the sizes tried are
// kept.
struct System {
  uint64_t available;
  std::vector<uint64_t> tried;
  bool operator()(uint64_t n) {
    tried.push_back(n);
    return n <= available;
  }
};

TEST(WorkspaceSizes, AFirstBlockStepsDownByQuartersUntilOneIsHad) {
  const struct {
    const char* name;
    uint64_t asked, available, made;
    std::vector<uint64_t> tried;
  } cases[] = {
      {"10 MB available", 20971520, 10 << 20, 8847360, {20971520, 15728640, 11796480, 8847360}},
      {"had at once", 1048576, 10 << 20, 1048576, {1048576}},
      // Odd sizes come down to whole kilobytes after the first.
      {"an odd size", 100001, 80000, 74752, {100001, 74752}},
      {"none to be had", 100000, 0, 0, {100000, 74752, 55296}},
      {"51,200 bytes or less", 51200, 10 << 20, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    System system{c.available, {}};
    EXPECT_EQ(StepDownWorkspace(c.asked, [&](uint64_t n) { return system(n); }), c.made);
    EXPECT_EQ(system.tried, c.tried);
  }
}

TEST(WorkspaceSizes, AClearWithASizeStepsDownInWholeKilobytes) {
  const struct {
    const char* name;
    uint64_t asked, available, made;
    size_t triedCount;
  } cases[] = {
      {"at least 200 KB", 100 * 1024, 10 << 20, 204800, 1},
      {"whole kilobytes", 3 * 1024 * 1024 + 1000, 10 << 20, 3 * 1024 * 1024, 1},
      // 3072, 2304, 1728 and 1296 KB fail.
      {"1 MB available", 3 * 1024 * 1024, 1 << 20, 972 * 1024, 5},
      // Down to 50 KB and no further.
      {"none to be had", 3 * 1024 * 1024, 0, 0, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    System system{c.available, {}};
    EXPECT_EQ(StepDownResize(c.asked, [&](uint64_t n) { return system(n); }), c.made);
    EXPECT_EQ(system.tried.size(), c.triedCount);
    if (!system.tried.empty()) EXPECT_GT(system.tried.back(), 49u * 1024);
  }
}

TEST(WorkspaceSizes, ASettingOutsideTheSessionRangeIsRefusedWithItsReason) {
  const int64_t most = int64_t(kLargestWorkspace / 1024);
  EXPECT_EQ(WorkspaceSettingRefusal(99), "Invalid WS size (less than 100 KB). Program aborted");
  EXPECT_EQ(WorkspaceSettingRefusal(-5), "Invalid WS size (less than 100 KB). Program aborted");
  EXPECT_EQ(WorkspaceSettingRefusal(100), "");
  EXPECT_EQ(WorkspaceSettingRefusal(most), "");
  EXPECT_EQ(WorkspaceSettingRefusal(most + 1),
            "Invalid WS size (more than " + std::to_string(most) + " KB). Program aborted");
}

}  // namespace
}  // namespace zelk
