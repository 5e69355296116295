// Journeys of activation and the keyboard focus: the debugger opened from
// the stopped dialog, menus opened and closed, windows closed from outside,
// modal dialogs, start-up message boxes, and typing that must reach the
// window in front.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "x11/journey.h"

namespace zelk::journey {
namespace {

// A function that stops on its second line.
void DefineStoppingFunction(App& app) {
  app.TypeLine("⎕FX 'R←F' 'R←1' 'R←2'");
  ASSERT_TRUE(app.WaitForSessionText("\nF\n"));
  app.TypeLine("2 ⎕STOP 'F'");
  ASSERT_TRUE(app.WaitForSessionText("\n2\n      "));
}

// The number of shown windows that hold the application modally.
int ModalWindows(App& app) {
  int n = 0;
  for (const WindowRow& row : app.Windows()) n += row.visible && row.modal;
  return n;
}

TEST(FocusJourney, TypedLinesAnswerInTheSession) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  EXPECT_TRUE(Answers(app, "2+2", "4"));
  EXPECT_TRUE(Answers(app, "⍴⍳5", "5"));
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
  EXPECT_TRUE(app.StaysActive("Debug", 500));
  EXPECT_TRUE(app.Running());
}

// Continue at one breakpoint, then the debugger at the next: the same.
TEST(FocusJourney, TheDebuggerAfterContinueStaysInFront) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("⎕FX 'R←G' 'R←1' 'R←2' 'R←3'");
  ASSERT_TRUE(app.WaitForSessionText("\nG\n"));
  app.TypeLine("2 3 ⎕STOP 'G'");
  ASSERT_TRUE(app.WaitForSessionText("\n2 3\n"));
  app.TypeLine("G");
  ASSERT_TRUE(app.WaitForActive("Execution stopped"));
  const unsigned long first = app.FindWindow("Execution stopped")->handle;
  ASSERT_TRUE(app.ClickControl("Execution stopped", "Continue"));
  // The next stop's dialog is a window of its own.
  ASSERT_TRUE(app.WaitFor([&] {
    const std::optional<WindowRow> next = app.FindWindow("Execution stopped");
    return next && next->handle != first && next->active;
  }));
  ASSERT_TRUE(app.ClickControl("Execution stopped", "Debug"));
  ASSERT_TRUE(app.WaitForActive("Debug")) << app.ActiveTitle();
  EXPECT_TRUE(app.StaysActive("Debug", 1500)) << app.ActiveTitle() << " / " << app.FocusTitle();
  // Resume on the first click: G ends with 3.
  ASSERT_TRUE(app.ClickControl("Debug", "Resume"));
  EXPECT_TRUE(app.WaitForSessionText("\n3\n      ", 3000)) << app.SessionText();
  // The debugger says execution finished, its margin numbering the one
  // line it shows.
  app.Screenshot("debugger-finished");
}

// The debugger asked for at an error shows at once.
TEST(FocusJourney, TheDebuggerAtAnErrorShowsAtOnce) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("⎕FX 'H' '1+'");
  ASSERT_TRUE(app.WaitForSessionText("\nH\n"));
  app.TypeLine("H");
  ASSERT_TRUE(app.WaitForActive("Execution stopped")) << app.SessionText();
  ASSERT_TRUE(app.ClickControl("Execution stopped", "Debug"));
  EXPECT_TRUE(app.WaitForActive("Debug", 1500)) << app.ActiveTitle();
  EXPECT_TRUE(app.StaysActive("Debug", 1000));
}

// Escape is the stopped dialog's cancel: Stop.
TEST(FocusJourney, EscapeClosesTheStoppedDialog) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  DefineStoppingFunction(app);
  app.TypeLine("F");
  ASSERT_TRUE(app.WaitForActive("Execution stopped"));
  app.Key("Escape");
  EXPECT_TRUE(app.WaitForNoWindow("Execution stopped"));
  EXPECT_TRUE(app.WaitForActive("ZELK Session"));
  EXPECT_FALSE(app.FindWindow("Debug"));
  // The function stays suspended; the session takes typing again.
  EXPECT_TRUE(Answers(app, "1+1", "2"));
}

