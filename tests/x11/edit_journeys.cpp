// Journeys of a program's own text controls and dialogs: an APL program
// opens a form with an edit field and a list, waits in ⎕WE, and its
// handlers see what the user types and picks with the mouse; a program
// asks for a file with the open dialog and gets the one the user chose.
#include <gtest/gtest.h>

#include <string>

#include "x11/journey.h"

namespace zelk::journey {
namespace {

// Types a line and waits for its echo and the next prompt.
bool Runs(App& app, const std::string& line) {
  app.TypeLine(line);
  return app.WaitForSessionText("      " + line + "\n      ");
}

TEST(EditJourney, HandlersSeeWhatTheUserTypesAndPicks) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  // In pixels: the edit 10 down and 10 across, 24 high; the list 50 down,
  // its rows 18 pixels high.
  // One line: the form opens, and takes the keys, when the task next waits.
  app.TypeLine("'F' ⎕WI 'new' 'Form' ('caption' 'Journey') ('scale' 3) ('size' 200 300) ⋄ "
               "'F.E' ⎕WI 'new' 'Edit' ('where' 10 10 24 200) "
               "('onChange' '⎕←''TYPED '',''F.E'' ⎕WI ''text''') ⋄ "
               "'F.L' ⎕WI 'new' 'List' ('where' 50 10 100 200) ('list' (3 5⍴'alphabeta gamma')) "
               "('onChange' '⎕←''PICKED '',⍕''F.L'' ⎕WI ''value''') ⋄ X←⎕WE 'F'");
  ASSERT_TRUE(app.WaitForActive("Journey")) << app.ActiveTitle();

  ASSERT_TRUE(app.ClickIn("Journey", {60, 22}));
  app.Type("abc");
  EXPECT_TRUE(app.WaitForSessionText("TYPED abc\n")) << app.SessionText();
  // The second row.
  ASSERT_TRUE(app.ClickIn("Journey", {40, 50 + 18 + 9}));
  EXPECT_TRUE(app.WaitForSessionText("PICKED 2\n")) << app.SessionText();
  app.Screenshot("edit-and-list");
  EXPECT_TRUE(app.Running());
}

TEST(EditJourney, TheOpenDialogAnswersTheUsersFile) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  // The dialog opens in the current folder, the journey's own home, which
  // holds the program's stderr.txt.
  ASSERT_TRUE(Runs(app, "'O' ⎕WI 'new' 'OpenFile' ('caption' 'Pick a file')"));
  app.TypeLine("R←'O' ⎕WI 'show' ⋄ ⎕←'CHOSE ',(⍕R),' ',('O' ⎕WI 'file')");
  ASSERT_TRUE(app.WaitForActive("Pick a file")) << app.ActiveTitle();
  app.Screenshot("open-dialog");
  // The name field, then Open.
  ASSERT_TRUE(app.ClickIn("Pick a file", {200, 257}));
  app.Type("stderr.txt");
  ASSERT_TRUE(app.ClickControl("Pick a file", "Open"));
  ASSERT_TRUE(app.WaitForNoWindow("Pick a file"));
  EXPECT_TRUE(app.WaitForSessionText("CHOSE 1 ")) << app.SessionText();
  EXPECT_TRUE(app.WaitForSessionText(":stderr.txt\n")) << app.SessionText();

  // Cancelled, the dialog answers 0 and an empty name.
  app.TypeLine("R←'O' ⎕WI 'show' ⋄ ⎕←'AGAIN ',(⍕R),' ',(⍕⍴'O' ⎕WI 'file')");
  ASSERT_TRUE(app.WaitForActive("Pick a file")) << app.ActiveTitle();
  ASSERT_TRUE(app.ClickControl("Pick a file", "Cancel"));
  EXPECT_TRUE(app.WaitForSessionText("AGAIN 0 0\n")) << app.SessionText();
  EXPECT_TRUE(app.Running());
}

}  // namespace
}  // namespace zelk::journey
