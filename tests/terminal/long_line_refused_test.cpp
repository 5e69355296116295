// A typed line the session has no memory to read whole is refused whole:
// WS FULL once, and the rest of the line up to its end is passed over, never
// run as a line of its own, whether the line was typed at the prompt, for
// ⍞ or for ⎕.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <string>

#include "support/sanitized_build.h"
#include "support/temporary_folder.h"
#include "support/zelk_process.h"

namespace zelk::test {
namespace {

// The address space a process holds now, in bytes (0 when unknown).
uint64_t HeldAddressSpace(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  return 0;
}

// Lets the process take `spare` bytes more from the system (no limit when
// 0): the soft limit only, which is lifted again without privileges.
bool LimitAddressSpace(pid_t pid, uint64_t spare) {
  const uint64_t held = HeldAddressSpace(pid);
  if (held == 0) return false;
  const rlimit limit{spare == 0 ? RLIM_INFINITY : held + spare, RLIM_INFINITY};
  return prlimit(pid, RLIMIT_AS, &limit, nullptr) == 0;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(LongLineRefused, ALineWithoutMemoryToReadIsWsFullOnceAndNoneOfItRuns) {
#ifdef ZELK_TEST_SANITIZED
  GTEST_SKIP() << "the sanitizer's own memory takes no address-space limit";
#endif
  signal(SIGPIPE, SIG_IGN);
  // Two million characters; a part of it that ran would change CANARY.
  std::string ones;
  for (int i = 0; i < 1000000; ++i) ones += "1 ";
  const std::string tail = "⋄ CANARY←'CHANGED'";
  const struct {
    const char* where;
    const char* asking;  // the statement that asks for the line, or none
    const char* prompt;  // what shows when the line is asked for
    std::string line;
  } rows[] = {
      {"at the prompt", nullptr, nullptr, "X←" + ones + tail},
      {"for ⍞", "W←FQ", ">", ones + tail},
      {"for ⎕", "W←FE", "⎕:", ones + tail},
  };
  TemporaryFolder folder;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.where);
    ZelkProcess zelk{folder.path(), {"-wssize", "400000"}};
    ASSERT_TRUE(zelk.ready());
    ASSERT_EQ(zelk.Type("CANARY←'kept' 42"), "");
    ASSERT_EQ(zelk.Type("Z←⎕FX 'R←FQ' '⍞←''>''' 'R←⍞'"), "");
    ASSERT_EQ(zelk.Type("Z←⎕FX 'R←FE' 'R←⎕'"), "");
    if (row.asking) {
      zelk.Send(row.asking, false);
      ASSERT_TRUE(zelk.Shows(row.prompt));
    }
    ASSERT_TRUE(LimitAddressSpace(zelk.pid(), 2u << 20));
    const std::string shown = zelk.Type(row.line);
    ASSERT_TRUE(LimitAddressSpace(zelk.pid(), 0));
    EXPECT_EQ(Occurrences(shown, "WS FULL"), 1u) << shown.substr(0, 600);
    // Nothing of the line is echoed or run: no part of it shows.
    EXPECT_EQ(shown.find("1 1 1"), std::string::npos) << shown.substr(0, 600);
    EXPECT_EQ(zelk.Type("(⎕NC 2 1⍴'XW'),(⍴CANARY),CANARY[2],(CANARY[1]≡⊂'kept'),2+2"),
              "0 0 2 42 1 4\n");
    // The session reads the next line whole.
    EXPECT_EQ(zelk.Type("X←3 ⋄ X"), "3\n");
  }
}

}  // namespace
}  // namespace zelk::test
