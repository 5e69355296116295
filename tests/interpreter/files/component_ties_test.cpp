// The tie table: ties and their limits, names, listings, erase and rename,
// and the exclusion between tasks (in this process and in another one) that
// exclusive ties, update locks and holds give.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/waits_on_others.h"
#include "interpreter/engine/task_services.h"
#include "support/component_files.h"

namespace zelk::test {
namespace {

using namespace compfile;

// The internal-character text of a message, to compare with the table's.
std::string Internal(const std::string& text) {
  const Bytes name = InternalName(text);
  return std::string(name.begin(), name.end());
}

// A second task of this process on the same folder: a tie table and an
// engine of its own.
struct OtherTask {
  explicit OtherTask(TaskServices* services = nullptr)
      : host(services, HostFileTiming{2, 1, 1}), ties(host, services), engine(ties) {}
  PosixHostFiles host;
  ComponentTieTable ties;
  FileEngine engine;
};

int TieIn(ComponentTieTable& ties, const Bytes& name, int32_t tie, bool shared, int32_t pass = 0) {
  return ties.TieComponentFile(name.data(), uint32_t(name.size()), tie, shared, pass);
}

int AppendIn(FileEngine& engine, int32_t tie, const std::string& text) {
  const Bytes object = CharacterVector(text);
  int32_t last = 0;
  return FileEngineWriteTied(engine, TiedCall{1000, tie, 0}, 0, object.data(), uint32_t(object.size()), last);
}

TEST(ComponentTies, TieNumbersAndTheirLimits) {
  ComponentFileHarness h;
  ComponentTieTable& ties = h.ties();
  ASSERT_EQ(h.Create("f", 1), 0);
  EXPECT_EQ(h.Tie("f", 1, true), code::kIoError);
  EXPECT_EQ(ties.ComponentFileErrorText(), Internal("Duplicate tie number"));
  ties.UntieAllComponentFiles();
  const Bytes name = h.Name("f");
  ASSERT_EQ(TieIn(ties, name, 1, true), 0);
  for (int32_t tie = 2; tie <= 50; ++tie) ASSERT_EQ(TieIn(ties, name, tie, true), 0) << tie;
  EXPECT_EQ(TieIn(ties, name, 51, true), code::kIoError);
  EXPECT_EQ(ties.ComponentFileErrorText(), Internal("Too many tied files"));
  EXPECT_EQ(ties.NextFreeTieNumber(), 51);
  ties.UntieAllComponentFiles();
  EXPECT_EQ(ties.NextFreeTieNumber(), 1);
  EXPECT_EQ(ties.UntieComponentFile(9), 0);  // untying an unknown tie is no error
}

TEST(ComponentTies, NamesAndListingsInTableOrder) {
  ComponentFileHarness h;
  ComponentTieTable& ties = h.ties();
  // A name without a folder gets the extension and lies in a library.
  LibraryFolders folders{{}, "/work", "/home", "/lib10"};
  folders.rows[3] = "/lib3";
  PosixHostFiles libraries(nullptr, HostFileTiming{}, [&folders] { return folders; });
  ComponentTieTable named(libraries, nullptr);
  struct Case {
    const char* name;
    const char* path;
  };
  for (const Case& c : {Case{"data", "/work/data.aqf"}, Case{"3 data", "/lib3/data.aqf"},
                        Case{"a/data", "a/data"}, Case{"3 a/data", "a/data"}}) {
    std::string path;
    const Bytes name = InternalName(c.name);
    ASSERT_TRUE(named.CompleteComponentFileName(name.data(), uint32_t(name.size()), path)) << c.name;
    EXPECT_EQ(path, c.path) << c.name;
  }
  const Bytes tooLong(1001, InternalName("x")[0]);
  EXPECT_EQ(ties.CreateTieComponentFile(tooLong.data(), 1001, 3), code::kIoError);
  EXPECT_EQ(ties.ComponentFileErrorText(), Internal("Can't form pathname"));

  ASSERT_EQ(h.Create("a", 1), 0);
  ASSERT_EQ(h.Create("bb", 7), 0);
  ASSERT_EQ(h.Create("c", 3), 0);
  EXPECT_EQ(ties.NextFreeTieNumber(), 8);
  ASSERT_EQ(ties.UntieComponentFile(1), 0);
  ASSERT_EQ(h.Tie("a", 4), 0);  // takes the first row again
  int32_t numbers[4] = {};
  uint32_t count = 0;
  ASSERT_EQ(ties.ListTieNumbers(count, numbers, sizeof numbers), 0);
  EXPECT_EQ(std::vector<int32_t>(numbers, numbers + count), (std::vector<int32_t>{4, 7, 3}));
  EXPECT_EQ(ties.ListTieNumbers(count, numbers, 12), code::kWsFull);
  uint8_t names[512];
  uint32_t rows = 0, columns = 0;
  ASSERT_EQ(ties.ListTiedFileNames(rows, columns, names, sizeof names), 0);
  EXPECT_EQ(rows, 3u);
  EXPECT_EQ(columns, h.Name("bb").size());
  EXPECT_EQ(std::string(names, names + columns), Internal(h.Path("a ")));
}

TEST(ComponentTies, EraseAndRename) {
  ComponentFileHarness h;
  ComponentTieTable& ties = h.ties();
  ASSERT_EQ(h.Create("f", 1), 0);
  ASSERT_EQ(h.Append(1, "one"), 0);
  const Bytes f = h.Name("f"), g = h.Name("g"), other = InternalName("/tmp/elsewhere/f");
  // Into another folder: refused, and the tie still works.
  EXPECT_EQ(ties.RenameComponentFile(nullptr, 0, other.data(), uint32_t(other.size()), 1), code::kIoError);
  EXPECT_EQ(h.Read(1, 1), "one");
  ASSERT_EQ(ties.RenameComponentFile(nullptr, 0, g.data(), uint32_t(g.size()), 1), 0);
  EXPECT_EQ(h.Read(1, 1), "one");
  EXPECT_TRUE(std::filesystem::exists(h.Path("g")));
  // Never over a file that exists.
  ASSERT_EQ(h.Create("f", 2), 0);
  EXPECT_EQ(ties.RenameComponentFile(g.data(), uint32_t(g.size()), f.data(), uint32_t(f.size()), 0),
            code::kIoError);
  EXPECT_EQ(h.Read(1, 1), "one");
  // Erasing by name unties every tie of this task on the file.
  ties.UntieComponentFile(1);
  ASSERT_EQ(h.Tie("g", 1, true), 0);
  ASSERT_EQ(h.Tie("g", 3, true), 0);
  EXPECT_EQ(ties.EraseComponentFile(g.data(), uint32_t(g.size()), 2), code::kIoError);
  EXPECT_EQ(ties.ComponentFileErrorText(), Internal("File name does not match tie number"));
  EXPECT_EQ(ties.EraseComponentFile(g.data(), uint32_t(g.size()), 9), code::kIoError);
  EXPECT_EQ(ties.ComponentFileErrorText(), Internal("File tie number not found"));
  ASSERT_EQ(ties.EraseComponentFile(g.data(), uint32_t(g.size()), 0), 0);
  EXPECT_FALSE(ties.IsTied(1));
  EXPECT_FALSE(ties.IsTied(3));
  EXPECT_TRUE(ties.IsTied(2));
  EXPECT_FALSE(std::filesystem::exists(h.Path("g")));
  EXPECT_EQ(ties.EraseComponentFile(g.data(), uint32_t(g.size()), 0), code::kIoError);
  EXPECT_FALSE(ties.ComponentFileErrorText().empty());
}

TEST(ComponentTies, HoldListsAreCheckedBeforeAnythingIsHeld) {
  ComponentFileHarness h;
  ComponentTieTable& ties = h.ties();
  ASSERT_EQ(h.Create("f", 1), 0);
  ASSERT_EQ(h.Create("g", 2), 0);
  ties.UntieAllComponentFiles();
  ASSERT_EQ(h.Tie("f", 1, true), 0);
  ASSERT_EQ(h.Tie("g", 2, true, 5), 0);
  const int32_t one[] = {1};
  ASSERT_EQ(ties.HoldTies(one, nullptr, 1), 0);
  EXPECT_TRUE(ties.IsHeld(1));
  const int32_t withUnknown[] = {1, 9};
  EXPECT_EQ(ties.HoldTies(withUnknown, nullptr, 2), code::kNotInSystem);
  EXPECT_FALSE(ties.IsHeld(1));  // the earlier hold went too
  // Passnumbers must be those of the ties: none given means 0.
  const int32_t both[] = {1, 2}, passes[] = {0, 5}, wrongPasses[] = {0, 3};
  EXPECT_EQ(ties.HoldTies(both, nullptr, 2), code::kLocked);
  EXPECT_EQ(ties.HoldTies(both, wrongPasses, 2), code::kLocked);
  EXPECT_FALSE(ties.IsHeld(1));
  ASSERT_EQ(ties.HoldTies(both, passes, 2), 0);
  EXPECT_TRUE(ties.IsHeld(1));
  EXPECT_TRUE(ties.IsHeld(2));
  ASSERT_EQ(ties.HoldTies(one, nullptr, 1), 0);
  EXPECT_EQ(ties.HoldTies(nullptr, nullptr, 0), 0);  // an empty list releases
  EXPECT_FALSE(ties.IsHeld(1));
}

TEST(ComponentTies, ExclusiveAndSharedTiesBetweenTasksOfOneProcess) {
  ComponentFileHarness h;
  ASSERT_EQ(h.Create("f", 1), 0);  // exclusive
  OtherTask other;
  const Bytes name = h.Name("f");
  EXPECT_EQ(TieIn(other.ties, name, 1, true), code::kHeld);
  EXPECT_EQ(TieIn(other.ties, name, 1, false), code::kHeld);
  h.ties().UntieAllComponentFiles();
  ASSERT_EQ(h.Tie("f", 1, true), 0);
  EXPECT_EQ(TieIn(other.ties, name, 1, false), code::kHeld);
  ASSERT_EQ(TieIn(other.ties, name, 1, true), 0);
  // Shared ties take turns through the update lock; a hold keeps the other
  // task out until it is released.
  EXPECT_EQ(h.Append(1, "mine"), 0);
  EXPECT_EQ(AppendIn(other.engine, 1, "theirs"), 0);
  const int32_t one[] = {1};
  ASSERT_EQ(h.ties().HoldTies(one, nullptr, 1), 0);
  EXPECT_EQ(AppendIn(other.engine, 1, "blocked"), code::kHeld);
  EXPECT_EQ(h.Append(1, "holder"), 0);  // the holder needs no update lock
  h.ties().ReleaseAllHolds();
  EXPECT_EQ(AppendIn(other.engine, 1, "after"), 0);
  EXPECT_EQ(h.Contents(1), (std::vector<std::string>{"mine", "theirs", "holder", "after"}));
}

// A file tied by another task (or process) is not erased from under it:
// its writes would go to a file no name reaches.  Ties of this task on
// the file are untied first, as erase always did.
TEST(ComponentTies, AFileTiedElsewhereIsNotErased) {
  ComponentFileHarness h;
  ASSERT_EQ(h.Create("f", 1), 0);
  ASSERT_EQ(h.Append(1, "kept"), 0);
  h.ties().UntieAllComponentFiles();
  const Bytes name = h.Name("f");
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "exclusive");
    OtherTask other;
    ASSERT_EQ(TieIn(other.ties, name, 5, shared), 0);
    if (shared) ASSERT_EQ(h.Tie("f", 1, true), 0);
    EXPECT_EQ(h.ties().EraseComponentFile(name.data(), uint32_t(name.size()), 0), code::kIoError);
    EXPECT_EQ(h.ties().ComponentFileErrorText(), Internal("Device or resource busy"));
    EXPECT_FALSE(h.ties().IsTied(1));
    EXPECT_TRUE(std::filesystem::exists(h.Path("f")));
    EXPECT_EQ(AppendIn(other.engine, 5, "more"), 0);
  }
  ASSERT_EQ(h.Tie("f", 1), 0);
  EXPECT_EQ(h.Contents(1), (std::vector<std::string>{"kept", "more", "more"}));
  h.ties().UntieAllComponentFiles();
  ASSERT_EQ(h.ties().EraseComponentFile(name.data(), uint32_t(name.size()), 0), 0);
  EXPECT_FALSE(std::filesystem::exists(h.Path("f")));
}

