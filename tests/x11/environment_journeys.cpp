// Journeys through the environment's own windows: the workspace explorer
// and the properties of a name put on the screen, the session closed by its
// close box while an editor holds unsaved changes, a chart opened from its
// dialog, the dialogs opened over the session, the breakpoints dialog's
// face and frame, the context menu from the keys, an editor opened again
// where it was, and the explorer's list after a question left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "platform/os/window.h"
#include "x11/journey.h"

namespace zelk::journey {
namespace {

// The X server maps the window and it can be seen (not only made by the
// program): xwininfo's map state.
bool Viewable(unsigned long handle) {
  std::string out;
  if (RunTool({"xwininfo", "-id", std::to_string(handle)}, 5000, &out) != 0) return false;
  return out.find("Map State: IsViewable") != std::string::npos;
}

// A point an answer of the probe gives ("h v").
std::optional<os::Point> PointOf(const std::string& answer) {
  std::istringstream in(answer);
  os::Point p;
  if (!(in >> p.h >> p.v)) return std::nullopt;
  return p;
}

// The window once it has stopped moving (a window manager may still be
// placing it when it is first seen): two reads in a row agree.
std::optional<WindowRow> Placed(App& app, const std::string& title, bool exact = false) {
  std::optional<WindowRow> now = app.FindWindow(title, exact);
  app.WaitFor([&] {
    const std::optional<WindowRow> before = now;
    now = app.FindWindow(title, exact);
    return now && before && now->bounds == before->bounds;
  });
  return now;
}

os::Point Centre(const os::Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Options > Workspace Explorer shows its window, and Properties from a
// right click on a name shows the name's properties, both mapped by the X
// server (where the keys go afterwards is the focus journeys' part).
TEST(EnvironmentJourney, TheExplorerAndPropertiesAreShown) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("NAMEDVALUE←5");
  ASSERT_TRUE(app.WaitForSessionText("NAMEDVALUE←5\n      "));
  ASSERT_TRUE(app.ChooseMenu("Options", "Workspace Explorer"));
  ASSERT_TRUE(app.WaitForWindow("WS Explorer")) << app.ActiveTitle();
  const std::optional<WindowRow> explorer = app.FindWindow("WS Explorer");
  ASSERT_TRUE(explorer);
  EXPECT_TRUE(app.WaitFor([&] { return Viewable(explorer->handle); }));
  app.Screenshot("explorer");
  ASSERT_TRUE(app.CloseBox("WS Explorer"));
  ASSERT_TRUE(app.WaitForNoWindow("WS Explorer"));
  ASSERT_TRUE(app.WaitForActive("ZELK Session"));

  // Rows of the name fill the lower part of the session; a right click on
  // one offers the name's properties.
  ASSERT_TRUE(Answers(app, "40 10⍴'NAMEDVALUE'", "NAMEDVALUE"));
  const std::optional<WindowRow> session = app.FindWindow("ZELK Session");
  ASSERT_TRUE(session);
  const os::Point name{session->bounds.left + 30, session->bounds.top + session->bounds.Height() / 2};
  // The menu opens below the click: Open in Editor, Open Display Window,
  // Display as Chart, Open Watch Window, Properties (its fifth line, each
  // line 18 pixels high).  Nothing tells when the menu is up: a click that
  // came too soon is tried again.
  const bool opened = app.WaitFor([&] {
    app.Click(name, 3);
    app.Click({name.h + 50, name.v + 4 * 18 + 9});
    if (app.WaitForWindow("Properties", 1500, true)) return true;
    app.Key("Escape");
    return false;
  }, 10000);
  ASSERT_TRUE(opened) << app.ActiveTitle();
  const std::optional<WindowRow> properties = app.FindWindow("Properties", true);
  ASSERT_TRUE(properties);
  EXPECT_TRUE(app.WaitFor([&] { return Viewable(properties->handle); }));
  app.Screenshot("properties");
  // A click on the session closes the transient window and the session
  // takes the keys again.
  app.Click({session->bounds.right - 60, session->bounds.bottom - 60});
  EXPECT_TRUE(app.WaitForNoWindow("Properties", 5000, true));
  ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
  app.Key("ctrl+End");
  EXPECT_TRUE(Answers(app, "1+1", "2"));
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// The session's close box with an edited function open asks about the
// function first: Cancel keeps everything; Yes fixes the function, then
// the workspace question comes; with nothing unsaved only that question
// comes, and OK ends the program.
TEST(EnvironmentJourney, ClosingTheSessionAsksAboutAnUnsavedEditorFirst) {
  App app("*safety: True\n");
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine(")EDIT BAR");
  ASSERT_TRUE(app.WaitForActive("Edit"));
  app.Key("End Return");
  app.Type("1+1");
  ASSERT_TRUE(app.WaitFor([&] { return app.ActiveTitle().rfind("*Edit", 0) == 0; })) << app.ActiveTitle();

  ASSERT_TRUE(app.CloseBox("ZELK Session"));
  ASSERT_TRUE(app.WaitForActive("ZELK Warning")) << app.ActiveTitle();
  app.Screenshot("editor-question");
  EXPECT_NE(app.Ask("control ZELK Warning\tYes"), "");
  ASSERT_TRUE(app.ClickControl("ZELK Warning", "Cancel"));
  ASSERT_TRUE(app.WaitForNoWindow("ZELK Warning"));
  EXPECT_TRUE(app.FindWindow("*Edit"));
  ASSERT_TRUE(app.Running()) << app.Errors();

  ASSERT_TRUE(app.CloseBox("ZELK Session"));
  ASSERT_TRUE(app.WaitForActive("ZELK Warning")) << app.ActiveTitle();
  ASSERT_TRUE(app.ClickControl("ZELK Warning", "Yes"));
  // The workspace question: OK and Cancel, no Yes.
  ASSERT_TRUE(app.WaitFor([&] {
    const std::optional<WindowRow> box = app.FindWindow("ZELK Warning");
    return box && app.Ask("control ZELK Warning\tOK") != "";
  })) << app.ActiveTitle();
  EXPECT_EQ(app.Ask("control ZELK Warning\tYes"), "");
  ASSERT_TRUE(app.ClickControl("ZELK Warning", "Cancel"));
  ASSERT_TRUE(app.WaitForNoWindow("ZELK Warning"));
  ASSERT_TRUE(app.FindWindow("Edit"));
  EXPECT_FALSE(app.FindWindow("*Edit"));
  ASSERT_TRUE(app.CloseBox("Edit"));
  ASSERT_TRUE(app.WaitForNoWindow("Edit"));
  ASSERT_TRUE(app.WaitForActive("ZELK Session"));
  EXPECT_TRUE(Answers(app, "BAR", "2"));

  ASSERT_TRUE(app.CloseBox("ZELK Session"));
  ASSERT_TRUE(app.WaitForActive("ZELK Warning")) << app.ActiveTitle();
  EXPECT_EQ(app.Ask("control ZELK Warning\tYes"), "");
  ASSERT_TRUE(app.ClickControl("ZELK Warning", "OK"));
  EXPECT_TRUE(app.WaitFor([&] { return !app.Running(); }, 10000));
}

// Edit > Chart Variable... with nothing selected asks for the variable; the
// chart it opens is whole from its first paint, its menu bar at the top,
// and keeps its size when the user clicks it.
TEST(EnvironmentJourney, AChartFromTheChartDialogIsWholeAtOnce) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("V←5 3⍴15");
  ASSERT_TRUE(app.WaitForSessionText("V←5 3⍴15\n      "));
  ASSERT_TRUE(app.ChooseMenu("Edit", "Chart Variable"));
  ASSERT_TRUE(app.WaitForWindow("Chart Variable", 5000, true)) << app.ActiveTitle();
  // The list's first name, then Chart: the list stands above and left of
  // the button (the dialog's view puts its first row 148 pixels left of the
  // button's middle and 218 above it).
  const std::optional<os::Point> chart = PointOf(app.Ask("control Chart Variable\tChart"));
  ASSERT_TRUE(chart);
  app.Click({chart->h - 148, chart->v - 218});
  ASSERT_TRUE(app.ClickControl("Chart Variable", "Chart"));
  ASSERT_TRUE(app.WaitForWindow("Chart CLEAR WS:V"));
  const std::optional<WindowRow> first = app.FindWindow("Chart CLEAR WS:V");
  ASSERT_TRUE(first);
  app.Screenshot("chart");
  app.Click(Centre(first->bounds));
  ASSERT_TRUE(app.WaitForActive("Chart CLEAR WS:V")) << app.ActiveTitle();
  const std::optional<WindowRow> clicked = Placed(app, "Chart CLEAR WS:V");
  ASSERT_TRUE(clicked);
  EXPECT_EQ(clicked->bounds.Height(), first->bounds.Height());
  EXPECT_EQ(clicked->bounds.Width(), first->bounds.Width());
  EXPECT_EQ(app.Ask("titles"), "File\nEdit\nChart\nWindow\nHelp\n");
}

// A window opened from the Display Variable or the Chart Variable dialog
// comes to the front with the keys (its menus live, typing reaching it),
// with a window manager or without one, as one a program opens does.
TEST(EnvironmentJourney, AWindowFromTheDisplayOrChartDialogTakesTheKeys) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("V←5 3⍴15");
  ASSERT_TRUE(app.WaitForSessionText("V←5 3⍴15\n      "));
  struct Launch {
    const char* item;
    const char* button;
    const char* window;
  };
  for (const Launch& l : {Launch{"Display Variable", "Display", "Display CLEAR WS:V"},
                          Launch{"Chart Variable", "Chart", "Chart CLEAR WS:V"}}) {
    SCOPED_TRACE(l.item);
    ASSERT_TRUE(app.ChooseMenu("Edit", l.item));
    ASSERT_TRUE(app.WaitForActive(l.item)) << app.ActiveTitle();
    // The list's first name, then the dialog's button: the list stands
    // above and left of the button (its first row 148 pixels left of the
    // button's middle and 218 above it).
    const std::optional<os::Point> button = PointOf(app.Ask(std::string("control ") + l.item + "\t" + l.button));
    ASSERT_TRUE(button);
    app.Click({button->h - 148, button->v - 218});
    ASSERT_TRUE(app.ClickControl(l.item, l.button));
    ASSERT_TRUE(app.WaitForWindow(l.window)) << app.ActiveTitle();
    EXPECT_TRUE(app.WaitForActive(l.window)) << app.ActiveTitle() << " / " << app.FocusTitle();
    EXPECT_TRUE(app.StaysActive(l.window, 700)) << app.ActiveTitle() << " / " << app.FocusTitle();
    app.Screenshot(l.button);
    ASSERT_TRUE(app.CloseBox(l.window));
    ASSERT_TRUE(app.WaitForNoWindow(l.window)) << app.ActiveTitle();
    ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
  }
}

// Preferences, the Display Variable dialog, the Save As dialog, the
// breakpoints dialog, the About box and Find and Replace open centred over
// the session moved away from where it opened, with a window manager or
// without one, and Escape closes each; Shift+F10 opens the context menu of
// the name at the caret.
TEST(EnvironmentJourney, DialogsOpenOverTheSessionAndShiftF10OpensTheContextMenu) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  // The session lower right, where no dialog stands by itself (a window
  // manager still placing it may move it back: asked again until it holds).
  const std::optional<WindowRow> opened = Placed(app, "ZELK Session");
  ASSERT_TRUE(opened);
  const int left = 482, top = std::max(0, std::min(470, 760 - opened->bounds.Height()));
  const auto moved = [&] {
    const std::optional<WindowRow> now = app.FindWindow("ZELK Session");
    return now && std::abs(now->bounds.left - left) <= 30 && std::abs(now->bounds.top - top) <= 60;
  };
  for (int attempt = 0; attempt < 10 && !moved(); ++attempt) {
    RunTool({"xdotool", "windowmove", std::to_string(opened->handle), std::to_string(left), std::to_string(top)});
    app.WaitFor(moved, 1000);
  }
  ASSERT_TRUE(moved()) << "the session did not move";
  Placed(app, "ZELK Session");
  struct Dialog {
    const char* menu;
    const char* item;
    const char* title;
  };
  for (const Dialog& d : {Dialog{"Options", "Preferences", "Preferences"},
                          Dialog{"Edit", "Display Variable", "Display Variable"},
                          Dialog{"File", "Save As", "Save"}, Dialog{"Debug", "Breakpoints", "Breakpoints"},
                          Dialog{"File", "About ZELK", "About ZELK"},
                          Dialog{"Edit", "Find and Replace", "Find and Replace"}}) {
    SCOPED_TRACE(d.title);
    ASSERT_TRUE(app.ChooseMenu(d.menu, d.item));
    ASSERT_TRUE(app.WaitForWindow(d.title, 5000, true)) << app.ActiveTitle();
    const std::optional<WindowRow> dialog = Placed(app, d.title, true);
    const std::optional<WindowRow> session = app.FindWindow("ZELK Session");
    ASSERT_TRUE(dialog && session);
    app.Screenshot(d.title);
    EXPECT_NEAR(Centre(dialog->bounds).h, Centre(session->bounds).h, 4);
    EXPECT_NEAR(Centre(dialog->bounds).v, Centre(session->bounds).v, 4);
    app.Key("Escape");
    ASSERT_TRUE(app.WaitForNoWindow(d.title, 5000, true));
    ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
  }

