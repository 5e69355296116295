// Journeys of a program's grid: an APL program opens a form with a grid
// and waits in ⎕WE; the user clicks a number cell, types into it with real
// keys and presses Return.  The program's onChange handler reports the
// event's arguments and the cell's value and validity as it reads them.
#include <gtest/gtest.h>

#include <string>

#include "x11/journey.h"

namespace zelk::journey {
namespace {

TEST(GridJourney, ACellTypedWithRealKeysReachesTheHandler) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  // A grid of 64 by 24 pixel cells with one header row and column, at 10 10
  // in the form's content: data cell 1 1 lies from 75 to 139 across and
  // from 35 to 59 down.  The cell holds the number 0.
  app.TypeLine("⎕FX 'MAKE' '''F'' ⎕WI ''new'' ''Form'' (''caption'' ''Grid journey'') (''scale'' 3) (''size'' 200 300)' "
               "'''F.G'' ⎕WI ''new'' ''Grid'' (''where'' 10 10 150 280)' '''F.G'' ⎕WI ''value'' 1 1 0'");
  ASSERT_TRUE(app.WaitForSessionText("\nMAKE\n", 15000)) << app.SessionText();
  app.TypeLine("⎕FX 'NOTE' '⎕←''edited '',⍕⎕EV[2 6 7 8 9]' "
               "'⎕←''value '',(,⍕''F.G'' ⎕WI ''value'' 1 1),'' valid '',,⍕''F.G'' ⎕WI ''valid'' 1 1'");
  ASSERT_TRUE(app.WaitForSessionText("\nNOTE\n", 15000)) << app.SessionText();
  app.TypeLine("MAKE ⋄ 'F.G' ⎕WI 'onChange' 'NOTE' ⋄ X←⎕WE 'F' ⋄ 'wait ended'");
  ASSERT_TRUE(app.WaitForWindow("Grid journey"));
  ASSERT_TRUE(app.WaitForActive("Grid journey"));
  app.Screenshot("grid-opened");

  // A number: the cell's value and validity follow, and the event carries
  // the APL row and column and a valid conversion.
  ASSERT_TRUE(app.ClickIn("Grid journey", {.h = 10 + 64 + 32, .v = 10 + 24 + 12}));
  app.Type("42.5");
  app.Key("Return");
  EXPECT_TRUE(app.WaitForSessionText("edited 23 1 1 1 0")) << app.SessionText();
  EXPECT_TRUE(app.WaitForSessionText("value 42.5 valid 1")) << app.SessionText();
  app.Screenshot("number-typed");

  // Text that is no number: the conversion fails, the value reads the
  // conversion-error value and the event says so.
  ASSERT_TRUE(app.ClickIn("Grid journey", {.h = 10 + 64 + 32, .v = 10 + 24 + 12}));
  app.Type("x");
  app.Key("Return");
  EXPECT_TRUE(app.WaitForSessionText("edited 23 1 1 0 0")) << app.SessionText();
  EXPECT_TRUE(app.WaitForSessionText("value ¯1.7")) << app.SessionText();
  EXPECT_TRUE(app.WaitForSessionText(" valid 0\n")) << app.SessionText();
  app.Screenshot("text-typed");

  // Closing the form ends the program's wait.
  ASSERT_TRUE(app.CloseBox("Grid journey"));
  EXPECT_TRUE(app.WaitForSessionText("\nwait ended\n")) << app.SessionText();
}

}  // namespace
}  // namespace zelk::journey
