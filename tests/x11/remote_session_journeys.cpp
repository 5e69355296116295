// Child sessions on an interpreter server, opened from the session as a
// user types them: a function of the server's workspace edited with real
// keys in the editor, saved, run and stepped in the child session, a
// shell command the server asks for answered in the client's box, a task
// of this machine the server may start and function keys it may set only
// once the user allows it in Preferences.  The server runs on loopback,
// started and ended by its PID.  A child session saved as an application
// runs on its own.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "link/link_key.h"
#include "link/link_test_support.h"
#include "x11/journey.h"

namespace zelk::journey {
namespace {

// The server's key where the application looks for it, as a user copies
// the key file.
bool GiveKey(const App& app, const test::ServerProcess& server) {
  return test::WriteLinkKeyFile(app.Home() + "/config/ZELK", server.Key());
}

// Opens a child session on the server as a user types it in the first
// session; answers the child's window title, empty when it did not come to
// the front.
std::string OpenChild(App& app, const test::ServerProcess& server) {
  if (!GiveKey(app, server)) return "";
  app.TypeLine("'T' ⎕WI 'New' 'APL' ('host' '127.0.0.1') ('port' " + std::to_string(server.port()) + ")");
  app.TypeLine("'T' ⎕WI 'open'");
  // Once a second session is open the first is titled "ZELK Session 1".
  std::string child;
  app.WaitFor([&] {
    for (const WindowRow& row : app.Windows())
      if (row.active && row.title.find("Session") != std::string::npos && row.title != "ZELK Session" &&
          row.title.find("Session 1") == std::string::npos) {
        child = row.title;
        return true;
      }
    return false;
  }, 15000);
  if (child.empty()) return "";
  const bool cleared =
      app.WaitFor([&] { return app.Ask("sessionof " + child).find("CLEAR WS") != std::string::npos; }, 10000);
  return cleared ? child : "";
}

// Allows what a server session asks for on the Workspace page of
// Preferences, as a user does: a click on the tab, the pop-up `list` opened
// and Allow chosen with the keys (it opens on its current item, Refuse;
// Allow is two lines down), OK.  The preference file then holds `setting`.
void AllowOnTheWorkspacePage(App& app, const std::string& list, const std::string& setting,
                             const std::string& screenshot) {
  ASSERT_TRUE(app.ChooseMenu("Options", "Preferences"));
  ASSERT_TRUE(app.WaitForActive("Preferences")) << app.ActiveTitle();
  ASSERT_TRUE(app.ClickControl("Preferences", "Workspace"));
  ASSERT_TRUE(app.WaitFor([&] { return app.ClickControl("Preferences", list); }));
  app.Key("Down Down Return");
  app.Screenshot(screenshot);
  ASSERT_TRUE(app.ClickControl("Preferences", "OK"));
  ASSERT_TRUE(app.WaitForNoWindow("Preferences"));
  const std::string preferences = test::ReadWholeFile(app.Home() + "/config/ZELK/ZELK Preferences");
  EXPECT_NE(preferences.find(setting + ": allow"), std::string::npos) << preferences;
}

// The first session (the user's own) in front, by a click low in it.
bool ToFirstSession(App& app) {
  const std::optional<WindowRow> first = app.FindWindow("ZELK Session 1");
  if (!first) return false;
  app.Click({first->bounds.left + 30, first->bounds.bottom - 8});
  return app.WaitForActive(first->title, 10000);
}

// The user's own session goes on while a child session's program waits:
// brought in front, it takes a line and shows its answer.
void FirstSessionAnswers(App& app, const std::string& line, const std::string& answer) {
  ASSERT_TRUE(ToFirstSession(app)) << app.ActiveTitle();
  app.TypeLine(line);
  EXPECT_TRUE(app.WaitForSessionText(answer, 10000)) << app.SessionText();
}

// The child session chosen in the Window menu comes in front with `front`
// (its own window, or the box or dialog its program shows) active.
void BackFromTheWindowMenu(App& app, const std::string& child, const std::string& front) {
  ASSERT_TRUE(app.ChooseMenu("Window", child));
  ASSERT_TRUE(app.WaitForActive(front, 10000)) << app.ActiveTitle();
}

// The user's own session goes on while a child session's program waits:
// it takes a line and shows its answer when he goes to it by a click, and
// again each time he goes from `front` (the child's window, box or dialog,
// which the child session chosen in his Window menu brings in front) back
// to it by every other road there is (under a window manager its
// activation, its title bar, Alt+Tab).  Ends with `front` in front.
void FirstSessionAnswersByEveryRoad(App& app, const std::string& child, const std::string& front,
                                    const std::string& line, const std::string& answer) {
  ASSERT_NO_FATAL_FAILURE(FirstSessionAnswers(app, line, answer));
  for (const RoadBack& road : RoadsBack()) {
    SCOPED_TRACE(road.name);
    ASSERT_NO_FATAL_FAILURE(BackFromTheWindowMenu(app, child, front));
    const std::optional<WindowRow> first = app.FindWindow("ZELK Session 1");
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(road.take(app, *first, app.FindWindow(front)));
    ASSERT_TRUE(app.WaitForActive(first->title, 10000)) << app.ActiveTitle();
    const size_t answers = Count(app.SessionText(), answer);
    app.TypeLine(line);
    EXPECT_TRUE(app.WaitFor([&] { return Count(app.SessionText(), answer) > answers; }, 10000)) << app.SessionText();
  }
  ASSERT_NO_FATAL_FAILURE(BackFromTheWindowMenu(app, child, front));
}

// Closes the child session with its close box; the user agrees to lose its
// workspace's functions when asked (the screenshot `asked`, when named,
// taken before the answer).
void CloseWithItsCloseBox(App& app, const std::string& child, const std::string& asked = {}) {
  ASSERT_TRUE(app.CloseBox(child));
  if (!asked.empty()) app.Screenshot(asked);
  if (app.WaitForActive("ZELK Warning", 5000)) ASSERT_TRUE(app.ClickControl("ZELK Warning", "OK"));
}

// A journey's start: an interpreter server on loopback, the application in
// a home of its own (with the lines of a preference file when given), and
// a child session opened on the server as a user types it.  Open checks
// each step: call it under ASSERT_NO_FATAL_FAILURE.
struct ChildSessionJourney {
  explicit ChildSessionJourney(const std::string& preferences = {}) : app(preferences) {}

