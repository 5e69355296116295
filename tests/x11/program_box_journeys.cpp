// Journeys of a program that waits in its own event loop while something
// goes wrong elsewhere: the program opens a child session on an
// interpreter server (on loopback, started and ended by its PID) and ticks
// in a ⎕WE loop, writing each tick to its session.  The server dying, or
// the child stopping in a box of its own, must not hold the ticks: the
// program hears onClose and reads status ¯1 without anyone clicking.  A
// helper or library an object needs that is missing is told by the
// program's error alone.
#include <signal.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "link/link_key.h"
#include "link/link_test_support.h"
#include "support/temporary_folder.h"
#include "x11/journey.h"

namespace zelk::journey {
namespace {

// The number of the last "tick N" the program wrote (0 before the first).
int LastTick(const std::string& text) {
  const size_t at = text.rfind("tick ");
  return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 5);
}

// Defines the program in the first session: TICKS N waits in ⎕WE for a
// fifth of a second N times, writing "tick I" after each wait; the child's
// events write what they carry.
void DefineProgram(App& app, const test::ServerProcess& server) {
  ASSERT_TRUE(test::WriteLinkKeyFile(app.Home() + "/config/ZELK", server.Key()));
  app.TypeLine("⎕FX 'TICKS N' 'I←0' 'L:X←⎕WE 0.2' 'I←I+1' '⎕←''tick '',⍕I' '→(I<N)/L'");
  ASSERT_TRUE(app.WaitForSessionText("\nTICKS\n", 10000)) << app.SessionText();
  app.TypeLine("⎕FX 'READY' '⎕←''ready '',⍕''T'' ⎕WI ''status'''");
  ASSERT_TRUE(app.WaitForSessionText("\nREADY\n", 10000)) << app.SessionText();
  app.TypeLine("⎕FX 'CLOSED' '⎕←''closed '',⍕''T'' ⎕WI ''status'''");
  ASSERT_TRUE(app.WaitForSessionText("\nCLOSED\n", 10000)) << app.SessionText();
  app.TypeLine("'T' ⎕WI 'New' 'APL' ('host' '127.0.0.1') ('port' " + std::to_string(server.port()) +
               ") ('onReady' 'READY') ('onClose' 'CLOSED') ('where' 0 0 20 40)");
  ASSERT_TRUE(app.WaitForSessionText("\n      ", 10000)) << app.SessionText();
}

// The server's session process dies while the program waits: its child
// session ends without a box, the program hears onClose with status ¯1,
// and its ticks never stop.
TEST(ProgramBoxJourney, AServerThatDiesEndsTheChildWithoutHoldingTheProgram) {
  test::ServerProcess server;
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  DefineProgram(app, server);
  app.TypeLine("'T' ⎕WI 'open' ⋄ TICKS 150");
  ASSERT_TRUE(app.WaitForSessionTextOf(0, "ready 1", 15000)) << app.SessionTextOf(0) << server.ErrorText();
  const std::vector<pid_t> sessions = server.SessionProcesses();
  ASSERT_EQ(sessions.size(), 1u) << server.ErrorText();
  const int before = LastTick(app.SessionTextOf(0));
  ASSERT_EQ(kill(sessions.front(), SIGKILL), 0);

  // The program hears the end at once, and nobody is asked to click.
  ASSERT_TRUE(app.WaitForSessionTextOf(0, "closed ¯1", 5000)) << app.SessionTextOf(0);
  EXPECT_FALSE(app.FindWindow("ZELK Error").has_value());
  app.Screenshot("child-ended");
  // Its ticks went on throughout, and go on.
  const int atClose = LastTick(app.SessionTextOf(0));
  EXPECT_TRUE(app.WaitFor([&] { return LastTick(app.SessionTextOf(0)) >= atClose + 5; }, 5000))
      << before << " " << atClose << "\n" << app.SessionTextOf(0);
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// The program interrupts a loop of its child: the child's session shows
// its stopped box, and the program goes on ticking while it is up.
TEST(ProgramBoxJourney, AChildsStoppedBoxDoesNotHoldTheProgram) {
  test::ServerProcess server;
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  DefineProgram(app, server);
  app.TypeLine("'T' ⎕WI 'open' ⋄ TICKS 10 ⋄ 'T' ⎕WI 'execute' '⎕FX ''LOOP'' ''X←⍕⎕AI ⋄ →1''' ⋄ TICKS 5 ⋄ "
               "'T' ⎕WI 'execute' 'LOOP' ⋄ TICKS 10 ⋄ 'T' ⎕WI 'interrupt' ⋄ TICKS 300");
  // The box is the child session's, named so ("From SESSION on SERVER:
  // Execution stopped").
  std::string stopped;
  ASSERT_TRUE(app.WaitFor([&] {
    for (const WindowRow& row : app.Windows())
      if (row.visible && row.title.rfind("From ", 0) == 0 && row.title.ends_with(": Execution stopped")) {
        stopped = row.title;
        return true;
      }
    return false;
  }, 30000)) << app.SessionTextOf(0) << server.ErrorText();
  app.Screenshot("child-stopped");
  const int atBox = LastTick(app.SessionTextOf(0));
  EXPECT_TRUE(app.WaitFor([&] { return LastTick(app.SessionTextOf(0)) >= atBox + 5; }, 5000))
      << atBox << "\n" << app.SessionTextOf(0);
  EXPECT_TRUE(app.FindWindow(stopped).has_value()) << "the box waits for its user";
  ASSERT_TRUE(app.ClickControl(stopped, "Stop"));
  EXPECT_TRUE(app.WaitForNoWindow(stopped));
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// The web-view helper is missing: a program that makes a Browser hears
// NONCE ERROR with the reason, and that is all; no box comes up to hold the
// user or grey the session's menus.
TEST(ProgramBoxJourney, AMissingBrowserHelperAnswersWithTheErrorAlone) {
  setenv("ZELK_WEBVIEW", "/nonexistent/zelk-webview", 1);
  App app;
  unsetenv("ZELK_WEBVIEW");
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("'F' ⎕WI 'new' 'Form' ('caption' 'Pages') ('scale' 3) ('where' 560 900 120 200)");
  ASSERT_TRUE(app.WaitForWindow("Pages", 10000)) << app.SessionText();
  // Back to the session: a click low in it, the caret to the end.
  const std::optional<WindowRow> session = app.FindWindow("ZELK Session");
  ASSERT_TRUE(session.has_value());
  app.Click({session->bounds.left + 30, session->bounds.bottom - 8});
  ASSERT_TRUE(app.WaitForActive("ZELK Session", 10000)) << app.ActiveTitle();
  app.Key("ctrl+End");
  app.TypeLine("'F.B' ⎕WI 'new' 'Browser' ('where' 0 0 100 200)");
  ASSERT_TRUE(app.WaitForSessionText("NONCE ERROR: The Browser object cannot show pages", 10000))
      << app.SessionText();
  // The next line runs as the user types it, and no box ever came.
  app.TypeLine("'after',⍕⍴'F' ⎕WI 'children'");
  EXPECT_TRUE(app.WaitForSessionText("\nafter0\n", 10000)) << app.SessionText();
  app.Screenshot("no-helper");
  EXPECT_FALSE(app.FindWindow("ZELK Error").has_value());
  EXPECT_TRUE(app.ActiveTitle().starts_with("ZELK Session")) << app.ActiveTitle();
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// GStreamer's plug-ins are missing (the process finds none where it looks):
// a program ticking in its own event loop tries to make a Movie at every
// tick and goes on, told by its error alone; no box comes up.  The user's
// own try shows the reason with the error.
TEST(ProgramBoxJourney, MissingMoviePlugInsAnswerWithTheErrorAlone) {
  test::TemporaryFolder media;
  const std::pair<const char*, std::string> settings[] = {
      {"GST_PLUGIN_SYSTEM_PATH_1_0", media.path() + "/no-plug-ins"},
      {"GST_PLUGIN_PATH_1_0", media.path() + "/no-plug-ins"},
      {"GST_REGISTRY_1_0", media.path() + "/registry.bin"},
  };
  for (const auto& [name, value] : settings) setenv(name, value.c_str(), 1);
  App app;
  for (const auto& [name, value] : settings) unsetenv(name);
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("⎕FX 'R←MAKE' 'R←''F.M'' ⎕WI ''new'' ''Movie'''");
  ASSERT_TRUE(app.WaitForSessionText("\nMAKE\n", 10000)) << app.SessionText();
  app.TypeLine("⎕FX 'TRIES N' 'I←0' 'L:X←⎕WE 0.2' 'I←I+1' 'X←''0'' ⎕EA ''MAKE''' '⎕←''try '',⍕I' '→(I<N)/L'");
  ASSERT_TRUE(app.WaitForSessionText("\nTRIES\n", 10000)) << app.SessionText();
  app.TypeLine("'F' ⎕WI 'new' 'Form' ('caption' 'Movies') ('scale' 3) ('where' 560 900 120 200)");
  ASSERT_TRUE(app.WaitForWindow("Movies", 10000)) << app.SessionText();
  // Back to the session: a click low in it, the caret to the end.
  const std::optional<WindowRow> session = app.FindWindow("ZELK Session");
  ASSERT_TRUE(session.has_value());
  app.Click({session->bounds.left + 30, session->bounds.bottom - 8});
  ASSERT_TRUE(app.WaitForActive("ZELK Session", 10000)) << app.ActiveTitle();
  app.Key("ctrl+End");
  app.TypeLine("TRIES 5");
  ASSERT_TRUE(app.WaitForSessionText("\ntry 5\n", 10000)) << app.SessionText();
  app.TypeLine("'F.M' ⎕WI 'new' 'Movie' ('where' 0 0 100 200)");
  // The reason follows the error's name (the line folds at the print width).
  ASSERT_TRUE(app.WaitForSessionText("LOGICAL UNIT NOT FOUND: Movies cannot be played: GStreamer's plug-in", 10000))
      << app.SessionText();
  app.TypeLine("'after',⍕⍴'F' ⎕WI 'children'");
  EXPECT_TRUE(app.WaitForSessionText("\nafter0\n", 10000)) << app.SessionText();
  app.Screenshot("no-plug-ins");
  EXPECT_FALSE(app.FindWindow("ZELK Error").has_value());
  EXPECT_TRUE(app.ActiveTitle().starts_with("ZELK Session")) << app.ActiveTitle();
  EXPECT_TRUE(app.Running()) << app.Errors();
}

}  // namespace
}  // namespace zelk::journey