  app.TypeLine("NAMED←1");
  ASSERT_TRUE(app.WaitForSessionText("NAMED←1\n      "));
  app.Type("NAMED");
  const auto popupShown = [&] {
    for (const WindowRow& row : app.Windows())
      if (row.visible && row.kind == int(os::WindowKind::Popup)) return true;
    return false;
  };
  app.Key("shift+F10");
  ASSERT_TRUE(app.WaitFor(popupShown)) << "Shift+F10 opened no menu";
  app.Screenshot("context-menu");
  app.Key("Escape");
  EXPECT_TRUE(app.WaitFor([&] { return !popupShown(); }));
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// The breakpoints dialog, opened from the Debug menu over the session,
// stands apart from the session's white in the face grey of the theme's
// panes inside a dark frame, with or without a window manager's frame; its
// lists are framed and show the stop set.
TEST(EnvironmentJourney, TheBreakpointsDialogStandsApartFromTheSession) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("⎕FX 'R←F' 'R←1' 'R←2'");
  ASSERT_TRUE(app.WaitForSessionText("\nF\n"));
  app.TypeLine("2 ⎕STOP 'F'");
  ASSERT_TRUE(app.WaitForSessionText("\n2\n      "));
  ASSERT_TRUE(app.ChooseMenu("Debug", "Breakpoints"));
  ASSERT_TRUE(app.WaitForWindow("Breakpoints", 5000, true)) << app.ActiveTitle();
  const std::optional<WindowRow> dialog = Placed(app, "Breakpoints", true);
  const std::optional<WindowRow> session = app.FindWindow("ZELK Session");
  ASSERT_TRUE(dialog && session);
  const os::Rect& d = dialog->bounds;
  // Between the list of stops and the button row, right of Clear All: no
  // control there, only the dialog's own face.
  const os::Point face{d.left + 300, d.top + 175};
  // The session's text area below the dialog.
  const os::Point sessionPoint{(session->bounds.left + session->bounds.right) / 2, session->bounds.bottom - 30};
  ASSERT_GT(sessionPoint.v, d.bottom);
  EXPECT_TRUE(app.WaitFor([&] { return ScreenPixel(face) == 0xDDDDDD; })) << std::hex << ScreenPixel(face);
  EXPECT_NE(ScreenPixel(face), ScreenPixel(sessionPoint));
  // The frame: the content's edge and the left edge of each list.
  EXPECT_EQ(ScreenPixel({d.left, d.top + 175}), 0x444444) << std::hex << ScreenPixel({d.left, d.top + 175});
  for (const int listMiddle : {d.top + 26 + 65, d.top + 212 + 35}) {
    const int edge = ScreenPixel({d.left + 12, listMiddle});
    EXPECT_NE(edge, 0xDDDDDD) << std::hex << edge;
    EXPECT_NE(edge, 0xFFFFFF) << std::hex << edge;
  }
  app.Screenshot("breakpoints");
  app.Key("Escape");
  ASSERT_TRUE(app.WaitForNoWindow("Breakpoints", 5000, true));
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// An editor closed and opened again comes back where it was, the same
// size, inside a window manager's frame as without one.
TEST(EnvironmentJourney, AnEditorReopensWhereItWasClosed) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  std::optional<os::Rect> first;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    app.TypeLine(")EDIT REOPENED");
    ASSERT_TRUE(app.WaitForActive("Edit")) << app.ActiveTitle();
    const std::optional<WindowRow> editor = Placed(app, "Edit");
    ASSERT_TRUE(editor);
    if (first) {
      EXPECT_EQ(editor->bounds, *first);
    } else {
      first = editor->bounds;
    }
    app.Key("ctrl+w");
    ASSERT_TRUE(app.WaitForNoWindow("Edit"));
    ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
  }
}

