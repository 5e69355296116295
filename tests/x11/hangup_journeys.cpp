// A hangup of the window application: SIGTERM or SIGHUP sent to it by its
// PID saves the workspace of the session in front as CONTINUE in the
// default library, as the CONTINUE command does, whatever the session was
// doing (waiting at its prompt, running a function, held by a dialog), says
// so on standard error and ends the program as the signal ends it; a
// second signal sent at once is part of the same ending.  The display
// going away is a hangup too.  Another run loads the work back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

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

}  // namespace
}  // namespace zelk::journey