// A task whose waits are recorded; a callback may act at each wait.
class WaitingTask : public TaskServices {
 public:
  void WriteSessionChar(uint8_t) override {}
  bool ReadTaskLine(std::string&) override { return false; }
  void SleepTask(uint32_t milliseconds) override {
    waits.push_back(milliseconds);
    if (onWait) onWait(waits.size());
  }
  bool GetTaskInterruptClearing() override { return true; }
  bool CheckTaskInterrupt() override { return attention; }
  std::vector<uint32_t> waits;
  std::function<void(size_t)> onWait;
  bool attention = false;
};

TEST(ComponentTies, AHoldThatMeetsABusyFileBacksOff) {
  ComponentFileHarness h;
  ASSERT_EQ(h.Create("f", 1), 0);
  h.ties().UntieAllComponentFiles();
  ASSERT_EQ(h.Tie("f", 1, true), 0);
  const int32_t one[] = {1};
  WaitingTask task;
  OtherTask waiter(&task);
  ASSERT_EQ(TieIn(waiter.ties, h.Name("f"), 1, true), 0);
  ASSERT_EQ(h.ties().HoldTies(one, nullptr, 1), 0);
  task.onWait = [&h](size_t waits) {
    if (waits == 13) h.ties().ReleaseAllHolds();
  };
  ASSERT_EQ(waiter.ties.HoldTies(one, nullptr, 1), 0);
  EXPECT_TRUE(waiter.ties.IsHeld(1));
  // Five waits of 1 ms, five of up to 16, then up to 128, slept in slices
  // that hear an attention; the hold is taken at the end of the wait in
  // which the file came free.
  ASSERT_GE(task.waits.size(), 13u);
  EXPECT_LE(task.waits.size(), 13u + 128 / kWaitSliceMilliseconds);
  for (size_t i = 0; i < task.waits.size(); ++i) {
    const uint32_t most = i < 5 ? 1 : i < 10 ? 16 : kWaitSliceMilliseconds;
    EXPECT_GE(task.waits[i], 1u) << i;
    EXPECT_LE(task.waits[i], most) << i;
  }
  // An attention while waiting ends it with nothing held.
  waiter.ties.ReleaseAllHolds();
  ASSERT_EQ(h.ties().HoldTies(one, nullptr, 1), 0);
  task.waits.clear();
  task.onWait = [&task](size_t waits) { task.attention = waits == 3; };
  EXPECT_EQ(waiter.ties.HoldTies(one, nullptr, 1), code::kInterrupt);
  EXPECT_FALSE(waiter.ties.IsHeld(1));
}

