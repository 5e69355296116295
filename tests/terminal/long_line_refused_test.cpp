// Memory the system refuses while the session takes something in whole: a
// typed line it has no memory to read is refused whole (WS FULL once, the
// rest of the line up to its end passed over, never run as a line of its
// own, at the prompt, for ⍞ or for ⎕), and a saved workspace it has no
// memory to read is WS FULL, never a sound file called invalid.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "support/address_space_limit.h"
#include "support/sanitized_build.h"
#include "support/temporary_folder.h"
#include "support/zelk_process.h"

namespace zelk::test {
namespace {

size_t TimesShown(const std::string& text, const std::string& part) {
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
    ASSERT_TRUE(HoldAddressSpace(zelk.pid(), 2u << 20));
    const std::string shown = zelk.Type(row.line);
    ASSERT_TRUE(HoldAddressSpace(zelk.pid(), 0));
    EXPECT_EQ(TimesShown(shown, "WS FULL"), 1u) << shown.substr(0, 600);
    // Nothing of the line is echoed or run: no part of it shows.
    EXPECT_EQ(shown.find("1 1 1"), std::string::npos) << shown.substr(0, 600);
    EXPECT_EQ(zelk.Type("(⎕NC 2 1⍴'XW'),(⍴CANARY),CANARY[2],(CANARY[1]≡⊂'kept'),2+2"),
              "0 0 2 42 1 4\n");
    // The session reads the next line whole.
    EXPECT_EQ(zelk.Type("X←3 ⋄ X"), "3\n");
  }
}

// Memory the system refuses while a saved workspace is read is WS FULL of
// the command, never WS INVALID of a sound file nor an error of the file's
// read: across the spare memory where the reading gives way, each of
// )LOAD, )COPY and )COPY of names loads or answers WS FULL, the workspace
// kept.
TEST(LongLineRefused, ASoundWorkspaceReadWithoutMemoryIsNeverInvalid) {
#ifdef ZELK_TEST_SANITIZED
  GTEST_SKIP() << "the sanitizer's own memory takes no address-space limit";
#endif
  signal(SIGPIPE, SIG_IGN);
  TemporaryFolder folder;
  {
    ZelkProcess maker{folder.path(), {"-wssize", "8000"}};
    ASSERT_TRUE(maker.ready());
    ASSERT_EQ(maker.Type("Z←⎕FX 'MK N;I' 'I←0' 'L:I←I+1' '⍎''V'',(⍕I),''←I,⍳I|7''' '→(I<N)/L'"), "");
    ASSERT_EQ(maker.Type("MK 1000"), "");
    ASSERT_EQ(maker.Type(")WSID MANY"), "WAS CLEAR WS\n");
    const std::string saved = maker.Type(")SAVE");
    ASSERT_NE(saved.find("MANY"), std::string::npos) << saved;
  }
  for (uint64_t spare = 399996; spare <= 400060; spare += 4) {
    for (const char* command : {")COPY MANY V1 V2", ")COPY MANY", ")LOAD MANY"}) {
      SCOPED_TRACE(std::string(command) + " with " + std::to_string(spare) + " KB to spare");
      ZelkProcess zelk{folder.path(), {"-wssize", "400000"}};
      ASSERT_TRUE(zelk.ready());
      ASSERT_EQ(zelk.Type("CANARY←'kept' 42"), "");
      ASSERT_TRUE(HoldAddressSpace(zelk.pid(), spare * 1024));
      const std::string shown = zelk.Type(command);
      ASSERT_TRUE(HoldAddressSpace(zelk.pid(), 0));
      EXPECT_EQ(shown.find("WS INVALID"), std::string::npos) << shown;
      EXPECT_EQ(shown.find("IO ERROR"), std::string::npos) << shown;
      EXPECT_EQ(shown.find("Cannot allocate memory"), std::string::npos) << shown;
      if (shown.find("SAVED") == std::string::npos || shown.find("WS FULL") != std::string::npos)
        EXPECT_EQ(zelk.Type("(CANARY[1]≡⊂'kept'),2+2"), "1 4\n") << shown;
    }
  }
}

}  // namespace
}  // namespace zelk::test
