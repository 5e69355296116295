// A hangup of the terminal front end: SIGHUP, SIGTERM or its terminal going
// away saves the active workspace as CONTINUE in the default library, as
// the CONTINUE command does, says so on standard error and ends the process
// as the signal ends it; the next session loads the work back.  A second
// signal, or a save that cannot run within its grace period, still ends
// the process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "support/temporary_folder.h"
#include "support/zelk_process.h"

namespace zelk::test {
namespace {

using std::chrono::milliseconds;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The CONTINUE file a session in the home saved, found wherever the default
// library lies; empty when there is none.
std::string ContinueFile(const std::string& home) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
    if (entry.path().filename() == "CONTINUE") return entry.path().string();
  return {};
}

bool EndedBy(int status, int signal) { return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == signal; }

// Whether the process waits in a read of its standard input (a foreign
// call that reads it, not the session's own wait, which polls first).
bool ReadingStandardInput(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string number, descriptor;
  in >> number >> descriptor;
  return number == "0" && descriptor == "0x0";
}

bool WaitUntil(const std::function<bool()>& condition, milliseconds within = milliseconds(10000)) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

// What the session was doing when the signal came.
struct HangupCase {
  const char* name;
  int signal;
  const char* running;  // a line sent and left running, or null: the prompt
  const char* stateIndicator;  // )SI of the workspace loaded back
};

TEST(TerminalHangup, TheWorkspaceIsSavedAsContinueAndLoadsBack) {
  const HangupCase cases[] = {
      {"SIGTERM at the prompt", SIGTERM, nullptr, ""},
      {"SIGHUP at the prompt", SIGHUP, nullptr, ""},
      {"SIGTERM while a function runs", SIGTERM, "LOOP", "LOOP[1] *\n"},
      {"SIGHUP while ⎕ waits", SIGHUP, "X←⎕", ""},
  };
  for (const HangupCase& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder home;
    {
      ZelkProcess zelk(home.path());
      ASSERT_TRUE(zelk.ready());
      ASSERT_EQ(zelk.Type("KEPT←'the work'"), "");
      ASSERT_EQ(zelk.Type("⎕FX 'LOOP' 'L:→L'"), "LOOP\n");
      if (c.running) {
        zelk.Send(c.running, false);
        // The line has been read once its echo shows.
        ASSERT_TRUE(WaitUntil([&] { return Contains(zelk.Output(), std::string("      ") + c.running + "\n"); }));
      }
      zelk.Signal(c.signal);
      EXPECT_TRUE(EndedBy(zelk.WaitForExit(), c.signal));
      const std::string output = zelk.Output();
      EXPECT_TRUE(Contains(output, "      )CONTINUE\n")) << output;
      EXPECT_TRUE(Contains(output, " CONTINUE\n")) << output;
      EXPECT_TRUE(Contains(output, "the workspace was saved as CONTINUE in ")) << output;
    }
    ASSERT_NE(ContinueFile(home.path()), "");
    ZelkProcess again(home.path());
    ASSERT_TRUE(again.ready());
    EXPECT_TRUE(Contains(again.Type(")LOAD CONTINUE"), "SAVED"));
    EXPECT_EQ(again.Type("KEPT"), "the work\n");
    EXPECT_EQ(again.Type(")SI"), c.stateIndicator);
  }
}

// The terminal closed under a session: the input ends as a hangup, not as
// the end of typed input.
TEST(TerminalHangup, ATerminalThatGoesAwayIsAHangup) {
  TemporaryFolder home;
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string name = ptsname(terminal);
  const pid_t pid = fork();
  if (pid == 0) {
    const int side = open(name.c_str(), O_RDWR | O_NOCTTY);
    for (int fd : {0, 1, 2}) dup2(side, fd);
    close(side);
    close(terminal);
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home.path() + "/data").c_str(), 1);
    execl(ZELK_BINARY, "zelk", nullptr);
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  std::string seen;
  auto readUntil = [&](const std::string& part) {
    return WaitUntil([&] {
      char buffer[4096];
      pollfd p{terminal, POLLIN, 0};
      while (poll(&p, 1, 0) > 0) {
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0) break;
        seen.append(buffer, size_t(n));
      }
      return Contains(seen, part);
    });
  };
  ASSERT_TRUE(readUntil("CLEAR WS")) << seen;
  const std::string line = "KEPT←'the work' ⋄ 'sum ',⍕2+2\r";
  ASSERT_EQ(write(terminal, line.data(), line.size()), ssize_t(line.size()));
  ASSERT_TRUE(readUntil("sum 4")) << seen;
  close(terminal);
  int status = 0;
  ASSERT_TRUE(WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }));
  EXPECT_TRUE(EndedBy(status, SIGHUP));

  ASSERT_NE(ContinueFile(home.path()), "");
  ZelkProcess again(home.path());
  ASSERT_TRUE(again.ready());
  EXPECT_TRUE(Contains(again.Type(")LOAD CONTINUE"), "SAVED"));
  EXPECT_EQ(again.Type("KEPT"), "the work\n");
}

// A save that cannot run (a foreign call that never returns holds the
// interpreter) does not keep the process: a second signal ends it at once,
// and without one it ends once the grace period is over.
TEST(TerminalHangup, AStuckSaveStillEnds) {
  for (const bool second : {true, false}) {
    SCOPED_TRACE(second ? "a second signal" : "the grace period");
    TemporaryFolder home;
    if (!second) setenv("ZELK_HANGUP_GRACE_MS", "300", 1);
    ZelkProcess zelk(home.path());
    unsetenv("ZELK_HANGUP_GRACE_MS");
    ASSERT_TRUE(zelk.ready());
    ASSERT_EQ(zelk.Type("⎕NA 'I4 libc.so.6|getchar'"), "");
    zelk.Send("getchar", false);
    ASSERT_TRUE(WaitUntil([&] { return ReadingStandardInput(zelk.pid()); }));
    zelk.Signal(SIGTERM);
    int status = -1;
    if (second) {
      // Sent until the process goes: the first is noted, a later one ends it
      // long before the grace period of half a minute.
      ASSERT_TRUE(WaitUntil(
          [&] {
            zelk.Signal(SIGTERM);
            return (status = zelk.WaitForExit(milliseconds(50))) != -1;
          },
          milliseconds(10000)));
    } else {
      status = zelk.WaitForExit();
    }
    EXPECT_TRUE(EndedBy(status, SIGTERM));
    EXPECT_EQ(Contains(zelk.Output(), "could not be saved as CONTINUE in time"), !second) << zelk.Output();
    EXPECT_EQ(ContinueFile(home.path()), "");
  }
}

}  // namespace
}  // namespace zelk::test
