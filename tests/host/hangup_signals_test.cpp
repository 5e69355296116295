// An ending that cannot wait for a save (the grace period over, signals
// that insist) leaves no temporary of the save behind: the process that
// ends removes the file it was writing.
#include "host/hangup_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "host/workspace_files.h"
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

// A process that catches hangups saves a workspace whose save gets stuck.
void SaveAfterHangup(const std::string& path, const char* grace, int laterSignals) {
  setenv("ZELK_HANGUP_GRACE_MS", grace, 1);
  hangup::CatchSignals();
  StuckSave calls(laterSignals);
  const std::string contents(4096, 'w');
  const std::span<const uint8_t> pieces[1] = {{reinterpret_cast<const uint8_t*>(contents.data()), contents.size()}};
  int32_t osError = 0;
  SaveWorkspaceFile(calls, path, pieces, osError);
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TemporaryFolder folder;
    const std::string path = folder / "CONTINUE";
    EXPECT_EXIT(SaveAfterHangup(path, c.grace, c.laterSignals), testing::KilledBySignal(SIGTERM), c.told);
    EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace zelk
