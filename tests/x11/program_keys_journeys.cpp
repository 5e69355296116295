// Journeys of the keys and the mouse in a program's form while the program
// waits in ⎕WE: Tab and Shift+Tab move the focus along the tab order (a
// multi-line Edit that asks for tabs keeps them), and a click in a control
// gives its form the keyboard, also when the session had it (with a window
// manager and without one); Tab raises the focus events and leaves a Grid;
// Ctrl+Tab leaves a control that keeps its tabs; ⍬ typed and pasted reaches
// the program, and APL characters typed reach a Grid's cell; the APL
// keyboard types in a program's fields; a Grid raises its key events for
// every key; Ctrl+. in a program's form interrupts.  The program's
// handlers write what they see.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "x11/journey.h"

namespace zelk::journey {
namespace {

// Defines SEEN, the handler that writes the object, its text and the
// number of tabs in it.
void DefineSeen(App& app) {
  app.TypeLine("⎕FX 'SEEN' '⎕←⎕WSELF,''='',T,'' tabs '',⍕+/⎕TCHT=T←⎕WSELF ⎕WI ''text'''");
  ASSERT_TRUE(app.WaitForSessionText("\nSEEN\n", 10000)) << app.SessionText();
}

TEST(ProgramKeysJourney, TabMovesAlongTheTabOrderAndAMultiLineEditKeepsItsTabs) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  DefineSeen(app);
  // In pixels: two one-line edits, then a multi-line one that keeps tabs
  // (style 0x2000 with word wrap).
  app.TypeLine("'F' ⎕WI 'new' 'Form' ('caption' 'Tab order') ('scale' 3) ('size' 200 300) ⋄ "
               "'F.A' ⎕WI 'new' 'Edit' ('where' 10 10 24 200) ('tabstop' 1) ('onChange' 'SEEN') ⋄ "
               "'F.B' ⎕WI 'new' 'Edit' ('where' 50 10 24 200) ('tabstop' 1) ('onChange' 'SEEN') ⋄ "
               "'F.C' ⎕WI 'new' 'Edit' ('where' 90 10 60 200) ('tabstop' 1) ('style' 8228) ('onChange' 'SEEN') ⋄ "
               "X←⎕WE 'F'");
  ASSERT_TRUE(app.WaitForActive("Tab order")) << app.ActiveTitle();
  ASSERT_TRUE(app.ClickIn("Tab order", {60, 22}));
  app.Type("Ada");
  ASSERT_TRUE(app.WaitForSessionText("F.A=Ada tabs 0\n")) << app.SessionText();
  app.Key("Tab");
  app.Type("London");
  EXPECT_TRUE(app.WaitForSessionText("F.B=London tabs 0\n")) << app.SessionText();
  // Back to the first, and forward past the second into the third.
  app.Key("shift+Tab");
  app.Type("s");
  EXPECT_TRUE(app.WaitForSessionText("F.A=")) << app.SessionText();
  app.Key("Tab");
  app.Key("Tab");
  app.Type("x");
  EXPECT_TRUE(app.WaitForSessionText("F.C=x tabs 0\n")) << app.SessionText();
  // The multi-line edit keeps the Tab key: it types a tab.
  app.Key("Tab");
  app.Type("y");
  EXPECT_TRUE(app.WaitForSessionText("tabs 1\n")) << app.SessionText();
  app.Screenshot("typed");
  // Nothing the user typed after a Tab went into the first edit.
  const std::string text = app.SessionText();
  EXPECT_EQ(text.find("F.A=Ada tabs 1"), std::string::npos) << text;
  EXPECT_EQ(text.find("F.A=Ada\tLondon"), std::string::npos) << text;
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// The user goes back to the session while the program waits, then clicks
// into the program's edit: the form takes the keyboard, and the typed text
// reaches the edit.
TEST(ProgramKeysJourney, AClickInAControlGivesItsFormTheKeyboard) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  DefineSeen(app);
  app.TypeLine("'F' ⎕WI 'new' 'Form' ('caption' 'Click journey') ('scale' 3) ('size' 150 300) ⋄ "
               "'F.E' ⎕WI 'new' 'Edit' ('where' 10 10 24 200) ('onChange' 'SEEN') ⋄ X←⎕WE 'F'");
  ASSERT_TRUE(app.WaitForActive("Click journey")) << app.ActiveTitle();
  ASSERT_TRUE(app.ClickIn("ZELK Session", {200, 40}));
  ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle() << " / " << app.FocusTitle();

