// The order of an ending over several sessions: each look tells every
// session whose program is not at its prompt that the ending takes its
// windows away before any is taken, whatever step that session's own stop
// and save has come to.  A server session's stop is paced (an attention a
// second, so that one arriving as its program stops does not take the line
// that saves it): a program there that trapped the ending's first attention
// and then waits on a menu must be told at the next look all the same, or
// the menu taken away is answered as the user's "no choice" and the program
// runs on past it before it is saved.
//
// The ending is the process's: the application runs headless in a child
// process, and the saved workspaces are loaded again by the terminal front
// end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/app_test_support.h"
#include "app/application.h"
#include "app/front_end.h"
#include "app/main_form.h"
#include "app/plain_session_window.h"
#include "app/remote_session_test_support.h"
#include "app/shell_window.h"
#include "environment/session_test_support.h"
#include "environment/windows/shell_text.h"
#include "host/files/hangup_signals.h"
#include "host/settings/settings.h"
#include "platform/framework/application.h"
#include "platform/os/clock.h"
#include "platform/os/event_loop.h"
#include "support/temporary_folder.h"
#include "support/zelk_process.h"
#include "terminal/utf8_text.h"
#include "wi/hostcalls/host_call_services.h"

namespace zelk::testing {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string SessionText(APLTask* task) {
  if (auto* plain = dynamic_cast<TAPLPlainSession*>(task->shell->sessionWindow)) return SessionTextOf(*plain);
  if (auto* text = dynamic_cast<TAPLShellText*>(task->shell->sessionWindow))
    return Utf8OfHost(text->TextPane()->CopyText());
  return {};
}

// A session's program: WHAT names it, W waits on its third line (L is
// its local, AFTER the line after the wait).
struct Program {
  const char* what;
  const char* prepares;
  const char* waits;
};

// The sessions are opened in this order: the last is the active one, the
// only one whose server may put a menu in front.
const std::vector<Program> kPrograms = {
    // A session waiting meanwhile, saved in its turn.
    {"a delay", "R←0", "R←⎕DL 600"},
    // Its delay is cut short by the ending's first attention, which the
    // program traps; it then pops up a menu within the second in which
    // its session's stop sends no further attention.
    {"a menu after the ending's attention trapped", "'P' ⎕WI 'New' 'Menu' ⋄ 'P.I' ⎕WI 'New' 'Menu' ('caption' 'Item')",
     "X←'0' ⎕EA '⎕DL 600' ⋄ R←'P' ⎕WI 'popup'"},
};

[[noreturn]] void RunInChild(const test::ServerProcess& server, int out) {
  const auto say = [out](const std::string& text) {
    const std::string line = text + "\n";
    (void)!write(out, line.data(), line.size());
  };
  const int quiet = open("/dev/null", O_WRONLY);
  if (quiet >= 0) dup2(quiet, 2);
  alarm(120);
  hangup::CatchSignals(true);
  SessionHarness h;
  os::UseFakeClock(false);
  InstallWindowingObjects(h.frontEnd);
  if (!h.Start() || !h.Ready() || !GiveServerKey(h.frontEnd, server.Key())) {
    say("no start");
    _exit(1);
  }
  say("library " + LibraryFolder(h.frontEnd.settings, 0));
  const auto doubled = [](const std::string& text) {
    std::string result;
    for (char c : text) result += c == '\'' ? std::string("''") : std::string(1, c);
    return result;
  };
  std::vector<APLTask*> tasks;
  for (const Program& program : kPrograms) {
    APLShell* shell = OpenRemoteSession(h.frontEnd, "127.0.0.1", server.port(), h.SessionWindow());
    if (shell == nullptr || !h.RunUntil([&] { return shell->task->IsWaitingForInput(); })) {
      say("no session: " + server.ErrorText());
      _exit(1);
    }
    APLTask* task = shell->task;
    const std::string waits = std::string("⎕←'waiting' ⋄ X←⎕DL 0.001 ⋄ ") + program.waits;
    for (const std::string& text :
         {"WHAT←'" + doubled(program.what) + "'", "⎕FX 'W;L' 'L←''kept''' '" + doubled(program.prepares) + "' '" +
                                                      doubled(waits) + "' 'AFTER←1'"}) {
      const int inputWaits = task->inputWaits;
      if (task->SubmitLine(Utf8LineToInternal(text)) != 0 ||
          !h.RunUntil([&] { return task->inputWaits > inputWaits && task->IsWaitingForInput(); })) {
        say("the line " + text + " did not end: " + SessionText(task));
        _exit(1);
      }
    }
    tasks.push_back(task);
  }
  for (APLTask* task : tasks) {
    task->SubmitLine(Utf8LineToInternal("W"));
    if (!h.RunUntil([&] { return Contains(SessionText(task), "waiting\n"); })) {
      say("never waited: " + SessionText(task));
      _exit(1);
    }
  }
  // The delays have begun on the server.
  h.RunUntil([] { return false; }, 0.5);
  say("waited");
  kill(getpid(), SIGTERM);
  if (!h.RunUntil([&] { return h.exited || !h.app->Running(); }, 90) && !h.exited) {
    say("did not end");
    _exit(1);
  }
  say("ended");
  _exit(0);
}

// At an ending of the application every session's program stays where it
// waited and is saved so: W suspended on its third line with its local,
// the line after it unrun.
TEST(EndingOrder, EachLookTellsEverySessionNotAtItsPromptBeforeItsWindowsGo) {
  test::ServerProcess server;
  ASSERT_GT(server.port(), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    RunInChild(server, fds[1]);
  }
  close(fds[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  const size_t at = said.find("library ");
  ASSERT_NE(at, std::string::npos) << said;
  const std::string library = said.substr(at + 8, said.find('\n', at) - at - 8);
  struct RemoveHome {
    std::string path;
    ~RemoveHome() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } removeHome{library.substr(0, library.find("/data/"))};
  ASSERT_TRUE(Contains(said, "\nended\n") && WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  test::TemporaryFolder loader;
  test::ZelkProcess zelk(loader.path());
  ASSERT_TRUE(zelk.ready());
  std::map<std::string, int> saved;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(library, error)) {
    if (!Contains(zelk.Type(")LOAD " + entry.path().string()), "SAVED")) continue;
    std::string what = zelk.Type("WHAT");
    if (!what.empty() && what.back() == '\n') what.pop_back();
    ++saved[what];
    SCOPED_TRACE(what);
    EXPECT_EQ(zelk.Type(")SI").rfind("W[3]", 0), 0u) << zelk.Type(")SI");
    EXPECT_EQ(zelk.Type("L"), "kept\n");
    EXPECT_EQ(zelk.Type("AFTER").rfind("VALUE ERROR", 0), 0u) << zelk.Type("AFTER");
  }
  for (const Program& program : kPrograms) EXPECT_EQ(saved[program.what], 1) << program.what;
}

}  // namespace
}  // namespace zelk::testing
