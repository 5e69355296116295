// The about box: its version text (two digits after the interpreter
// version's point), the text in its pane, and any click closing it.
#include "environment/about_box.h"

#include <gtest/gtest.h>

#include "components/controls/label.h"
#include "components/window_test_support.h"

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

}  // namespace
}  // namespace zelk
