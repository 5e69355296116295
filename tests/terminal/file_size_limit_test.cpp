// A zelk whose files may not grow past the host's file-size limit: a write
// past it is refused with the host's text and FILE I/O ERROR, and the
// session goes on, its files whole, instead of ending unsaved.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "support/temporary_folder.h"
#include "support/zelk_process.h"

namespace zelk::test {
namespace {

// The error report of a line refused with the host's text, the line shown
// as typed.
std::string Refused(const std::string& text, const std::string& line) {
  return text + "\nFILE I/O ERROR\n      " + line + "\n      ∧\n";
}

TEST(FileSizeLimit, AWritePastTheLimitIsAFileErrorAndTheSessionGoesOn) {
  TemporaryFolder folder;
  // The zelk started now keeps the lower limit; this process at once takes
  // its own back.
  rlimit own{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &own), 0);
  rlimit lower = own;
  lower.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lower), 0);
  ZelkProcess zelk{folder.path()};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &own), 0);
  ASSERT_TRUE(zelk.ready());

  ASSERT_EQ(zelk.Type("'f' ⎕FCREATE 1"), "");
  EXPECT_EQ(zelk.Type("(1000⍴'a') ⎕FAPPEND 1"), "1\n");
  EXPECT_EQ(zelk.Type("(100000⍴'b') ⎕FAPPEND 1"),
            Refused("File too large", "(100000⍴'b') ⎕FAPPEND 1"));
  // The failed append took nothing: the next component is number 2.
  EXPECT_EQ(zelk.Type("(1000⍴'c') ⎕FAPPEND 1"), "2\n");
  EXPECT_EQ(zelk.Type("2↑¨⎕FREAD¨(1 1)(1 2)"), " aa cc\n");

  ASSERT_EQ(zelk.Type("'n' ⎕NCREATE 2"), "");
  EXPECT_EQ(zelk.Type("(100000⍴'b') ⎕NAPPEND 2"),
            Refused("File too large", "(100000⍴'b') ⎕NAPPEND 2"));
  // The bytes written up to the limit went again with the failed append.
  EXPECT_EQ(zelk.Type("⎕NSIZE 2"), "0\n");
  EXPECT_EQ(zelk.Type("2+2"), "4\n");
}

}  // namespace
}  // namespace zelk::test
