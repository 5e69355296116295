// Journeys of a program's Grid: the user clicks a cell, types a number with
// real keys and presses Return; the program's onChange handler sees the
// cell, the conversion's outcome and the new value.
#include <gtest/gtest.h>

#include <string>

#include "x11/journey.h"

namespace zelk::journey {
namespace {

bool Answers(App& app, const std::string& line, const std::string& answer) {
  app.TypeLine(line);
  return app.WaitForSessionText("      " + line + "\n" + answer + "\n");
}

TEST(GridJourney, AnEditedCellReachesTheProgramsOnChange) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("'Sheet' ⎕WI 'new' 'Form' ('scale' 3) ('where' 80 80 200 360)");
  app.TypeLine("'Sheet.G' ⎕WI 'new' 'Grid' ('scale' 3) ('where' 0 0 200 360)");
  // A number cell with a format and no value yet, and a text beside it.
  app.TypeLine("'Sheet.G' ⎕WI 'format' 1 1 '0.00' ⋄ 'Sheet.G' ⎕WI 'text' 1 2 'beside'");
  app.TypeLine("'Sheet.G' ⎕WI 'onChange' 'SEEN←⎕WARG,↑''Sheet.G'' ⎕WI ''value'' 1 1'");
  ASSERT_TRUE(Answers(app, "SEEN←⍬ ⋄ ⍴SEEN", "0"));
  ASSERT_TRUE(app.WaitForWindow("Sheet", 5000, true));
  // Data cell 1 1 lies right of the 64-pixel header column and below the
  // 24-pixel header row.
  ASSERT_TRUE(app.ClickIn("Sheet", {96, 36}));
  app.Type("42.5");
  app.Key("Return");
  app.Screenshot("edited");
  // The handler runs when the program takes its events.
  EXPECT_TRUE(app.WaitFor(
      [&] {
        app.TypeLine("X←⎕WE 0 ⋄ SEEN");
        return app.WaitForSessionText("\n1 1 1 0 42.5\n", 1000);
      },
      10000))
      << app.SessionText();
  EXPECT_TRUE(Answers(app, "↑'Sheet.G' ⎕WI 'text' 1 1", "42.50"));
  EXPECT_TRUE(app.Running());
}

}  // namespace
}  // namespace zelk::journey