  ASSERT_TRUE(app.ClickIn("Click journey", {60, 22}));
  EXPECT_TRUE(app.WaitForActive("Click journey")) << app.ActiveTitle() << " / " << app.FocusTitle();
  EXPECT_EQ(app.FocusTitle(), "Click journey");
  app.Type("abc");
  EXPECT_TRUE(app.WaitForSessionText("F.E=abc tabs 0\n")) << app.SessionText();
  app.Screenshot("typed-after-click");
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// Waits until the session shows the lines after the text it had when `from`
// was taken (its length then): what a step made the handlers write.
bool WaitForLinesAfter(App& app, size_t from, const std::string& lines) {
  return app.WaitFor([&] { return app.SessionText().find(lines, from) != std::string::npos; });
}

// Tab and Shift+Tab tell the controls they leave and reach, as clicks do,
// and Tab leaves a Grid (its editor open or not) for the next control of
// the form, so that the controls after it are reached from the keyboard.
TEST(ProgramKeysJourney, TabRaisesTheFocusEventsAndLeavesAGrid) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("⎕FX 'FOC' '⎕←⎕WSELF,'' '',⍕⎕EV[2]'");
  ASSERT_TRUE(app.WaitForSessionText("\nFOC\n", 10000)) << app.SessionText();
  app.TypeLine("⎕FX 'CELL' '⎕←''cell='',∊''F.G'' ⎕WI ''text'' 1 1'");
  ASSERT_TRUE(app.WaitForSessionText("\nCELL\n", 10000)) << app.SessionText();
  DefineSeen(app);
  // In pixels: an edit, a grid whose body cell 1 1 lies at 64 24 of it,
  // and an edit after it.
  app.TypeLine("H←('onFocus' 'FOC') ('onUnFocus' 'FOC') ⋄ "
               "'F' ⎕WI 'new' 'Form' ('caption' 'Tab focus') ('scale' 3) ('size' 220 320) ⋄ "
               "'F.A' ⎕WI 'new' 'Edit' ('where' 10 10 24 200),H ⋄ "
               "'F.G' ⎕WI 'new' 'Grid' ('where' 40 10 120 300) ('tabstop' 1) ('onChange' 'CELL'),H ⋄ "
               "'F.B' ⎕WI 'new' 'Edit' ('where' 170 10 24 200) ('onChange' 'SEEN'),H ⋄ "
               "X←⎕WE 'F'");
  ASSERT_TRUE(app.WaitForActive("Tab focus")) << app.ActiveTitle();
  size_t from = app.SessionText().size();
  ASSERT_TRUE(app.ClickIn("Tab focus", {60, 182}));
  ASSERT_TRUE(WaitForLinesAfter(app, from, "F.A 8\nF.B 7\n")) << app.SessionText();
  // Back into the grid and out of it, then forward through it again.
  const std::pair<const char*, const char*> steps[] = {{"shift+Tab", "F.B 8\nF.G 7\n"},
                                                       {"shift+Tab", "F.G 8\nF.A 7\n"},
                                                       {"Tab", "F.A 8\nF.G 7\n"},
                                                       {"Tab", "F.G 8\nF.B 7\n"}};
  for (const auto& [key, lines] : steps) {
    from = app.SessionText().size();
    app.Key(key);
    EXPECT_TRUE(WaitForLinesAfter(app, from, lines)) << key << "\n" << app.SessionText();
  }
  app.Type("zz");
  EXPECT_TRUE(app.WaitForSessionText("F.B=zz tabs 0\n")) << app.SessionText();
  // A click opens the editor on a cell; Tab keeps what was typed there and
  // goes on to the next control.
  from = app.SessionText().size();
  ASSERT_TRUE(app.ClickIn("Tab focus", {10 + 64 + 20, 40 + 24 + 12}));
  EXPECT_TRUE(WaitForLinesAfter(app, from, "F.B 8\nF.G 7\n")) << app.SessionText();
  app.Type("q");
  from = app.SessionText().size();
  app.Key("Tab");
  EXPECT_TRUE(WaitForLinesAfter(app, from, "cell=q\n")) << app.SessionText();
  EXPECT_TRUE(WaitForLinesAfter(app, from, "F.G 8\nF.B 7\n")) << app.SessionText();
  app.Type("y");
  EXPECT_TRUE(app.WaitForSessionText("F.B=zzy tabs 0\n")) << app.SessionText();
  app.Screenshot("tabbed");
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// ⍬ (a character the host set lacks) typed into a program's edit, and
// copied from it into another by the program's Edit menu, reaches the
// program as ⍬, in the text and in the key's event.
TEST(ProgramKeysJourney, ZildeTypedAndPastedReachesTheProgram) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  DefineSeen(app);
  app.TypeLine("⎕FX 'KEY' '⎕←''key='',⎕AV[⎕IO+⎕EV[7]]'");
  ASSERT_TRUE(app.WaitForSessionText("\nKEY\n", 10000)) << app.SessionText();
  app.TypeLine("⎕FX 'COPY' '''F.E'' ⎕WI ''copy'''");
  ASSERT_TRUE(app.WaitForSessionText("\nCOPY\n", 10000)) << app.SessionText();
  app.TypeLine("⎕FX 'PASTE' '''F.D'' ⎕WI ''paste'''");
  ASSERT_TRUE(app.WaitForSessionText("\nPASTE\n", 10000)) << app.SessionText();
  app.TypeLine("C←('caption' 'Copy') ('shortcut' 'c') ('onClick' 'COPY') ⋄ "
               "P←('caption' 'Paste') ('shortcut' 'v') ('onClick' 'PASTE')");
  app.TypeLine("E←('where' 10 10 24 200) ('onChange' 'SEEN') ('onKeyPress' 'KEY') ⋄ "
               "D←('where' 50 10 24 200) ('onChange' 'SEEN')");
  // The first edit has the keys when the form comes up.
  app.TypeLine("'F' ⎕WI 'new' 'Form' ('caption' 'Every character') ('scale' 3) ('size' 150 300) ⋄ "
               "'F.E' ⎕WI 'new' 'Edit',E ⋄ 'F.D' ⎕WI 'new' 'Edit',D ⋄ 'F.M' ⎕WI 'new' 'Menu' ('caption' 'Edit') ⋄ "
               "'F.M.C' ⎕WI 'new' 'Menu',C ⋄ 'F.M.P' ⎕WI 'new' 'Menu',P ⋄ X←⎕WE 'F'");
  ASSERT_TRUE(app.WaitForActive("Every character")) << app.ActiveTitle();
  TypeFromLayout("a⍬b");
  EXPECT_TRUE(app.WaitForSessionText("key=⍬\n")) << app.SessionText();
  EXPECT_TRUE(app.WaitForSessionText("F.E=a⍬b tabs 0\n")) << app.SessionText();
  // Selected from the end to the start, copied and pasted into the other
  // edit, which Tab then reaches.
  app.Key("shift+Home ctrl+c ctrl+v");
  EXPECT_TRUE(app.WaitForSessionText("F.D=a⍬b tabs 0\n")) << app.SessionText();
  app.Key("Tab End");
  TypeFromLayout("⍬");
  EXPECT_TRUE(app.WaitForSessionText("F.D=a⍬b⍬ tabs 0\n")) << app.SessionText();
  app.Screenshot("zilde");
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// A rich edit and a multi-line edit keep Tab and Shift+Tab as text; Ctrl+Tab
// and Ctrl+Shift+Tab leave them, forward and back, with the focus events of
// the control left and the control reached.
TEST(ProgramKeysJourney, CtrlTabLeavesControlsThatKeepTheirTabs) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("⎕FX 'FOC' '⎕←⎕WSELF,'' '',⍕⎕EV[2]'");
  ASSERT_TRUE(app.WaitForSessionText("\nFOC\n", 10000)) << app.SessionText();
  DefineSeen(app);
  // In pixels: a multi-line edit that keeps tabs, a rich edit, a one-line
  // edit.
  app.TypeLine("H←('onFocus' 'FOC') ('onUnFocus' 'FOC') ('onChange' 'SEEN') ⋄ "
               "'F' ⎕WI 'new' 'Form' ('caption' 'Leaving text') ('scale' 3) ('size' 230 320) ⋄ "
               "'F.M' ⎕WI 'new' 'Edit' ('where' 10 10 60 200) ('style' 8228),H ⋄ "
               "'F.R' ⎕WI 'new' 'RichEdit' ('where' 80 10 80 200),H ⋄ "
               "'F.B' ⎕WI 'new' 'Edit' ('where' 170 10 24 200),H ⋄ X←⎕WE 'F'");
  ASSERT_TRUE(app.WaitForActive("Leaving text")) << app.ActiveTitle();
  size_t from = app.SessionText().size();
  ASSERT_TRUE(app.ClickIn("Leaving text", {60, 120}));
  ASSERT_TRUE(WaitForLinesAfter(app, from, "F.R 7\n")) << app.SessionText();
  // Tab and Shift+Tab type tabs into the rich edit, and the focus stays.
  app.Type("x");
  app.Key("Tab shift+Tab");
  app.Type("y");
  EXPECT_TRUE(app.WaitForSessionText("y tabs 2\n")) << app.SessionText();
  // Ctrl+Tab leaves it for the next control, Ctrl+Shift+Tab comes back.
  const std::pair<const char*, const char*> steps[] = {{"ctrl+Tab", "F.R 8\nF.B 7\n"},
                                                       {"ctrl+shift+Tab", "F.B 8\nF.R 7\n"},
                                                       {"ctrl+shift+Tab", "F.R 8\nF.M 7\n"}};
  for (const auto& [key, lines] : steps) {
    from = app.SessionText().size();
    app.Key(key);
    EXPECT_TRUE(WaitForLinesAfter(app, from, lines)) << key << "\n" << app.SessionText();
  }
  // The multi-line edit keeps its tabs too, and Ctrl+Tab leaves it.
  app.Key("Tab");
  app.Type("m");
  EXPECT_TRUE(app.WaitForSessionText("m tabs 1\n")) << app.SessionText();
  from = app.SessionText().size();
  app.Key("ctrl+Tab");
  EXPECT_TRUE(WaitForLinesAfter(app, from, "F.M 8\nF.R 7\n")) << app.SessionText();
  app.Type("z");
  EXPECT_TRUE(app.WaitForSessionText("yz tabs 2\n")) << app.SessionText();
  app.Screenshot("left-by-ctrl-tab");
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// APL characters typed from the layout into a grid's cell show in the
// cell's editor as they are typed and reach the cell whole.
TEST(ProgramKeysJourney, AplCharactersTypedIntoAGridCellReachTheCell) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("⎕FX 'CELL' '⎕←''cell='',(∊''F.G'' ⎕WI ''text'' 1 1),''|'',∊''F.G'' ⎕WI ''text'' 1 2'");
  ASSERT_TRUE(app.WaitForSessionText("\nCELL\n", 10000)) << app.SessionText();
  // The keys are typed once the click has chosen the cell (a window manager
  // holds a click for a moment, and keys typed meanwhile overtake it).
  app.TypeLine("⎕FX 'SEL' '⎕←''chosen'''");
  ASSERT_TRUE(app.WaitForSessionText("\nSEL\n", 10000)) << app.SessionText();
  // In pixels: a grid whose body cell 1 1 lies at 64 24 of it, 1 2 beside.
  app.TypeLine("'F' ⎕WI 'new' 'Form' ('caption' 'Grid characters') ('scale' 3) ('size' 200 320) ⋄ "
               "'F.G' ⎕WI 'new' 'Grid' ('where' 10 10 150 300) ('onChange' 'CELL') ('onSelChange' 'SEL') ⋄ "
               "X←⎕WE 'F'");
  ASSERT_TRUE(app.WaitForActive("Grid characters")) << app.ActiveTitle();
  size_t from = app.SessionText().size();
  ASSERT_TRUE(app.ClickIn("Grid characters", {10 + 64 + 64 + 20, 10 + 24 + 12}));
  ASSERT_TRUE(WaitForLinesAfter(app, from, "chosen\n")) << app.SessionText();
  TypeFromLayout("a⍴⍬∇b");
  app.Screenshot("typing-from-the-layout");
  app.Key("Return");
  EXPECT_TRUE(app.WaitForSessionText("cell=|a⍴⍬∇b\n")) << app.SessionText();
  from = app.SessionText().size();
  ASSERT_TRUE(app.ClickIn("Grid characters", {10 + 64 + 20, 10 + 24 + 12}));
  ASSERT_TRUE(WaitForLinesAfter(app, from, "chosen\n")) << app.SessionText();
  TypeFromLayout("c⍳∆d");
  app.Key("Return");
  EXPECT_TRUE(app.WaitForSessionText("cell=c⍳∆d|a⍴⍬∇b\n")) << app.SessionText();
  app.Screenshot("typed");
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// The key that gives [ on a US layout gives ü on a German one: typed into
// a program's edit with the APL keyboard off, its key down, key press and
// key up carry ü (host code and interpreter's code), not the APL
// keyboard's character for that key nor the Latin-1 code; with the APL
// keyboard on (as in every window of the environment) the key types what
// the keymap gives it, [, and its events carry [.  Characters typed from
// keys the system gives no scancode (spare key codes mapped for the
// moment) come as text alone: their key press carries them.  The key goes
// back to [ when the journey ends.
TEST(ProgramKeysJourney, KeyEventsCarryTheCharacterTyped) {
  struct Case {
    const char* preferences;
    const char* keyLines[3];
    const char* text;
  };
  const Case cases[] = {
      {"*apl_keyboard: False\n", {"key 1 159 ü\n", "key 30 159 ü\n", "key 2 159 ü\n"}, "F.E=üö⍳ tabs 0\n"},
      {"", {"key 1 91 [\n", "key 30 91 [\n", "key 2 91 [\n"}, "F.E=[ö⍳ tabs 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preferences);
    App app(c.preferences);
    ASSERT_TRUE(app.Started()) << app.Errors();
    // Without the APL keyboard the lines are typed as the layout gives
    // them.
    const auto line = [&](const std::string& text) {
      if (*c.preferences == 0) return app.TypeLine(text);
      TypeFromLayout(text);
      app.Key("Return");
    };
    line("⎕FX 'KEY' '⎕←''key '',(⍕⎕EV[2]),'' '',(⍕⎕EV[6]),'' '',⎕AV[⎕IO+⎕EV[7]]'");
    ASSERT_TRUE(app.WaitForSessionText("\nKEY\n", 10000)) << app.SessionText();
    line("⎕FX 'SEEN' '⎕←⎕WSELF,''='',T,'' tabs '',⍕+/⎕TCHT=T←⎕WSELF ⎕WI ''text'''");
    ASSERT_TRUE(app.WaitForSessionText("\nSEEN\n", 10000)) << app.SessionText();
    line("'F' ⎕WI 'new' 'Form' ('caption' 'Characters of keys') ('scale' 3) ('size' 150 300) ⋄ "
         "'F.E' ⎕WI 'new' 'Edit' ('where' 10 10 24 200) ('onKeyDown' 'KEY') ('onKeyPress' 'KEY') "
         "('onKeyUp' 'KEY') ('onChange' 'SEEN') ⋄ X←⎕WE 'F'");
    ASSERT_TRUE(app.WaitForActive("Characters of keys")) << app.ActiveTitle();
    struct Restore {
      ~Restore() { RunTool({"xmodmap", "-e", "keycode 34 = bracketleft braceleft"}); }
    } restore;
    ASSERT_EQ(RunTool({"xmodmap", "-e", "keycode 34 = udiaeresis Udiaeresis"}), 0);
    size_t from = app.SessionText().size();
    app.Key("udiaeresis");
    for (const char* line : c.keyLines) EXPECT_TRUE(WaitForLinesAfter(app, from, line)) << line << app.SessionText();
    from = app.SessionText().size();
    TypeFromLayout("ö⍳");
    EXPECT_TRUE(app.WaitForSessionText(c.text)) << app.SessionText();
    for (const char* line : {"key 30 154 ö\n", " ⍳\n"})
      EXPECT_TRUE(WaitForLinesAfter(app, from, line)) << line << app.SessionText();
    app.Screenshot(*c.preferences != 0 ? "typed-on-the-layout" : "typed-on-the-apl-keyboard");
    EXPECT_TRUE(app.Running()) << app.Errors();
  }
}

// On the APL keyboard (Alt and the key) a program's Edit, RichEdit and
// Grid cell take the APL characters, as the session and every dialog
// field do, and the key events carry them.
TEST(ProgramKeysJourney, TheAplKeyboardTypesInEveryFieldOfAProgram) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  DefineSeen(app);
  app.TypeLine("⎕FX 'KEY' '⎕←''key '',(⍕⎕EV[2]),'' '',⎕AV[⎕IO+⎕EV[7]]'");
  ASSERT_TRUE(app.WaitForSessionText("\nKEY\n", 10000)) << app.SessionText();
  app.TypeLine("⎕FX 'CELL' '⎕←''cell='',∊''F.G'' ⎕WI ''text'' 1 1'");
  ASSERT_TRUE(app.WaitForSessionText("\nCELL\n", 10000)) << app.SessionText();
  app.TypeLine("⎕FX 'SEL' '⎕←''chosen'''");
  ASSERT_TRUE(app.WaitForSessionText("\nSEL\n", 10000)) << app.SessionText();
  // In pixels: an edit, a rich edit, a grid whose body cell 1 1 lies at
  // 64 24 of it.
  app.TypeLine("'F' ⎕WI 'new' 'Form' ('caption' 'APL keyboard') ('scale' 3) ('size' 330 320) ⋄ "
               "'F.E' ⎕WI 'new' 'Edit' ('where' 10 10 24 200) ('onChange' 'SEEN') ('onKeyDown' 'KEY') ⋄ "
               "'F.R' ⎕WI 'new' 'RichEdit' ('where' 40 10 60 200) ('onChange' 'SEEN') ⋄ "
               "'F.G' ⎕WI 'new' 'Grid' ('where' 110 10 150 300) ('onChange' 'CELL') ('onSelChange' 'SEL') ⋄ "
               "X←⎕WE 'F'");
  ASSERT_TRUE(app.WaitForActive("APL keyboard")) << app.ActiveTitle();
  ASSERT_TRUE(app.ClickIn("APL keyboard", {60, 22}));
  size_t from = app.SessionText().size();
  app.Type("⍳⍴");
  EXPECT_TRUE(app.WaitForSessionText("F.E=⍳⍴ tabs 0\n")) << app.SessionText();
  for (const char* line : {"key 1 ⍳\n", "key 1 ⍴\n"})
    EXPECT_TRUE(WaitForLinesAfter(app, from, line)) << line << app.SessionText();
  ASSERT_TRUE(app.ClickIn("APL keyboard", {60, 70}));
  app.Type("⍳⍴←");
  EXPECT_TRUE(app.WaitForSessionText("F.R=⍳⍴← tabs 0\n")) << app.SessionText();
  from = app.SessionText().size();
  ASSERT_TRUE(app.ClickIn("APL keyboard", {10 + 64 + 20, 110 + 24 + 12}));
  ASSERT_TRUE(WaitForLinesAfter(app, from, "chosen\n")) << app.SessionText();
  app.Type("⍳⍴");
  app.Screenshot("typed-into-the-cell");
  app.Key("Return");
  EXPECT_TRUE(app.WaitForSessionText("cell=⍳⍴\n")) << app.SessionText();
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// A Grid raises its key events for every key it is given, in its cell
// editor too: a click on cell 1 1, then Down, Right, q and Return each
// give a key down and a key up (with the key's code) and a key press.
TEST(ProgramKeysJourney, AGridRaisesItsKeyEventsForEveryKey) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("⎕FX 'K' '⎕←''k '',⍕⎕EV[2 8]'");
  ASSERT_TRUE(app.WaitForSessionText("\nK\n", 10000)) << app.SessionText();
  app.TypeLine("⎕FX 'SEL' '⎕←''chosen'''");
  ASSERT_TRUE(app.WaitForSessionText("\nSEL\n", 10000)) << app.SessionText();
  app.TypeLine("'F' ⎕WI 'new' 'Form' ('caption' 'Grid keys') ('scale' 3) ('size' 200 320) ⋄ "
               "'F.G' ⎕WI 'new' 'Grid' ('where' 10 10 150 300) ('onSelChange' 'SEL') ('onKeyDown' 'K') "
               "('onKeyPress' 'K') ('onKeyUp' 'K') ⋄ X←⎕WE 'F'");
  ASSERT_TRUE(app.WaitForActive("Grid keys")) << app.ActiveTitle();
  size_t from = app.SessionText().size();
  ASSERT_TRUE(app.ClickIn("Grid keys", {10 + 64 + 20, 10 + 24 + 12}));
  ASSERT_TRUE(WaitForLinesAfter(app, from, "chosen\n")) << app.SessionText();
  // Down 125, Right 124, q 12, Return 36: the key codes of the keyboard.
  const std::pair<const char*, const char*> keys[] = {{"Down", "125"}, {"Right", "124"}, {"q", "12"}, {"Return", "36"}};
  for (const auto& [name, code] : keys) {
    SCOPED_TRACE(name);
    from = app.SessionText().size();
    app.Key(name);
    // The key press carries the character (none for these), not the key.
    for (const std::string& line : {"k 1 " + std::string(code) + "\n", std::string("k 30 0\n"), "k 2 " + std::string(code) + "\n"})
      EXPECT_TRUE(WaitForLinesAfter(app, from, line)) << line << app.SessionText();
  }
  app.Screenshot("keys");
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// Ctrl+. in a program's form interrupts the session's line, as it does in
// the session window: a delay typed in the session (the form has the keys)
// and a program waiting for its form's events both stop at once.
TEST(ProgramKeysJourney, CtrlPeriodInAProgramsFormInterrupts) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("'F' ⎕WI 'new' 'Form' ('caption' 'Stop here') ('scale' 3) ('size' 150 300) ⋄ "
               "'F.E' ⎕WI 'new' 'Edit' ('where' 10 10 24 200)");
  ASSERT_TRUE(app.WaitForWindow("Stop here")) << app.ActiveTitle();
  const std::pair<const char*, const char*> lines[] = {{"Z←⎕DL 15 ⋄ 'late'", "Z←⎕DL 15 ⋄ 'late'\n"},
                                                       {"X←⎕WE 'F' ⋄ 'late'", "X←⎕WE 'F' ⋄ 'late'\n"}};
  for (const auto& [line, echo] : lines) {
    SCOPED_TRACE(line);
    // Back to the session (a click below its text: the input line).
    const std::optional<WindowRow> session = app.FindWindow("ZELK Session");
    ASSERT_TRUE(session);
    app.Click({session->bounds.left + 200, session->bounds.bottom - 30});
    ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
    const size_t from = app.SessionText().size();
    app.TypeLine(line);
    ASSERT_TRUE(WaitForLinesAfter(app, from, echo)) << app.SessionText();
    ASSERT_TRUE(app.ClickIn("Stop here", {60, 22}));
    ASSERT_TRUE(app.WaitForActive("Stop here")) << app.ActiveTitle();
    app.Key("ctrl+period");
    EXPECT_TRUE(app.WaitFor([&] { return app.SessionText().find("INTERRUPT", from) != std::string::npos; }, 5000))
        << app.SessionText();
    app.Screenshot("interrupted");
    EXPECT_EQ(app.SessionText().find("\nlate\n", from), std::string::npos) << app.SessionText();
  }
  EXPECT_TRUE(app.Running()) << app.Errors();
}

}  // namespace
}  // namespace zelk::journey