TEST(ComponentTies, TwoTiesOfOneFileShareTheTasksHold) {
  ComponentFileHarness h;
  ASSERT_EQ(h.Create("f", 1), 0);
  h.ties().UntieAllComponentFiles();
  // Any wait of this task is an attention: a hold that waited on the task
  // itself would end in INTERRUPT instead of never.
  WaitingTask task;
  task.attention = true;
  OtherTask mine(&task);
  ASSERT_EQ(TieIn(mine.ties, h.Name("f"), 1, true), 0);
  ASSERT_EQ(TieIn(mine.ties, InternalName(h.Path(".") + "/f"), 2, true), 0);  // another spelling
  OtherTask other;
  ASSERT_EQ(TieIn(other.ties, h.Name("f"), 3, true), 0);
  const int32_t both[] = {1, 2}, second[] = {2};
  ASSERT_EQ(mine.ties.HoldTies(both, nullptr, 2), 0);
  EXPECT_TRUE(task.waits.empty());
  EXPECT_EQ(AppendIn(mine.engine, 1, "one"), 0);
  EXPECT_EQ(AppendIn(mine.engine, 2, "two"), 0);
  EXPECT_EQ(AppendIn(other.engine, 3, "kept out"), code::kHeld);
  // Holding one of the ties covers the updates through the other.
  ASSERT_EQ(mine.ties.HoldTies(second, nullptr, 1), 0);
  EXPECT_EQ(AppendIn(mine.engine, 1, "three"), 0);
  EXPECT_EQ(AppendIn(other.engine, 3, "kept out"), code::kHeld);
  // Untying the holding tie ends the hold; the other tie locks for itself again.
  ASSERT_EQ(mine.ties.UntieComponentFile(2), 0);
  EXPECT_EQ(AppendIn(other.engine, 3, "four"), 0);
  EXPECT_EQ(AppendIn(mine.engine, 1, "five"), 0);
  mine.ties.UntieAllComponentFiles();
  other.ties.UntieAllComponentFiles();
  ASSERT_EQ(h.Tie("f", 1), 0);
  EXPECT_EQ(h.Contents(1), (std::vector<std::string>{"one", "two", "three", "four", "five"}));
}