// Menus opened and closed over and over across the bar, each closed by a
// click in the session's text: the program lives on, and typing still
// reaches the session.
TEST(FocusJourney, MenusOpenedAndClosedQuickly) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  const std::vector<std::string> titles = {"File", "Edit", "Debug", "Options", "Window", "Help"};
  const std::optional<WindowRow> session = app.FindWindow("ZELK Session");
  ASSERT_TRUE(session);
  // A point of the text well away from the lists the menus open under their
  // titles, so that the click lands on the text and chooses nothing.
  const os::Point text{session->bounds.right - 60, session->bounds.bottom - 60};
  for (int round = 0; round < 36 && app.Running(); ++round) {
    ASSERT_TRUE(app.OpenMenu(titles[size_t(round) % titles.size()])) << round;
    app.Click(text);
  }
  ASSERT_TRUE(app.Running()) << app.Errors();
  EXPECT_TRUE(app.WaitForActive("ZELK Session"));
  EXPECT_TRUE(Answers(app, "3×4", "12"));
}

// Every way a menu closes leaves the keys with the window that had them:
// Escape, a click away, and a choice.
TEST(FocusJourney, TheKeysComeBackAfterAMenu) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  ASSERT_TRUE(app.OpenMenu("Edit"));
  app.Key("Escape");
  EXPECT_TRUE(app.WaitForActive("ZELK Session"));
  EXPECT_TRUE(Answers(app, "1+1", "2"));
  ASSERT_TRUE(app.OpenMenu("Window"));
  ASSERT_TRUE(app.ClickIn("ZELK Session", {500, 400}));
  EXPECT_TRUE(app.WaitForActive("ZELK Session"));
  EXPECT_TRUE(Answers(app, "2+2", "4"));
  ASSERT_TRUE(app.ChooseMenu("Options", "Font Size"));
  app.Key("Escape Escape");
  EXPECT_TRUE(app.WaitForActive("ZELK Session"));
  EXPECT_TRUE(Answers(app, "3+3", "6"));
  // The keys' window has lost them to nowhere: a click gives them back.
  FocusNowhere();
  ASSERT_TRUE(app.ClickIn("ZELK Session", {500, 400}));
  EXPECT_TRUE(app.WaitForActive("ZELK Session"));
  EXPECT_TRUE(Answers(app, "4+4", "8"));
}

// A window another program destroys is closed as its close box would
// close it (a dialog is cancelled, an editor closes); the program goes on.
TEST(FocusJourney, WindowsClosedFromOutside) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine(")EDIT FOO");
  ASSERT_TRUE(app.WaitForActive("Edit"));
  const std::optional<WindowRow> editor = app.FindWindow("Edit");
  ASSERT_TRUE(editor);
  EXPECT_EQ(RunTool({"xdotool", "windowclose", std::to_string(editor->handle)}), 0);
  EXPECT_TRUE(app.WaitForNoWindow("Edit"));
  EXPECT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle() << " / " << app.FocusTitle();
  ASSERT_TRUE(app.ChooseMenu("Options", "Preferences"));
  ASSERT_TRUE(app.WaitForActive("Preferences"));
  const std::optional<WindowRow> preferences = app.FindWindow("Preferences");
  ASSERT_TRUE(preferences);
  EXPECT_EQ(RunTool({"xdotool", "windowclose", std::to_string(preferences->handle)}), 0);
  EXPECT_TRUE(app.WaitForNoWindow("Preferences"));
  EXPECT_TRUE(app.WaitForActive("ZELK Session"));
  EXPECT_TRUE(Answers(app, "5+5", "10"));
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// While a modal dialog runs, the application's other windows take no
// input: a click on the session brings the dialog forward, and the keys
// (the session's Command keys among them) stay with the dialog.
TEST(FocusJourney, AModalDialogHolds) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  ASSERT_TRUE(app.ChooseMenu("Options", "Preferences"));
  ASSERT_TRUE(app.WaitForActive("Preferences"));
  const std::string before = app.SessionText();
  ASSERT_TRUE(app.ClickIn("ZELK Session", {600, 450}));
  EXPECT_TRUE(app.WaitForActive("Preferences"));
  app.Key("ctrl+o ctrl+q");
  app.Type("7+7");
  EXPECT_TRUE(app.StaysActive("Preferences", 700)) << app.ActiveTitle();
  EXPECT_EQ(ModalWindows(app), 1);
  EXPECT_EQ(app.SessionText(), before);
  app.Screenshot("preferences");
  ASSERT_TRUE(app.ClickControl("Preferences", "Cancel"));
  EXPECT_TRUE(app.WaitForNoWindow("Preferences"));
  EXPECT_TRUE(app.WaitForActive("ZELK Session"));
  EXPECT_TRUE(Answers(app, "7+7", "14"));
}

