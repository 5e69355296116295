// A zelk whose files may not grow past the host's file-size limit: a write
// past it is refused with the host's text and FILE I/O ERROR, and the
// session goes on, its files whole, instead of ending unsaved.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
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
  const std::string library = folder / "data/ZELK/workspaces";
  auto componentLength = [&] { return std::filesystem::file_size(library + "/f.aqf"); };
  const auto lengthWithOne = componentLength();
  EXPECT_EQ(zelk.Type("(100000⍴'b') ⎕FAPPEND 1"),
            Refused("File too large", "(100000⍴'b') ⎕FAPPEND 1"));
  // The failed append took nothing: the next component is number 2.
  EXPECT_EQ(zelk.Type("(1000⍴'c') ⎕FAPPEND 1"), "2\n");
  EXPECT_EQ(zelk.Type("2↑¨⎕FREAD¨(1 1)(1 2)"), " aa cc\n");

  // A failed append or replace leaves the component file its length: the
  // blocks written up to the limit went again.
  // Only the second component's blocks were added.
  EXPECT_LT(componentLength(), lengthWithOne + 4096) << lengthWithOne;
  const auto lengthWithTwo = componentLength();
  EXPECT_EQ(zelk.Type("(100000⍴'b') ⎕FREPLACE 1 2"),
            Refused("File too large", "(100000⍴'b') ⎕FREPLACE 1 2"));
  EXPECT_EQ(componentLength(), lengthWithTwo);
  EXPECT_EQ(zelk.Type("2↑¨⎕FREAD¨(1 1)(1 2)"), " aa cc\n");

  ASSERT_EQ(zelk.Type("'n' ⎕NCREATE 2"), "");
  EXPECT_EQ(zelk.Type("(100000⍴'b') ⎕NAPPEND 2"),
            Refused("File too large", "(100000⍴'b') ⎕NAPPEND 2"));
  // The bytes written up to the limit went again with the failed append.
  EXPECT_EQ(zelk.Type("⎕NSIZE 2"), "0\n");
  // A replace that would lengthen the file past the limit leaves it its
  // length and puts back the bytes it wrote over.
  ASSERT_EQ(zelk.Type("(1000⍴⎕A) ⎕NAPPEND 2"), "");
  for (const std::string big : {"(100000⍴'z') ⎕NREPLACE 2 500", "(100000⍴1.5) ⎕NREPLACE 2 500"}) {
    EXPECT_EQ(zelk.Type(big), Refused("File too large", big));
    EXPECT_EQ(std::filesystem::file_size(library + "/n"), 1000u) << big;
    EXPECT_EQ(zelk.Type("(1000⍴⎕A)≡⎕NREAD 2 82 1000 0"), "1\n") << big;
  }
  EXPECT_EQ(zelk.Type("2+2"), "4\n");
}

}  // namespace
}  // namespace zelk::test
