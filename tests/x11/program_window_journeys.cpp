// Journeys of an APL program's own windows on a real X server: a form with
// a menu bar whose items the user picks with the mouse and with their
// shortcut keys while the program waits in ⎕WE, a message box answered by
// a click, a timer ticking while the program waits, a form the start-up
// workspace opens, in front where it was put, the program's new windows in
// front also when a window manager starts after its first ones, and a form
// made modal by a level the user clears holding the session no more.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/os/window.h"
#include "support/temporary_folder.h"
#include "x11/journey.h"

namespace zelk::journey {
namespace {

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

// A program's Yes/No box answers the button clicked; Escape, with no
// Cancel button to press, leaves it up; its close box answers 0.
TEST(ProgramWindowJourney, AMessageBoxAnswersTheButtonClicked) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  ASSERT_TRUE(Answers(app, "'M' ⎕WI 'new' 'MsgBox' ('style' 3) ('text' 'Ship the order?') ('caption' 'Shipping')", ""));
  app.TypeLine("'answer ',⍕'M' ⎕WI 'show'");
  ASSERT_TRUE(app.WaitForWindow("Shipping")) << app.ActiveTitle();
  app.Screenshot("message-box");
  // Yes and No, no Cancel: Escape leaves the question up.
  app.Key("Escape");
  EXPECT_TRUE(app.StaysActive("Shipping", 1000)) << app.ActiveTitle();
  EXPECT_EQ(app.SessionText().find("\nanswer "), std::string::npos) << app.SessionText();
  ASSERT_TRUE(app.ClickControl("Shipping", "No"));
  EXPECT_TRUE(app.WaitForSessionText("\nanswer 7\n")) << app.SessionText();
  EXPECT_TRUE(app.WaitForNoWindow("Shipping"));
  // Its close box answers 0, no button.  Typed once the session has the
  // keyboard again (a window manager hands it back a moment after the box
  // goes; a key before that reaches no window).
  ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle() << " " << app.FocusTitle();
  app.TypeLine("'answer ',⍕'M' ⎕WI 'show'");
  ASSERT_TRUE(app.WaitForWindow("Shipping")) << app.ActiveTitle();
  ASSERT_TRUE(app.CloseBox("Shipping"));
  EXPECT_TRUE(app.WaitForSessionText("\nanswer 0\n")) << app.SessionText();
  EXPECT_TRUE(app.WaitForNoWindow("Shipping"));
}

// A button's handler makes a form modal and then fails; the user stops it
// in the stopped dialog and clears the state indicator in the session: the
// form the cleared level made modal holds the session no more.  The
// session comes back in front with its prompt, takes the keys and its
// menus, and the form stays where it was, an ordinary window.
TEST(ProgramWindowJourney, ClearingTheLevelThatMadeAFormModalGivesTheSessionBack) {
  // An error asks first, in the stopped dialog.
  App app("*function_error_action: 2\n");
  ASSERT_TRUE(app.Started()) << app.Errors();
  ASSERT_TRUE(Answers(app,
                      "⎕FX 'CLICK' '''MD'' ⎕WI ''New'' ''Form'' (''caption'' ''Modal'') (''where'' 40 620 100 200)' "
                      "'''MD.OK'' ⎕WI ''New'' ''Button'' (''caption'' ''OK'')' '''MD'' ⎕WI ''wait''' 'X←1÷0'",
                      "CLICK"));
  app.TypeLine("'#' ⎕WI 'scale' 3 ⋄ 'F' ⎕WI 'New' 'Form' ('caption' 'Program') ('where' 40 380 100 200) ⋄ "
               "'F.B' ⎕WI 'New' 'Button' ('caption' 'Go') ('onClick' 'CLICK') ⋄ X←⎕WE 'F'");
  ASSERT_TRUE(app.WaitForWindow("Program")) << app.SessionText();
  ASSERT_TRUE(app.ClickControl("Program", "Go"));
  ASSERT_TRUE(app.WaitForActive("Execution stopped")) << app.ActiveTitle() << "\n" << app.SessionText();
  app.Screenshot("stopped-over-the-modal-form");
  ASSERT_TRUE(app.ClickControl("Execution stopped", "Stop"));
  ASSERT_TRUE(app.WaitForNoWindow("Execution stopped"));
  ASSERT_TRUE(app.WaitForSessionText("DOMAIN ERROR")) << app.SessionText();
  // Into the session's text, low down, and the line typed there.
  const std::optional<WindowRow> session = app.FindWindow("ZELK Session");
  ASSERT_TRUE(session.has_value());
  app.Click({session->bounds.left + 30, session->bounds.bottom - 8});
  ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
  app.Key("ctrl+End");
  app.TypeLine(")RESET");
  ASSERT_TRUE(app.WaitForSessionText(")RESET\n      ")) << app.SessionText();
  // The session has the keys back, and its menus.
  EXPECT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
  app.Screenshot("session-back-after-reset");
  EXPECT_TRUE(Answers(app, "2+2", "4")) << app.SessionText();
  ASSERT_TRUE(app.OpenMenu("File"));
  EXPECT_TRUE(app.WaitFor([&] {
    for (const WindowRow& row : app.Windows())
      if (row.visible && row.kind == int(os::WindowKind::Popup)) return true;
    return false;
  })) << "no menu opened";
  app.Key("Escape");
  // The form is still there, an ordinary window of its program.
  EXPECT_TRUE(app.FindWindow("Modal").has_value());
  EXPECT_TRUE(Answers(app, "'MD' ⎕WI 'caption'", "Modal")) << app.SessionText();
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

// Clicks and keys the user makes while the program computes (here in ⎕DL)
// wait for its next ⎕WE: a plain ⎕WE runs their handlers, one with a left
// argument other than 0 discards them first, as it does the other queued
// events.
TEST(ProgramWindowJourney, ClicksAndKeysMadeWhileTheProgramComputesAreDiscardedByANonzeroLeftArgument) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("LOG←⍬ ⋄ 'F' ⎕WI 'new' 'Form' ('caption' 'Discarding') ('scale' 3) ('size' 120 240) ⋄ "
               "'F.B' ⎕WI 'new' 'Button' ('where' 10 10) ('caption' 'Press') ('onClick' 'LOG←LOG,1') ⋄ "
               "'F.E' ⎕WI 'new' 'Edit' ('where' 50 10 24 200) ('onKeyPress' 'LOG←LOG,2')");
  ASSERT_TRUE(app.WaitForWindow("Discarding")) << app.SessionText();
  for (const char* left : {"", "1 "}) {
    SCOPED_TRACE(*left ? "discarded" : "run");
    // Below the session's lines: a click on a line would take it as input.
    ASSERT_TRUE(app.ClickIn("ZELK Session", {200, 400}));
    ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
    const size_t from = app.SessionText().size();
    app.TypeLine(std::string("LOG←⍬ ⋄ A←⎕DL 3 ⋄ X←") + left + "⎕WE 0 ⋄ 'seen:',⍕LOG");
    ASSERT_TRUE(app.ClickControl("Discarding", "Press"));
    ASSERT_TRUE(app.ClickControl("Discarding", "Press"));
    ASSERT_TRUE(app.ClickIn("Discarding", {60, 62}));
    app.Type("ab");
    ASSERT_TRUE(app.WaitFor([&] { return app.SessionText().find("\nseen:", from) != std::string::npos; }, 10000))
        << app.SessionText();
    const std::string seen = app.SessionText().substr(app.SessionText().find("\nseen:", from));
    EXPECT_EQ(seen.substr(0, seen.find('\n', 1) + 1), *left ? "\nseen:\n" : "\nseen:1 1 2 2\n") << app.SessionText();
  }
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// The frame's top-left corner of a shown X window, as the X server has it:
// its content's absolute corner less the frame the window manager put round
// it, or without a manager the frame the application takes for a titled
// window (a 22-pixel title bar, one-pixel sides).
std::optional<os::Point> XFrameCorner(unsigned long handle) {
  std::string info, extents;
  if (RunTool({"xwininfo", "-id", std::to_string(handle)}, 5000, &info) != 0) return std::nullopt;
  auto field = [&](const std::string& name) {
    const size_t at = info.find(name);
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + name.size());
  };
  int left = field("Absolute upper-left X:"), top = field("Absolute upper-left Y:");
  if (!WindowManagerRuns()) return os::Point{left - 1, top - 22};
  RunTool({"xprop", "-id", std::to_string(handle), "_NET_FRAME_EXTENTS"}, 5000, &extents);
  const size_t equals = extents.find('=');
  int l = 0, r = 0, t = 0, b = 0;
  if (equals == std::string::npos ||
      std::sscanf(extents.c_str() + equals + 1, " %d, %d, %d, %d", &l, &r, &t, &b) != 4)
    return std::nullopt;
  return os::Point{left - l, top - t};
}

// A form the start-up workspace's latent expression opens comes up while
// the splash shows; when the splash goes, the session comes up behind it
// and the form keeps the keys.  It stands where the program put it, and
// its place reads back as given.
TEST(ProgramWindowJourney, AFormTheLatentExpressionOpensStaysInFrontWhereItWasPut) {
  test::TemporaryFolder folder;
  const std::string workspace = folder.path() + "/LEDGER";
  {
    App first;
    ASSERT_TRUE(first.Started()) << first.Errors();
    first.TypeLine("⎕LX←'''#'' ⎕WI ''scale'' 3 ⋄ ''F'' ⎕WI ''new'' ''Form'' (''caption'' ''Ledger'') "
                   "(''where'' 200 300 150 250) ⋄ X←⎕WE 0'");
    first.TypeLine(")SAVE " + workspace);
    ASSERT_TRUE(first.WaitFor([&] { return std::filesystem::exists(workspace); }, 10000)) << first.SessionText();
  }
  App app("*loadws: " + workspace + "\n", false);
  ASSERT_TRUE(app.Started());
  ASSERT_TRUE(app.WaitForWindow("Ledger", 15000, true)) << app.Errors();
  ASSERT_TRUE(app.WaitForWindow("ZELK Session", 15000)) << app.Errors();
  ASSERT_TRUE(app.WaitForNoWindow("ZELK", 5000, true)) << "the splash stays";
  EXPECT_TRUE(app.StaysActive("Ledger", 1500)) << app.ActiveTitle() << " / " << app.FocusTitle();
  EXPECT_EQ(app.FocusTitle(), "Ledger");
  app.Screenshot("ledger-in-front");
  const std::optional<WindowRow> ledger = app.FindWindow("Ledger", true);
  ASSERT_TRUE(ledger);
  const std::optional<os::Point> corner = XFrameCorner(ledger->handle);
  ASSERT_TRUE(corner);
  EXPECT_EQ(corner->h, 300);
  EXPECT_EQ(corner->v, 200);
  ASSERT_TRUE(app.ClickIn("ZELK Session", {200, 350}));
  ASSERT_TRUE(app.WaitForActive("ZELK Session"));
  EXPECT_TRUE(Answers(app, "'F' ⎕WI 'where'", "200 300 150 250")) << app.SessionText() << app.Errors();
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// The windows a program opens come in front, with the keys, also after a
// window manager started while the program's first windows were up: a new
// form and a message box over the session, and a Dialog a button's handler
// opens and waits on over the form it was asked from (and every other
// window), in use at once; and again when that manager ends and another
// starts.
TEST(ProgramWindowJourney, NewWindowsComeInFrontAfterAWindowManagerArrives) {
  if (WindowManagerRuns()) GTEST_SKIP() << "the journey starts a window manager of its own";
  // A display no window manager has run on yet, as a desktop's before its
  // manager starts.
  OwnDisplay display;
  ASSERT_TRUE(display.Running()) << "Xvfb did not start";
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  ASSERT_TRUE(Answers(app, "⎕FX 'DONE' '''D'' ⎕WI ''delete'''", "DONE"));
  ASSERT_TRUE(Answers(app,
                      "⎕FX 'OPEN' '''D'' ⎕WI ''new'' ''Dialog'' (''caption'' ''Confirm'') (''where'' 300 420 120 260)' "
                      "'''D.B'' ⎕WI ''new'' ''Button'' (''caption'' ''Done'') (''where'' 70 80 24 100) "
                      "(''onClick'' ''DONE'')' '''D'' ⎕WI ''wait'''",
                      "OPEN"));
  // A form opened before any window manager runs.
  ASSERT_TRUE(Answers(app, "'#' ⎕WI 'scale' 3 ⋄ 'O' ⎕WI 'new' 'Form' ('caption' 'Older') ('where' 80 500 200 300)",
                      ""));
  ASSERT_TRUE(app.WaitForActive("Older")) << app.ActiveTitle();
  const unsigned long session = app.FindWindow("ZELK Session")->handle;
  const unsigned long older = app.FindWindow("Older", true)->handle;
  StartedWindowManager manager;
  ASSERT_TRUE(manager.Running()) << "openbox did not start";
  ASSERT_TRUE(app.WaitFor([&] { return ManagedByWindowManager(session) && ManagedByWindowManager(older); }, 10000));
  // The manager took the windows over: the front one keeps the keys.
  EXPECT_TRUE(app.WaitFor([&] { return app.FocusTitle() == "Older" && app.ActiveTitle() == "Older"; }))
      << app.ActiveTitle() << " / " << app.FocusTitle();
  app.Screenshot("taken-over");
  ASSERT_TRUE(app.ClickIn("ZELK Session", {500, 400}));
  ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();

  // A new form from the session.
  ASSERT_TRUE(Answers(app, "'N' ⎕WI 'new' 'Form' ('caption' 'Newer') ('where' 120 200 150 250)", ""));
  ASSERT_TRUE(app.WaitForActive("Newer")) << app.ActiveTitle();
  const unsigned long newer = app.FindWindow("Newer", true)->handle;
  EXPECT_TRUE(app.WaitFor([&] { return StackedAbove(newer, session) && StackedAbove(newer, older); }))
      << "the new form opened behind";
  app.Screenshot("new-form");
  ASSERT_TRUE(app.ClickIn("ZELK Session", {500, 400}));
  ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();

  // A message box from the session.
  ASSERT_TRUE(Answers(app, "'M' ⎕WI 'new' 'MsgBox' ('text' 'Ship the order?') ('caption' 'Shipping')", ""));
  app.TypeLine("'answer ',⍕'M' ⎕WI 'show'");
  ASSERT_TRUE(app.WaitForActive("Shipping")) << app.ActiveTitle();
  const unsigned long box = app.FindWindow("Shipping", true)->handle;
  EXPECT_TRUE(app.WaitFor([&] { return StackedAbove(box, session) && StackedAbove(box, newer); }))
      << "the message box opened behind";
  app.Screenshot("message-box");
  ASSERT_TRUE(app.ClickControl("Shipping", "OK"));
  EXPECT_TRUE(app.WaitForSessionText("\nanswer 1\n")) << app.SessionText();
  ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();

  // A Dialog a button's handler opens and waits on.
  app.TypeLine("'F' ⎕WI 'new' 'Form' ('caption' 'Owner') ('where' 250 60 160 300) ⋄ "
               "'F.B' ⎕WI 'new' 'Button' ('caption' 'Open') ('where' 60 100 24 100) ('onClick' 'OPEN') ⋄ "
               "X←⎕WE 'F' ⋄ 'wait ended'");
  ASSERT_TRUE(app.WaitForActive("Owner")) << app.ActiveTitle();
  const unsigned long owner = app.FindWindow("Owner", true)->handle;
  ASSERT_TRUE(app.ClickControl("Owner", "Open"));
  ASSERT_TRUE(app.WaitForActive("Confirm")) << app.ActiveTitle();
  const unsigned long dialog = app.FindWindow("Confirm", true)->handle;
  EXPECT_TRUE(app.WaitFor([&] {
    return StackedAbove(dialog, owner) && StackedAbove(dialog, session) && StackedAbove(dialog, older) &&
           StackedAbove(dialog, newer);
  })) << "the dialog opened behind";
  app.Screenshot("dialog-in-front");
  // The dialog is in use: its button answers at once.
  ASSERT_TRUE(app.ClickControl("Confirm", "Done"));
  EXPECT_TRUE(app.WaitForNoWindow("Confirm", 5000, true));
  EXPECT_TRUE(app.WaitForActive("Owner")) << app.ActiveTitle();
  ASSERT_TRUE(app.CloseBox("Owner"));
  EXPECT_TRUE(app.WaitForSessionText("\nwait ended\n")) << app.SessionText();

  // The manager ends and another starts: the session keeps the keys, and a
  // form opened then comes in front.
  ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
  manager.Stop();
  ASSERT_TRUE(app.WaitFor([&] { return !ManagedByWindowManager(session); }, 10000));
  StartedWindowManager next;
  ASSERT_TRUE(next.Running()) << "openbox did not start again";
  ASSERT_TRUE(app.WaitFor([&] { return ManagedByWindowManager(session) && ManagedByWindowManager(newer); }, 10000));
  EXPECT_TRUE(app.WaitFor([&] { return app.FocusTitle() == app.ActiveTitle() && app.ActiveTitle().find("ZELK Session") == 0; }))
      << app.ActiveTitle() << " / " << app.FocusTitle();
  ASSERT_TRUE(Answers(app, "'T' ⎕WI 'new' 'Form' ('caption' 'Third') ('where' 160 240 150 250)", ""));
  ASSERT_TRUE(app.WaitForActive("Third")) << app.ActiveTitle();
  const unsigned long third = app.FindWindow("Third", true)->handle;
  EXPECT_TRUE(app.WaitFor([&] {
    return StackedAbove(third, session) && StackedAbove(third, older) && StackedAbove(third, newer);
  })) << "the form opened behind under the second manager";
  app.Screenshot("second-manager");
  EXPECT_TRUE(app.Running()) << app.Errors();
}

}  // namespace
}  // namespace zelk::journey
