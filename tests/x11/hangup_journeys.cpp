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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/files/server_made_files.h"
#include "link/link_key.h"
#include "platform/os/window.h"
#include "link/link_test_support.h"
#include "support/temporary_folder.h"
#include "support/zelk_process.h"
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

// Where every thread of a process that did not end is, as gdb shows it:
// what held the end up, told with the failure.
std::string ThreadsOf(pid_t pid) {
  const std::string command = "gdb -p " + std::to_string(pid) + " -batch -ex 'thread apply all bt' 2>&1";
  FILE* gdb = popen(command.c_str(), "r");
  if (gdb == nullptr) return "(gdb could not be started)";
  std::string text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, gdb)) > 0;) text.append(buffer, n);
  pclose(gdb);
  return text;
}

// Waits at most `timeoutMs` for the program to end after an ending, and
// answers whether it ended by itself.  Once its saves are told it ends at
// once; one held up after them is ended by its watchdog, which says so.
// Where its threads are is asked of a debugger only once the wait is over:
// a debugger attached during the wait stops every thread of the program
// while it reads the program's symbols, which on a loaded machine outlasts
// the wait and would make a program that was ending look held.
::testing::AssertionResult EndsByItself(App& app, int timeoutMs) {
  if (!app.WaitFor([&] { return !app.Running(); }, timeoutMs)) {
    const std::string threads = ThreadsOf(app.Pid());
    return ::testing::AssertionFailure() << "it did not end:\n" << app.Errors() << "\nwhere its threads were:\n"
                                         << threads;
  }
  if (Contains(app.Errors(), "did not end in time"))
    return ::testing::AssertionFailure() << "its watchdog ended it after its saves:\n" << app.Errors();
  return ::testing::AssertionSuccess();
}

// Loads a saved workspace in the terminal front end: W's value, and what
// went wrong with the lines that follow (empty when each answer began as
// it should).
std::pair<std::string, std::string> LoadedWork(const std::string& file,
                                               const std::function<std::vector<std::pair<std::string, std::string>>(
                                                   const std::string&)>& answersFor) {
  test::TemporaryFolder home;
  test::ZelkProcess zelk(home.path());
  if (!zelk.ready()) return {"", "no terminal session"};
  const std::string loaded = zelk.Type(")LOAD " + file);
  if (loaded.find("SAVED") == std::string::npos) return {"", "not loaded: " + loaded};
  std::string work = zelk.Type("W");
  if (!work.empty() && work.back() == '\n') work.pop_back();
  for (const auto& [line, answer] : answersFor(work)) {
    const std::string got = zelk.Type(line);
    // An empty answer is wanted empty; another is how the answer begins.
    if (answer.empty() ? !got.empty() : got.rfind(answer, 0) != 0)
      return {work, line + " answered \"" + got + "\", not \"" + answer + "...\""};
  }
  return {work, ""};
}

