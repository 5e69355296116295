// A zelk whose process may take little more memory from the system than it
// has: a table outside the workspace that a primitive sizes by its data
// (the index lists of indexed assignment, the nested rebuild's, deal's,
// find's copy of its pattern) is WS FULL when the system refuses it, and
// the session goes on with its values as they were, instead of ending.
// (A search without room for its table scans instead.)
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <memory>
#include <string>

#include "support/address_space_limit.h"
#include "support/sanitized_build.h"
#include "support/temporary_folder.h"
#include "support/zelk_process.h"

namespace zelk::test {
namespace {

// Memory the system refuses to a routine's own work outside the workspace
// (a text it builds, a table, a copy of its argument, the tokens of an
// executed text) is WS FULL of the statement: nothing is assigned, the
// workspace stays as it was and the session goes on.
TEST(MemoryLimit, WorkOutsideTheWorkspaceTheSystemRefusesIsWsFullOfTheStatement) {
#ifdef ZELK_TEST_SANITIZED
  GTEST_SKIP() << "the sanitizer's own memory takes no address-space limit";
#endif
  constexpr uint64_t kMegabyte = 1 << 20;
  const struct {
    const char* setup;  // makes the argument, with no limit
    const char* line;   // under the limit
    uint64_t spare;     // what the process may still take, in megabytes
    const char* made;   // the name the line would make
  } rows[] = {
      {"C←2E7⍴'abcdefgh'''", "W←2 ⎕TF 'C'", 16, "W"},
      {"C←2E7⍴'abcdefgh'''", "W←2 ⎕TF 'C'", 48, "W"},
      {"V←?2E7⍴1E9", "W←1 ⎕TF 'V'", 16, "W"},
      {"V←?2E7⍴1E9", "W←2 ⎕TF 'V'", 16, "W"},
      {"F←0.5+?2E7⍴1E9", "W←¯3⍕F", 16, "W"},
      {"C←2E7⍴'ab''c'", "W←⎕SS C 'b' 'xyz'", 16, "W"},
      {"M←2 5E6⍴?1E7⍴1E9", "W←⍕M", 16, "W"},
      {"M←2 5E6⍴'ab'", "W←⎕DISPLAY M", 16, "W"},
      {"C←2E7⍴'12 3.5 '", "W←⎕FI C", 16, "W"},
      {"C←2E7⍴'12 3.5 '", "W←⎕VI C", 16, "W"},
      {"T←'X←',2E7⍴'1 '", "⍎T", 16, "X"},
  };
  // A session that ends takes its input pipe with it: writing to it then
  // fails instead of ending the test.
  signal(SIGPIPE, SIG_IGN);
  TemporaryFolder folder;
  std::unique_ptr<ZelkProcess> zelk;
  std::string made;
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.line) + " with " + std::to_string(row.spare) + " MB to spare");
    if (!zelk) {
      // A session that ended on a row before gives way to a new one.
      zelk = std::make_unique<ZelkProcess>(folder.path(), std::vector<std::string>{"-wssize", "400000"});
      ASSERT_TRUE(zelk->ready());
      ASSERT_EQ(zelk->Type("CANARY←'kept' 42"), "");
      made.clear();
    }
    ASSERT_TRUE(HoldAddressSpace(zelk->pid(), 0));
    // The argument of the row before is kept when this row takes it too.
    ASSERT_EQ(zelk->Type(made == row.setup ? "Z←⎕EX 2 1⍴'WX'" : "Z←⎕EX 7 1⍴'CVFMTWX'"), "");
    if (made != row.setup) ASSERT_EQ(zelk->Type(row.setup), "");
    made = row.setup;
    ASSERT_TRUE(HoldAddressSpace(zelk->pid(), row.spare * kMegabyte));
    const std::string shown = zelk->Type(row.line);
    // WS FULL, or (with room enough) the result.
    const bool refused = shown.rfind("WS FULL\n", 0) == 0;
    EXPECT_TRUE(refused || shown.empty()) << shown.substr(0, 400);
    const std::string nameClass = std::string("⎕NC '") + row.made + "'";
    const std::string kept = zelk->Type("(" + nameClass + "),(⍴CANARY),CANARY[2],2+2");
    EXPECT_EQ(kept, std::string(refused ? "0" : "2") + " 2 42 4\n");
    if (kept == "(no answer)") zelk.reset();
  }
}

// The same in a workspace where the argument is all there is.
TEST(MemoryLimit, AMatrixFormattedInAFreshWorkspaceTheSystemRefusesIsWsFull) {
#ifdef ZELK_TEST_SANITIZED
  GTEST_SKIP() << "the sanitizer's own memory takes no address-space limit";
#endif
  TemporaryFolder folder;
  ZelkProcess zelk{folder.path(), {"-wssize", "400000"}};
  ASSERT_TRUE(zelk.ready());
  ASSERT_EQ(zelk.Type("M←2 5E6⍴?1E7⍴1E9"), "");
  ASSERT_TRUE(HoldAddressSpace(zelk.pid(), 16u << 20));
  const std::string shown = zelk.Type("W←⍕M");
  EXPECT_EQ(shown.rfind("WS FULL\n", 0), 0u) << shown.substr(0, 400);
  EXPECT_EQ(zelk.Type("(⎕NC 'W'),(⍴M),2+2"), "0 2 5000000 4\n");
}

TEST(MemoryLimit, ATableTheSystemRefusesIsWsFullAndTheSessionGoesOn) {
#ifdef ZELK_TEST_SANITIZED
  GTEST_SKIP() << "the sanitizer's own memory takes no address-space limit";
#endif
  TemporaryFolder folder;
  ZelkProcess zelk{folder.path(), {"-wssize", "400000"}};
  ASSERT_TRUE(zelk.ready());
  // Ten million floats (80 MB) and the index lists, with room beside them
  // in the workspace for every result.
  ASSERT_EQ(zelk.Type("V←1E7⍴7.5 ⋄ I←⍳1E7"), "");
  // From now on the process gets 16 MB more from the system at the most:
  // a table of ten million indices (40 MB) is more than that.
  const uint64_t held = AddressSpaceOf(zelk.pid());
  ASSERT_GT(held, 0u);
  const rlimit limit{held + (16u << 20), held + (16u << 20)};
  ASSERT_EQ(prlimit(zelk.pid(), RLIMIT_AS, &limit, nullptr), 0);

  const struct {
    const char* line;
  } refused[] = {
      {"W←V[I]←1"},       // the index list of an indexed assignment, its value kept
      {"V[I]←'a'"},       // the same with a value of another type
      {"V[I]←⊂'ab'"},     // the same with a nested value
      {"V[1]←⊂'ab'"},     // the nested rebuild's table of where each item comes from
      {"W←1E7?1E7"},      // deal's table of the values drawn
      {"W←⍴I⍷I"},         // find's copy of its pattern
  };
  for (const auto& row : refused) {
    SCOPED_TRACE(row.line);
    const std::string line = row.line;
    const std::string shown = zelk.Type(line);
    EXPECT_EQ(shown.rfind("WS FULL\n      " + line + "\n", 0), 0u) << shown;
    EXPECT_EQ(zelk.Type("(⍴V),(V[1 1E7]),2+2"), "10000000 7.5 7.5 4\n");
  }
}

}  // namespace
}  // namespace zelk::test
