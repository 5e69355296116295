// Progress bars, spin arrows, scroll bars and sliders: clamping, steps,
// the events of each part, and how they look.
#include <gtest/gtest.h>

#include <memory>

#include "components/controls/range_controls.h"
#include "components/window_test_support.h"
#include "platform/framework/broadcaster.h"
#include "platform/os/event_loop.h"

namespace zelk::testing {
namespace {

class Heard : public TObject, public LListener {
 public:
  void ListenToMessage(MessageT message, void*) override { messages.push_back(message); }
  void Scroll(TObject*) { lines.push_back("Scroll"); }
  void Change(TObject*) { lines.push_back("Change"); }
  void Arrow(TObject*, int32_t up) { lines.push_back(up ? "Up" : "Down"); }
  void Refuse(TObject*, bool& allow) { allow = false; }
  std::vector<MessageT> messages;
  std::vector<std::string> lines;
};

class RangeControls : public ::testing::Test {
 protected:
  void SetUp() override { StartHeadlessWindows(); }
  TestApplication app_;
  Heard heard_;
};

TEST_F(RangeControls, ProgressBarsStepWithinTheirRange) {
  TProgressBar bar(nullptr);
  EXPECT_EQ(bar.Min.Get(), 0);
  EXPECT_EQ(bar.Max.Get(), 100);
  EXPECT_EQ(bar.GetWidth(), 150);
  for (int i = 0; i < 11; ++i) bar.StepIt();
  EXPECT_EQ(bar.Position.Get(), 100);
  bar.StepBy(-30);
  EXPECT_EQ(bar.Position.Get(), 70);
  bar.Position.Set(80);
  bar.AddListener(&heard_);
  bar.Max.Set(50);
  EXPECT_EQ(bar.Position.Get(), 50);
  EXPECT_EQ(heard_.messages, std::vector<MessageT>{OSType("PROG")});
}

TEST_F(RangeControls, SpinArrowsClampWrapAndAsk) {
  TUpDown spin(nullptr);
  spin.OnArrowClick.Set(&heard_, &Heard::Arrow);
  spin.Increment = 5;
  spin.Position.Set(98);
  spin.ArrowAction(part_code::kUpArrow);
  EXPECT_EQ(spin.Position.Get(), 100);
  spin.ArrowAction(part_code::kUpArrow);
  EXPECT_EQ(spin.Position.Get(), 100);
  EXPECT_EQ(heard_.lines, (std::vector<std::string>{"Up", "Up"})) << "fired although clamped";
  spin.Wrap = true;
  spin.Position.Set(98);
  spin.ArrowAction(part_code::kUpArrow);
  EXPECT_EQ(spin.Position.Get(), 0);
  spin.ArrowAction(part_code::kDownArrow);
  EXPECT_EQ(spin.Position.Get(), 100);
  spin.OnChanging.Set(&heard_, &Heard::Refuse);
  spin.ArrowAction(part_code::kDownArrow);
  EXPECT_EQ(spin.Position.Get(), 100) << "the changing handler refused";
  spin.Position.Set(3);
  EXPECT_EQ(spin.Position.Get(), 100) << "Position asks too";
}

TEST_F(RangeControls, ScrollBarPartsAndParameters) {
  TScrollBar bar(nullptr);
  bar.OnScroll.Set(&heard_, &Heard::Scroll);
  bar.LargeChange = 10;
  bar.TrackAction(part_code::kUpArrow, 0);
  EXPECT_EQ(bar.Position.Get(), 0);
  bar.TrackAction(part_code::kPageDown, 0);
  EXPECT_EQ(bar.Position.Get(), 10);
  bar.TrackAction(part_code::kThumb, 40);
  EXPECT_EQ(bar.Position.Get(), 10) << "no live tracking";
  bar.EndTracking(part_code::kThumb, true);
  EXPECT_EQ(bar.Position.Get(), 40);
  EXPECT_EQ(heard_.lines, (std::vector<std::string>{"Scroll", "Scroll", "Scroll"}));
  bar.SetParams(150, 0, 100);
  EXPECT_EQ(bar.Position.Get(), 100);
  EXPECT_EQ(bar.PageSize.Get(), 1);
}

TEST_F(RangeControls, TrackBarTicksPagesAndChanges) {
  TTrackBar bar(nullptr);
  EXPECT_EQ(bar.Max.Get(), 10);
  EXPECT_EQ(bar.TickInterval.Get(), 1);
  EXPECT_EQ(bar.PageSize.Get(), 2);
  bar.IgnoredSetting.Set(7);
  EXPECT_EQ(bar.IgnoredSetting.Get(), 1);
  bar.Max.Set(95);
  EXPECT_EQ(bar.TickInterval.Get(), 9);
  bar.Min.Set(-100);
  bar.Max.Set(-25);
  EXPECT_EQ(bar.TickInterval.Get(), -2);
  bar.Min.Set(0);
  bar.Max.Set(10);
  bar.OnChange.Set(&heard_, &Heard::Change);
  bar.TrackAction(part_code::kPageDown, bar.Position.Get());
  EXPECT_EQ(bar.Position.Get(), 2);
  bar.EndTracking(part_code::kThumb, true);
  EXPECT_EQ(heard_.lines, (std::vector<std::string>{"Change", "Change"}));
}

TEST_F(RangeControls, ClicksOnTheScrollBarAndHowTheyLook) {
  TForm form;
  form.SetClientWidth(240);
  form.SetClientHeight(130);
  TProgressBar progress(&form);
  TUpDown spin(&form);
  TScrollBar scroll(&form);
  TScrollBar vertical(&form);
  TTrackBar slider(&form);
  progress.Position.Set(60);
  progress.Left.Set(10);
  progress.Top.Set(10);
  spin.Left.Set(170);
  spin.Top.Set(6);
  scroll.Left.Set(10);
  scroll.Top.Set(40);
  scroll.LargeChange = 25;
  vertical.ResizeFrameTo(16, 110, false);
  vertical.Left.Set(215);
  vertical.Top.Set(10);
  vertical.Position.Set(50);
  slider.Left.Set(10);
  slider.Top.Set(70);
  slider.Position.Set(3);
  for (TControl* c : std::initializer_list<TControl*>{&progress, &spin, &scroll, &vertical, &slider}) {
    c->ParentControl.Set(&form);
  }
  scroll.OnScroll.Set(&heard_, &Heard::Scroll);
  form.Show();
  Drain(app_);
  // A click on the right arrow, then one in the page part right of the thumb.
  os::Rect r = scroll.CalcPortFrameRect();
  for (os::Point p : {os::Point{r.right - 4, r.top + 8}, os::Point{r.right - 30, r.top + 8}}) {
    os::InjectSystemMouse(form.GetSystemWindow(), os::EventKind::MouseMoved, p);
    os::InjectSystemMouse(form.GetSystemWindow(), os::EventKind::MouseDown, p);
    os::InjectSystemMouse(form.GetSystemWindow(), os::EventKind::MouseUp, p);
    Drain(app_);
  }
  EXPECT_EQ(scroll.Position.Get(), 26);
  EXPECT_EQ(heard_.lines, (std::vector<std::string>{"Scroll", "Scroll"}));
  EXPECT_TRUE(WindowMatchesGolden(form, "range_controls", 8));
}

}  // namespace
}  // namespace zelk::testing
