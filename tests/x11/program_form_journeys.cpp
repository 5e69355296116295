// Journeys of a program's own form: an APL program opens a form with a tab
// control of two pages, a slider and spin arrows, waits in ⎕WE, and the
// user switches the page with the mouse and drags the slider; the
// program's handlers report what they see in the session.
#include <gtest/gtest.h>

#include <string>

#include "x11/journey.h"

namespace zelk::journey {
namespace {

// Types a line and waits for the prompt after it.
bool Runs(App& app, const std::string& line) {
  app.TypeLine(line);
  return app.WaitForSessionText("      " + line + "\n      ", 10000);
}

TEST(ProgramFormJourney, TabsSliderAndSpinnerReachTheHandlers) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  // Pixels throughout: the form's content is 240 by 340.
  ASSERT_TRUE(Runs(app, "'F' ⎕WI 'new' 'Form' ('caption' 'Tabs journey') ('scale' 3) ('size' 240 340)"));
  ASSERT_TRUE(Runs(app, "'F.S' ⎕WI 'new' 'Selector' ('where' 10 10 150 300) ⋄ 'F.S.One' ⎕WI 'new' 'Page' ⋄ "
                        "'F.S.Two' ⎕WI 'new' 'Page'"));
  ASSERT_TRUE(Runs(app, "'F.T' ⎕WI 'new' 'Trackbar' ('where' 180 10 30 200) ⋄ "
                        "'F.N' ⎕WI 'new' 'Spinner' ('where' 180 250 24 14)"));
  app.TypeLine("⎕FX 'NOTE' '⎕←''seen '',⎕WSELF,'' '',⍕⎕WSELF ⎕WI ''value'''");
  ASSERT_TRUE(app.WaitForSessionText("\nNOTE\n"));
  ASSERT_TRUE(Runs(app, "'F.S' 'F.T' 'F.N' ⎕WI¨ ⊂'onChange' 'NOTE' ⋄ 'F.S.Two' ⎕WI 'onShow' 'NOTE'"));
  // The program waits for its form's events.
  app.TypeLine("X←⎕WE 'F'");
  ASSERT_TRUE(app.WaitForWindow("Tabs journey"));
  app.Screenshot("form-opened");

  // The second tab: the tab row starts 6 pixels in, each tab at least 40
  // wide, "One" well under 60.
  ASSERT_TRUE(app.ClickIn("Tabs journey", {25, 10 + 6 + 60 + 10}));
  EXPECT_TRUE(app.WaitForSessionText("seen F.S.Two 2")) << app.SessionText();
  EXPECT_TRUE(app.WaitForSessionText("seen F.S 2")) << app.SessionText();
  app.Screenshot("second-page");

  // The slider's knob from its left end to well past the middle.
  const std::optional<WindowRow> form = app.FindWindow("Tabs journey");
  ASSERT_TRUE(form.has_value());
  const os::Point knob{form->bounds.left + 10 + 5, form->bounds.top + 180 + 15};
  app.Drag(knob, {knob.h + 150, knob.v});
  EXPECT_TRUE(app.WaitForSessionText("seen F.T ")) << app.SessionText();
  EXPECT_FALSE(app.WaitForSessionText("seen F.T 0\n", 300)) << app.SessionText();
  app.Screenshot("slider-dragged");

  // The upper arrow of the spinner counts up by one.
  ASSERT_TRUE(app.ClickIn("Tabs journey", {180 + 5, 250 + 7}));
  EXPECT_TRUE(app.WaitForSessionText("seen F.N 1")) << app.SessionText();

  // Ctrl+. ends the wait; the form stays and answers the program.
  app.Key("ctrl+period");
  EXPECT_TRUE(app.WaitForSessionText("INTERRUPT"));
  app.TypeLine("'F.S' 'F.N' ⎕WI¨ ⊂'value'");
  EXPECT_TRUE(app.WaitForSessionText("\n2 1\n")) << app.SessionText();
  app.Screenshot("after-wait");
}

}  // namespace
}  // namespace zelk::journey
