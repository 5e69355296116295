#include <gtest/gtest.h>

#include "components/window_test_support.h"

namespace zelk::testing {
namespace {

class EventScripts : public ::testing::TestWithParam<const char*> {};

TEST_P(EventScripts, Run) {
  RunEventScript(std::string(ZELK_TESTS_DIR) + "/components/scripts/" + GetParam() + ".events");
}

TEST(ThemePainterGolden, EveryPieceInOneWindow) {
  StartHeadlessWindows();
  TestApplication app;
  auto* form = new TForm(nullptr, 2001);
  form->Show();
  Drain(app);
  EXPECT_TRUE(WindowMatchesGolden(*form, "theme_gallery", 8));
  delete form;
}

INSTANTIATE_TEST_SUITE_P(Forms, EventScripts, ::testing::Values("sample_form", "tab_order", "modal_run", "double_click", "timers",
                                                             "drag", "resize", "cursors", "press_and_release",
                                                             "simple_controls", "key_routing"));

}  // namespace
}  // namespace zelk::testing
