// Journeys of a program's own form: an APL program opens a form with a tab
// control of two pages, a slider and spin arrows, waits in ⎕WE, and the
// user switches the page with the mouse and drags the slider; the
// program's handlers report what they see in the session.  Forms far
// larger than the screen cost the program no more than the part it shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "x11/journey.h"

namespace zelk::journey {
namespace {

TEST(ProgramFormJourney, TabsSliderAndSpinnerReachTheHandlers) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  // The program: a function that builds the form (pixels throughout, the
  // content 240 by 340) and a handler that reports what it sees.  The form
  // opens when the program waits for its events.
  app.TypeLine("⎕FX 'MAKE' '''F'' ⎕WI ''new'' ''Form'' (''caption'' ''Tabs journey'') (''scale'' 3) (''size'' 240 340)' "
               "'''F.S'' ⎕WI ''new'' ''Selector'' (''where'' 10 10 150 300)' "
               "'''F.S.One'' ⎕WI ''new'' ''Page''' '''F.S.Two'' ⎕WI ''new'' ''Page''' "
               "'''F.T'' ⎕WI ''new'' ''Trackbar'' (''where'' 180 10 30 200)' "
               "'''F.N'' ⎕WI ''new'' ''Spinner'' (''where'' 180 250 24 14)'");
  ASSERT_TRUE(app.WaitForSessionText("\nMAKE\n", 15000)) << app.SessionText();
  app.TypeLine("⎕FX 'NOTE' '⎕←''seen '',⎕WSELF,'' '',⍕⎕WSELF ⎕WI ''value'''");
  ASSERT_TRUE(app.WaitForSessionText("\nNOTE\n", 15000)) << app.SessionText();
  app.TypeLine("⎕FX 'SHOWN' '⎕←''shown '',⎕WSELF'");
  ASSERT_TRUE(app.WaitForSessionText("\nSHOWN\n", 15000)) << app.SessionText();
  // The form opens as the program starts to wait for its events.
  app.TypeLine("MAKE ⋄ X←'F.S' 'F.T' 'F.N' ⎕WI¨ ⊂'onChange' 'NOTE' ⋄ 'F.S.Two' ⎕WI 'onShow' 'SHOWN' ⋄ "
               "X←⎕WE 'F' ⋄ 'wait ended'");
  ASSERT_TRUE(app.WaitForWindow("Tabs journey"));
  ASSERT_TRUE(app.WaitForActive("Tabs journey"));
  app.Screenshot("form-opened");

  // The second tab: the tab row starts 6 pixels in, each tab at least 40
  // wide, "One" well under 60.
  ASSERT_TRUE(app.ClickIn("Tabs journey", {.h = 10 + 6 + 60 + 10, .v = 25}));
  EXPECT_TRUE(app.WaitForSessionText("shown F.S.Two")) << app.SessionText();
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
  ASSERT_TRUE(app.ClickIn("Tabs journey", {.h = 250 + 7, .v = 180 + 5}));
  EXPECT_TRUE(app.WaitForSessionText("seen F.N 1")) << app.SessionText();

  // Closing the form ends the program's wait.
  ASSERT_TRUE(app.CloseBox("Tabs journey"));
  EXPECT_TRUE(app.WaitForSessionText("\nwait ended\n")) << app.SessionText();
  app.Screenshot("after-wait");
}

// The resident memory of a process, in KB; 0 when it cannot be read.
int64_t ResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
  return 0;
}

// Program forms sized far beyond the screen (pixels taken for characters)
// cost what the screen shows of them: twenty forms of 1600 by 1200 pixels
// whose corners lie near the screen's bottom right grow the program by a
// small part of the 7.5 MB each would take whole.
TEST(ProgramFormJourney, FormsBeyondTheScreenCostWhatTheScreenShows) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("⎕FX 'MAKE N' '(''F'',⍕N) ⎕WI ''New'' ''Form'' (''caption'' (''Big '',⍕N)) (''scale'' 3) "
               "(''size'' 1200 1600) (''where'' 600 1000)'");
  ASSERT_TRUE(app.WaitForSessionText("\nMAKE\n", 15000)) << app.SessionText();
  // One first, so that what any form needs once is had before measuring.
  app.TypeLine("MAKE 0");
  ASSERT_TRUE(app.WaitForWindow("Big 0", 15000));
  const std::optional<WindowRow> first = app.FindWindow("Big 0");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->bounds.Width(), 1600);
  const int64_t before = ResidentKilobytes(app.Pid());
  // The new form took the keys: the session gets them back, a click below
  // its text leaving the caret at the end.
  ASSERT_TRUE(app.ClickIn("ZELK Session", {200, 350}));
  ASSERT_TRUE(app.WaitForActive("ZELK Session"));
  app.TypeLine("MAKE¨⍳20");
  ASSERT_TRUE(app.WaitForWindow("Big 20", 30000)) << app.SessionText() << app.Errors();
  EXPECT_TRUE(app.WaitForSessionText("      MAKE¨⍳20\n      ", 15000)) << app.SessionText();
  app.Screenshot("big-forms");
  const int64_t grown = ResidentKilobytes(app.Pid()) - before;
  EXPECT_GT(before, 0);
  EXPECT_LT(grown, 60 * 1024) << "twenty forms took " << grown << " KB";
  EXPECT_TRUE(app.Running());
}

}  // namespace
}  // namespace zelk::journey
