// The window manager ends under a running session, tidily or killed: the
// windows it framed go on working (moved, raised, a dialog opened and
// closed, lines typed), and the X errors about the frames and the check
// window that went with it are not written to standard error.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "x11/journey.h"

namespace zelk::journey {
namespace {

TEST(WindowManagerEndJourney, NoXErrorIsReportedOnceTheManagerHasGone) {
  if (WindowManagerRuns()) GTEST_SKIP() << "the journey starts and ends a window manager of its own";
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  ASSERT_TRUE(
      Answers(app, "'#' ⎕WI 'scale' 3 ⋄ 'F' ⎕WI 'new' 'Form' ('caption' 'Framed') ('where' 100 500 150 250)", ""));
  ASSERT_TRUE(app.WaitForActive("Framed")) << app.ActiveTitle();
  const unsigned long session = app.FindWindow("ZELK Session")->handle;
  const unsigned long form = app.FindWindow("Framed", true)->handle;
  int round = 0;
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "openbox killed" : "openbox ended");
    const std::string name = killed ? "killed" : "ended";
    ++round;
    {
      StartedWindowManager manager;
      ASSERT_TRUE(manager.Running()) << "openbox did not start";
      ASSERT_TRUE(app.WaitFor([&] { return ManagedByWindowManager(session) && ManagedByWindowManager(form); },
                              10000));
      app.Screenshot(name + "-framed");
      if (killed) {
        manager.Kill();
      } else {
        manager.Stop();
      }
    }
    ASSERT_TRUE(app.WaitFor([&] { return !FramedByWindowManager(session) && !FramedByWindowManager(form); },
                            10000));
    // The form moved and raised, the session's Preferences opened and
    // closed, a line typed: everything answers.
    // Moved half under the session, then clicked where it shows.
    EXPECT_EQ(RunTool({"xdotool", "windowmove", std::to_string(form), "900", std::to_string(160 + 60 * round)}), 0);
    ASSERT_TRUE(app.ClickIn("ZELK Session", {500, 400}));
    ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
    ASSERT_TRUE(app.ChooseMenu("File", "Preferences"));
    ASSERT_TRUE(app.WaitForActive("Preferences")) << app.ActiveTitle();
    app.Screenshot(name + "-dialog");
    app.Key("Escape");
    ASSERT_TRUE(app.WaitForNoWindow("Preferences", 5000, true));
    ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
    ASSERT_TRUE(Answers(app, "2+2", "4")) << app.SessionText();
    ASSERT_TRUE(app.ClickIn("Framed", {200, 40}));
    ASSERT_TRUE(app.WaitForActive("Framed")) << app.ActiveTitle();
    EXPECT_TRUE(StackedAbove(form, session)) << "the form was not raised";
    // Some seconds of work without a manager: the program asks now and
    // then whether one runs.
    EXPECT_TRUE(app.StaysActive("Framed", 3000)) << app.ActiveTitle();
    app.Screenshot(name + "-after");
    EXPECT_EQ(app.Errors().find("X error"), std::string::npos) << app.Errors();
  }
  EXPECT_TRUE(app.Running()) << app.Errors();
}

}  // namespace
}  // namespace zelk::journey
