// A journey of an APL program's menu in the session window's bar on a real
// X server: the program defines it through library 1000, the user clicks
// its title and an item, and the program's "onMenu" handler runs.
#include <gtest/gtest.h>

#include <string>

#include "x11/journey.h"

namespace zelk::journey {
namespace {

TEST(ProgramMenusJourney, AProgramMenuInTheSessionBarRunsItsHandler) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  ASSERT_TRUE(Answers(app, "'#' ⎕WI 'onMenu' '⎕←''picked '',⍕⎕EV[6 7]'", ""));
  ASSERT_TRUE(Answers(app, "'Tools<Report<Count' ⍈[1000] 2 12", ""));
  app.Screenshot("session-bar-program-menu");
  ASSERT_TRUE(app.OpenMenu("Tools")) << app.Ask("titles");
  app.Screenshot("session-bar-program-menu-open");
  app.Key("Escape");
  ASSERT_TRUE(app.ChooseMenu("Tools", "Count"));
  app.TypeLine("X←⎕WE 0");
  EXPECT_TRUE(app.WaitForSessionText("picked 12 2\n")) << app.SessionText();
}

}  // namespace
}  // namespace zelk::journey