// Whether the server shows an X window (mapped, its frame too).
bool Viewable(unsigned long handle) {
  std::string out;
  return RunTool({"xwininfo", "-id", std::to_string(handle)}, 10000, &out) == 0 &&
         out.find("Map State: IsViewable") != std::string::npos;
}

// The place of a window on the server, its frame's when it has one.
std::optional<os::Rect> ServerBounds(unsigned long handle) {
  std::string out;
  if (RunTool({"xdotool", "getwindowgeometry", std::to_string(handle)}, 5000, &out) != 0) return std::nullopt;
  os::Point at, size;
  const size_t position = out.find("Position: "), geometry = out.find("Geometry: ");
  if (position == std::string::npos || geometry == std::string::npos ||
      std::sscanf(out.c_str() + position, "Position: %d,%d", &at.h, &at.v) != 2 ||
      std::sscanf(out.c_str() + geometry, "Geometry: %dx%d", &size.h, &size.v) != 2)
    return std::nullopt;
  return os::Rect{at.v, at.h, at.v + size.v, at.h + size.h};
}

// A modal dialog gone from the screen comes back: minimised by the window
// manager (which takes the window it belongs to along) or, with none,
// unmapped from outside; or moved off the screen.  A click on another
// window of the application, or a key there (the Quit key among them),
// brings it onto the screen and in front, and it can be answered.
TEST(FocusJourney, AModalDialogOffTheScreenComesBack) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  // An editor beside the session: a window the dialog does not belong to.
  app.TypeLine(")EDIT ELSEWHERE");
  ASSERT_TRUE(app.WaitForActive("Edit"));
  const std::optional<WindowRow> editor = app.FindWindow("Edit");
  ASSERT_TRUE(editor);
  const os::Point inEditor{editor->bounds.left + 40, editor->bounds.top + 60};
  struct Away {
    const char* name;
    std::vector<std::string> command;  // xdotool's, the dialog's window id last
    bool moved;
  };
  const std::vector<Away> ways =
      WindowManagerRuns() ? std::vector<Away>{{"minimised", {"windowminimize"}, false},
                                              {"moved off the screen", {"windowmove", "-3000", "-3000"}, true}}
                          : std::vector<Away>{{"unmapped", {"windowunmap"}, false},
                                              {"moved off the screen", {"windowmove", "3000", "3000"}, true}};
  for (const Away& away : ways) {
    for (const bool click : {true, false}) {
      SCOPED_TRACE(std::string(away.name) + (click ? ", a click on the editor" : ", the Quit key"));
      // With no window manager the keys go nowhere once the dialog is
      // unmapped.
      if (!click && !away.moved && !WindowManagerRuns()) continue;
      ASSERT_TRUE(app.ClickIn("ZELK Session", {600, 450}));
      ASSERT_TRUE(app.WaitForActive("ZELK Session"));
      ASSERT_TRUE(app.ChooseMenu("Options", "Preferences"));
      ASSERT_TRUE(app.WaitForActive("Preferences"));
      const unsigned long handle = app.FindWindow("Preferences")->handle;
      std::vector<std::string> command{"xdotool"};
      command.push_back(away.command[0]);
      command.push_back(std::to_string(handle));
      command.insert(command.end(), away.command.begin() + 1, away.command.end());
      EXPECT_EQ(RunTool(command), 0);
      // A window manager keeps a corner of the dialog in view.
      const os::Rect screen{0, 0, 800, 1280};
      if (away.moved) {
        EXPECT_TRUE(app.WaitFor([&] {
          const std::optional<os::Rect> at = ServerBounds(handle);
          return at && !screen.Contains({(at->left + at->right) / 2, (at->top + at->bottom) / 2});
        })) << "the dialog was not moved off";
      }
      if (click) {
        app.Click(inEditor);
      } else {
        app.Key("ctrl+q");
      }
      EXPECT_TRUE(app.WaitFor([&] {
        const std::optional<os::Rect> at = ServerBounds(handle);
        return Viewable(handle) && at && at->Intersect(screen) == *at;
      })) << "the dialog stays off the screen";
      EXPECT_TRUE(app.WaitForActive("Preferences")) << app.ActiveTitle();
      app.Screenshot(std::string(away.moved ? "moved" : "gone") +
                     (click ? "-back-after-click" : "-back-after-quit-key"));
      ASSERT_TRUE(app.ClickControl("Preferences", "Cancel"));
      EXPECT_TRUE(app.WaitForNoWindow("Preferences"));
    }
  }
  ASSERT_TRUE(app.ClickIn("ZELK Session", {600, 450}));
  ASSERT_TRUE(app.WaitForActive("ZELK Session"));
  EXPECT_TRUE(Answers(app, "6+6", "12"));
  EXPECT_TRUE(app.Running());
}

