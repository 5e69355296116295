// Two zelk processes on one component file: a hold keeps the other's
// update waiting until it is given back, and a shared tie keeps an
// exclusive tie out.  The waits are the real ones (the update lock 50 times
// 100 ms apart, the open 20 times 30 ticks apart), so these tests take
// seconds.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/temporary_folder.h"
#include "support/zelk_process.h"

namespace zelk::test {
namespace {

using namespace std::chrono_literals;

// Whether the process's main thread sleeps (clock_nanosleep or nanosleep),
// as a wait for another process's file does between its tries; looked at
// for a while.
bool SleepsInAWait(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    std::string number;
    in >> number;
    if (number == "230" || number == "35") return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

class TwoProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(first.ready());
    ASSERT_TRUE(second.ready());
    file = "'" + folder / "shared" + "'";
    ASSERT_EQ(first.Type(file + " ⎕FCREATE 1"), "");
    ASSERT_EQ(first.Type("'one' ⎕FAPPEND 1"), "1\n");
    ASSERT_EQ(first.Type("⎕FUNTIE 1"), "");
  }

  TemporaryFolder folder;
  ZelkProcess first{folder / "first"};
  ZelkProcess second{folder / "second"};
  std::string file;
};

TEST_F(TwoProcesses, AHoldKeepsAnotherProcessesAppendWaitingUntilItIsGivenBack) {
  ASSERT_EQ(first.Type(file + " ⎕FSTIE 1"), "");
  ASSERT_EQ(second.Type(file + " ⎕FSTIE 1"), "");
  // The hold lasts while the first process reads a line for ⍞ (its session
  // prompt would give it back).  It shows a word once it holds: the second
  // process's first try must come after that, however slowly the first
  // starts on the line.
  first.Send("⎕FHOLD 1 ⋄ ⎕←'held' ⋄ x←⍞", false);
  ASSERT_TRUE(first.Shows("held\n")) << first.Output();
  // Held throughout the update lock's retries: refused.
  const auto start = std::chrono::steady_clock::now();
  second.Send("'two' ⎕FAPPEND 1");
  EXPECT_EQ(second.Answer(), "FILE OR COMPONENT HELD\n      'two' ⎕FAPPEND 1\n      ∧\n");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 4500ms);
  // Held for a while, then given back: the append waits, then goes on.
  second.Send("'two' ⎕FAPPEND 1");
  EXPECT_FALSE(second.Answered(1500ms));
  first.Send("'done'");
  EXPECT_EQ(first.Answer(), "");
  EXPECT_EQ(second.Answer(5s), "2\n");
  // Without a hold each process's update waits only for the other's call.
  EXPECT_EQ(first.Type("'three' ⎕FAPPEND 1"), "3\n");
  EXPECT_EQ(second.Type("⎕FREAD 1 3"), "three\n");
}

TEST_F(TwoProcesses, AnExclusiveTieWaitsForAnotherProcessesSharedTieAndIsRefused) {
  ASSERT_EQ(first.Type(file + " ⎕FSTIE 1"), "");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(second.Type(file + " ⎕FTIE 1"),
            "FILE OR COMPONENT HELD\n      " + file + " ⎕FTIE 1\n      ∧\n");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 9500ms);
  EXPECT_EQ(second.Type("⍴⎕FNUMS"), "0\n");
  // A second shared tie is admitted; once the first process unties, so is
  // an exclusive one.
  EXPECT_EQ(second.Type(file + " ⎕FSTIE 1"), "");
  EXPECT_EQ(second.Type("⎕FUNTIE 1"), "");
  EXPECT_EQ(first.Type("⎕FUNTIE 1"), "");
  EXPECT_EQ(second.Type(file + " ⎕FTIE 1"), "");
  EXPECT_EQ(second.Type("⎕FREAD 1 1"), "one\n");
}

// A tie that waits for a file another process keeps answers an attention
// and the session's ending at once, as a long loop does: the attention is
// INTERRUPT (not FILE OR COMPONENT HELD once the retries are over, the
// attention lost), and an ending saves the workspace while the other
// process still keeps the file, well within a grace period shorter than
// the retries.
TEST_F(TwoProcesses, ATieWaitingForAnotherProcessesFileAnswersAnAttentionAndAnEnding) {
  ASSERT_EQ(first.Type(file + " ⎕FTIE 1"), "");
  const std::string tie = file + " ⎕FTIE 1";
  second.Send(tie);
  // The signal comes once the tie waits (the session sleeps between its
  // tries, and nowhere else here), not before its line has begun.
  ASSERT_TRUE(SleepsInAWait(second.pid())) << second.Output();
  second.Signal(SIGINT);
  const std::string answer = second.Answer();
  EXPECT_EQ(answer.rfind("INTERRUPT\n", 0), 0u) << answer << second.Output();
  EXPECT_EQ(second.Type("⍴⎕FNUMS"), "0\n");

  ZelkProcess third(folder / "third", {}, [] { return setenv("ZELK_HANGUP_GRACE_MS", "4000", 1) == 0; });
  ASSERT_TRUE(third.ready());
  ASSERT_EQ(third.Type("KEPT←'the work'"), "");
  third.Send(tie);
  ASSERT_TRUE(SleepsInAWait(third.pid())) << third.Output();
  third.Signal(SIGTERM);
  const int status = third.WaitForExit();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_NE(third.Output().find("the workspace was saved as CONTINUE in "), std::string::npos) << third.Output();
  EXPECT_EQ(first.Type("⎕FNUMS"), "1\n");
}

}  // namespace
}  // namespace zelk::test
