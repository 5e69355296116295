// A hangup of the window application: SIGTERM or SIGHUP sent to it by its
// PID saves the workspace of the session in front as CONTINUE in the
// default library, as the CONTINUE command does, whatever the session was
// doing (waiting at its prompt, running a function, held by a dialog), says
// so on standard error and ends the program as the signal ends it; a
// second signal sent at once is part of the same ending.  The display
// going away is a hangup too.  Every other session with work is saved
// beside it under a name of its own, a server session's included, and the
// text of an editor not yet saved is fixed into its workspace, or written
// beside it when it does not fix.  Another run loads the work back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "link/link_key.h"
#include "link/link_test_support.h"
#include "x11/journey.h"

namespace zelk::journey {
namespace {

// The CONTINUE file a run saved under its home; empty when there is none.
std::string ContinueFile(const std::string& home) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
    if (entry.path().filename() == "CONTINUE") return entry.path().string();
  return {};
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The default library of a run's home.
std::string Library(const App& app) { return app.Home() + "/data/ZELK/workspaces"; }

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A fresh run loads the workspace file and shows each answer after its
// line: what went wrong, or "" when all came.
std::string LoadsBack(const std::string& file, const std::vector<std::pair<std::string, std::string>>& answers) {
  App again;
  if (!again.Started()) return "no run: " + again.Errors();
  again.TypeLine(")LOAD " + file);
  if (!again.WaitForSessionText("SAVED ")) return "not loaded: " + again.SessionText();
  for (const auto& [line, answer] : answers) {
    again.TypeLine(line);
    if (!again.WaitForSessionText("      " + line + "\n" + answer + "\n"))
      return "no " + answer + " after " + line + ":\n" + again.SessionText();
  }
  return "";
}

// Edits a new function in an editor opened with )EDIT, with real keys: the
// editor opens holding the name; `header` goes before it, `lines` after it,
// and the editor then shows that the text is not saved.
void EditUnsaved(App& app, const std::string& name, const std::string& header, const std::string& lines) {
  app.TypeLine(")EDIT " + name);
  ASSERT_TRUE(app.WaitForActive("Edit")) << app.ActiveTitle();
  app.Key("ctrl+Home");
  app.Type(header);
  app.Key("End Return");
  app.Type(lines);
  ASSERT_TRUE(app.WaitFor([&] { return app.ActiveTitle().rfind("*Edit", 0) == 0; })) << app.ActiveTitle();
}

struct HangupCase {
  const char* name;
  int signal;
  const char* running;  // a line left running, or null
  bool dialog;          // the Preferences dialog open
  bool secondSession;   // a second session opened, in front
  int then = 0;         // a second signal sent at once, or 0
};

// Leaves the session doing what it was doing when the ending came: the
// line `running` sent and left running (none: at the prompt), and the
// Preferences dialog open when `dialog` is set.
void LeaveTheSessionBusy(App& app, const char* running, bool dialog) {
  if (running) {
    app.TypeLine(running);
    ASSERT_TRUE(app.WaitForSessionText(std::string("      ") + running + "\n"));
  }
  if (dialog) {
    ASSERT_TRUE(app.ChooseMenu("Options", "Preferences"));
    ASSERT_TRUE(app.WaitForActive("Preferences"));
  }
}

TEST(HangupJourney, TheWorkspaceInFrontIsSavedAsContinue) {
  const HangupCase cases[] = {
      {"SIGTERM at the prompt", SIGTERM, nullptr, false, false},
      {"SIGHUP while a function runs", SIGHUP, "LOOP", false, false},
      {"SIGTERM while a dialog holds the application", SIGTERM, nullptr, true, false},
      {"SIGHUP with a second session in front", SIGHUP, nullptr, false, true},
      {"SIGTERM twice", SIGTERM, nullptr, false, false, SIGTERM},
      {"SIGTERM then SIGHUP while a function runs", SIGTERM, "LOOP", false, false, SIGHUP},
  };
  for (const HangupCase& c : cases) {
    SCOPED_TRACE(c.name);
    App app;
    ASSERT_TRUE(app.Started()) << app.Errors();
    app.TypeLine("KEPT←'first session' ⋄ ⎕FX 'LOOP' 'L:→L'");
    ASSERT_TRUE(app.WaitForSessionText("\nLOOP\n      ")) << app.SessionText();
    std::string expected = "first session";
    int session = 1;
    if (c.secondSession) {
      ASSERT_TRUE(app.ChooseMenu("File", "New Session"));
      ASSERT_TRUE(app.WaitForSessionTextOf(1, "CLEAR WS\n      ", 15000)) << app.Errors();
      app.TypeLine("KEPT←'second session'");
      ASSERT_TRUE(app.WaitForSessionTextOf(1, "KEPT←'second session'\n      ")) << app.SessionTextOf(1);
      expected = "second session";
      session = 2;
    }
    ASSERT_NO_FATAL_FAILURE(LeaveTheSessionBusy(app, c.running, c.dialog));
    kill(app.Pid(), c.signal);
    if (c.then) kill(app.Pid(), c.then);
    ASSERT_TRUE(app.WaitFor([&] { return !app.Running(); }, 20000)) << app.Errors();
    // Pending together, two signals are taken lowest first.
    const int status = app.End();
    EXPECT_TRUE(status == 128 + c.signal || (c.then && status == 128 + c.then)) << status;
    EXPECT_TRUE(Contains(app.Errors(), "the workspace of session " + std::to_string(session) +
                                           " was saved as CONTINUE"))
        << app.Errors();
    const std::string saved = ContinueFile(app.Home());
    ASSERT_NE(saved, "") << app.Errors();

    App again;
    ASSERT_TRUE(again.Started()) << again.Errors();
    again.TypeLine(")LOAD " + saved);
    ASSERT_TRUE(again.WaitForSessionText("SAVED ")) << again.SessionText();
    again.TypeLine("KEPT");
    EXPECT_TRUE(again.WaitForSessionText("      KEPT\n" + expected + "\n")) << again.SessionText();
    if (c.running) {
      // The function was stopped where it ran, and stays suspended there.
      again.TypeLine(")SI");
      EXPECT_TRUE(again.WaitForSessionText("      )SI\nLOOP[1] *\n")) << again.SessionText();
    }
  }
}

// An X server of the test's own, on a display it chooses itself, ended by
// its PID.
class OwnXServer {
 public:
  OwnXServer() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp", nullptr};
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    // The server writes its display number once it takes connections.
    std::string number;
    pollfd p{pipeFds[0], POLLIN, 0};
    while (pid_ > 0 && number.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
      char buffer[16];
      const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      number.append(buffer, size_t(n));
    }
    close(pipeFds[0]);
    if (number.find('\n') != std::string::npos) display_ = ":" + number.substr(0, number.find('\n'));
  }
  ~OwnXServer() { End(); }
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;

