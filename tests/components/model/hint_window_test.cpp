// Help tags: a control's hint shows below the pointer once the pointer has
// rested on the control for the delay, and goes when the pointer leaves, at
// a click or a key, when tags are turned off and when the control goes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "components/controls/buttons.h"
#include "components/model/hint_window.h"
#include "components/window_test_support.h"
#include "platform/os/clock.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"

namespace zelk::testing {
namespace {

class HelpTags : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessWindows();
    hints::SetEnabled(true);
    hints::SetDelayMs(hints::kDefaultDelayMs);
    form_ = std::make_unique<TForm>();
    form_->SetClientWidth(240);
    form_->SetClientHeight(80);
    saver_ = Place(new TButton(form_.get()), 10, 10);
    saver_->Hint.Set(AnsiString("Saves the file"));
    plain_ = Place(new TCheckBox(form_.get()), 120, 10);
    form_->Show();
    Drain(app_);
  }
  void TearDown() override {
    hints::Hide();
    hints::SetEnabled(true);
    owned_.clear();
  }

  template <typename C>
  C* Place(C* control, int32_t left, int32_t top) {
    owned_.emplace_back(control);
    control->Left.Set(left);
    control->Top.Set(top);
    control->ParentControl.Set(form_.get());
    return control;
  }
  // The pointer moved onto a control (5 pixels into it).
  void MoveTo(TControl* control) {
    os::AdvanceFakeClock(10);
    os::InjectSystemMouse(form_->GetSystemWindow(), os::EventKind::MouseMoved,
                          {control->GetLeft() + 5, control->GetTop() + 5});
    Drain(app_);
  }
  // Time passes with the pointer at rest.
  void Rest(uint32_t milliseconds) {
    os::AdvanceFakeClock(milliseconds);
    os::RunDueTimers();
    Drain(app_);
  }

  TestApplication app_;
  std::unique_ptr<TForm> form_;
  std::vector<std::unique_ptr<TControl>> owned_;
  TButton* saver_ = nullptr;
  TCheckBox* plain_ = nullptr;
};

TEST_F(HelpTags, AHintShowsAfterTheDelayBelowThePointerAndGoesWhenThePointerLeaves) {
  MoveTo(saver_);
  Rest(hints::kDefaultDelayMs - 10);
  EXPECT_EQ(hints::ShownText(), "");
  Rest(20);
  EXPECT_EQ(hints::ShownText(), "Saves the file");
  const os::Rect tag = hints::ShownBounds();
  const os::Point pointer = os::GlobalMouse();
  EXPECT_EQ(tag.left, pointer.h);
  EXPECT_EQ(tag.top, pointer.v + 20);
  EXPECT_GT(tag.Width(), 40);
  // Onto a control without a hint: the tag goes and none follows.
  MoveTo(plain_);
  EXPECT_EQ(hints::ShownText(), "");
  Rest(2000);
  EXPECT_EQ(hints::ShownText(), "");
}

// A click or a key takes the tag away; it does not come back while the
// pointer stays where it is.
TEST_F(HelpTags, AClickOrAKeyTakesTheHintAway) {
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  const std::vector<Case> cases = {
      {"click",
       [&] {
         os::InjectSystemMouse(form_->GetSystemWindow(), os::EventKind::MouseDown, {15, 15});
         os::InjectSystemMouse(form_->GetSystemWindow(), os::EventKind::MouseUp, {15, 15});
       }},
      {"key",
       [&] {
         os::InjectSystemKey(form_->GetSystemWindow(), os::keycode::kA, true, 0, "a");
         os::InjectSystemKey(form_->GetSystemWindow(), os::keycode::kA, false, 0);
       }},
  };
  for (const Case& c : cases) {
    MoveTo(plain_);
    MoveTo(saver_);
    Rest(hints::kDefaultDelayMs + 10);
    ASSERT_EQ(hints::ShownText(), "Saves the file") << c.what;
    c.act();
    Drain(app_);
    EXPECT_EQ(hints::ShownText(), "") << c.what;
    Rest(2000);
    EXPECT_EQ(hints::ShownText(), "") << c.what;
  }
}

TEST_F(HelpTags, TurnedOffNoHintShowsAndTheShownOneGoes) {
  MoveTo(saver_);
  Rest(hints::kDefaultDelayMs + 10);
  ASSERT_EQ(hints::ShownText(), "Saves the file");
  hints::SetEnabled(false);
  EXPECT_EQ(hints::ShownText(), "");
  MoveTo(plain_);
  MoveTo(saver_);
  Rest(2000);
  EXPECT_EQ(hints::ShownText(), "");
}

// A control that goes while its tag waits or shows takes the tag along.
TEST_F(HelpTags, AControlThatGoesTakesItsHintAlong) {
  MoveTo(saver_);
  owned_.erase(owned_.begin());
  Rest(2000);
  EXPECT_EQ(hints::ShownText(), "");
  auto* second = Place(new TButton(form_.get()), 10, 40);
  second->Hint.Set(AnsiString("First line\rSecond line"));
  MoveTo(second);
  Rest(hints::kDefaultDelayMs + 10);
  EXPECT_EQ(hints::ShownText(), "First line\rSecond line");
  // Two lines make the tag two lines high.
  EXPECT_EQ(hints::ShownBounds().Height(), 2 * 16 + 8);
  owned_.pop_back();
  EXPECT_EQ(hints::ShownText(), "");
}

}  // namespace
}  // namespace zelk::testing
