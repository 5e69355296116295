#include "components/model/timer_screen_mouse.h"

#include <gtest/gtest.h>

#include "components/base/cursor_codes.h"
#include "components/window_test_support.h"
#include "platform/os/clock.h"
#include "platform/os/cursor.h"
#include "platform/os/desktop.h"
#include "platform/os/event_loop.h"

namespace zelk::testing {
namespace {

class Fired : public TObject {
 public:
  int count = 0;
  void Tick(TObject*) { ++count; }
};

class Timers : public ::testing::Test {
 protected:
  // Timers count in ticks: the clock starts each test at the start of a
  // tick, wherever earlier tests left it.
  void SetUp() override {
    StartHeadlessWindows();
    uint32_t tick = os::Ticks();
    while (os::Ticks() == tick) os::AdvanceFakeClock(1);
  }
  // One idle step after moving the clock.
  void Step(uint64_t ms) {
    os::AdvanceFakeClock(ms);
    os::Event idle;
    LPeriodical::DevoteTimeToIdlers(idle);
  }
};

TEST_F(Timers, FireOnceAnIntervalHasPassed) {
  TTimer timer;
  Fired fired;
  timer.OnTimer.Set(&fired, &Fired::Tick);
  EXPECT_TRUE(timer.Enabled.Get());
  Step(990);
  EXPECT_EQ(fired.count, 0);
  Step(20);
  EXPECT_EQ(fired.count, 1) << "about a second after construction";
  Step(5000);
  EXPECT_EQ(fired.count, 2) << "missed intervals are not made up";
}

TEST_F(Timers, ShortIntervalsCountInTicks) {
  TTimer every_step;
  every_step.Interval = 0;
  Fired zero;
  every_step.OnTimer.Set(&zero, &Fired::Tick);
  TTimer seventeen;
  seventeen.Interval = 17;
  Fired ticks;
  seventeen.OnTimer.Set(&ticks, &Fired::Tick);
  for (int i = 0; i < 6; ++i) Step(17);
  EXPECT_EQ(zero.count, 6);
  EXPECT_EQ(ticks.count, 3) << "17 ms is more than one tick: every second tick";
}

TEST_F(Timers, ReenablingRestartsTheInterval) {
  TTimer timer;
  Fired fired;
  timer.OnTimer.Set(&fired, &Fired::Tick);
  Step(600);
  timer.Enabled.Set(false);
  EXPECT_FALSE(timer.Enabled.Get());
  Step(600);
  timer.Enabled.Set(true);
  uint32_t restarted = timer.last_tick;
  timer.Enabled.Set(true);
  EXPECT_EQ(timer.last_tick, restarted) << "enabling an enabled timer changes nothing";
  Step(600);
  EXPECT_EQ(fired.count, 0);
  Step(500);
  EXPECT_EQ(fired.count, 1);
  TTimer silent;
  uint32_t before = silent.last_tick;
  Step(1100);
  EXPECT_NE(silent.last_tick, before) << "a timer without a handler still moves on";
}

TEST_F(Timers, TheScreenKnowsItsSizeAndForcesItsCursor) {
  TScreen screen;
  EXPECT_EQ(Screen, &screen);
  os::Rect bounds = os::ScreenBounds();
  EXPECT_EQ(screen.Width.Get(), bounds.Width());
  EXPECT_EQ(screen.Height.Get(), bounds.Height());
  EXPECT_GT(screen.Width.Get(), 0);
  screen.Cursor.Set(10);
  EXPECT_EQ(os::CurrentCursor(), &CursorForCode(10));
  EXPECT_TRUE(CursorForCode(10).IsStandard());
  EXPECT_FALSE(CursorForCode(14).IsStandard()) << "14 is the drop cursor resource";
  EXPECT_EQ(CursorResourceOfCode(14), 141);
  EXPECT_TRUE(CursorForCode(99).IsStandard());
  int32_t x = 0, y = 0;
  Mouse.GetCursorPos(x, y);
  EXPECT_EQ((os::Point{x, y}), os::GlobalMouse());
}

}  // namespace
}  // namespace zelk::testing