// A tie that this task's own ties keep out cannot come free while the open
// waits: it is refused at once, without the open's pauses.
TEST(ComponentTies, ATieTheTaskKeepsOutItselfIsRefusedAtOnce) {
  ComponentFileHarness h;
  ASSERT_EQ(h.Create("f", 1), 0);
  h.ties().UntieAllComponentFiles();
  WaitingTask task;
  OtherTask mine(&task);
  const Bytes name = h.Name("f");
  struct Case {
    bool firstShared, secondShared;
    int answer;
  };
  for (const Case& c : {Case{false, true, code::kHeld}, Case{false, false, code::kHeld},
                        Case{true, false, code::kHeld}, Case{true, true, 0}}) {
    SCOPED_TRACE(std::to_string(c.firstShared) + std::to_string(c.secondShared));
    ASSERT_EQ(TieIn(mine.ties, name, 1, c.firstShared), 0);
    EXPECT_EQ(TieIn(mine.ties, name, 2, c.secondShared), c.answer);
    EXPECT_TRUE(task.waits.empty());
    mine.ties.UntieAllComponentFiles();
  }
}

// Runs `child` in another process; answers its exit status.
int InAnotherProcess(const std::function<int()>& child) {
  const pid_t pid = fork();
  if (pid == 0) _exit(child());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ComponentTies, HoldsAndExclusiveTiesKeepOtherProcessesOut) {
  ComponentFileHarness h;
  ASSERT_EQ(h.Create("f", 1), 0);
  const Bytes name = h.Name("f");
  auto appendElsewhere = [&name]() {
    OtherTask other;
    const int tied = TieIn(other.ties, name, 1, true);
    return tied != 0 ? 100 + tied : AppendIn(other.engine, 1, "child");
  };
  EXPECT_EQ(InAnotherProcess(appendElsewhere), 100 + code::kHeld);  // an exclusive tie
  h.ties().UntieAllComponentFiles();
  ASSERT_EQ(h.Tie("f", 1, true), 0);
  const int32_t one[] = {1};
  ASSERT_EQ(h.ties().HoldTies(one, nullptr, 1), 0);
  EXPECT_EQ(InAnotherProcess(appendElsewhere), code::kHeld);
  h.ties().ReleaseAllHolds();
  EXPECT_EQ(InAnotherProcess(appendElsewhere), 0);
  // A hold ends with the process that made it.
  EXPECT_EQ(InAnotherProcess([&name, &one] {
              OtherTask other;
              TieIn(other.ties, name, 1, true);
              return other.ties.HoldTies(one, nullptr, 1);
            }),
            0);
  ASSERT_EQ(h.ties().HoldTies(one, nullptr, 1), 0);
  EXPECT_EQ(h.Contents(1), (std::vector<std::string>{"child"}));
}

}  // namespace
}  // namespace zelk::test