// The explorer's list and pane agree when the question about unsaved
// changes is left: with L open and a line added, a click on V asks "Save
// changes to L?"; Escape (Cancel) keeps the edits and the list goes back to
// L, so that a click on V asks again; No then shows V.
TEST(EnvironmentJourney, TheExplorersListGoesBackToTheObjectShownAfterCancel) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  ASSERT_TRUE(Answers(app, "⎕FX 'L' 'A←1'", "L"));
  app.TypeLine("V←⍳3");
  ASSERT_TRUE(app.WaitForSessionText("V←⍳3\n      "));
  ASSERT_TRUE(app.ChooseMenu("Options", "Workspace Explorer"));
  ASSERT_TRUE(app.WaitForActive("WS Explorer")) << app.ActiveTitle();
  app.Screenshot("explorer-opened");
  const auto clickNode = [&](const std::string& name) {
    std::optional<os::Point> at;
    const bool found = app.WaitFor([&] { return (at = PointOf(app.Ask("treenode WS Explorer\t" + name))).has_value(); });
    if (found) app.Click(*at);
    return found;
  };
  const auto selected = [&] { return app.Ask("treeselected WS Explorer"); };
  ASSERT_TRUE(clickNode("L"));
  ASSERT_TRUE(app.WaitFor([&] { return selected() == "L"; })) << selected();
  // A line added at the end of L's text.
  const std::optional<WindowRow> explorer = Placed(app, "WS Explorer");
  ASSERT_TRUE(explorer);
  app.Click({explorer->bounds.right - 60, explorer->bounds.bottom - 60});
  app.Key("ctrl+End");
  app.Key("Return");
  app.Type("B←2");
  ASSERT_TRUE(clickNode("V"));
  ASSERT_TRUE(app.WaitForActive("ZELK Warning")) << app.ActiveTitle();
  app.Screenshot("save-question");
  app.Key("Escape");
  ASSERT_TRUE(app.WaitForNoWindow("ZELK Warning")) << app.ActiveTitle();
  EXPECT_TRUE(app.WaitFor([&] { return selected() == "L"; })) << selected();
  app.Screenshot("after-cancel");
  // Asked again, No drops the edits and V is shown.
  ASSERT_TRUE(clickNode("V"));
  ASSERT_TRUE(app.WaitForActive("ZELK Warning")) << "the second click did nothing";
  ASSERT_TRUE(app.ClickControl("ZELK Warning", "No"));
  ASSERT_TRUE(app.WaitForNoWindow("ZELK Warning")) << app.ActiveTitle();
  EXPECT_TRUE(app.WaitFor([&] { return selected() == "V"; })) << selected();
  app.Screenshot("after-no");
  EXPECT_TRUE(app.Running()) << app.Errors();
}

}  // namespace
}  // namespace zelk::journey
