// The about box: its version text (two digits after the interpreter
// version's point), the text in its pane, and any click closing it.
#include "environment/dialogs/about_box.h"

#include <gtest/gtest.h>

#include "components/controls/label.h"
#include "components/window_test_support.h"
#include "environment/session_test_support.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"

namespace zelk {
namespace {

TEST(AboutBoxTest, VersionText) {
  const struct {
    int major, minor, third;
    uint32_t interpreter;
    const char* text;
  } cases[] = {
      {0, 1, 0, 600, "Version 0.1.0 / 6.00"},
      {1, 2, 3, 612, "Version 1.2.3 / 6.12"},
      {2, 0, 11, 605, "Version 2.0.11 / 6.05"},
      {0, 0, 0, 1234, "Version 0.0.0 / 12.34"},
  };
  for (const auto& c : cases) EXPECT_EQ(AboutVersionText(c.major, c.minor, c.third, c.interpreter), c.text);
  EXPECT_EQ(AboutVersionText("3.4.5", 600), "Version 3.4.5 / 6.00");
  EXPECT_EQ(AboutVersionText("garbage", 600), "Version 0.0.0 / 6.00");
}

TEST(AboutBoxTest, ShowsTheVersionAndAClickClosesIt) {
  testing::StartHeadlessWindows();
  TAboutBox box(nullptr);
  auto* label = dynamic_cast<TLabel*>(box.FindPaneByID(TAboutBox::kVersionPane));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetCaption().ToStdString().rfind("Version ", 0), 0u);
  EXPECT_NE(label->GetCaption().ToStdString().find(" / 6.00"), std::string::npos);
  box.Show();
  EXPECT_TRUE(testing::WindowMatchesGolden(box, "about_box"));
  os::Event click;
  box.ClickInContent(click);
  EXPECT_EQ(box.ModalResult, 1);
}

// Return, Enter, Escape and the space bar close the box as a click does,
// and About ZELK... opens it centred over the session it was chosen in.
TEST(AboutBoxTest, TheClosingKeysAndItsPlaceOverTheSession) {
  testing::SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  TAPLSessionWin& session = *h.Window();
  session.SetLeft(150);
  session.SetTop(60);
  const os::Rect over = session.GetStructureBounds();
  struct Key {
    const char* name;
    uint8_t code;
    const char* text;
  };
  for (const Key& key : {Key{"Return", os::keycode::kReturn, ""}, Key{"Enter", os::keycode::kKeypadEnter, ""},
                         Key{"Escape", os::keycode::kEscape, ""}, Key{"space", os::keycode::kSpace, " "}}) {
    SCOPED_TRACE(key.name);
    os::Rect placed;
    bool closedByKey = true;
    auto shownBox = [] {
      for (TForm* form : TForm::AllForms())
        if (auto* box = dynamic_cast<TAboutBox*>(form); box && box->IsVisible()) return box;
      return static_cast<TAboutBox*>(nullptr);
    };
    const uint64_t press = os::AddTimer(30, 0, [&] {
      TAboutBox* box = shownBox();
      ASSERT_NE(box, nullptr);
      placed = box->GetStructureBounds();
      os::InjectSystemKey(box->GetSystemWindow(), key.code, true, 0, key.text);
      os::InjectSystemKey(box->GetSystemWindow(), key.code, false, 0);
    });
    // Should the key be ignored, the box is closed all the same.
    const uint64_t fallBack = os::AddTimer(3000, 0, [&] {
      if (TAboutBox* box = shownBox()) {
        closedByKey = false;
        box->ModalResult = 2;
      }
    });
    constexpr CommandT kAbout = 1;
    session.ObeyCommand(kAbout, nullptr);
    os::CancelTimer(press);
    os::CancelTimer(fallBack);
    EXPECT_TRUE(closedByKey);
    EXPECT_NEAR((placed.left + placed.right) / 2, (over.left + over.right) / 2, 1);
    EXPECT_NEAR((placed.top + placed.bottom) / 2, (over.top + over.bottom) / 2, 1);
    // The key went to the box only: the session line is as it was.
    EXPECT_EQ(h.LastLine(), "      ");
  }
}

}  // namespace
}  // namespace zelk
