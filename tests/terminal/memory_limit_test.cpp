// A zelk whose process may take little more memory from the system than it
// has: a table outside the workspace that a primitive sizes by its data
// (the index lists of indexed assignment, the nested rebuild's, deal's,
// find's copy of its pattern) is WS FULL when the system refuses it, and
// the session goes on with its values as they were, instead of ending.
// (A search without room for its table scans instead.)
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <string>

#include "support/sanitized_build.h"
#include "support/temporary_folder.h"
#include "support/zelk_process.h"

namespace zelk::test {
namespace {

// The address space a process holds now, in bytes (0 when unknown).
uint64_t AddressSpaceOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  return 0;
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