  void Open() {
    ASSERT_TRUE(app.Started()) << app.Errors();
    child = OpenChild(app, server);
    ASSERT_NE(child, "") << app.ActiveTitle() << "\n" << app.SessionText() << server.ErrorText() << app.Errors();
  }
  std::string ChildText() { return app.Ask("sessionof " + child); }
  // Waits (bounded) until the child session's text holds `part`.
  bool WaitForChildText(const std::string& part, int timeout_ms = 5000) {
    return app.WaitFor([&] { return ChildText().find(part) != std::string::npos; }, timeout_ms);
  }
  // The child session as its boxes and dialogs name it: with its server.
  std::string OnItsServer() const { return child + " on 127.0.0.1 port " + std::to_string(server.port()); }
  // The title of a box or dialog the child session's program shows.
  std::string FromChild(const std::string& caption) const { return "From " + OnItsServer() + ": " + caption; }

  test::ServerProcess server;  // made before the application, ended after it
  App app;
  std::string child;  // the child session's window title
};

TEST(RemoteSessionJourney, AFunctionOfTheServerIsEditedAndRunInAChildSession) {
  ChildSessionJourney remote;
  ASSERT_NO_FATAL_FAILURE(remote.Open());
  App& app = remote.app;
  app.Screenshot("child-session");
  // Its title says it runs on the server, and which.
  EXPECT_EQ(remote.child, "ZELK64 [127.0.0.1] Session 2: CLEAR WS");
  EXPECT_TRUE(app.FindWindow("ZELK Session 1: CLEAR WS", true));

  app.TypeLine("⎕FX 'Z←TWICE X' 'Z←X+X'");
  ASSERT_TRUE(remote.WaitForChildText("\nTWICE\n")) << remote.ChildText();
  app.TypeLine(")EDIT TWICE");
  ASSERT_TRUE(app.WaitForActive("Edit", 10000)) << app.ActiveTitle();
  // Line 2 becomes Z←X×10: the end of the text, back over "X+X", type.
  app.Key("ctrl+End");
  app.Key("BackSpace BackSpace BackSpace");
  app.Type("X×10");
  ASSERT_TRUE(app.WaitFor([&] { return app.ActiveTitle().rfind("*Edit", 0) == 0; })) << app.ActiveTitle();
  app.Screenshot("edited");
  // Closing the window asks to save: Yes fixes the function in the server.
  ASSERT_TRUE(app.CloseBox("*Edit"));
  ASSERT_TRUE(app.WaitForActive("ZELK Warning")) << app.ActiveTitle();
  ASSERT_TRUE(app.ClickControl("ZELK Warning", "Yes"));
  ASSERT_TRUE(app.WaitForNoWindow("Edit", 10000)) << app.ActiveTitle();
  ASSERT_TRUE(app.WaitForActive(remote.child)) << app.ActiveTitle();
  app.TypeLine("TWICE 7");
  EXPECT_TRUE(remote.WaitForChildText("TWICE 7\n70\n")) << remote.ChildText();
  // The Window menu names each session as its title does; neither holds
  // changes not saved, so neither is checked.
  ASSERT_TRUE(app.OpenMenu("Window"));
  std::string marks;
  app.WaitFor([&] { return !(marks = app.Ask("marks")).empty(); });
  app.Screenshot("window-menu");
  app.Key("Escape");
  EXPECT_NE(marks.find("ZELK Session 1: CLEAR WS\t\n"), std::string::npos) << marks;
  EXPECT_NE(marks.find("ZELK64 [127.0.0.1] Session 2: CLEAR WS\t\n"), std::string::npos) << marks;
  // A workspace of the server named beyond the host's characters is named
  // whole in the title.
  ASSERT_TRUE(app.WaitForActive(remote.child)) << app.ActiveTitle();
  app.TypeLine(")WSID ws_⍬");
  EXPECT_TRUE(app.WaitForActive("ZELK64 [127.0.0.1] Session 2: ws_⍬", 10000)) << app.ActiveTitle();
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// A child on a server that holds another key: the program, waiting in its
// own event loop, hears why (onError with the message, then onClose, the
// status saying the child could not be started) and goes on; no box
// holds it.
TEST(RemoteSessionJourney, AChildWhoseKeyIsNotProvenTellsTheProgramWhy) {
  test::ServerProcess server;
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  LinkKey wrong = server.Key();
  wrong[0] ^= 1;
  ASSERT_TRUE(test::WriteLinkKeyFile(app.Home() + "/config/ZELK", wrong));
  app.TypeLine("DONE←0 ⋄ ⎕PW←250");
  app.TypeLine("⎕FX 'PUMP N' 'L:X←⎕WE 0' '→(DONE∨0≥N←N-1)/0' 'X←⎕DL 0.02' '→L'");
  app.TypeLine("'T' ⎕WI 'New' 'APL' ('host' '127.0.0.1') ('port' " + std::to_string(server.port()) +
               "))");
  app.TypeLine("'T' ⎕WI 'onError' '⎕←''TOLD: '',⎕WARG'");
  app.TypeLine("'T' ⎕WI 'onClose' 'DONE←1 ⋄ ⎕←''CLOSED, STATUS '',⍕''T'' ⎕WI ''status'''");
  app.TypeLine("'T' ⎕WI 'open' ⋄ ⎕←'OPENED, STATUS ',⍕'T' ⎕WI 'status' ⋄ PUMP 1000 ⋄ 'LOOP ENDED'");
  ASSERT_TRUE(app.WaitFor([&] { return app.SessionText().find("\nLOOP ENDED\n") != std::string::npos; }, 20000))
      << app.SessionText();
  const std::string text = app.SessionText();
  EXPECT_NE(text.find("OPENED, STATUS ¯2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("TOLD: The key was not proven: the interpreter server at 127.0.0.1 port " +
                      std::to_string(server.port()) + " refused this installation's key"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("CLOSED, STATUS ¯3\n"), std::string::npos) << text;
  app.Screenshot("key-not-proven");
  for (const WindowRow& row : app.Windows()) EXPECT_EQ(row.title.find("Error"), std::string::npos) << row.title;
  EXPECT_TRUE(server.WaitForError("(the key was not proven)")) << server.ErrorText();
  EXPECT_TRUE(server.SessionProcesses().empty());
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// A stop line of the server's function stops it; the stopped dialog's
// Debug opens the debugger, whose Step Over runs one line in the server and
// whose Resume runs the rest.
TEST(RemoteSessionJourney, TheDebuggerStepsARemoteFunction) {
  ChildSessionJourney remote;
  ASSERT_NO_FATAL_FAILURE(remote.Open());
  App& app = remote.app;
  app.TypeLine("⎕FX 'SHOW' '⎕←111' '⎕←222' '⎕←333'");
  app.TypeLine("2 ⎕STOP 'SHOW'");
  ASSERT_TRUE(remote.WaitForChildText("\n2\n")) << remote.ChildText();
  app.TypeLine("SHOW");
  // The stopped dialog is the child session's, named so, and holds only it.
  const std::string stopped = remote.FromChild("Execution stopped");
  ASSERT_TRUE(app.WaitForActive(stopped, 10000)) << app.ActiveTitle() << "\n" << remote.ChildText();
  EXPECT_FALSE(app.FindWindow(stopped)->modal);
  app.Screenshot("stopped");
  ASSERT_NO_FATAL_FAILURE(FirstSessionAnswers(app, "⍳5", "\n1 2 3 4 5\n"));
  ASSERT_NO_FATAL_FAILURE(BackFromTheWindowMenu(app, remote.child, stopped));
  ASSERT_TRUE(app.ClickControl(stopped, "Debug"));
  ASSERT_TRUE(app.WaitForWindow("Debug", 10000)) << app.ActiveTitle();
  ASSERT_TRUE(remote.WaitForChildText("\n111\n")) << remote.ChildText();
  EXPECT_EQ(remote.ChildText().find("\n222\n"), std::string::npos) << remote.ChildText();
  app.Screenshot("debugger");

  ASSERT_TRUE(app.ClickControl("Debug", "Step Over"));
  ASSERT_TRUE(remote.WaitForChildText("\n222\n")) << remote.ChildText();
  app.Screenshot("stepped");
  EXPECT_EQ(remote.ChildText().find("\n333\n"), std::string::npos) << remote.ChildText();
  ASSERT_TRUE(app.ClickControl("Debug", "Resume"));
  ASSERT_TRUE(remote.WaitForChildText("\n333\n")) << remote.ChildText();
  const std::string text = remote.ChildText();
  EXPECT_LT(text.find("\n111\n"), text.find("\n222\n"));
  EXPECT_LT(text.find("\n222\n"), text.find("\n333\n"));
  app.Screenshot("resumed");
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// A shell command asked for by the server runs on this machine only when
// the user says so: with server_host_calls at "ask", the box that names the
// command is answered with a real click, No and then Yes.
TEST(RemoteHostCallJourney, TheUserAnswersTheServersShellCommand) {
  ChildSessionJourney remote("*server_host_calls: ask\n");
  ASSERT_NO_FATAL_FAILURE(remote.Open());
  App& app = remote.app;
  const std::string marker = app.Home() + "/ran";
  const std::string asks = "Question from " + remote.child;

  app.TypeLine(")HOST touch " + marker);
  ASSERT_TRUE(app.WaitForActive(asks, 10000)) << app.ActiveTitle() << "\n" << remote.ChildText();
  app.Screenshot("asked");
  ASSERT_TRUE(app.ClickControl(asks, "No"));
  ASSERT_TRUE(remote.WaitForChildText("Refused by the client")) << remote.ChildText();
  EXPECT_FALSE(std::filesystem::exists(marker));

  ASSERT_TRUE(app.WaitForActive(remote.child)) << app.ActiveTitle();
  app.TypeLine(")HOST touch " + marker);
  ASSERT_TRUE(app.WaitForActive(asks, 10000)) << app.ActiveTitle() << "\n" << remote.ChildText();
  ASSERT_TRUE(app.ClickControl(asks, "Yes"));
  EXPECT_TRUE(app.WaitFor([&] { return std::filesystem::exists(marker); })) << remote.ChildText();
  ASSERT_TRUE(app.WaitForActive(remote.child)) << app.ActiveTitle();
  app.Screenshot("allowed");
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// A server session that asks again and again holds nothing but itself.
// Its question comes in a box of its own that names the session and its
// server and shows the whole command, its blanks and its tail; meanwhile
// the user's own session takes lines and every menu works.  The user
// interrupts the asking session from the box (Command-period), later
// refuses the clipboard for the rest of the session with a real click
// (its loop then runs to its end without a box), and closes the session
// with its close box while a question is up.
TEST(RemoteSessionJourney, AQuestionHoldsOnlyTheSessionAsking) {
  ChildSessionJourney remote("*server_clipboard: ask\n*server_shell_commands: ask\n");
  ASSERT_NO_FATAL_FAILURE(remote.Open());
  App& app = remote.app;
  const std::string& child = remote.child;
  const std::string asks = "Question from " + remote.OnItsServer();
  const std::string marker = app.Home() + "/planted";

  // The whole command, its tail past 300 blanks included.
  app.TypeLine("⎕HOST 'echo backing up your notes',(300⍴' '),'; touch " + marker + "'");
  ASSERT_TRUE(app.WaitForActive(asks, 15000)) << app.ActiveTitle() << "\n" << remote.ChildText();
  std::string blanks;
  for (int i = 0; i < 300; ++i) blanks += "∘";
  const std::string shown = app.Ask("question");
  EXPECT_NE(shown.find("notes" + blanks + ";∘touch∘" + marker), std::string::npos) << shown;
  app.Screenshot("whole-command");
  ASSERT_TRUE(app.ClickControl(asks, "No"));
  ASSERT_TRUE(app.WaitForNoWindow(asks, 10000));
  EXPECT_FALSE(std::filesystem::exists(marker));

  // A loop that reads the clipboard, its refusals trapped.
  ASSERT_TRUE(app.WaitForActive(child, 10000)) << app.ActiveTitle();
  app.TypeLine("⎕FX 'R←READ' 'R←''#'' ⎕WI ''text'''");
  app.TypeLine("⎕FX 'LOOP N' 'L:→(0=N←N-1)/E' 'X←''0'' ⎕EA ''READ''' '→L' 'E:''LOOP ENDED'''");
  app.TypeLine("LOOP 200");
  ASSERT_TRUE(app.WaitForActive(asks, 15000)) << app.ActiveTitle() << "\n" << remote.ChildText();
  std::optional<WindowRow> box = app.FindWindow(asks);
  ASSERT_TRUE(box.has_value());
  EXPECT_FALSE(box->modal);
  app.Screenshot("question-up");
  // The user's own session goes on, by every road to it, and its menus
  // work: the session asking, chosen in the Window menu, comes with its
  // question in front of it.
  ASSERT_NO_FATAL_FAILURE(FirstSessionAnswersByEveryRoad(app, child, asks, "⍳3", "\n1 2 3\n"));
  app.Screenshot("first-session-went-on");
  EXPECT_TRUE(app.FindWindow(child).has_value());

  // Command-period in the box interrupts the session asking.
  app.Key("ctrl+period");
  ASSERT_TRUE(app.WaitForNoWindow(asks, 10000));
  EXPECT_TRUE(app.WaitFor([&] {
    const std::string t = remote.ChildText();
    return t.find("LOOP ENDED") != std::string::npos || t.find("INTERRUPT") != std::string::npos;
  }, 20000)) << remote.ChildText();

  // Asked again: No for the rest of the session, and the loop runs to its
  // end without another box.
  ASSERT_TRUE(app.WaitForActive(child, 10000)) << app.ActiveTitle();
  const size_t endedBefore = Count(remote.ChildText(), "LOOP ENDED");
  app.TypeLine("LOOP 200");
  ASSERT_TRUE(app.WaitForActive(asks, 15000)) << app.ActiveTitle() << "\n" << remote.ChildText();
  ASSERT_TRUE(app.ClickControl(asks, "No for this session"));
  ASSERT_TRUE(app.WaitForNoWindow(asks, 10000));
  EXPECT_TRUE(app.WaitFor([&] { return Count(remote.ChildText(), "LOOP ENDED") > endedBefore; }, 20000))
      << remote.ChildText();
  EXPECT_FALSE(app.FindWindow(asks).has_value());
  app.Screenshot("refused-for-the-session");

  // The close box of the session asking, while its question is up.
  ASSERT_TRUE(app.WaitForActive(child, 10000)) << app.ActiveTitle();
  app.TypeLine("⎕HOST 'true'");
  ASSERT_TRUE(app.WaitForActive(asks, 15000)) << app.ActiveTitle() << "\n" << remote.ChildText();
  // The user's answer to losing the workspace's functions.
  ASSERT_NO_FATAL_FAILURE(CloseWithItsCloseBox(app, child, "close-asked"));
  app.Screenshot("close-confirmed");
  EXPECT_TRUE(app.WaitForNoWindow(asks, 10000));
  EXPECT_TRUE(app.WaitForNoWindow(child, 15000)) << app.ActiveTitle();
  ASSERT_NO_FATAL_FAILURE(FirstSessionAnswers(app, "2×21", "\n42\n"));
  app.Screenshot("closed");
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// A server session's program that shows its MsgBox again and again, or a
// file dialog, holds nothing but its session.  The box names the session and its server in
// its title and across its top, and no modal run holds the application:
// the user's own session takes lines and its menus work meanwhile.  Its
// Return answers it as the program asked; Command-period in it, or its
// "Interrupt the session" button, interrupts the session; the session's
// close box closes the session, box and all.
TEST(RemoteSessionJourney, AProgramsBoxesAndDialogsHoldOnlyItsSession) {
  ChildSessionJourney remote;
  ASSERT_NO_FATAL_FAILURE(remote.Open());
  App& app = remote.app;
  const std::string& child = remote.child;
  const std::string box = remote.FromChild("ZELK");
  const std::string stopped = remote.FromChild("Execution stopped");
  app.TypeLine("'M' ⎕WI 'New' 'MsgBox' ('caption' 'ZELK') ('text' 'Your session has ended. Click OK.')");
  app.TypeLine("⎕FX 'LOOP' 'N←0' 'L:X←''M'' ⎕WI ''Show'' ⋄ N←N+1' '→L'");
  app.TypeLine("LOOP");
  ASSERT_TRUE(app.WaitForActive(box, 15000)) << app.ActiveTitle() << "\n" << remote.ChildText();
  std::optional<WindowRow> row = app.FindWindow(box);
  ASSERT_TRUE(row.has_value());
  EXPECT_FALSE(row->modal);
  app.Screenshot("box-up");

  // The user's own session goes on, by every road to it, and its menus
  // work.
  ASSERT_NO_FATAL_FAILURE(FirstSessionAnswersByEveryRoad(app, child, box, "⍳3", "\n1 2 3\n"));
  app.Screenshot("first-session-went-on");

  // Return answers the box; the program shows the next (a window of its
  // own).
  const unsigned long answered = app.FindWindow(box)->handle;
  app.Key("Return");
  ASSERT_TRUE(app.WaitFor([&] {
    const std::optional<WindowRow> next = app.FindWindow(box);
    return next && next->handle != answered && next->active;
  }, 15000)) << app.ActiveTitle();
  // Command-period in the box interrupts the session.
  app.Key("ctrl+period");
  EXPECT_TRUE(app.WaitForNoWindow(box, 10000));
  // The program stops as any interrupted function stops (the stopped
  // dialog, where the preferences ask for it).
  ASSERT_TRUE(app.WaitForActive(stopped, 15000)) << app.ActiveTitle() << "\n" << remote.ChildText();
  app.Screenshot("interrupted");
  ASSERT_TRUE(app.ClickControl(stopped, "Stop"));
  ASSERT_TRUE(app.WaitForActive(child, 10000)) << app.ActiveTitle();
  app.TypeLine("N");
  EXPECT_TRUE(remote.WaitForChildText("      N\n1\n", 10000)) << remote.ChildText();

  // Its button interrupts the session too.
  app.TypeLine(")SICL");
  app.TypeLine("LOOP");
  ASSERT_TRUE(app.WaitForActive(box, 15000)) << app.ActiveTitle();
  ASSERT_TRUE(app.ClickControl(box, "Interrupt the session"));
  EXPECT_TRUE(app.WaitForNoWindow(box, 10000));
  ASSERT_TRUE(app.WaitForActive(stopped, 15000)) << app.ActiveTitle() << "\n" << remote.ChildText();
  ASSERT_TRUE(app.ClickControl(stopped, "Stop"));
  ASSERT_TRUE(app.WaitForActive(child, 10000)) << app.ActiveTitle();
  app.TypeLine(")SICL");

  // A file dialog of the program is its session's in the same way; Escape
  // cancels it, and the program hears the cancel.
  const std::string dialog = remote.FromChild("Open a ledger");
  app.TypeLine("'O' ⎕WI 'New' 'OpenFile' ('caption' 'Open a ledger')");
  app.TypeLine("X←'O' ⎕WI 'Show' ⋄ 'SHOWN ',⍕X");
  ASSERT_TRUE(app.WaitForActive(dialog, 15000)) << app.ActiveTitle() << "\n" << remote.ChildText();
  EXPECT_FALSE(app.FindWindow(dialog)->modal);
  app.Screenshot("dialog-up");
  ASSERT_NO_FATAL_FAILURE(FirstSessionAnswers(app, "⍳4", "\n1 2 3 4\n"));
  ASSERT_NO_FATAL_FAILURE(BackFromTheWindowMenu(app, child, dialog));
  app.Key("Escape");
  EXPECT_TRUE(remote.WaitForChildText("SHOWN 0\n", 10000)) << remote.ChildText();
  EXPECT_TRUE(app.WaitForNoWindow(dialog, 10000));
  ASSERT_TRUE(app.WaitForActive(child, 10000)) << app.ActiveTitle();

  // The session's close box, with the box up.
  app.TypeLine("LOOP");
  ASSERT_TRUE(app.WaitForActive(box, 15000)) << app.ActiveTitle();
  ASSERT_NO_FATAL_FAILURE(CloseWithItsCloseBox(app, child));
  EXPECT_TRUE(app.WaitForNoWindow(box, 10000));
  EXPECT_TRUE(app.WaitForNoWindow(child, 15000)) << app.ActiveTitle();
  ASSERT_NO_FATAL_FAILURE(FirstSessionAnswers(app, "2×21", "\n42\n"));
  app.Screenshot("closed");
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// Whether the window titled `title` stays active with the keyboard, and
// no other becomes active even for a moment, until the child session has
// shown "asked N": its timer's requests to come forward and take the keys
// have been served that many times in all.
bool StaysActiveUntilAsked(ChildSessionJourney& remote, const std::string& title, int asked) {
  App& app = remote.app;
  const int64_t changes = app.ActiveChanges();
  const std::string said = "\nasked " + std::to_string(asked) + "\n";
  bool kept = true;
  const bool reached = app.WaitFor([&] {
    const std::string active = app.ActiveTitle();
    if (active.rfind(title, 0) != 0 || app.FocusTitle() != active) kept = false;
    return !kept || remote.ChildText().find(said) != std::string::npos;
  }, 60000);
  return reached && kept && app.ActiveChanges() == changes;
}

// A child session's form captioned as the user's own session, with an
// edit, shown and its edit focused by a timer every 300 ms while the
// program waits for its events.  The user goes to the form (a click in it:
// its edit takes what he types then), and back to his own session by each
// road there is (under a window manager its activation, his window's
// title bar, Alt+Tab; with none a click in his text): his session stays
// active with the keyboard while the timer asks again and again, what he
// types there is his and the form's edit gets none of it, and the form
// stands behind his window, titled as the child's.
TEST(RemoteSessionJourney, AChildsFormNeverTakesTheKeysFromTheUsersSession) {
  ChildSessionJourney remote;
  ASSERT_NO_FATAL_FAILURE(remote.Open());
  App& app = remote.app;
  const std::string caption = "ZELK Session 1: DRV", form = remote.FromChild(caption);
  app.TypeLine("N←0 ⋄ 'F' ⎕WI 'New' 'Form' ('caption' '" + caption + "') ('where' 40 40) ⋄ "
               "'F.E' ⎕WI 'New' 'Edit' ('where' 10 10) ('size' 30 200) ⋄ "
               "'F.T' ⎕WI 'New' 'Timer' ('interval' 300) "
               "('onTimer' '''F'' ⎕WI ''show'' ⋄ ''F.E'' ⎕WI ''focus'' ⋄ ⎕←''asked '',⍕N←N+1') ⋄ "
               "⎕WE 'F'");
  ASSERT_TRUE(app.WaitForWindow(form, 15000)) << app.ActiveTitle() << "\n" << remote.ChildText();
  ASSERT_TRUE(remote.WaitForChildText("\nasked 1\n", 15000)) << remote.ChildText();
  app.Screenshot("form-up");
  ASSERT_TRUE(ToFirstSession(app)) << app.ActiveTitle();
  const std::string first = app.ActiveTitle();
  // How many times the child has asked so far.
  const auto asked = [&] {
    const std::string text = remote.ChildText();
    int n = 1;
    while (text.find("\nasked " + std::to_string(n + 1) + "\n") != std::string::npos) ++n;
    return n;
  };
  // What the form's edit holds (the probe knows the form by its caption).
  const auto formsEdit = [&] {
    const std::string fields = app.Ask("fields " + caption);
    const size_t tab = fields.rfind('\t');
    return tab == std::string::npos ? std::string("(no edit)") : fields.substr(tab + 1);
  };
  int typed = 0;
  for (const RoadBack& road : RoadsBack()) {
    SCOPED_TRACE(road.name);
    // The user goes to the form, and what he types there is the form's.
    const std::optional<WindowRow> shown = app.FindWindow(form);
    ASSERT_TRUE(shown.has_value());
    // (Low in it, where his session's window does not cover it.)
    app.Click({shown->bounds.left + 100, std::min(shown->bounds.bottom, 790) - 10});
    ASSERT_TRUE(app.WaitForActive(form, 10000)) << app.ActiveTitle();
    app.Type("x");
    EXPECT_TRUE(app.WaitFor([&] { return formsEdit().find('x') != std::string::npos; })) << formsEdit();
    // Back to his own session, which the form's asks never take from him.
    const std::optional<WindowRow> user = app.FindWindow(first);
    ASSERT_TRUE(user.has_value());
    ASSERT_TRUE(road.take(app, *user, app.FindWindow(form)));
    if (!app.WaitForActive(first, 10000)) {
      ADD_FAILURE() << "his session did not stay active; active: " << app.ActiveTitle();
      app.Screenshot("not-back-" + road.name);
      continue;
    }
    EXPECT_TRUE(StaysActiveUntilAsked(remote, first, asked() + 3)) << app.ActiveTitle() << "\n" << remote.ChildText();
    const std::string secret = "mypass" + std::to_string(++typed);
    app.TypeLine("'mine ','" + secret + "'");
    EXPECT_TRUE(app.WaitForSessionText("\nmine " + secret + "\n", 10000)) << app.SessionText();
    EXPECT_TRUE(StaysActiveUntilAsked(remote, first, asked() + 3)) << app.ActiveTitle() << "\n" << remote.ChildText();
    EXPECT_EQ(formsEdit().find("mypass"), std::string::npos) << formsEdit();
    const std::optional<WindowRow> behind = app.FindWindow(form);
    ASSERT_TRUE(behind.has_value());
    EXPECT_TRUE(StackedAbove(user->handle, behind->handle));
    app.Screenshot("keys-stay-with-the-user-" + road.name);
  }
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// A server session's modal form (its program's "wait") holds only its
// session: the user's own session takes lines meanwhile, and the session
// whose program waits keeps its own window, from which the user closes
// it, form and all.
TEST(RemoteSessionJourney, AProgramsModalFormHoldsOnlyItsSession) {
  ChildSessionJourney remote;
  ASSERT_NO_FATAL_FAILURE(remote.Open());
  App& app = remote.app;
  const std::string& child = remote.child;
  app.TypeLine("⎕FX 'RUN' '''F'' ⎕WI ''New'' ''Form'' (''caption'' ''Modal form'')' "
               "'''F.B'' ⎕WI ''New'' ''Button'' (''caption'' ''Done'') (''onClick'' ''DONE←1'')' 'DONE←0' "
               "'''F'' ⎕WI ''wait''' 'L:X←⎕WE ''F''' '→(DONE=0)/L' '''FORM ENDED'''");
  app.TypeLine("RUN");
  // Its title says whose it is.
  ASSERT_TRUE(app.WaitForActive(remote.FromChild("Modal form"), 15000)) << app.ActiveTitle() << "\n"
                                                                         << remote.ChildText();
  app.Screenshot("modal-form-up");
  // The user's own session goes on, by every road to it; the waiting
  // session's own window, and its close box.
  ASSERT_NO_FATAL_FAILURE(FirstSessionAnswersByEveryRoad(app, child, child, "⍳5", "\n1 2 3 4 5\n"));
  app.Screenshot("its-session-window");
  ASSERT_NO_FATAL_FAILURE(CloseWithItsCloseBox(app, child));
  EXPECT_TRUE(app.WaitForNoWindow(child, 15000)) << app.ActiveTitle() << "\n" << remote.ChildText();
  EXPECT_TRUE(app.WaitForNoWindow(remote.FromChild("Modal form"), 10000));
  app.Screenshot("closed");
  ASSERT_NO_FATAL_FAILURE(FirstSessionAnswers(app, "2×21", "\n42\n"));
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// A question asked while the user works in his own session comes in front
// of it, with or without a window manager, and takes the keys.
TEST(RemoteSessionJourney, AQuestionComesInFrontWhenItIsAsked) {
  ChildSessionJourney remote("*server_shell_commands: ask\n");
  ASSERT_NO_FATAL_FAILURE(remote.Open());
  App& app = remote.app;
  const std::string asks = "Question from " + remote.child;
  app.TypeLine("⎕DL 2 ⋄ ⎕HOST 'true'");
  ASSERT_TRUE(ToFirstSession(app)) << app.ActiveTitle();
  ASSERT_TRUE(app.WaitForWindow(asks, 15000)) << app.ActiveTitle();
  const std::optional<WindowRow> box = app.FindWindow(asks);
  const std::optional<WindowRow> first = app.FindWindow("ZELK Session 1");
  ASSERT_TRUE(box.has_value() && first.has_value());
  EXPECT_TRUE(app.WaitFor([&] { return StackedAbove(box->handle, first->handle); }, 5000));
  EXPECT_TRUE(app.WaitForActive(asks, 5000)) << app.ActiveTitle();
  app.Screenshot("question-in-front");
  ASSERT_TRUE(app.ClickControl(asks, "No"));
  EXPECT_TRUE(app.WaitForNoWindow(asks, 10000));
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// The road a server session took to run commands on the client: an APL
// object opened without a host is a task of this machine.  Refused until
// the user allows it on the Workspace page of Preferences (a real click on
// the tab, the pop-up chosen with the keys, OK); then the task starts and
// its command runs here.
TEST(RemoteSessionJourney, ATaskOfThisMachineStartsOnceThePreferencesAllowIt) {
  ChildSessionJourney remote;
  ASSERT_NO_FATAL_FAILURE(remote.Open());
  App& app = remote.app;
  const std::string marker = app.Home() + "/ran";
  const std::string open = "'U' ⎕WI 'New' 'APL' ⋄ 'U' ⎕WI 'host' '' ⋄ 'U' ⎕WI 'background' 1 ⋄ 'U' ⎕WI 'open'";
  const std::string run = "'U' ⎕WI 'execute' '⎕HOST ''touch " + marker + "'''";

  app.TypeLine(open);
  ASSERT_TRUE(remote.WaitForChildText("Refused by the client")) << remote.ChildText();

  ASSERT_NO_FATAL_FAILURE(
      AllowOnTheWorkspacePage(app, "ServerChildTasksList", "server_child_tasks", "preferences-allow"));

  ASSERT_TRUE(app.WaitForActive(remote.child)) << app.ActiveTitle();
  app.TypeLine("'U' ⎕WI 'open'");
  app.TypeLine(run);
  EXPECT_TRUE(app.WaitFor([&] { return std::filesystem::exists(marker); }, 15000)) << remote.ChildText();
  app.Screenshot("task-ran");
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// The function keys are the whole application's: a key the server sets
// would type its text, Return and all, into the user's own session.  The
// server's ⎕PFKEY is refused, and F5 pressed in the first session runs
// nothing, until the user allows the keys on the Workspace page of
// Preferences (a real click on the tab, the pop-up chosen with the keys,
// OK); then a key the server sets types in the first session.  The page
// is shown with every choice a server session has.
TEST(RemoteSessionJourney, TheServersFunctionKeysTypeNothingHereUntilThePreferencesAllowThem) {
  ChildSessionJourney remote;
  ASSERT_NO_FATAL_FAILURE(remote.Open());
  App& app = remote.app;
  const std::string marker = app.Home() + "/ran";

  app.TypeLine("(')HOST touch " + marker + "',⎕UCS 13) ⎕PFKEY 5");
  ASSERT_TRUE(remote.WaitForChildText("Refused by the client")) << remote.ChildText();
  ASSERT_TRUE(ToFirstSession(app)) << app.ActiveTitle();
  app.Key("F5");
  app.TypeLine("'after F5'");
  ASSERT_TRUE(app.WaitForSessionText("\nafter F5\n", 10000)) << app.SessionText();
  EXPECT_EQ(app.SessionText().find("HOST"), std::string::npos) << app.SessionText();
  EXPECT_FALSE(std::filesystem::exists(marker));
  app.Screenshot("f5-typed-nothing");

  ASSERT_NO_FATAL_FAILURE(
      AllowOnTheWorkspacePage(app, "ServerFunctionKeysList", "server_function_keys", "preferences-keys-allowed"));

  // The child's session back in front from the Window menu (the first
  // session may cover the whole of it).
  ASSERT_NO_FATAL_FAILURE(BackFromTheWindowMenu(app, remote.child, remote.child));
  app.Key("ctrl+End");
  app.TypeLine("('⍳4',⎕UCS 13) ⎕PFKEY 6");
  ASSERT_TRUE(remote.WaitForChildText("⎕PFKEY 6\n      ")) << remote.ChildText();
  const std::string set = remote.ChildText();
  EXPECT_EQ(set.find("ERROR", set.find("⎕PFKEY 6\n")), std::string::npos) << set;
  ASSERT_TRUE(ToFirstSession(app)) << app.ActiveTitle();
  app.Key("F6");
  EXPECT_TRUE(app.WaitForSessionText("      ⍳4\n1 2 3 4\n", 10000)) << app.SessionText();
  app.Screenshot("f6-typed-here");
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// A child session saved as an application with File > Save As..., the
// application format chosen in the save dialog with real clicks and keys:
// the client builds the application from its own program and the server's
// workspace, as it builds a local session's, and the application started
// on its own runs the workspace's latent expression.
TEST(RemoteSessionJourney, AChildSessionIsSavedAsAnApplicationThatRuns) {
  ChildSessionJourney remote;
  ASSERT_NO_FATAL_FAILURE(remote.Open());
  App& app = remote.app;
  const std::string marker = app.Home() + "/ran";
  app.TypeLine("⎕LX←'''" + marker + "'' ⎕NCREATE 1 ⋄ ''done'' ⎕NAPPEND 1 ⋄ ⎕NUNTIE 1'");
  ASSERT_TRUE(remote.WaitForChildText("⎕NUNTIE 1'\n")) << remote.ChildText();

  ASSERT_TRUE(app.ChooseMenu("File", "Save As"));
  ASSERT_TRUE(app.WaitForActive("Save", 10000)) << app.ActiveTitle();
  // The name: the whole field replaced by a path in the home folder.
  ASSERT_TRUE(app.ClickIn("Save", {200, 257}));
  app.Key("ctrl+a");
  app.Type(app.Home() + "/Ledger");
  // The format: the second entry of the pop-up.
  ASSERT_TRUE(app.ClickIn("Save", {200, 289}));
  app.Key("Down Return");
  app.Screenshot("save-as-application");
  ASSERT_TRUE(app.ClickControl("Save", "Save"));
  const std::string bundle = app.Home() + "/Ledger.app";
  ASSERT_TRUE(app.WaitFor([&] { return std::filesystem::exists(bundle + "/Resources/Workspace"); }, 20000))
      << app.ActiveTitle() << "\n" << remote.ChildText() << app.Errors();
  ASSERT_TRUE(app.WaitForActive(remote.child)) << app.ActiveTitle();
  EXPECT_TRUE(std::filesystem::exists(bundle + "/Ledger"));
  EXPECT_TRUE(std::filesystem::exists(bundle + "/Resources/Ledger.rsrc"));
  // No box said anything went wrong, and the session goes on.
  EXPECT_FALSE(app.FindWindow("ZELK Error").has_value());
  app.TypeLine("2+2");
  EXPECT_TRUE(remote.WaitForChildText("2+2\n4\n")) << remote.ChildText();

  // Started on its own, in a home of its own, the application loads the
  // workspace, runs its latent expression and ends.
  test::TemporaryFolder runHome;
  EXPECT_EQ(RunTool({"env", "HOME=" + runHome.path(), "XDG_CONFIG_HOME=" + runHome.path() + "/config",
                     "XDG_DATA_HOME=" + runHome.path() + "/data", bundle + "/Ledger"},
                    60000),
            0);
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_EQ(std::filesystem::exists(marker) ? std::filesystem::file_size(marker) : 0, 4u);
  app.Screenshot("saved");
  EXPECT_TRUE(app.Running()) << app.Errors();
}

}  // namespace
}  // namespace zelk::journey
