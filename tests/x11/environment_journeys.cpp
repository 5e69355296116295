// Journeys through the environment's own windows: the workspace explorer
// and the properties of a name put on the screen, and the session closed by
// its close box while an editor holds unsaved changes.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "x11/journey.h"

namespace zelk::journey {
namespace {

// Types a line and waits for its answer in the session.
bool Answers(App& app, const std::string& line, const std::string& answer) {
  app.TypeLine(line);
  return app.WaitForSessionText("      " + line + "\n" + answer + "\n");
}

// The X server maps the window and it can be seen (not only made by the
// program): xwininfo's map state.
bool Viewable(unsigned long handle) {
  std::string out;
  if (RunTool({"xwininfo", "-id", std::to_string(handle)}, 5000, &out) != 0) return false;
  return out.find("Map State: IsViewable") != std::string::npos;
}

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

}  // namespace
}  // namespace zelk::journey
