// An ending that cannot wait for a save (the grace period over, signals
// that insist) leaves no temporary of the save behind: the process that
// ends removes the file it was writing, a print job's file among them.
#include "host/files/hangup_signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "components/dialogs/printer.h"
#include "host/files/workspace_files.h"
#include "support/temporary_folder.h"

namespace zelk {
namespace {

// A save whose first write sends the process its signals and then never
// returns, as a save of a workspace too large to write within the grace
// period.  `laterSignals` more come once the save has had its time.
class StuckSave : public WorkspaceFileCalls {
 public:
  explicit StuckSave(int laterSignals) : laterSignals_(laterSignals) {}
  ssize_t Write(int fd, const void* data, size_t count) override {
    WorkspaceFileCalls::Write(fd, data, count / 2);
    kill(getpid(), SIGTERM);
    // Back to back with the first: part of the same ending.
    kill(getpid(), SIGHUP);
    SleepThrough(hangup::kInsistMilliseconds + 200);
    for (int i = 0; i < laterSignals_; ++i) kill(getpid(), SIGTERM);
    for (;;) SleepThrough(1000);
  }

 private:
  // Sleeps the whole time, whatever signals come.
  static void SleepThrough(uint32_t milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  int laterSignals_;
};

// The process each case runs in: this program again, running this test
// alone, which finds its folder, grace period and signals in its
// environment.  It catches hangups as a front end does and saves a
// workspace whose save gets stuck.
TEST(HangupEnding, DISABLED_StuckSaveProcess) {
  const char* folder = std::getenv("ZELK_STUCK_SAVE_FOLDER");
  const char* laterSignals = std::getenv("ZELK_STUCK_SAVE_LATER_SIGNALS");
  if (folder == nullptr || laterSignals == nullptr) GTEST_SKIP();
  hangup::CatchSignals();
  StuckSave calls(std::atoi(laterSignals));
  const std::string contents(4096, 'w');
  const std::span<const uint8_t> pieces[1] = {{reinterpret_cast<const uint8_t*>(contents.data()), contents.size()}};
  int32_t osError = 0;
  SaveWorkspaceFile(calls, std::string(folder) + "/CONTINUE", pieces, osError);
}

// The same for a print job whose document is being written: the job's
// file, not yet the document, goes with the process.
ssize_t StuckPrintWrite(int fd, const void* data, size_t count) {
  static StuckSave stuck(std::atoi(std::getenv("ZELK_STUCK_SAVE_LATER_SIGNALS")));
  return stuck.Write(fd, data, count);
}

TEST(HangupEnding, DISABLED_StuckPrintProcess) {
  const char* folder = std::getenv("ZELK_STUCK_SAVE_FOLDER");
  if (folder == nullptr || std::getenv("ZELK_STUCK_SAVE_LATER_SIGNALS") == nullptr) GTEST_SKIP();
  hangup::CatchSignals();
  SetPrintFileCalls({StuckPrintWrite, ::fsync, ::close});
  TPrinter& printer = Printer();
  printer.jobFolder = folder;
  printer.BeginDoc();
  printer.EndDoc();
}

// A process whose saves are over (and told) but which does not end: the
// watchdog ends it, and says so without saying a save failed.
TEST(HangupEnding, DISABLED_StuckAfterSavesProcess) {
  if (std::getenv("ZELK_STUCK_SAVE_FOLDER") == nullptr) GTEST_SKIP();
  hangup::CatchSignals();
  kill(getpid(), SIGTERM);
  hangup::NoteSavesDone();
  for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Runs the stuck save (or print job) in a process of its own: its wait
// status and what it wrote on standard error.  A process still running
// `killAfterMs` after it started (when given) is killed outright, and its
// status says so.
std::pair<int, std::string> RunStuckSave(const std::string& folder, const std::string& grace, int laterSignals,
                                         const std::string& process = "DISABLED_StuckSaveProcess",
                                         int killAfterMs = -1) {
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> environment = {"ZELK_STUCK_SAVE_FOLDER=" + folder, "ZELK_HANGUP_GRACE_MS=" + grace,
                                          "ZELK_STUCK_SAVE_LATER_SIGNALS=" + std::to_string(laterSignals)};
  // The rest of this program's environment (a sanitizer's options) after
  // them: the first of two settings of a name counts.  A shard's settings
  // stay behind: in a child running one test they would pick no test at all
  // whenever that test falls in another shard.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view setting(*entry);
    if (setting.starts_with("GTEST_TOTAL_SHARDS=") || setting.starts_with("GTEST_SHARD_INDEX=") ||
        setting.starts_with("GTEST_SHARD_STATUS_FILE="))
      continue;
    environment.push_back(*entry);
  }
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const std::string filter = "--gtest_filter=HangupEnding." + process;
  int errors[2];
  if (pipe(errors) != 0) return {-1, ""};
  const pid_t pid = fork();
  if (pid == 0) {
    const int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, STDOUT_FILENO);
    dup2(errors[1], STDERR_FILENO);
    close(errors[0]);
    close(errors[1]);
    execle(program.c_str(), program.c_str(), filter.c_str(), "--gtest_also_run_disabled_tests", nullptr,
           envp.data());
    _exit(127);
  }
  close(errors[1]);
  std::string told;
  char buffer[4096];
  const auto killAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(killAfterMs);
  for (;;) {
    int wait = -1;
    if (killAfterMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(killAt - std::chrono::steady_clock::now());
      wait = int(std::max<int64_t>(left.count(), 0));
    }
    pollfd p{errors[0], POLLIN, 0};
    if (poll(&p, 1, wait) == 0) {
      kill(pid, SIGKILL);
      break;
    }
    const ssize_t n = read(errors[0], buffer, sizeof buffer);
    if (n <= 0) break;
    told.append(buffer, size_t(n));
  }
  close(errors[0]);
  int status = -1;
  waitpid(pid, &status, 0);
  return {status, told};
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

TEST(HangupEnding, ASaveCutShortLeavesNoTemporary) {
  struct Case {
    const char* name;
    const char* grace;  // ZELK_HANGUP_GRACE_MS
    int laterSignals;
    const char* told;
  };
  const Case cases[] = {
      {"the grace period ends", "300", 0, "could not be saved as CONTINUE in time"},
      {"a third signal once the save had its time", "30000", 1, "ended before the workspace could be saved"},
  };
  // A workspace being saved, and a print job's document being written.
  for (const char* process : {"DISABLED_StuckSaveProcess", "DISABLED_StuckPrintProcess"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(process);
      test::TemporaryFolder folder;
      const auto [status, told] = RunStuckSave(folder.path(), c.grace, c.laterSignals, process);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status << "\n" << told;
      EXPECT_NE(told.find(c.told), std::string::npos) << told;
      EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{});
    }
  }
}

// A process whose saves are over (and told) but which does not end is
// ended by its signal soon after, not at the end of the saves' grace
// period: whatever holds it up, the work is saved.  What is told is what
// happened: the saves were over, the end was not.
TEST(HangupEnding, AProcessThatDoesNotEndAfterItsSavesIsEnded) {
  struct Case {
    const char* name;
    const char* grace;  // ZELK_HANGUP_GRACE_MS
  };
  const Case cases[] = {
      {"a short grace period", "300"},
      // The full one: the end comes long before it is over (the test kills
      // the process outright when it has not ended by two thirds of it).
      {"the full grace period", "30000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TemporaryFolder folder;
    const auto [status, told] =
        RunStuckSave(folder.path(), c.grace, 0, "DISABLED_StuckAfterSavesProcess", hangup::kGraceMilliseconds * 2 / 3);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status << "\n" << told;
    EXPECT_NE(told.find("ZELK: the program did not end in time after its saves; ending now"), std::string::npos)
        << told;
    EXPECT_EQ(told.find("could not be saved"), std::string::npos) << told;
  }
}

}  // namespace
}  // namespace zelk
