#include <gtest/gtest.h>

#include "components/window_test_support.h"
#include "platform/os/clock.h"
#include "platform/os/event_loop.h"

namespace zelk::testing {
namespace {

TEST(ApplicationEvents, DroppedFilesAndQuitReachTheApplication) {
  StartHeadlessWindows();
  TestApplication app;
  os::Event drop;
  drop.kind = os::EventKind::OpenDocuments;
  drop.files = {"/tmp/a.aws", "/tmp/b c.aws"};
  os::PostEvent(drop);
  os::Event quit;
  quit.kind = os::EventKind::Quit;
  os::PostEvent(quit);
  Drain(app);
  EXPECT_EQ(app.opened, drop.files);
  EXPECT_TRUE(app.quit_asked);
}

TEST(ApplicationEvents, ProcessMessagesWaitsInsteadOfSpinning) {
  StartHeadlessWindows();
  TestApplication app;
  uint64_t before = os::Milliseconds();
  app.ProcessMessages();
  EXPECT_EQ(os::Milliseconds() - before, LApplication::kModalWait)
      << "with nothing pending it waits (the fake clock moves by the wait)";
  os::Event wake;
  wake.kind = os::EventKind::Wake;
  os::PostEvent(wake);
  before = os::Milliseconds();
  app.ProcessMessages();
  EXPECT_EQ(os::Milliseconds(), before) << "with an event pending it does not wait";
}

}  // namespace
}  // namespace zelk::testing
