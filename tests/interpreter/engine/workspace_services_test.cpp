// A workspace's task services of the moment, as a wait on another process
// (a command's wait for the record of server-made files, a component
// file's lock) hears them.
#include "interpreter/engine/workspace_services.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/waits_on_others.h"
#include "interpreter/engine/header.h"
#include "support/recording_task.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

// A workspace with no task services yet (or none left) still sleeps a
// wait's slices: a wait that asks again after each slice, for a lock held
// by another process, must not turn into a loop that spins the processor
// for as long as the lock is held.  The clock is read only to see that the
// sleep was slept (it lasts at least as long as asked), never to time it.
TEST(WorkspaceServices, WithoutTaskServicesAWaitSleepsItsSlices) {
  std::unique_ptr<Workspace> ws = test::MakeClearWorkspace();
  ASSERT_EQ(ws->services, nullptr);
  WorkspaceServices waits(*ws);
  EXPECT_FALSE(waits.WaitInterrupted());
  EXPECT_EQ(waits.PollInterpreter(), 0);
  constexpr uint32_t kAsked = 3 * kWaitSliceMilliseconds;
  const auto start = std::chrono::steady_clock::now();
  {
    WaitsOnOthersScope scope(&waits);
    EXPECT_TRUE(PauseForOthers(nullptr, kAsked));
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kAsked));
}

// With task services, an attention the task reports stops the wait, counted
// as a long loop's poll counts it; with attentions held off it does not.
TEST(WorkspaceServices, AnAttentionStopsAWaitUnlessAttentionsAreHeldOff) {
  std::unique_ptr<Workspace> ws = test::MakeClearWorkspace();
  test::RecordingTask task(*ws);
  WorkspaceServices waits(*ws);
  SetInterruptMode(*ws, 1);
  EXPECT_FALSE(waits.WaitInterrupted());
  task.attentions = 1;
  EXPECT_TRUE(waits.WaitInterrupted());
  EXPECT_EQ(ws->u16(host::kAttentionCount), 1);
  EXPECT_FALSE(PauseForOthers(&waits, kWaitSliceMilliseconds));
  SetInterruptMode(*ws, 0);
  task.attentions = 1;
  EXPECT_FALSE(waits.WaitInterrupted());
  EXPECT_EQ(ws->u16(host::kAttentionCount), 0);
}

}  // namespace
}  // namespace zelk