// Whether text is well-formed UTF-8 throughout.
bool IsUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const uint8_t c = uint8_t(text[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((uint8_t(text[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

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
    ASSERT_TRUE(EndsByItself(app, 20000));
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

// Two applications of one user end together (a logout ends every process
// at once): each saves the work of its session, under a name the other did
// not take, and says which.  The race is made certain: the second is held
// just before its save takes its name (ZELK_TEST_HOLD_NAMING) until the
// first has saved and ended.
TEST(HangupJourney, ApplicationsEndingTogetherEachKeepTheirWork) {
  test::TemporaryFolder holdFolder;
  const std::string hold = holdFolder / "hold";
  // Each is typed to while its session is the active window.
  App first;
  ASSERT_TRUE(first.Started()) << first.Errors();
  ASSERT_TRUE(Answers(first, "W←'first application' ⋄ W", "first application"));
  App second(first.Home(), {"ZELK_TEST_HOLD_NAMING=" + hold});
  ASSERT_TRUE(second.Started()) << second.Errors();
  ASSERT_TRUE(Answers(second, "W←'second application' ⋄ W", "second application"));
  std::ofstream(hold) << "held";
  kill(first.Pid(), SIGTERM);
  kill(second.Pid(), SIGTERM);
  ASSERT_TRUE(second.WaitFor([&] { return std::filesystem::exists(hold + ".held"); }, 20000)) << second.Errors();
  ASSERT_TRUE(EndsByItself(first, 20000));
  std::filesystem::remove(hold);
  ASSERT_TRUE(EndsByItself(second, 20000));
  EXPECT_EQ(first.End(), 128 + SIGTERM);
  EXPECT_EQ(second.End(), 128 + SIGTERM);
  const std::string library = Library(first);
  EXPECT_TRUE(Contains(first.Errors(), "the workspace of session 1 was saved as CONTINUE in " + library + "/"))
      << first.Errors();
  EXPECT_TRUE(Contains(second.Errors(), "the workspace of session 1 was saved as CONTINUE_2 in " + library + "/"))
      << second.Errors();
  const auto none = [](const std::string&) { return std::vector<std::pair<std::string, std::string>>{}; };
  EXPECT_EQ(LoadedWork(library + "/CONTINUE", none).first, "first application");
  EXPECT_EQ(LoadedWork(library + "/CONTINUE_2", none).first, "second application");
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
  // Stops the server where it is (SIGSTOP): it keeps its connections and
  // answers nothing until it goes.
  void Pause() {
    if (pid_ > 0) kill(pid_, SIGSTOP);
  }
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
    ASSERT_TRUE(EndsByItself(app, 20000));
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

// Whether the program's main thread waits inside the window library for
// the server, with nothing else to wake it: blocked in a poll of one
// descriptor (the X connection) without a time-out, as Xlib waits for a
// reply or an event.  The event loop's own wait polls the connection with
// its wake-up beside it, and with a time-out.
bool HeldInsideAnXWait(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string number, fds, count, timeout;
  if (!(in >> number >> fds >> count >> timeout)) return false;
  constexpr const char* kPoll = "7";  // x86-64
  return number == kPoll && std::stoull(count, nullptr, 16) == 1 &&
         (std::stoull(timeout, nullptr, 16) & 0xFFFFFFFFu) == 0xFFFFFFFFu;
}

// The display goes while the program's main thread waits inside the window
// library for the X server: for a reply (the server stopped by SIGSTOP
// before a program shows, hides or deletes a form), or for the notice that
// a window was mapped (the window manager, which maps it, hangs).  The
// server is then killed.  The library's wait for the notice would never
// return: the ending runs from the library's report of the lost
// connection, the work is saved as at any lost display and the program
// ends as SIGHUP ends it, without its watchdog.
TEST(HangupJourney, ALostDisplayEndsTheProgramWhereverTheWindowLibraryWaited) {
  enum class Stops { kServer, kWindowManager };
  struct Case {
    const char* name;
    Stops stops;
    bool manager;               // a window manager runs
    const char* visibleBefore;  // the form's 'visible' before its step
    const char* step;           // what the program does then
  };
  const Case cases[] = {
      {"a reply, a form shown", Stops::kServer, false, "0", "'F' ⎕WI 'visible' 1"},
      {"a reply, a form hidden", Stops::kServer, false, "1", "'F' ⎕WI 'visible' 0"},
      {"a reply, a form deleted", Stops::kServer, false, "1", "'F' ⎕WI 'Delete'"},
      {"a reply under a window manager, a form shown", Stops::kServer, true, "0", "'F' ⎕WI 'visible' 1"},
      {"a reply under a window manager, a form hidden", Stops::kServer, true, "1", "'F' ⎕WI 'visible' 0"},
      {"a map, a form shown", Stops::kWindowManager, true, "0", "'F' ⎕WI 'visible' 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnXServer server;
    ASSERT_NE(server.Display(), "");
    auto ownDisplay = std::make_unique<DisplayInUse>(server.Display());
    std::unique_ptr<StartedWindowManager> manager;
    if (c.manager) {
      manager = std::make_unique<StartedWindowManager>();
      ASSERT_TRUE(manager->Running());
    }
    App app;
    ASSERT_TRUE(app.Started()) << app.Errors();
    // The program makes the form, beside the session; then, the session
    // in front again, waits for the file `go` (tied once it is there) and
    // takes its step.
    const std::string go = app.Home() + "/go";
    const std::string made = std::string("('visible' ") + c.visibleBefore + ")";
    app.TypeLine("KEPT←'before the display went' ⋄ P←'" + go +
                 "' ⋄ ⎕FX 'STEP' 'L:⎕DL 0.05' '→L×0=''0'' ⎕EA ''P ⎕NTIE 0''' ⋄ 'F' ⎕WI 'New' 'Form' " +
                 "('caption' 'Held') ('where' 40 700 100 200) " + made);
    ASSERT_TRUE(app.WaitForSessionText(made + "\nSTEP\n      ")) << app.SessionText();
    if (std::string(c.visibleBefore) == "1") {
      ASSERT_TRUE(app.WaitForWindow("Held", 5000, true));
      ASSERT_TRUE(app.ClickIn("ZELK Session", {20, 60}));
      ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
      app.Key("ctrl+End");
    }
    const std::string line = std::string("STEP ⋄ ") + c.step + " ⋄ AFTER←1";
    app.TypeLine(line);
    ASSERT_TRUE(app.WaitForSessionText(line + "\n")) << app.SessionText();
    if (c.stops == Stops::kServer) {
      server.Pause();
    } else {
      manager->Hang();
    }
    std::ofstream(go) << "go";
    ASSERT_TRUE(app.WaitFor([&] { return HeldInsideAnXWait(app.Pid()); }, 10000))
        << "the program never waited for the server";
    server.End();
    if (manager) manager->Kill();
    ownDisplay.reset();
    ASSERT_TRUE(EndsByItself(app, 20000));
    EXPECT_EQ(app.End(), 128 + SIGHUP);
    EXPECT_TRUE(Contains(app.Errors(), "the workspace of session 1 was saved as CONTINUE")) << app.Errors();
    const std::string saved = ContinueFile(app.Home());
    ASSERT_NE(saved, "") << app.Errors();
    const auto kept = [](const std::string&) {
      return std::vector<std::pair<std::string, std::string>>{{"KEPT", "before the display went"}};
    };
    EXPECT_EQ(LoadedWork(saved, kept).second, "");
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
      // Its refusal names an APL character: standard error takes it in UTF-8.
      {"SIGTERM, a header with an APL character that does not fix", SIGTERM, "R←⍴", nullptr, false},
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
    ASSERT_TRUE(EndsByItself(app, 20000));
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
      EXPECT_TRUE(IsUtf8(errors)) << errors;
      if (std::string(c.header) == "R←⍴")
        EXPECT_TRUE(Contains(errors, "the character \"⍴\" has no place in a header")) << errors;
      const std::string text = FileText(beside);
      EXPECT_TRUE(Contains(text, std::string(c.header) + "FOO\n") && Contains(text, "R←42")) << text;
      EXPECT_EQ(LoadsBack(Library(app) + "/CONTINUE", {{"KEPT", "1 2 3 4 5"}}), "");
    }
  }
}

// A library that takes no save (here its folder is a file; a full or
// read-only disc is met the same way): standard error says why, and the
// workspace goes to the home folder, where the editors' texts go too.
TEST(HangupJourney, AWorkspaceTheLibraryDoesNotTakeGoesHome) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  std::filesystem::create_directories(app.Home() + "/data/ZELK");
  test::WriteWholeFile(Library(app), "not a folder");
  app.TypeLine("KEPT←⍳6");
  ASSERT_TRUE(app.WaitForSessionText("      KEPT←⍳6\n      ")) << app.SessionText();
  ASSERT_NO_FATAL_FAILURE(EditUnsaved(app, "FOO", "R←", "R←42"));
  kill(app.Pid(), SIGTERM);
  ASSERT_TRUE(EndsByItself(app, 20000));
  EXPECT_EQ(app.End(), 128 + SIGTERM);
  const std::string errors = app.Errors();
  EXPECT_TRUE(Contains(errors, "the workspace of session 1 was saved as CONTINUE in " + app.Home() +
                                   "/ (the library " + Library(app) + "/ did not take it: Not a directory)"))
      << errors;
  EXPECT_TRUE(Contains(errors, "the unsaved text of FOO in session 1 was fixed into its workspace")) << errors;
  EXPECT_FALSE(std::filesystem::exists(app.Home() + "/CONTINUE-FOO.txt"));
  EXPECT_EQ(LoadedWork(app.Home() + "/CONTINUE", [](const std::string&) {
              return std::vector<std::pair<std::string, std::string>>{{"KEPT", "1 2 3 4 5 6"}, {"FOO", "42"}};
            }).second,
            "");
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
  ASSERT_TRUE(EndsByItself(app, 20000));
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
  ASSERT_TRUE(EndsByItself(app, 20000));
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
  ASSERT_TRUE(EndsByItself(app, 20000));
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

// A server session's save at an ending never takes the place of a file
// another process put under its name first (another client of the same
// server, ending at the same moment, names its session's save alike): it
// goes to the next free name and says so, and the other file stays.  The
// race is made certain: the save is held just before its file takes its
// name (ZELK_TEST_HOLD_NAMING) while the other file comes.
TEST(HangupJourney, AServerSessionsSaveTakesTheNextNameWhenAnotherTookItsOwn) {
  test::ServerProcess server;
  test::TemporaryFolder home, holdFolder;
  const std::string hold = holdFolder / "hold";
  App app(home.path(), {"ZELK_TEST_HOLD_NAMING=" + hold});
  ASSERT_TRUE(app.Started()) << app.Errors();
  ASSERT_TRUE(test::WriteLinkKeyFile(app.Home() + "/config/ZELK", server.Key()));
  app.TypeLine("'T' ⎕WI 'New' 'APL' ('host' '127.0.0.1') ('port' " + std::to_string(server.port()) + ")");
  app.TypeLine("'T' ⎕WI 'open'");
  ASSERT_TRUE(app.WaitForSessionTextOf(1, "CLEAR WS\n      ", 15000)) << app.Errors() << server.ErrorText();
  app.TypeLine("S←'on the server'");
  ASSERT_TRUE(app.WaitForSessionTextOf(1, "S←'on the server'\n      ", 10000)) << app.SessionTextOf(1);
  std::ofstream(hold) << "held";
  kill(app.Pid(), SIGTERM);
  ASSERT_TRUE(app.WaitFor([&] { return std::filesystem::exists(hold + ".held"); }, 20000)) << app.Errors();
  const std::string copy = "SERVER-127.0.0.1-" + std::to_string(server.port()) + "-SESSION2";
  test::WriteWholeFile(Library(app) + "/" + copy, "another process's save");
  std::filesystem::remove(hold);
  ASSERT_TRUE(EndsByItself(app, 20000));
  EXPECT_EQ(app.End(), 128 + SIGTERM);
  const std::string errors = app.Errors();
  EXPECT_TRUE(Contains(errors, "the workspace of session 2 (on an interpreter server) was saved as " + copy +
                                   "_2 in "))
      << errors << server.ErrorText();
  EXPECT_TRUE(FileText(Library(app) + "/" + copy) == "another process's save") << "written over";
  EXPECT_EQ(LoadsBack(Library(app) + "/" + copy + "_2", {{"S", "on the server"}}), "");
}

// A workspace the user loaded from a file a session on an interpreter
// server made stays that server's through the window application's save at
// a hangup: its CONTINUE goes into the client's record as the server's,
// and a later load leaves the server's latent expression unrun while the
// user's work in it comes back.
TEST(HangupJourney, AWorkspaceAServerMadeStaysTheServersInItsContinue) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  const std::string server = "127.0.0.1 port 1134";
  const std::string record = app.Home() + "/config/ZELK/" + kServerMadeFilesName;
  app.TypeLine("⎕LX←'KEPT←''planted''' ⋄ KEPT←'none'");
  app.TypeLine(")SAVE NEWWS");
  ASSERT_TRUE(app.WaitForSessionText(")SAVE NEWWS\n")) << app.SessionText();
  ASSERT_TRUE(app.WaitFor([&] { return std::filesystem::exists(Library(app) + "/NEWWS"); })) << app.SessionText();
  std::filesystem::create_directories(app.Home() + "/config/ZELK");
  ASSERT_TRUE(NoteServerMadeFile(record, Library(app) + "/NEWWS", server));
  app.TypeLine(")LOAD NEWWS");
  ASSERT_TRUE(app.WaitForSessionText("⎕LX not run: made by a session on the server at " + server + "\n"))
      << app.SessionText();
  app.TypeLine("KEPT←'the work'");
  ASSERT_TRUE(app.WaitForSessionText("      KEPT←'the work'\n      ")) << app.SessionText();
  kill(app.Pid(), SIGHUP);
  ASSERT_TRUE(EndsByItself(app, 20000));
  EXPECT_EQ(app.End(), 128 + SIGHUP);
  EXPECT_TRUE(Contains(app.Errors(), "the workspace of session 1 was saved as CONTINUE")) << app.Errors();
  const std::string saved = ContinueFile(app.Home());
  ASSERT_NE(saved, "") << app.Errors();
  EXPECT_EQ(ServerThatMadeFile(record, saved), server);
  test::ZelkProcess terminal(app.Home());
  ASSERT_TRUE(terminal.ready());
  EXPECT_TRUE(Contains(terminal.Type(")LOAD CONTINUE"), "LX not run: made by a session on the server at " + server));
  EXPECT_EQ(terminal.Type("KEPT"), "the work\n");
}

// The program itself (the suite's probe sets up its own endings, so it is
// run here as the user runs it): Ctrl-C in the terminal it was started
// from, SIGINT once or twice, saves what the session holds and ends the
// program by the signal, whether the session waits at its prompt or runs.
// The workspace comes from the command line; its latent expression marks
// that it ran, and leaves a function running or the session at its prompt.
TEST(HangupJourney, CtrlCToTheProgramItselfSavesTheSession) {
  struct Case {
    const char* name;
    const char* then;  // what the latent expression does once it marks its start
    int interrupts;
    const char* stateIndicator;  // )SI of the workspace saved
  };
  const Case cases[] = {
      {"at the prompt, once", "⎕NUNTIE ¯1", 1, ""},
      {"running, twice", "LOOP", 2, "LOOP[1] *\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TemporaryFolder home;
    const std::string library = home.path() + "/data/ZELK/workspaces";
    {
      test::ZelkProcess zelk(home.path());
      ASSERT_TRUE(zelk.ready());
      const std::string text = "⎕LX←'' ⋄ '" + home.path() + "/started' ⎕NCREATE ¯1 ⋄ " + c.then;
      std::string latent;
      for (const char ch : text) latent += ch == '\'' ? std::string("''") : std::string(1, ch);
      zelk.Type("KEPT←'before Ctrl-C' ⋄ ⎕FX 'LOOP' 'L:→L' ⋄ ⎕LX←'" + latent + "'");
      zelk.Type(")SAVE WORK");
    }
    ASSERT_TRUE(std::filesystem::exists(library + "/WORK"));

    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_", 0) != 0) environment.push_back(entry);
    }
    environment.push_back("HOME=" + home.path());
    environment.push_back("XDG_CONFIG_HOME=" + home.path() + "/config");
    environment.push_back("XDG_DATA_HOME=" + home.path() + "/data");
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = ZELK_WINDOW_BINARY, workspace = library + "/WORK";
    std::vector<char*> argv{program.data(), workspace.data(), nullptr};
    const std::string errorsFile = home.path() + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    // Waits at most 30 s for the condition, looked at until it holds.
    auto wait = [](const std::function<bool()>& done) {
      for (int i = 0; i < 600; ++i) {
        if (done()) return true;
        usleep(50000);
      }
      return false;
    };
    // The workspace loaded, its latent expression runs.
    EXPECT_TRUE(wait([&] { return std::filesystem::exists(home.path() + "/started"); }))
        << test::ReadWholeFile(errorsFile);
    for (int i = 0; i < c.interrupts; ++i) kill(pid, SIGINT);
    int status = 0;
    const bool ended = wait([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << test::ReadWholeFile(errorsFile);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    const std::string errors = test::ReadWholeFile(errorsFile);
    EXPECT_TRUE(Contains(errors, "ZELK: SIGINT: the workspace of session 1 was saved as CONTINUE in " + library))
        << errors;
    EXPECT_EQ(LoadedWork(library + "/CONTINUE", [&](const std::string&) {
                return std::vector<std::pair<std::string, std::string>>{{"KEPT", "before Ctrl-C"},
                                                                        {")SI", c.stateIndicator}};
              }).second,
              "");
  }
}


// --- the endings matrix ------------------------------------------------------------------
//
// Every ending of the window application meets every state a session can
// be in, in sessions of this machine and on an interpreter server, and is
// checked by what it left: each session's workspace loaded again (by the
// terminal front end, which needs no display) holds its work and its state
// indicator, nothing of the user's was written over, and nothing is left
// in the library or the home folder that was not there before but the
// saves and the page printed.
//
// One run holds every state at once, each in a session of its own, so an
// ending is one run and the states share it.  The printer takes one job at
// a time: a run prints in the first session or in a server session, by
// turns; and it ends under a modal box or with a menu open, by turns.

// A session's state: the lines typed in it (the last left running or
// waiting), what its session shows once it is there, and what its
// workspace answers when loaded again.  Each session first copies the
// run's kit of functions (made before the run by the terminal front end),
// so that little is typed.
struct SessionState {
  std::string work;  // W's value: names the state
  bool server = false;
  std::vector<std::string> lines;
  std::string shown;    // what the session shows in that state
  bool editor = false;  // an editor of FOO left unsaved
  std::vector<std::pair<std::string, std::string>> answers;  // lines, and how their answers begin
  std::string window;   // the title of a window its program shows, or ""
};

// The kit: a loop, an error, reads of ⎕ and ⍞ behind a prompt, a page
// printed, a server session opened (its object named by the number).
const std::vector<std::string> kKitLines = {
    "⎕FX 'LOOP' 'L:→L'",
    "⎕FX 'SPIN' 'L:X←⎕DL 0.05' '→L'",
    "⎕FX 'R←BAD' 'R←1÷0'",
    "⎕FX 'ASK' '⍞←''say: ''' 'A←⎕'",
    "⎕FX 'ASKQ' '⍞←''say: ''' 'A←⍞'",
    "⎕FX 'PRINT' '''P'' ⎕WI ''New'' ''Printer''' '''P'' ⎕WI ''print'' ''a printed page'''",
    "⎕FX 'P OPEN N;T' 'T←''T'',⍕N' 'T ⎕WI ''New'' ''APL'' (''host'' ''127.0.0.1'') (''port'' P)' 'T ⎕WI ''open'''",
    // Waits an ending must leave where they are: a delay, a loop, a dialog
    // made modal by wait and waited on (one for the server's sessions, one
    // for this machine's), a form waited on, a message box shown; the line
    // after each never runs.
    "⎕FX 'DELAY;L' 'L←''delay local''' 'A←⎕DL 600' 'AFTER←1'",
    "⎕FX 'WHILE;L' 'L←''while local''' ':While 1' ':EndWhile' 'AFTER←1'",
    "⎕FX 'FORMWAIT;L' 'L←''form local''' '''D'' ⎕WI ''New'' ''Dialog'' (''caption'' ''Confirm'')' "
    "'''D'' ⎕WI ''wait''' 'X←⎕WE ''D''' 'AFTER←1'",
    "⎕FX 'DIALOGWAIT;L' 'L←''dialog local''' '''D'' ⎕WI ''New'' ''Dialog'' (''caption'' ''Held'')' "
    "'''D'' ⎕WI ''wait''' 'X←⎕WE ''D''' 'AFTER←1'",
    "⎕FX 'EVENTWAIT;L' 'L←''event local''' '''F'' ⎕WI ''New'' ''Form'' (''caption'' ''Waited'')' "
    "'X←⎕WE ''F''' 'AFTER←1'",
    "⎕FX 'BOXWAIT;L' 'L←''box local''' '''M'' ⎕WI ''New'' ''MsgBox'' (''caption'' ''Asked'') (''text'' ''Go on?'')' "
    "'R←''M'' ⎕WI ''show''' 'AFTER←1'",
};

// Before a run: the server's key where the application looks for it, and
// in the library the user's own files named (each holding "the user's own"
// and its name), which no save may touch, and the kit, saved there by the
// terminal front end.
void SetUpTheLibrary(App& app, const test::ServerProcess& server, const std::vector<std::string>& usersOwn) {
  ASSERT_TRUE(test::WriteLinkKeyFile(app.Home() + "/config/ZELK", server.Key()));
  const std::string library = Library(app);
  std::filesystem::create_directories(library);
  for (const std::string& name : usersOwn) test::WriteWholeFile(library + "/" + name, "the user's own " + name);
  {
    test::ZelkProcess kit(app.Home());
    ASSERT_TRUE(kit.ready());
    for (const std::string& line : kKitLines) kit.Type(line);
    kit.Type(")SAVE KIT");
  }
  ASSERT_TRUE(std::filesystem::exists(library + "/KIT"));
}

// Types the lines of a session (counted from 0 in the order they open);
// each but the last is answered before the next is typed, and the last
// leaves the session showing `shown`.
void EnterLines(App& app, int session, const std::vector<std::string>& lines, const std::string& shown) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    app.TypeLine(line);
    ASSERT_TRUE(app.WaitFor(
        [&] {
          const std::string text = app.SessionTextOf(session);
          const size_t echo = text.rfind(line + "\n");
          if (echo == std::string::npos) return false;
          if (i + 1 == lines.size()) return text.find(shown, echo) != std::string::npos;
          // The next prompt (of immediate execution, or a definition's)
          // stands at the end.
          return text.size() > echo + line.size() + 4 && text.compare(text.size() - 3, 3, "   ") == 0;
        },
        10000))
        << app.SessionTextOf(session);
  }
}

// Back to the first session, through the Window menu.
void BackToTheFirst(App& app) {
  ASSERT_TRUE(app.ChooseMenu("Window", "ZELK Session 1:"));
  ASSERT_TRUE(app.WaitForActive("ZELK Session 1:")) << app.ActiveTitle();
}

// The states of a run's sessions, the server's first.  The first session
// of the run (at its prompt, with an unsaved editor) opens the others and
// is not among them; nor is the untouched one opened last.
std::vector<SessionState> StatesOfARun(bool printsOnServer) {
  std::vector<SessionState> all;
  for (const bool server : {true, false}) {
    const std::string where = server ? "server " : "local ";
    if (server) {
      // At the prompt, with an editor whose text is not saved.
      SessionState idle;
      idle.work = "server idle";
      idle.server = true;
      idle.lines = {"W←'server idle'"};
      idle.shown = "W←'server idle'\n      ";
      idle.editor = true;
      idle.answers = {{"FOO", "42"}, {")SI", ""}};
      all.push_back(idle);
    }
    // Suspended by an error, then reading ⎕ (or ⍞) above it.
    for (const bool quad : {true, false}) {
      SessionState s;
      s.work = where + (quad ? "quad" : "quote quad");
      s.server = server;
      s.lines = {"W←'" + s.work + "' ⋄ BAD", quad ? "ASK" : "ASKQ"};
      s.shown = quad ? "⎕:\n" : "say: ";
      s.answers = {{")SI", std::string(quad ? "ASK[2]" : "ASKQ[2]")}};
      all.push_back(s);
    }
    SessionState definition;
    definition.work = where + "definition";
    definition.server = server;
    definition.lines = {"W←'" + definition.work + "'", "∇R←DEF", "R←42"};
    definition.shown = "[2]   ";
    definition.answers = {{"DEF", "42"}};
    all.push_back(definition);
    // Running a function: on the server without a pause; here with
    // short ones, which leave the journey's keys and clicks their turns
    // (the tight loop here is HangupJourney's first journey).
    SessionState running;
    running.work = where + "running";
    running.server = server;
    const std::string function = server ? "LOOP" : "SPIN";
    running.lines = {"W←'" + running.work + "' ⋄ " + (server == printsOnServer ? "PRINT ⋄ " : "") + function};
    running.shown = running.lines.back() + "\n";
    running.answers = {{")SI", function + "["}};
    all.push_back(running);
    // A program waiting in ⎕WE on a dialog it made modal by wait (a
    // server session's client shows it holding nothing but the session).
    SessionState form;
    form.work = where + "form";
    form.server = server;
    const std::string waits = server ? "FORMWAIT" : "DIALOGWAIT";
    form.lines = {"W←'" + form.work + "' ⋄ " + waits};
    form.shown = form.lines.back() + "\n";
    form.window = server ? "Confirm" : "Held";
    form.answers = {{")SI", waits + "[4]"}, {"L", server ? "form local" : "dialog local"}, {"AFTER", "VALUE ERROR"}};
    all.push_back(form);
    if (server) {
      // Computing on the server in a delay, not a loop.
      SessionState delay;
      delay.work = "server delay";
      delay.server = true;
      delay.lines = {"W←'server delay' ⋄ DELAY"};
      delay.shown = delay.lines.back() + "\n";
      delay.answers = {{")SI", "DELAY[2]"}, {"AFTER", "VALUE ERROR"}};
      all.push_back(delay);
    }
  }
  return all;
}

// Back to the first session by a click at the strip of it the later
// sessions leave at their left: a program's form in front holds no menu.
void ClickTheFirst(App& app) {
  const std::optional<WindowRow> first = app.FindWindow("ZELK Session 1:");
  ASSERT_TRUE(first.has_value());
  app.Click({first->bounds.left + 5, first->bounds.bottom - 60});
  ASSERT_TRUE(app.WaitForActive("ZELK Session 1:")) << app.ActiveTitle();
}

// Waits for the window a state's program shows: a local program's by its
// title, a server session's by its caption, which its title shows after the
// session's mark ("From … on HOST port N: CAPTION").
bool WaitForProgramWindow(App& app, const std::string& caption) {
  return app.WaitFor([&] {
    for (const WindowRow& row : app.Windows()) {
      if (!row.visible) continue;
      if (row.title.rfind(caption, 0) == 0) return true;
      const std::string marked = ": " + caption;
      if (row.title.rfind("From ", 0) == 0 && row.title.size() >= marked.size() &&
          row.title.compare(row.title.size() - marked.size(), marked.size(), marked) == 0)
        return true;
    }
    return false;
  }, 10000);
}

// Leaves the state's session for the first one: once the window its
// program shows is there, by a click, otherwise through the Window menu.
void LeaveForTheFirst(App& app, const SessionState& state) {
  if (state.window.empty()) {
    BackToTheFirst(app);
    return;
  }
  ASSERT_TRUE(WaitForProgramWindow(app, state.window)) << state.window;
  ClickTheFirst(app);
}


// Every name in a folder and the folders below it, relative to it.
std::set<std::string> NamesBelow(const std::string& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    names.insert(std::filesystem::relative(it->path(), folder).string());
  return names;
}


// The workspaces standard error says were saved: each one's path.
std::vector<std::string> SavedWorkspaces(const std::string& errors) {
  std::vector<std::string> saved;
  const std::string as = " was saved as ", in = " in ";
  for (size_t at = errors.find(as); at != std::string::npos; at = errors.find(as, at + 1)) {
    const size_t name = at + as.size();
    const size_t folder = errors.find(in, name);
    const size_t end = errors.find_first_of(" \n", folder + in.size());
    if (folder == std::string::npos || end == std::string::npos) break;
    saved.push_back(errors.substr(folder + in.size(), end - folder - in.size()) + errors.substr(name, folder - name));
  }
  return saved;
}

// The endings of the window application.
enum class Ending { kTerm, kTermTwice, kHangup, kInterrupt, kDisplayLost, kManagerThenDisplay };

struct EndingRun {
  const char* name;
  Ending ending;
  bool printsOnServer;  // else the first session prints
  bool menuOpen;        // else a modal box holds the application
};

// Sets up every state, ends the application as the run says, and checks
// what it left.  The display's endings come with an X server of the run's
// own (and, for the window manager's, an openbox of its own on it).
void RunEnding(const EndingRun& run) {
  SCOPED_TRACE(run.name);
  std::unique_ptr<OwnXServer> xserver;
  std::unique_ptr<DisplayInUse> displayInUse;
  if (run.ending == Ending::kDisplayLost || run.ending == Ending::kManagerThenDisplay) {
    xserver = std::make_unique<OwnXServer>();
    ASSERT_NE(xserver->Display(), "");
    displayInUse = std::make_unique<DisplayInUse>(xserver->Display());
  }
  std::unique_ptr<StartedWindowManager> manager;
  if (run.ending == Ending::kManagerThenDisplay) {
    manager = std::make_unique<StartedWindowManager>();
    ASSERT_TRUE(manager->Running());
  }
  test::ServerProcess server;
  // An error suspends its function without the stopped dialog.
  App app("*function_error_action: 0\n");
  ASSERT_TRUE(app.Started()) << app.Errors();
  // The user's own files, which no save may touch: CONTINUE, a name a
  // session's save would otherwise take, and the kit.
  const std::string library = Library(app);
  ASSERT_NO_FATAL_FAILURE(SetUpTheLibrary(app, server, {"CONTINUE", "CONTINUE3"}));
  const std::set<std::string> homeBefore = NamesBelow(app.Home());

  const std::vector<SessionState> states = StatesOfARun(run.printsOnServer);
  ASSERT_NO_FATAL_FAILURE(EnterLines(app, 0, {")COPY KIT"}, "SAVED "));
  int session = 0;
  for (const SessionState& state : states) {
    SCOPED_TRACE(state.work);
    const bool last = &state == &states.back();
    if (last) {
      // Before the last session comes to run: the first session at its
      // prompt, with an editor not saved, and a session nobody touched,
      // which holds nothing to save.
      ASSERT_NO_FATAL_FAILURE(EnterLines(app, 0, {"W←'local idle'"}, "W←'local idle'\n      "));
      ASSERT_NO_FATAL_FAILURE(EditUnsaved(app, "FOO", "R←", "R←42"));
      ASSERT_NO_FATAL_FAILURE(BackToTheFirst(app));
      // The last session opens from it, just above it.
      ++session;
      ASSERT_TRUE(app.ChooseMenu("File", "New Session"));
      ASSERT_TRUE(app.WaitForSessionTextOf(session, "CLEAR WS\n      ", 15000)) << app.Errors();
      ASSERT_TRUE(app.WaitForActive("ZELK Session " + std::to_string(session + 1) + ":")) << app.ActiveTitle();
    }
    ++session;
    if (state.server) {
      app.TypeLine(std::to_string(server.port()) + " OPEN " + std::to_string(session));
    } else {
      ASSERT_TRUE(app.ChooseMenu("File", "New Session"));
    }
    ASSERT_TRUE(app.WaitForSessionTextOf(session, "CLEAR WS\n      ", 15000)) << app.Errors() << server.ErrorText();
    ASSERT_TRUE(app.WaitForActive(SessionTitle(session + 1, state.server) + ":")) << app.ActiveTitle();
    std::vector<std::string> lines = {")COPY KIT"};
    lines.insert(lines.end(), state.lines.begin(), state.lines.end());
    ASSERT_NO_FATAL_FAILURE(EnterLines(app, session, lines, state.shown));
    if (state.editor) ASSERT_NO_FATAL_FAILURE(EditUnsaved(app, "FOO", "R←", "R←42"));
    if (!last) ASSERT_NO_FATAL_FAILURE(LeaveForTheFirst(app, state));
  }
  // The untouched session comes in front again, clicked where it shows at
  // the left of the last one (which opened below and right of it).
  const int untouched = session - 1;
  const std::string untouchedTitle = "ZELK Session " + std::to_string(untouched + 1) + ":";
  const std::optional<WindowRow> behind = app.FindWindow(untouchedTitle);
  ASSERT_TRUE(behind.has_value());
  app.Click({behind->bounds.left + 5, behind->bounds.bottom - 60});
  ASSERT_TRUE(app.WaitForActive(untouchedTitle)) << app.ActiveTitle();
  if (run.menuOpen) {
    ASSERT_TRUE(app.OpenMenu("File"));
    ASSERT_TRUE(app.WaitFor([&] {
      for (const WindowRow& row : app.Windows())
        if (row.visible && row.kind == int(os::WindowKind::Popup)) return true;
      return false;
    }));
  } else {
    ASSERT_TRUE(app.ChooseMenu("File", "Preferences"));
    ASSERT_TRUE(app.WaitForActive("Preferences")) << app.ActiveTitle();
  }
  app.Screenshot(std::string(run.name) + "-before");

  int endedBy = SIGHUP;
  switch (run.ending) {
    case Ending::kTerm:
    case Ending::kTermTwice:
      kill(app.Pid(), SIGTERM);
      if (run.ending == Ending::kTermTwice) kill(app.Pid(), SIGTERM);
      endedBy = SIGTERM;
      break;
    case Ending::kHangup:
      kill(app.Pid(), SIGHUP);
      break;
    case Ending::kInterrupt:
      kill(app.Pid(), SIGINT);
      endedBy = SIGINT;
      break;
    case Ending::kManagerThenDisplay:
      // A desktop that goes takes its window manager first: the
      // application lives on, every session with it.
      manager->Kill();
      ASSERT_TRUE(app.WaitFor([&] { return !FramedByWindowManager(app.FindWindow("ZELK Session 1:")->handle); },
                              10000));
      ASSERT_TRUE(app.Running()) << app.Errors();
      app.Screenshot(std::string(run.name) + "-unmanaged");
      [[fallthrough]];
    case Ending::kDisplayLost:
      xserver->End();
      displayInUse.reset();
      break;
  }
  ASSERT_TRUE(EndsByItself(app, 30000));
  EXPECT_EQ(app.End(), 128 + endedBy);
  const std::string errors = app.Errors();
  EXPECT_TRUE(IsUtf8(errors)) << errors;
  EXPECT_NE(errors.find("session " + std::to_string(untouched + 1) + " held nothing to save"), std::string::npos)
      << errors;

  // Every state's work, once, in a workspace of its own, in the library.
  const auto answersFor = [&](const std::string& work) {
    std::vector<std::pair<std::string, std::string>> answers;
    if (work == "local idle") answers = {{"FOO", "42"}, {")SI", ""}};
    for (const SessionState& state : states)
      if (state.work == work) answers = state.answers;
    return answers;
  };
  std::set<std::string> found, savedNames;
  for (const std::string& path : SavedWorkspaces(errors)) {
    EXPECT_EQ(path.rfind(library + "/", 0), 0u) << path;
    savedNames.insert(std::filesystem::path(path).filename().string());
    const auto [work, wrong] = LoadedWork(path, answersFor);
    EXPECT_EQ(wrong, "") << path << " (" << work << ")";
    EXPECT_TRUE(found.insert(work).second) << work << " saved twice";
  }
  std::set<std::string> expected = {"local idle"};
  for (const SessionState& state : states) expected.insert(state.work);
  EXPECT_EQ(found, expected) << errors;

  // Nothing of the user's written over; nothing left behind: the library
  // holds the user's files and the saves, and the home folder what it held
  // before, the library and the one page printed, under its own name.
  EXPECT_TRUE(test::ReadWholeFile(library + "/CONTINUE") == "the user's own CONTINUE") << "CONTINUE written over";
  EXPECT_TRUE(test::ReadWholeFile(library + "/CONTINUE3") == "the user's own CONTINUE3") << "CONTINUE3 written over";
  savedNames.insert("KIT");
  std::set<std::string> left;
  std::vector<std::string> printed;
  for (const std::string& name : NamesBelow(app.Home())) {
    // The application's own settings, written as it ends, and its record
    // of the files its server sessions made (their saves among them) are
    // no leftover.
    if (homeBefore.count(name) || name == "data/ZELK/workspaces" ||
        (name.rfind("config/ZELK/ZELK ", 0) == 0 && name.find("Preferences") != std::string::npos) ||
        name == "config/ZELK/ZELK Server Files")
      continue;
    const std::string file = std::filesystem::path(name).filename().string();
    if (file == "ZELK print.pdf") {
      printed.push_back(name);
    } else if (name.rfind("data/ZELK/workspaces/", 0) != 0 || !savedNames.count(file)) {
      left.insert(name);
    }
  }
  EXPECT_EQ(printed.size(), 1u) << errors;
  for (const std::string& name : printed)
    EXPECT_GT(std::filesystem::file_size(app.Home() + "/" + name), 0u) << name;
  EXPECT_TRUE(left.empty()) << "left behind: " << *left.begin() << "\n" << errors;
}

// The signals' endings of every state are met in both passes, since a
// window manager changes how the boxes, menus and modal windows that hold
// a program are shown; the runs that bring a display (and a manager) of
// their own, and the journeys below that end a server, are met in the pass
// without one.
constexpr const char* kEndingsWithoutAManager = "the endings are met in the pass without a window manager";

// Runs each ending in turn: the signals in both passes, with and without a
// window manager; a run that brings its own display and window manager in
// the pass without one only (`skipped` says why in the other).
void RunEndings(std::initializer_list<EndingRun> runs, const char* skipped = nullptr) {
  if (skipped != nullptr && WindowManagerRuns()) GTEST_SKIP() << skipped;
  for (const EndingRun& run : runs) RunEnding(run);
}

TEST(HangupJourney, EveryEndingSavesEveryState_Terminations) {
  RunEndings({
      {"sigterm", Ending::kTerm, false, false},
      {"sigterm-twice", Ending::kTermTwice, true, true},
  });
}

TEST(HangupJourney, EveryEndingSavesEveryState_HangupAndCtrlC) {
  RunEndings({
      {"sighup", Ending::kHangup, true, false},
      {"sigint", Ending::kInterrupt, false, true},
  });
}

TEST(HangupJourney, EveryEndingSavesEveryState_TheDesktopGoes) {
  RunEndings(
      {
          {"display-lost", Ending::kDisplayLost, false, true},
          {"manager-then-display", Ending::kManagerThenDisplay, true, false},
      },
      "the runs bring displays and a window manager of their own");
}

// The server's process for one client told to end (SIGTERM, as a shutdown
// sends it) has its session saved first, through the client, whatever the
// session was doing; the client saves it as at its own hangup, under a name
// of its own, ends it, and goes on with its other sessions.  A process
// killed outright (or a link that drops, which the client meets the same
// way) loses what only the server held: the client says so once, and
// nothing of the user's is written over or left behind.
TEST(HangupJourney, AServerSessionWhoseProcessEndsIsSavedFirst) {
  if (WindowManagerRuns()) GTEST_SKIP() << kEndingsWithoutAManager;
  test::ServerProcess server;
  App app("*function_error_action: 0\n");
  ASSERT_TRUE(app.Started()) << app.Errors();
  const std::string library = Library(app);
  ASSERT_NO_FATAL_FAILURE(SetUpTheLibrary(app, server, {"CONTINUE2"}));
  std::vector<SessionState> states;
  for (const SessionState& state : StatesOfARun(true))
    if (state.server) states.push_back(state);
  ASSERT_TRUE(app.WaitForSessionText("CLEAR WS\n      "));
  app.TypeLine(")COPY KIT");
  ASSERT_TRUE(app.WaitForSessionText("SAVED "));
  int session = 0;
  for (const SessionState& state : states) {
    SCOPED_TRACE(state.work);
    ++session;
    app.TypeLine(std::to_string(server.port()) + " OPEN " + std::to_string(session));
    ASSERT_TRUE(app.WaitForSessionTextOf(session, "CLEAR WS\n      ", 15000)) << app.Errors() << server.ErrorText();
    ASSERT_TRUE(app.WaitForActive(SessionTitle(session + 1, true) + ":")) << app.ActiveTitle();
    app.TypeLine(")COPY KIT");
    ASSERT_TRUE(app.WaitForSessionTextOf(session, "SAVED ", 10000)) << app.SessionTextOf(session);
    ASSERT_NO_FATAL_FAILURE(EnterLines(app, session, state.lines, state.shown));
    if (state.editor) ASSERT_NO_FATAL_FAILURE(EditUnsaved(app, "FOO", "R←", "R←42"));
    ASSERT_NO_FATAL_FAILURE(LeaveForTheFirst(app, state));
  }
  app.TypeLine("W←'the first session'");
  ASSERT_TRUE(app.WaitForSessionText("W←'the first session'\n      "));
  const std::vector<pid_t> processes = server.SessionProcesses();
  ASSERT_EQ(processes.size(), states.size());
  for (pid_t process : processes) kill(process, SIGTERM);
  // Each session is saved, told on standard error, and ended.
  const std::string told = " was told to end: ";
  ASSERT_TRUE(app.WaitFor([&] { return Count(app.Errors(), told) >= states.size(); }, 30000)) << app.Errors();
  ASSERT_TRUE(app.WaitFor([&] { return server.SessionProcesses().empty(); }, 10000)) << server.ErrorText();
  app.Screenshot("sessions-ended");
  const std::string errors = app.Errors();
  EXPECT_EQ(Count(errors, "the link to the interpreter server failed"), 0u) << errors;
  // The application goes on: the first session answers.
  ASSERT_TRUE(app.Running()) << errors;
  app.TypeLine("2+2");
  EXPECT_TRUE(app.WaitForSessionText("      2+2\n4\n")) << app.SessionText();
  std::set<std::string> found;
  for (const std::string& path : SavedWorkspaces(errors)) {
    const auto [work, wrong] = LoadedWork(path, [&](const std::string& work) {
      for (const SessionState& state : states)
        if (state.work == work) return state.answers;
      return std::vector<std::pair<std::string, std::string>>{};
    });
    EXPECT_EQ(wrong, "") << path << " (" << work << ")";
    found.insert(work);
  }
  std::set<std::string> expected;
  for (const SessionState& state : states) expected.insert(state.work);
  EXPECT_EQ(found, expected) << errors;
  EXPECT_TRUE(test::ReadWholeFile(library + "/CONTINUE2") == "the user's own CONTINUE2") << "CONTINUE2 written over";

  // A process killed: what it held is gone; the client tells it once.
  // Alone again, the first session is "ZELK Session"; the one opened
  // now is numbered.
  app.TypeLine(std::to_string(server.port()) + " OPEN 9");
  std::string lastTitle;
  ASSERT_TRUE(app.WaitFor([&] {
    lastTitle = app.ActiveTitle();
    return IsSessionTitle(lastTitle) && lastTitle.rfind("ZELK Session 1:", 0) != 0 &&
           lastTitle.find(':') != std::string::npos;
  }, 15000)) << lastTitle;
  lastTitle = lastTitle.substr(0, lastTitle.find(':') + 1);
  ASSERT_TRUE(app.WaitFor([&] { return server.SessionProcesses().size() == 1; }, 15000));
  ASSERT_TRUE(app.WaitFor([&] { return app.Ask("sessionof " + lastTitle).find("CLEAR WS\n      ") != std::string::npos; }, 15000));
  app.TypeLine("LOST←'only on the server'");
  ASSERT_TRUE(app.WaitFor([&] { return app.Ask("sessionof " + lastTitle).find("LOST←'only on the server'\n      ") != std::string::npos; })) << app.Ask("sessionof " + lastTitle);
  kill(server.SessionProcesses().front(), SIGKILL);
  // The session, a program's child, ends without a box (its object hears
  // why); the link's loss is told once.
  ASSERT_TRUE(app.WaitForNoWindow(lastTitle, 15000)) << app.Errors();
  ASSERT_TRUE(app.WaitFor([&] { return Count(app.Errors(), "the link to the interpreter server failed") > 0; }));
  EXPECT_EQ(Count(app.Errors(), "the link to the interpreter server failed"), 1u) << app.Errors();
  // Nothing left behind in the library: the user's files, the saves and
  // the page the server session printed.
  std::set<std::string> inLibrary = {"CONTINUE2", "KIT", "ZELK print.pdf"};
  for (const std::string& path : SavedWorkspaces(errors)) inLibrary.insert(std::filesystem::path(path).filename().string());
  EXPECT_EQ(NamesBelow(library), inLibrary);
  EXPECT_TRUE(app.Running());
}

// --- an ending never waits for a person ---------------------------------------------------
//
// The states the matrix above leaves to this run, which keeps the
// application's own answer to a stop (the stopped dialog, asked first): a
// session computing on an interpreter server (a delay, a :While loop, a
// program waiting on its form or its message box) when its server's
// process is told to end,
// and programs of this machine waiting on a form (⎕WE on a form, a
// message box's show) when the application is told to end.  Nobody answers anything: each is saved at once, its function
// suspended where it waited, with its locals, the line after the wait
// never run.
struct WaitingState {
  std::string work;
  bool server;
  std::string function;  // the kit's function it runs
  std::string window;    // a window its program shows, or ""
  std::string local;     // L's value
};

std::vector<std::pair<std::string, std::string>> WaitingAnswers(const WaitingState& state) {
  std::vector<std::pair<std::string, std::string>> answers = {{")SI", state.function + "["},
                                                              {"L", state.local},
                                                              {"AFTER", "VALUE ERROR"}};
  // The show ended without an answer: nothing was assigned.
  if (state.function == "BOXWAIT") {
    answers[0].second = "BOXWAIT[3]";
    answers.push_back({"R", "VALUE ERROR"});
  }
  if (state.function == "FORMWAIT") answers[0].second = "FORMWAIT[4]";
  if (state.function == "EVENTWAIT") answers[0].second = "EVENTWAIT[3]";
  if (state.function == "DELAY") answers[0].second = "DELAY[2]";
  return answers;
}

// Every saved workspace of the states holds its work as it waited.
void ExpectSavedWaiting(const std::string& errors, const std::vector<WaitingState>& states) {
  std::set<std::string> found;
  for (const std::string& path : SavedWorkspaces(errors)) {
    const auto [work, wrong] = LoadedWork(path, [&](const std::string& work) {
      for (const WaitingState& state : states)
        if (state.work == work) return WaitingAnswers(state);
      return std::vector<std::pair<std::string, std::string>>{};
    });
    EXPECT_EQ(wrong, "") << path << " (" << work << ")";
    found.insert(work);
  }
  for (const WaitingState& state : states) EXPECT_TRUE(found.count(state.work)) << state.work << "\n" << errors;
}

TEST(HangupJourney, AnEndingNeverWaitsForAPerson) {
  if (WindowManagerRuns()) GTEST_SKIP() << kEndingsWithoutAManager;
  test::ServerProcess server;
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  ASSERT_NO_FATAL_FAILURE(SetUpTheLibrary(app, server, {}));
  ASSERT_NO_FATAL_FAILURE(EnterLines(app, 0, {")COPY KIT", "W←'the first session'"}, "W←'the first session'\n      "));
  const std::vector<WaitingState> onServer = {
      {"server delay", true, "DELAY", "", "delay local"},
      {"server while", true, "WHILE", "", "while local"},
      {"server form", true, "FORMWAIT", "Confirm", "form local"},
      {"server box", true, "BOXWAIT", "", "box local"},
  };
  const WaitingState delay = {"local delay", false, "DELAY", "", "delay local"};
  const WaitingState box = {"local box", false, "BOXWAIT", "Asked", "box local"};
  const WaitingState form = {"local form", false, "EVENTWAIT", "Waited", "event local"};
  // A window comes to the front by a click at the strip of it the windows
  // opened after it (below and to the right) leave: a program's form may
  // hold the menus of its own session's windows.
  const auto bringForward = [&](const std::string& title) {
    const std::optional<WindowRow> window = app.FindWindow(title);
    ASSERT_TRUE(window.has_value()) << title;
    app.Click({window->bounds.left + 5, window->bounds.bottom - 60});
    ASSERT_TRUE(app.WaitForActive(title)) << app.ActiveTitle();
  };
  // Opens a session (on the server, or here from the File menu of the
  // first) and gives it the kit: its number among the sessions and title.
  int sessions = 0;
  int objects = 0;  // the APL objects the first session made, each named by its number
  const auto open = [&](bool onTheServer, int& number, std::string& title) {
    ASSERT_NO_FATAL_FAILURE(bringForward("ZELK Session 1:"));
    number = ++sessions;
    if (onTheServer) {
      app.TypeLine(std::to_string(server.port()) + " OPEN " + std::to_string(++objects));
    } else {
      ASSERT_TRUE(app.ChooseMenu("File", "New Session"));
    }
    ASSERT_TRUE(app.WaitForSessionTextOf(number, "CLEAR WS\n      ", 15000)) << app.Errors() << server.ErrorText();
    ASSERT_TRUE(app.WaitFor([&] { return IsSessionTitle(app.ActiveTitle()) &&
                                         app.ActiveTitle().rfind("ZELK Session 1:", 0) != 0; }));
    title = app.ActiveTitle().substr(0, app.ActiveTitle().find(':') + 1);
    ASSERT_NO_FATAL_FAILURE(EnterLines(app, number, {")COPY KIT"}, "SAVED "));
  };
  // The state's line, left waiting (its window shown, when it shows one).
  const auto run = [&](const WaitingState& state, int number) {
    SCOPED_TRACE(state.work);
    const std::string line = "W←'" + state.work + "' ⋄ " + state.function;
    ASSERT_NO_FATAL_FAILURE(EnterLines(app, number, {line}, line + "\n"));
    if (!state.window.empty()) ASSERT_TRUE(WaitForProgramWindow(app, state.window)) << state.work;
  };
  for (const WaitingState& state : onServer) {
    int number = 0;
    std::string title;
    ASSERT_NO_FATAL_FAILURE(open(true, number, title));
    ASSERT_NO_FATAL_FAILURE(run(state, number));
  }
  // Here: a delay, a session kept for the message box, and a form.
  int delayNumber = 0, boxNumber = 0, formNumber = 0;
  std::string delayTitle, boxTitle, formTitle;
  ASSERT_NO_FATAL_FAILURE(open(false, delayNumber, delayTitle));
  ASSERT_NO_FATAL_FAILURE(run(delay, delayNumber));
  ASSERT_NO_FATAL_FAILURE(open(false, boxNumber, boxTitle));
  ASSERT_NO_FATAL_FAILURE(open(false, formNumber, formTitle));
  ASSERT_NO_FATAL_FAILURE(run(form, formNumber));
  app.Screenshot("waiting");

  // The server's processes told to end: the sessions are saved without a
  // stopped dialog, long before the server's own grace runs out.
  const std::vector<pid_t> processes = server.SessionProcesses();
  ASSERT_EQ(processes.size(), onServer.size());
  for (pid_t process : processes) kill(process, SIGTERM);
  bool asked = false;
  const bool saved = app.WaitFor(
      [&] {
        // The stopped dialog, a server session's under its gate's title.
        for (const WindowRow& row : app.Windows())
          if (row.visible && row.title.find("Execution stopped") != std::string::npos) asked = true;
        return Count(app.Errors(), " was told to end: ") >= onServer.size();
      },
      20000);
  app.Screenshot("server-sessions-ended");
  EXPECT_FALSE(asked) << "a stopped dialog asked a person";
  ASSERT_TRUE(saved) << app.Errors();
  ExpectSavedWaiting(app.Errors(), onServer);
  ASSERT_TRUE(app.WaitFor([&] { return server.SessionProcesses().empty(); }, 10000)) << server.ErrorText();

  // One more session on the server computes when the application is
  // told to end; the kept session's program shows its message box.  The
  // server's sessions have left the list of sessions: the kept one is the
  // third, the new one the fifth.
  const WaitingState again = {"server delay again", true, "DELAY", "", "delay local"};
  sessions = 3;
  {
    int number = 0;
    std::string title;
    ASSERT_NO_FATAL_FAILURE(open(true, number, title));
    ASSERT_NO_FATAL_FAILURE(run(again, number));
  }
  ASSERT_NO_FATAL_FAILURE(bringForward("ZELK Session 1:"));
  ASSERT_TRUE(app.ChooseMenu("Window", boxTitle));
  ASSERT_TRUE(app.WaitForActive(boxTitle)) << app.ActiveTitle();
  ASSERT_NO_FATAL_FAILURE(run(box, 2));
  app.Screenshot("box-shown");
  kill(app.Pid(), SIGTERM);
  // Nor does any session's stop ask anyone while the application ends.
  asked = false;
  ASSERT_TRUE(app.WaitFor(
      [&] {
        for (const WindowRow& row : app.Windows())
          if (row.visible && row.title.find("Execution stopped") != std::string::npos) asked = true;
        return !app.Running();
      },
      30000))
      << app.Errors();
  EXPECT_FALSE(asked) << "a stopped dialog asked a person";
  EXPECT_FALSE(Contains(app.Errors(), "did not end in time")) << app.Errors();
  EXPECT_EQ(app.End(), 128 + SIGTERM);
  const std::string errors = app.Errors();
  EXPECT_EQ(Count(errors, "in time"), 0u) << errors;
  ExpectSavedWaiting(errors, {delay, box, form, again});
}

}  // namespace
}  // namespace zelk::journey
