// Journeys of a program's own text controls and dialogs: an APL program
// opens a form with an edit field and a list, waits in ⎕WE, and its
// handlers see what the user types and picks with the mouse; a program
// asks for a file with the open dialog and gets the one the user chose.
// The session stays drawn beside an editor opened over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/os/geometry.h"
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

// The pixels of a part of the screen that show ink (text, a menu's
// titles, active or greyed): darker than the grey of a menu bar.
size_t InkIn(const os::Rect& part) {
  return CountScreenPixels(part, [](int rgb) {
    return (rgb >> 16 & 0xFF) < 0xC0 && (rgb >> 8 & 0xFF) < 0xC0 && (rgb & 0xFF) < 0xC0;
  });
}

// An editor opened over the session leaves what still shows of the session
// drawn: its text and its menu titles (greyed now) stay on the screen
// beside the editor, with nothing else to repaint them.  The editor opened
// by the command, by a function that waits for it, and from the edit
// dialog (Edit Function/Operator/Variable with nothing selected), whose
// close the editor's opening follows.
TEST(EditJourney, TheSessionStaysDrawnBesideANewEditor) {
  struct Case {
    const char* name;
    const char* line;  // opens the editor; none: the edit dialog does
  };
  const Case cases[] = {{"command", ")EDIT FOO"}, {"function", "ED"}, {"dialog", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    App app;
    ASSERT_TRUE(app.Started()) << app.Errors();
    app.TypeLine("⎕FX 'ED' '⎕EDIT ''FOO'''");
    ASSERT_TRUE(app.WaitForSessionText("\nED\n      ")) << app.SessionText();
    app.TypeLine("20 60⍴'W'");
    ASSERT_TRUE(app.WaitForSessionText("WWWW\n      ")) << app.SessionText();
    // The session moved down and right, as a user puts it, so that the
    // editor (which opens at the top left) leaves part of its menu bar and
    // text in view.
    std::optional<WindowRow> session = app.FindWindow("ZELK Session");
    ASSERT_TRUE(session.has_value());
    ASSERT_EQ(RunTool({"xdotool", "windowmove", std::to_string(session->handle), "450", "300"}), 0);
    ASSERT_TRUE(app.WaitFor([&] {
      session = app.FindWindow("ZELK Session");
      return session && session->bounds.left >= 450 && session->bounds.top >= 300;
    }));
    // The session's right part, where no editor comes: its menu bar and
    // the text below it.
    const os::Rect beside{session->bounds.top, 700, std::min(session->bounds.top + 300, 790),
                          session->bounds.right - 30};
    size_t before = 0;
    ASSERT_TRUE(app.WaitFor([&] { return (before = InkIn(beside)) > 1000; })) << before;
    app.Screenshot(std::string(c.name) + "-before-the-editor");

    if (c.line) {
      app.TypeLine(c.line);
    } else {
      ASSERT_TRUE(app.ChooseMenu("Edit", "Edit Function/Operator/Variable"));
      ASSERT_TRUE(app.WaitForActive("Edit Function/Operator/Variable")) << app.ActiveTitle();
      app.Type("FOO");
      app.Key("Return");
    }
    ASSERT_TRUE(app.WaitForActive("Edit CLEAR WS:FOO")) << app.ActiveTitle();
    const std::optional<WindowRow> editor = app.FindWindow("Edit");
    ASSERT_TRUE(editor.has_value());
    ASSERT_LT(editor->bounds.right + 10, beside.left) << "the editor covers the part looked at";
    size_t after = 0;
    EXPECT_TRUE(app.WaitFor([&] { return (after = InkIn(beside)) > before * 3 / 4; }))
        << before << " pixels of ink before the editor, " << after << " after";
    app.Screenshot(std::string(c.name) + "-beside-the-editor");
    // Closed, the editor leaves the session as it was.
    ASSERT_TRUE(app.CloseBox(editor->title));
    EXPECT_TRUE(app.WaitForNoWindow(editor->title)) << app.Errors();
  }
}

}  // namespace
}  // namespace zelk::journey
