// Journeys of an APL program's own windows on a real X server: a form with
// a menu bar whose items the user picks with the mouse and with their
// shortcut keys while the program waits in ⎕WE, a message box answered by
// a click, and a timer ticking while the program waits.
#include <gtest/gtest.h>

#include <string>

#include "x11/journey.h"

namespace zelk::journey {
namespace {

// Types a line and waits until its answer (or, with an empty answer, the
// next prompt) stands in the session.
bool Answers(App& app, const std::string& line, const std::string& answer) {
  app.TypeLine(line);
  return app.WaitForSessionText("      " + line + "\n" + answer + (answer.empty() ? "      " : "\n"));
}

TEST(ProgramWindowJourney, MenuItemsChosenWithTheMouseAndTheirKeysReachOnMenu) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  // A form opens when the task next waits for a line or enters ⎕WE: the
  // program is one line, so that the session keeps the keys while it is
  // typed.
  ASSERT_TRUE(Answers(app, "⎕FX 'R←ON' 'R←''⎕←''''picked '''',⍕⎕EV[6 7]'''", "ON"));
  app.TypeLine("'F' ⎕WI 'new' 'Form' ('caption' 'Orders') ('scale' 3) ('size' 150 320) ('onMenu' ON) ⋄ "
               "'F.File' ⎕WI 'new' 'Menu' ('caption' '&File') ⋄ 'F.View' ⎕WI 'new' 'Menu' ⋄ "
               "'F.File.New' ⎕WI 'new' 'Menu' ('caption' 'New order') ('shortcut' 'n') ⋄ "
               "'F.File.Last' ⎕WI 'new' 'Menu' ('caption' 'Last order') ⋄ "
               "'F.View.Wide' ⎕WI 'new' 'Menu' ('style' 1) ⋄ X←⎕WE 'F'");
  ASSERT_TRUE(app.WaitForActive("Orders")) << app.ActiveTitle();
  app.Screenshot("form-with-menu-bar");

  ASSERT_TRUE(app.OpenMenu("File"));
  app.Screenshot("file-menu-open");
  app.Key("Escape");
  ASSERT_TRUE(app.ChooseMenu("File", "Last order"));
  EXPECT_TRUE(app.WaitForSessionText("picked 1 2\n")) << app.SessionText();
  ASSERT_TRUE(app.ChooseMenu("View", "Wide"));
  EXPECT_TRUE(app.WaitForSessionText("picked 2 1\n")) << app.SessionText();

  // The item's key, with the form in front.
  ASSERT_TRUE(app.WaitForActive("Orders"));
  app.Key("ctrl+n");
  EXPECT_TRUE(app.WaitForSessionText("picked 1 1\n")) << app.SessionText();
  app.Screenshot("after-choices");

  // Closing the form ends the wait.
  ASSERT_TRUE(app.CloseBox("Orders"));
  ASSERT_TRUE(app.WaitForNoWindow("Orders"));
  EXPECT_TRUE(app.WaitForSessionText("X←⎕WE 'F'\n")) << app.SessionText();
  EXPECT_TRUE(app.Running());
}

TEST(ProgramWindowJourney, AMessageBoxAnswersTheButtonClicked) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  ASSERT_TRUE(Answers(app, "'M' ⎕WI 'new' 'MsgBox' ('style' 4) ('text' 'Ship the order?') ('caption' 'Shipping')", ""));
  app.TypeLine("'answer ',⍕'M' ⎕WI 'show'");
  ASSERT_TRUE(app.WaitForWindow("Shipping")) << app.ActiveTitle();
  app.Screenshot("message-box");
  ASSERT_TRUE(app.ClickControl("Shipping", "No"));
  EXPECT_TRUE(app.WaitForSessionText("\nanswer 7\n")) << app.SessionText();
  EXPECT_TRUE(app.WaitForNoWindow("Shipping"));
}

TEST(ProgramWindowJourney, ATimerTicksWhileTheProgramWaits) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  ASSERT_TRUE(Answers(app, "⎕FX 'TICK' 'N←N+1' '→(N<3)/0' '''W'' ⎕WI ''delete'''", "TICK"));
  // The program waits on its form; the timer's third tick deletes it.
  app.TypeLine("N←0 ⋄ 'W' ⎕WI 'new' 'Form' ('caption' 'Ticking') ⋄ 'W.T' ⎕WI 'new' 'Timer' ('interval' 100) ('onTimer' 'TICK') ⋄ X←⎕WE 'W' ⋄ 'ticks ',⍕N");
  EXPECT_TRUE(app.WaitForSessionText("\nticks 3\n", 8000)) << app.SessionText();
  EXPECT_TRUE(app.WaitForNoWindow("Ticking"));
}

}  // namespace
}  // namespace zelk::journey
