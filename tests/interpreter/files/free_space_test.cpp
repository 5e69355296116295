// Best-fit allocation from the free queue and release with merging.
#include "interpreter/files/free_space.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace zelk::compfile {
namespace {

using Runs = std::vector<std::pair<uint32_t, uint32_t>>;

FreeQueueWords Queue(const Runs& runs) {
  FreeQueueWords q{};
  q[fque::kTag] = kFreeQueueTag;
  q[fque::kCount] = uint32_t(runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    q[fque::kFirstRun + 2 * i] = runs[i].first;
    q[fque::kFirstRun + 2 * i + 1] = runs[i].second;
  }
  return q;
}

Runs RunsOf(const FreeQueueWords& q) {
  Runs runs;
  for (uint32_t i = 0; i < q[fque::kCount]; ++i)
    runs.emplace_back(q[fque::kFirstRun + 2 * i], q[fque::kFirstRun + 2 * i + 1]);
  return runs;
}

TEST(FreeSpace, AllocationTakesTheShortestRunLongEnoughTheLaterOfEquals) {
  struct Case {
    const char* name;
    Runs before;
    uint32_t blocks;
    uint32_t first;
    Runs after;
  };
  const std::vector<Case> cases = {
      {"a new file's first block", {{5, 8388602}}, 1, 5, {{6, 8388601}}},
      {"two equal fits: the later slot", {{10, 4}, {20, 4}}, 4, 20, {{10, 4}}},
      {"an exact fit leaves the queue", {{10, 8}, {30, 3}}, 3, 30, {{10, 8}}},
      {"the shorter of two that fit", {{10, 8}, {30, 3}}, 4, 10, {{14, 4}, {30, 3}}},
      {"runs after a removed one move down", {{10, 3}, {20, 9}, {40, 9}}, 3, 10, {{20, 9}, {40, 9}}},
  };
  for (const Case& c : cases) {
    FreeQueueWords q = Queue(c.before);
    uint32_t first = 0;
    ASSERT_TRUE(AllocateRun(q, c.blocks, first)) << c.name;
    EXPECT_EQ(first, c.first) << c.name;
    EXPECT_EQ(RunsOf(q), c.after) << c.name;
  }
}

TEST(FreeSpace, AllocationFailsWithoutChangingTheQueue) {
  for (const Runs& runs : {Runs{}, Runs{{10, 3}, {20, 2}}}) {
    FreeQueueWords q = Queue(runs);
    const FreeQueueWords before = q;
    uint32_t first = 0;
    EXPECT_FALSE(AllocateRun(q, 4, first));
    EXPECT_EQ(q, before);
  }
}

TEST(FreeSpace, ReleaseMergesWithEveryRunItTouches) {
  struct Case {
    const char* name;
    Runs before;
    std::pair<uint32_t, uint32_t> released;
    Runs after;
  };
  const std::vector<Case> cases = {
      {"into an empty queue", {}, {7, 2}, {{7, 2}}},
      {"between two neighbours", {{10, 4}, {20, 5}}, {14, 6}, {{10, 15}}},
      {"after one neighbour", {{30, 2}, {10, 4}}, {14, 1}, {{30, 2}, {10, 5}}},
      {"before one neighbour", {{10, 4}}, {8, 2}, {{8, 6}}},
      {"touching nothing", {{10, 4}}, {20, 1}, {{10, 4}, {20, 1}}},
  };
  for (const Case& c : cases) {
    FreeQueueWords q = Queue(c.before);
    ReleaseRun(q, c.released.first, c.released.second);
    EXPECT_EQ(RunsOf(q), c.after) << c.name;
  }
}

TEST(FreeSpace, AFullQueueLosesItsShortestRunNeverOneInUse) {
  Runs runs;
  for (uint32_t i = 0; i < fque::kMaxRuns; ++i) runs.emplace_back(100 + 10 * i, i == 30 ? 1 : 2);
  FreeQueueWords q = Queue(runs);
  ReleaseRun(q, 5000, 3);
  const Runs after = RunsOf(q);
  ASSERT_EQ(after.size(), fque::kMaxRuns);
  bool released = false, shortest = false;
  for (const auto& run : after) {
    released |= run == std::pair<uint32_t, uint32_t>{5000, 3};
    shortest |= run.first == 400;
  }
  EXPECT_TRUE(released);
  EXPECT_FALSE(shortest);
  // A run shorter than every slot is the one dropped.
  FreeQueueWords full = Queue(runs);
  ReleaseRun(full, 6000, 1);
  EXPECT_EQ(RunsOf(full), runs);
}

TEST(FreeSpace, QueuesReadFromFilesAreChecked) {
  const uint32_t fixed[4] = {0, 1, 2, 3};
  struct Case {
    const char* name;
    Runs runs;
    bool sound;
  };
  const std::vector<Case> cases = {
      {"a new file's queue", {{5, 8388602}}, true},
      {"a freed first file table", {{4, 1}, {9, 3}}, true},
      {"a run over the user table", {{3, 2}}, false},
      {"a run of no blocks", {{10, 0}}, false},
      {"past the highest block", {{8388600, 8}}, false},
      {"overlapping runs", {{10, 5}, {14, 2}}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FreeQueueIsSound(Queue(c.runs), fixed, 4), c.sound) << c.name;
  FreeQueueWords tooMany = Queue({});
  tooMany[fque::kCount] = 63;
  EXPECT_FALSE(FreeQueueIsSound(tooMany, fixed, 4));
}

}  // namespace
}  // namespace zelk::compfile