// A modal dialog stands above the window it was asked from and keeps the
// keys whether or not a window manager runs, also one that starts after
// the program (which then takes the program's windows over) and when it
// ends again: a click on the session leaves the dialog in front.
TEST(FocusJourney, AModalDialogStaysAboveItsOwnerAsAWindowManagerComesAndGoes) {
  if (WindowManagerRuns()) GTEST_SKIP() << "the journey starts and ends a window manager of its own";
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  const unsigned long session = app.FindWindow("ZELK Session")->handle;
  std::optional<StartedWindowManager> manager;
  manager.emplace();
  ASSERT_TRUE(manager->Running()) << "openbox did not start";
  ASSERT_TRUE(app.WaitFor([&] { return ManagedByWindowManager(session); }, 10000));
  for (const bool managed : {true, false}) {
    SCOPED_TRACE(managed ? "openbox came" : "openbox went");
    if (!managed) manager.reset();
    ASSERT_TRUE(app.ClickIn("ZELK Session", {500, 400}));
    ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
    struct Dialog {
      const char* menu;
      const char* item;
      const char* title;
    };
    for (const Dialog& d : {Dialog{"File", "Save As", "Save"}, Dialog{"File", "Preferences", "Preferences"}}) {
      SCOPED_TRACE(d.title);
      ASSERT_TRUE(app.ChooseMenu(d.menu, d.item));
      ASSERT_TRUE(app.WaitForActive(d.title)) << app.ActiveTitle();
      const unsigned long dialog = app.FindWindow(d.title, true)->handle;
      EXPECT_TRUE(app.WaitFor([&] { return StackedAbove(dialog, session); })) << "the dialog opened behind";
      app.Screenshot(std::string(managed ? "managed-" : "unmanaged-") + d.title);
      // A click on the session, where the dialog leaves it uncovered.
      const std::optional<WindowRow> shown = app.FindWindow("ZELK Session");
      ASSERT_TRUE(shown);
      app.Click({shown->bounds.left + 20, shown->bounds.bottom - 40});
      EXPECT_TRUE(app.StaysActive(d.title, 700)) << app.ActiveTitle();
      EXPECT_TRUE(StackedAbove(dialog, session)) << "the session came over the dialog";
      app.Key("Escape");
      ASSERT_TRUE(app.WaitForNoWindow(d.title, 5000, true));
      ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
    }
  }
  EXPECT_TRUE(Answers(app, "8+8", "16"));
}

// A message box at start-up (a keymap that cannot be read) stays in front
// and takes the click on its button; then the splash goes and the session
// takes the keys, none lost.
TEST(FocusJourney, TheSplashGoesAfterAStartUpMessageBox) {
  App app("*std_keymap: /nonexistent/k.mkm\n", false);
  ASSERT_TRUE(app.Started());
  ASSERT_TRUE(app.WaitForActive("ZELK Error", 15000)) << app.Errors();
  EXPECT_TRUE(app.StaysActive("ZELK Error", 1000)) << app.ActiveTitle();
  app.Screenshot("startup-box");
  ASSERT_TRUE(app.ClickControl("ZELK Error", "OK"));
  ASSERT_TRUE(app.WaitForActive("ZELK Session", 8000)) << app.ActiveTitle();
  EXPECT_TRUE(app.StaysActive("ZELK Session", 1000));
  EXPECT_TRUE(app.WaitForNoWindow("ZELK", 5000, true)) << "the splash stays";
  app.TypeLine("'abcdefghijklmnopqrstuvwxyz'");
  EXPECT_TRUE(app.WaitForSessionText("\nabcdefghijklmnopqrstuvwxyz\n")) << app.SessionText();
}

}  // namespace
}  // namespace zelk::journey
