// Journeys of activation and the keyboard focus: the debugger opened from
// the stopped dialog, menus opened and closed, windows closed from outside,
// modal dialogs, and typing that must reach the window in front.
#include <gtest/gtest.h>

#include <string>

#include "x11/journey.h"

namespace zelk::journey {
namespace {

// A function that stops on its second line.
void DefineStoppingFunction(App& app) {
  app.TypeLine("⎕FX 'R←F' 'R←1' 'R←2'");
  ASSERT_TRUE(app.WaitForSessionText("\nF\n"));
  app.TypeLine("2 ⎕STOP 'F'");
  ASSERT_TRUE(app.WaitForSessionText("\n2\n"));
}

TEST(FocusJourney, TypedLinesAnswerInTheSession) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("2+2");
  EXPECT_TRUE(app.WaitForSessionText("      2+2\n4\n"));
  app.TypeLine("⍴⍳5");
  EXPECT_TRUE(app.WaitForSessionText("      ⍴⍳5\n5\n"));
}

// The debugger opened from the stopped dialog comes to the front with its
// own content, and stays the active window: the session does not take it
// back, and the buttons act on the first click.
TEST(FocusJourney, TheDebuggerOpensInFrontAndStays) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  DefineStoppingFunction(app);
  app.TypeLine("F");
  ASSERT_TRUE(app.WaitForActive("Execution stopped"));
  ASSERT_TRUE(app.ClickControl("Execution stopped", "Debug"));
  ASSERT_TRUE(app.WaitForActive("Debug")) << app.ActiveTitle();
  EXPECT_TRUE(app.StaysActive("Debug", 1500)) << app.ActiveTitle() << " / " << app.FocusTitle();
  app.Screenshot("debugger");
  // One click on Step Over runs the stopped line: F ends and shows 2.
  ASSERT_TRUE(app.ClickControl("Debug", "Step Over"));
  EXPECT_TRUE(app.WaitForSessionText("\n2\n      ", 3000)) << app.SessionText();
  EXPECT_TRUE(app.Running());
}

}  // namespace
}  // namespace zelk::journey
