// Calls that change a file, a tie, a hold or a size limit in a workspace too
// full for their result: each either makes its change and answers, or
// refuses with WS FULL and changes nothing, so that a program that sees the
// error and tries again does not append, create or erase twice.  A zelk of
// a small workspace is filled by one character vector, 4 bytes shorter at
// each step, and the call tried at every step: some step leaves room for
// the line and its arguments but not for the result.  (Calls that need no
// more room than the filling line leaves behind meet no such step, and are
// not listed.)
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/temporary_folder.h"
#include "support/zelk_process.h"

namespace zelk::test {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> setup;
  std::string call;
  // Lines that show what the call changes, typed while the workspace has
  // room.
  std::vector<std::string> observe;
};

const std::vector<Case> kCases = {
    {"append", {"'f' ⎕FCREATE 1"}, "'y' ⎕FAPPEND 1", {"⎕FSIZE 1"}},
    {"replace", {"'f' ⎕FCREATE 1", "'a' ⎕FAPPEND 1"}, "'b' ⎕FREPLACE 1 1", {"⎕FREAD 1 1"}},
    {"insert", {"'f' ⎕FCREATE 1", "'a' ⎕FAPPEND 1"}, "'b' ⎕FWRITE 1 0.5", {"⎕FREAD 1 1"}},
    {"size limit", {"'f' ⎕FCREATE 1"}, "5000 ⎕FRESIZE 1", {"⎕FSIZE 1"}},
    {"create with a chosen tie", {}, "'g' ⎕FCREATE 0", {"⎕FNUMS", "⎕FLIB ''"}},
    {"create", {}, "'g' ⎕FCREATE 3", {"⎕FNUMS", "⎕FLIB ''"}},
    {"tie", {"'g' ⎕FCREATE 1", "⎕FUNTIE 1"}, "'g' ⎕FTIE 0", {"⎕FNUMS"}},
    {"rename", {"'g' ⎕FCREATE 1"}, "'h' ⎕FRENAME 1", {"⎕FNAMES", "⎕FLIB ''"}},
    {"native create with a chosen tie", {}, "'n' ⎕NCREATE 0", {"⎕NNUMS"}},
    {"native tie", {"'n' ⎕NCREATE 1", "⎕NUNTIE 1"}, "'n' ⎕NTIE 0", {"⎕NNUMS"}},
    {"native append", {"'n' ⎕NCREATE 1"}, "'q' ⎕NAPPEND 1", {"⎕NSIZE 1"}},
    {"native resize", {"'n' ⎕NCREATE 1"}, "10 ⎕NRESIZE 1", {"⎕NSIZE 1"}},
    {"container write", {}, "'q' ⍈ 7 0", {"1 ⍇ 7"}},
    {"container access matrix", {"'q' ⍈ 7 0"}, "(1000 ¯1) ⍈ ¯7", {"⍇ ¯7 0"}},
    {"container erase", {"'q' ⍈ 7 0", "(1000 ¯1) ⍈ ¯7"}, "1000 ⍗ 7 0", {"5 ⍇ 0"}},
    {"container hold", {"'q' ⍈ 7 0"}, "2 ⍐ 7 0", {"6 ⍇ 7"}},
    {"container hold with the state before", {"'q' ⍈ 7 0"}, "(2 0) ⍐ 7 0", {"6 ⍇ 7"}},
    {"container renumber", {"'q' ⍈ 7 0"}, "(8 0) ⍇ 7 0", {"5 ⍇ 0"}},
};

std::string Observe(ZelkProcess& zelk, const Case& c) {
  std::string shown;
  for (const std::string& line : c.observe) shown += zelk.Type(line);
  return shown;
}

// Runs the call at every filling of the workspace, from the largest that
// fits down until the call is done once; answers how often it was refused
// (each time checked to have changed nothing) and how often done.  The
// filler either replaces a variable's value or makes the variable anew:
// the room the filling line leaves behind differs by the old value, and
// either way some calls meet a filling with room for their arguments but
// not for their result.
void Scan(const Case& c, bool replacing, int& refused, int& done) {
  TemporaryFolder folder;
  ZelkProcess zelk{folder.path(), {"-wssize", "100", "-id", "1000"}};
  ASSERT_TRUE(zelk.ready());
  for (const std::string& line : c.setup) zelk.Type(line);
  if (replacing) zelk.Type("a←0");
  std::string before = Observe(zelk, c);
  const int64_t available = std::stoll(zelk.Type("⎕WA"));
  for (int64_t n = available; done == 0 && n > available - 1000; n -= 4) {
    if (zelk.Type("a←" + std::to_string(n) + "⍴'x'") != "") continue;  // no room for it
    const std::string shown = zelk.Type(c.call);
    // A command frees the filler even when no line of APL has room left.
    zelk.Type(")ERASE a");
    if (replacing) zelk.Type("a←0");
    const std::string after = Observe(zelk, c);
    if (shown.rfind("WS FULL\n", 0) == 0) {
      EXPECT_EQ(after, before) << n << " bytes of filler";
      ++refused;
    } else {
      EXPECT_NE(after, before) << n << " bytes of filler: " << shown;
      ++done;
    }
    before = after;
  }
}

TEST(FullWorkspaceChanges, ACallRefusedForWantOfRoomChangesNothing) {
  for (const Case& c : kCases) {
    for (const bool replacing : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (replacing ? ", the filler replacing a value" : ""));
      int refused = 0;
      int done = 0;
      Scan(c, replacing, refused, done);
      EXPECT_GT(refused, 0);
      EXPECT_EQ(done, 1);
    }
  }
}

}  // namespace
}  // namespace zelk::test
