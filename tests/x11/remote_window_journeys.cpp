// A remote session's program window on a real X server: a child task on a
// zelk-server the test starts on loopback (ended by its PID) makes a form
// with a button; a real click on the button runs the button's handler in
// the server, whose output shows in the child's session window.  The
// form's title names the child session and its server.
#include <gtest/gtest.h>

#include <string>

#include "journey.h"
#include "link/link_key.h"
#include "link/link_test_support.h"

namespace zelk::journey {
namespace {

TEST(RemoteWindowJourney, AClickOnTheServersButtonRunsItsHandlerThere) {
  test::ServerProcess server;
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  // The user gives the client the server's key.
  ASSERT_TRUE(test::WriteLinkKeyFile(app.Home() + "/config/ZELK", server.Key()));
  app.TypeLine("'T' ⎕WI 'New' 'APL' ('host' '127.0.0.1') ('port' " + std::to_string(server.port()) +
               ") ('visible' 1) ⋄ 'T' ⎕WI 'open'");
  // The child's session window comes to the front; the user types the
  // program there: a form with a button, and a wait on the form.
  ASSERT_TRUE(app.WaitForSessionTextOf(1, "CLEAR WS\n      ", 15000)) << app.SessionText() << app.Errors();
  app.TypeLine("'F' ⎕WI 'New' 'Form' ('caption' 'Remote form') ('scale' 3) ('size' 120 240) ⋄ "
               "'F.B' ⎕WI 'New' 'Button' ('caption' 'Press') ('onClick' '⎕←''pressed in the server''') ⋄ "
               "X←⎕WE 'F'");
  // The form's title says whose it is: the child session's, on its server.
  std::string child;
  for (const WindowRow& row : app.Windows())
    if (row.title.rfind(SessionTitle(2, true), 0) == 0) child = row.title;
  ASSERT_NE(child, "");
  const std::string form = "From " + child + " on 127.0.0.1 port " + std::to_string(server.port()) + ": Remote form";
  ASSERT_TRUE(app.WaitForWindow(form, 15000))
      << app.Errors() << "\n--\n" << app.SessionText() << "\n--\n" << app.SessionTextOf(1);
  app.Screenshot("remote-form");
  ASSERT_TRUE(app.ClickControl(form, "Press"));
  EXPECT_TRUE(app.WaitForSessionTextOf(1, "pressed in the server\n", 10000)) << app.SessionTextOf(1);
  app.Screenshot("after-press");
  EXPECT_TRUE(app.Running());
}

}  // namespace
}  // namespace zelk::journey
