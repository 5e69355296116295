// The shell-command runner: output into a buffer or to the session, line
// feeds as line ends, the buffer's limit, the command's length limit, the
// time limit and attentions, each of which stops the whole process group.
#include "host/system/shell_runner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/exchange/host_text.h"
#include "interpreter/engine/task_services.h"

namespace zelk {
namespace {

class ShellTask : public TaskServices {
 public:
  void WriteSessionChar(uint8_t ch) override { shown.push_back(char(ch)); }
  bool ReadTaskLine(std::string&) override { return false; }
  int PollInterpreter() override {
    ++polls;
    if (!attentionOnceExists.empty()) return std::ifstream(attentionOnceExists).good();
    if (attentionOnceShown > 0) return shown.size() >= attentionOnceShown;
    return polls >= attentionAtPoll && attentionAtPoll > 0;
  }
  bool GetTaskInterruptClearing() override { return clearing; }
  std::string shown;
  int polls = 0;
  int attentionAtPoll = 0;  // 0: never
  // When set, the attention comes once this much has been shown: a command
  // may not have started writing by the first look, on a fast machine.
  size_t attentionOnceShown = 0;
  // When set, the attention comes once this file exists: the command makes it
  // when it has got as far as the test needs, however slowly it starts.
  std::string attentionOnceExists;
  bool clearing = true;
};

std::string Internal(const std::string& utf8) { return HostTextToInternal(utf8); }
std::string Utf8(const std::string& internal) { return InternalToUtf8(internal); }

struct ShellRun {
  int64_t answer;
  std::string output;  // UTF-8, line ends as \r
};

ShellRun InBuffer(const std::string& command, uint32_t room = 1000, uint32_t seconds = 20,
             TaskServices* task = nullptr) {
  const std::string text = Internal(command);
  std::vector<uint8_t> buffer(room + 1);
  const int64_t n = HostRunShellCommand(task, reinterpret_cast<const uint8_t*>(text.data()),
                                        uint32_t(text.size()), buffer.data(), room, seconds);
  const size_t kept = n > 0 ? size_t(n) : 0;
  return {n, Utf8(std::string(buffer.begin(), buffer.begin() + int64_t(kept)))};
}

// Whether a process still runs (a zombie waiting for its parent does not).
bool Running(pid_t pid) {
  if (kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

bool GoneWithin(pid_t pid, std::chrono::milliseconds wait) {
  const auto end = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < end) {
    if (!Running(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return !Running(pid);
}

TEST(ShellRunner, CollectsOutputWithLineEndsAndDropsOneFinalLineEnd) {
  const struct {
    const char* command;
    int64_t answer;
    const char* output;
  } cases[] = {
      {"printf 'abc\\n'", 3, "abc"},
      {"printf 'a\\n\\n'", 2, "a\r"},
      {"printf 'one\\ntwo'", 7, "one\rtwo"},
      {"true", 0, ""},
      {"echo out; echo err >&2", 7, "out\rerr"},  // standard error too
      {"printf '⍳∇ A\\n'", 4, "⍳∇ A"},            // UTF-8 both ways
      {"exit 3", 0, ""},                           // the status is not looked at
      {"cat", 0, ""},                              // its input is at its end
  };
  for (const auto& c : cases) {
    const ShellRun r = InBuffer(c.command);
    EXPECT_EQ(r.answer, c.answer) << c.command;
    EXPECT_EQ(r.output, c.output) << c.command;
  }
}

TEST(ShellRunner, OutputReachingTheRoomIsNoRoom) {
  EXPECT_EQ(InBuffer("printf 123456789", 10).answer, 9);
  EXPECT_EQ(InBuffer("printf 1234567890", 10).answer, shellrun::kNoRoom);
  // A command that would go on writing for ever is stopped.
  EXPECT_EQ(InBuffer("yes", 10).answer, shellrun::kNoRoom);
}

// A command that writes faster than its output is taken still leaves the
// reader time to look at the interrupt and the child: to the session an
// attention stops it, and what a command leaves writing in the background
// when it ends is read no further than a pipe can hold.
TEST(ShellRunner, AWriterFasterThanTheReaderIsStillStopped) {
  const auto run = [](ShellTask* task, const std::string& command) {
    const std::string text = Internal(command);
    return HostRunShellCommand(task, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()),
                               nullptr, 0, 20);
  };
  ShellTask interrupted;
  interrupted.attentionOnceShown = 4;
  EXPECT_EQ(run(&interrupted, "yes"), 0);
  EXPECT_EQ(Utf8(interrupted.shown.substr(0, 4)), "y\ry\r");
  // The attention is looked at after a few hundred chunks, and the rest is
  // what the pipe held: a few megabytes at the most, where a reader that
  // waited for the pipe to run dry showed hundreds.
  EXPECT_LT(interrupted.shown.size(), size_t(4) << 20);
  // Reaching here is the test: before, either run read on for ever.  The
  // writer left behind has written two lines before the shell ends (a
  // writer only started might not have written yet, on a busy machine).
  ShellTask left;
  const std::string started = ::testing::TempDir() + "shell_runner_writer";
  std::remove(started.c_str());
  EXPECT_EQ(run(&left, "(printf 'y\\ny\\n'; touch '" + started + "'; exec yes) & until [ -e '" + started +
                           "' ]; do sleep 0.01; done"),
            0);
  std::remove(started.c_str());
  EXPECT_EQ(Utf8(left.shown.substr(0, 4)), "y\ry\r");
}

TEST(ShellRunner, EchoesToTheSessionAndSkipsALeadingArrow) {
  ShellTask task;
  const std::string text = Internal("↓echo hi; echo there");
  EXPECT_EQ(HostRunShellCommand(&task, reinterpret_cast<const uint8_t*>(text.data()),
                                uint32_t(text.size()), nullptr, 0, 20),
            0);
  EXPECT_EQ(Utf8(task.shown), "hi\rthere\r");
}

TEST(ShellRunner, RefusesACommandLongerThan511Characters) {
  // 511 characters run whole; 512 are refused, not cut.
  const std::string fits = "echo " + std::string(506, 'x');
  ASSERT_EQ(fits.size(), 511u);
  const ShellRun ran = InBuffer(fits);
  EXPECT_EQ(ran.answer, 506);
  const std::string file = ::testing::TempDir() + "shell_runner_cut";
  std::remove(file.c_str());
  // Cut at 511 this would create the file.
  const std::string tooLong = "touch " + file + "; : " + std::string(600, 'y');
  EXPECT_EQ(InBuffer(tooLong).answer, shellrun::kTooLong);
  EXPECT_FALSE(std::ifstream(file).good());
}

TEST(ShellRunner, RunsUnderBashWhenShellIsUnset) {
  const char* saved = std::getenv("SHELL");
  const std::optional<std::string> shell = saved ? std::optional<std::string>(saved) : std::nullopt;
  setenv("SHELL", "/bin/sh", 1);
  EXPECT_EQ(InBuffer("echo $0").output, "/bin/sh");
  unsetenv("SHELL");
  EXPECT_EQ(InBuffer("echo $0").output, "bash");
  setenv("SHELL", "/no/such/shell", 1);
  EXPECT_EQ(InBuffer("echo never").answer, shellrun::kFailed);
  if (shell)
    setenv("SHELL", shell->c_str(), 1);
  else
    unsetenv("SHELL");
}

// The time limit counts from the last output; at it the whole process group
// is killed, what the command started in the background included.
TEST(ShellRunner, TheTimeLimitKillsTheWholeGroup) {
  const ShellRun r = InBuffer("sleep 60 & echo $!; sleep 60", 100, 1);
  ASSERT_GT(r.answer, 0);
  const pid_t background = pid_t(std::stol(r.output));
  EXPECT_TRUE(GoneWithin(background, std::chrono::seconds(30)));
  // Output every half second keeps a command going past the limit (two
  // seconds: a busy machine may start each sleep late).
  EXPECT_EQ(InBuffer("for i in 1 2 3 4 5; do echo $i; sleep 0.5; done", 100, 2).output, "1\r2\r3\r4\r5");
}

TEST(ShellRunner, AnAttentionKillsTheGroupWhenPollsClearAttentions) {
  ShellTask task;
  task.attentionOnceExists = ::testing::TempDir() + "shell_runner_attention";
  std::remove(task.attentionOnceExists.c_str());
  const ShellRun r = InBuffer("echo started; sleep 60 & echo $!; touch '" + task.attentionOnceExists + "'; sleep 60",
                              100, 1000, &task);
  std::remove(task.attentionOnceExists.c_str());
  ASSERT_GT(r.answer, 0);
  EXPECT_EQ(r.output.substr(0, 8), "started\r");
  EXPECT_TRUE(GoneWithin(pid_t(std::stol(r.output.substr(8))), std::chrono::seconds(30)));
}

}  // namespace
}  // namespace zelk