  // Empty when the server did not start.
  const std::string& Display() const { return display_; }
  void End() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The display the journey's programs and its keys go to, while the object
// lives (DISPLAY is the suite's again after it).
class DisplayInUse {
 public:
  explicit DisplayInUse(const std::string& display) {
    if (const char* before = std::getenv("DISPLAY")) before_ = before;
    setenv("DISPLAY", display.c_str(), 1);
  }
  ~DisplayInUse() { setenv("DISPLAY", before_.c_str(), 1); }
  DisplayInUse(const DisplayInUse&) = delete;
  DisplayInUse& operator=(const DisplayInUse&) = delete;

 private:
  std::string before_;
};

// The display goes away under the application (its X server ends, as when
// a forwarded display drops), whatever the session was doing: the
// workspace in front is saved as a hangup saves it, and the program ends
// as SIGHUP ends it.  Nothing more is asked of the display.
TEST(HangupJourney, ALostDisplayIsAHangup) {
  struct Case {
    const char* name;
    const char* running;  // a line left running, or null
    bool dialog;          // the Preferences dialog open
  };
  const Case cases[] = {
      {"at the prompt", nullptr, false},
      {"while a function runs", "LOOP", false},
      {"while a dialog holds the application", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnXServer server;
    ASSERT_NE(server.Display(), "");
    auto ownDisplay = std::make_unique<DisplayInUse>(server.Display());
    App app;
    ASSERT_TRUE(app.Started()) << app.Errors();
    app.TypeLine("KEPT←'before the display went' ⋄ ⎕FX 'LOOP' 'L:→L'");
    ASSERT_TRUE(app.WaitForSessionText("\nLOOP\n      ")) << app.SessionText();
    ASSERT_NO_FATAL_FAILURE(LeaveTheSessionBusy(app, c.running, c.dialog));
    server.End();
    ownDisplay.reset();
    ASSERT_TRUE(app.WaitFor([&] { return !app.Running(); }, 20000)) << app.Errors();
    EXPECT_EQ(app.End(), 128 + SIGHUP);
    EXPECT_TRUE(Contains(app.Errors(), "the connection to the X display " + server.Display() + " was lost"))
        << app.Errors();
    EXPECT_TRUE(Contains(app.Errors(), "the workspace of session 1 was saved as CONTINUE")) << app.Errors();
    const std::string saved = ContinueFile(app.Home());
    ASSERT_NE(saved, "") << app.Errors();
    App again;
    ASSERT_TRUE(again.Started()) << again.Errors();
    again.TypeLine(")LOAD " + saved);
    ASSERT_TRUE(again.WaitForSessionText("SAVED ")) << again.SessionText();
    again.TypeLine("KEPT");
    EXPECT_TRUE(again.WaitForSessionText("      KEPT\nbefore the display went\n")) << again.SessionText();
  }
}

// An editor's text not yet saved when the ending comes (the editor says
// "Not saved"): a hangup cannot ask, so the text is fixed into the
// workspace before the save, once the task has been stopped at its prompt
// when it was running; a text that does not fix is written beside the
// saved workspace.  Standard error says which.
TEST(HangupJourney, AnEditorsTextNotYetSavedIsKept) {
  struct Case {
    const char* name;
    int signal;           // 0: the display is lost
    const char* header;   // typed before the function's name
    const char* running;  // a line left running in the session, or null
    bool fixes;
  };
  const Case cases[] = {
      {"the display lost", 0, "R←", nullptr, true},
      {"SIGTERM", SIGTERM, "R←", nullptr, true},
      {"SIGHUP while a function runs", SIGHUP, "R←", "LOOP", true},
      {"SIGTERM, a header that does not fix", SIGTERM, "R←1 ", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<OwnXServer> server;
    std::unique_ptr<DisplayInUse> ownDisplay;
    if (c.signal == 0) {
      server = std::make_unique<OwnXServer>();
      ASSERT_NE(server->Display(), "");
      ownDisplay = std::make_unique<DisplayInUse>(server->Display());
    }
    App app;
    ASSERT_TRUE(app.Started()) << app.Errors();
    app.TypeLine("KEPT←⍳5 ⋄ ⎕FX 'LOOP' 'L:→L'");
    ASSERT_TRUE(app.WaitForSessionText("\nLOOP\n      ")) << app.SessionText();
    ASSERT_NO_FATAL_FAILURE(EditUnsaved(app, "FOO", c.header, "R←42"));
    app.Screenshot(std::string("not-saved-") + (c.signal == 0 ? "display" : c.running ? "running" : c.fixes ? "fixes" : "does-not-fix"));
    if (c.running) {
      ASSERT_TRUE(app.ClickIn("ZELK Session", {600, 400}));
      ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
      app.TypeLine(c.running);
      ASSERT_TRUE(app.WaitForSessionText(std::string("      ") + c.running + "\n")) << app.SessionText();
    }
    if (c.signal == 0) {
      server->End();
      ownDisplay.reset();
    } else {
      kill(app.Pid(), c.signal);
    }
    ASSERT_TRUE(app.WaitFor([&] { return !app.Running(); }, 20000)) << app.Errors();
    EXPECT_EQ(app.End(), 128 + (c.signal == 0 ? SIGHUP : c.signal));
    const std::string errors = app.Errors();
    EXPECT_TRUE(Contains(errors, "the workspace of session 1 was saved as CONTINUE in ")) << errors;
    const std::string beside = Library(app) + "/CONTINUE-FOO.txt";
    if (c.fixes) {
      EXPECT_TRUE(Contains(errors, "the unsaved text of FOO in session 1 was fixed into its workspace")) << errors;
      EXPECT_FALSE(std::filesystem::exists(beside));
      EXPECT_EQ(LoadsBack(Library(app) + "/CONTINUE", {{"KEPT", "1 2 3 4 5"}, {"FOO", "42"}}), "");
    } else {
      EXPECT_TRUE(Contains(errors, "the unsaved text of FOO in session 1 was written to " + beside +
                                       ": it does not fix (Cannot fix object - invalid header"))
          << errors;
      const std::string text = FileText(beside);
      EXPECT_TRUE(Contains(text, "R←1 FOO\n") && Contains(text, "R←42")) << text;
      EXPECT_EQ(LoadsBack(Library(app) + "/CONTINUE", {{"KEPT", "1 2 3 4 5"}}), "");
    }
  }
}

// A function being defined line by line in the session (the ∇ editor)
// when the ending comes: the definition is closed with the lines typed so
// far, then the workspace is saved.
TEST(HangupJourney, AFunctionBeingDefinedInTheSessionIsKept) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("KEPT←⍳3");
  app.TypeLine("∇R←BAZ");
  ASSERT_TRUE(app.WaitForSessionText("      ∇R←BAZ\n[1]   ")) << app.SessionText();
  app.TypeLine("R←7");
  ASSERT_TRUE(app.WaitForSessionText("[1]   R←7\n[2]   ")) << app.SessionText();
  kill(app.Pid(), SIGTERM);
  ASSERT_TRUE(app.WaitFor([&] { return !app.Running(); }, 20000)) << app.Errors();
  EXPECT_EQ(app.End(), 128 + SIGTERM);
  EXPECT_TRUE(Contains(app.Errors(), "the workspace of session 1 was saved as CONTINUE in ")) << app.Errors();
  EXPECT_EQ(LoadsBack(Library(app) + "/CONTINUE", {{"KEPT", "1 2 3"}, {"BAZ", "7"}}), "");
}

// Every session with work is saved: the one in front as CONTINUE, each
// other one under a name that says which session it was, never over a
// file that is there (the user's own CONTINUE1 stays), and a session that
// holds nothing is not saved.  Standard error lists each.
TEST(HangupJourney, EverySessionWithWorkIsSaved) {
  OwnXServer server;
  ASSERT_NE(server.Display(), "");
  auto ownDisplay = std::make_unique<DisplayInUse>(server.Display());
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  std::filesystem::create_directories(Library(app));
  std::ofstream(Library(app) + "/CONTINUE1") << "the user's own file";
  app.TypeLine("KEPT2←⍳7");
  ASSERT_TRUE(app.WaitForSessionText("      KEPT2←⍳7\n      ")) << app.SessionText();
  for (int session = 1; session <= 2; ++session) {
    ASSERT_TRUE(app.ChooseMenu("File", "New Session"));
    ASSERT_TRUE(app.WaitForSessionTextOf(session, "CLEAR WS\n      ", 15000)) << app.Errors();
  }
  app.TypeLine("S3←'third'");
  ASSERT_TRUE(app.WaitForSessionTextOf(2, "S3←'third'\n      ")) << app.SessionTextOf(2);
  app.Screenshot("three-sessions");
  server.End();
  ownDisplay.reset();
  ASSERT_TRUE(app.WaitFor([&] { return !app.Running(); }, 20000)) << app.Errors();
  EXPECT_EQ(app.End(), 128 + SIGHUP);
  const std::string errors = app.Errors();
  EXPECT_TRUE(Contains(errors, "the workspace of session 3 was saved as CONTINUE in ")) << errors;
  EXPECT_TRUE(Contains(errors, "the workspace of session 1 was saved as CONTINUE1_2 in ")) << errors;
  EXPECT_TRUE(Contains(errors, "session 2 held nothing to save")) << errors;
  EXPECT_EQ(FileText(Library(app) + "/CONTINUE1"), "the user's own file");
  EXPECT_FALSE(std::filesystem::exists(Library(app) + "/CONTINUE2"));
  EXPECT_EQ(LoadsBack(Library(app) + "/CONTINUE", {{"S3", "third"}}), "");
  EXPECT_EQ(LoadsBack(Library(app) + "/CONTINUE1_2", {{"KEPT2", "1 2 3 4 5 6 7"}}), "");
}

// A session on an interpreter server in front when the ending comes: the
// user's own session is the one saved as CONTINUE, and the server's
// workspace goes beside it, through the client as its )SAVE goes, under a
// name that says which server and session it came from (never one the
// user's own sessions take), marked as the server's for a load here.  The
// server runs on loopback, ended by its PID.
TEST(HangupJourney, AServerSessionNeverTakesTheUsersContinue) {
  test::ServerProcess server;
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  ASSERT_TRUE(test::WriteLinkKeyFile(app.Home() + "/config/ZELK", server.Key()));
  app.TypeLine("KEPT←'local'");
  ASSERT_TRUE(app.WaitForSessionText("      KEPT←'local'\n      ")) << app.SessionText();
  app.TypeLine("'T' ⎕WI 'New' 'APL' ('host' '127.0.0.1') ('port' " + std::to_string(server.port()) + ")");
  app.TypeLine("'T' ⎕WI 'open'");
  ASSERT_TRUE(app.WaitForSessionTextOf(1, "CLEAR WS\n      ", 15000)) << app.Errors() << server.ErrorText();
  app.TypeLine("S←'on the server'");
  ASSERT_TRUE(app.WaitForSessionTextOf(1, "S←'on the server'\n      ", 10000)) << app.SessionTextOf(1);
  app.Screenshot("server-session-in-front");
  kill(app.Pid(), SIGTERM);
  ASSERT_TRUE(app.WaitFor([&] { return !app.Running(); }, 20000)) << app.Errors();
  EXPECT_EQ(app.End(), 128 + SIGTERM);
  const std::string errors = app.Errors();
  EXPECT_TRUE(Contains(errors, "the workspace of session 1 was saved as CONTINUE in ")) << errors;
  const std::string copy = "SERVER-127.0.0.1-" + std::to_string(server.port()) + "-SESSION2";
  EXPECT_TRUE(Contains(errors, "the workspace of session 2 (on an interpreter server) was saved as " + copy + " in "))
      << errors << server.ErrorText();
  EXPECT_FALSE(std::filesystem::exists(Library(app) + "/CONTINUE2"));
  EXPECT_TRUE(Contains(FileText(app.Home() + "/config/ZELK/ZELK Server Files"), "/" + copy + "\n"));
  EXPECT_EQ(LoadsBack(Library(app) + "/CONTINUE", {{"KEPT", "local"}}), "");
  EXPECT_EQ(LoadsBack(Library(app) + "/" + copy, {{"S", "on the server"}}), "");
}

}  // namespace
}  // namespace zelk::journey
