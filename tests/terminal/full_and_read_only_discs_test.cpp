// A zelk whose files lie on a full disc (a tmpfs of 256 KB) and on a
// read-only one (a read-only bind mount of a writable tmpfs), mounted for
// its process alone: a write that does not fit is refused with the host's
// text and leaves the file as it was, and a component file on a read-only
// disc is read through a shared tie, its writes refused with the cause.
// So is a component file its user may not write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/private_mounts.h"
#include "support/temporary_folder.h"
#include "support/unprivileged_user.h"
#include "support/zelk_process.h"

namespace zelk::test {
namespace {

// The error report of a line refused with the host's text, the line shown
// as typed.
std::string Refused(const std::string& text, const std::string& line) {
  return text + "\nFILE I/O ERROR\n      " + line + "\n      ∧\n";
}

// Fills the disc a folder is on to the last byte, with a file "filler" in
// the folder; false when the file cannot be made.
bool FillDisc(const std::string& folder) {
  std::FILE* filler = std::fopen((folder + "/filler").c_str(), "wb");
  if (filler == nullptr) return false;
  const std::string block(4096, 'x');
  while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
  }
  std::fclose(filler);
  return true;
}

class Discs : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"full", "disc", "readonly"})
      std::filesystem::create_directories(folder / name);
    mounts = {{folder / "full", "256k", "", false},
              {folder / "disc", "1m", "", false},
              {folder / "readonly", "", folder / "disc", true}};
    if (!PrivateMountsAvailable(mounts))
      GTEST_SKIP() << "this system lets no process mount file systems of its own";
    zelk = std::make_unique<ZelkProcess>(folder / "home", std::vector<std::string>{},
                                         [this] { return EnterPrivateMounts(mounts); });
    ASSERT_TRUE(zelk->ready());
  }

  // A line and what zelk shows for it.
  void Expect(const std::string& line, const std::string& shows) {
    EXPECT_EQ(zelk->Type(line), shows) << line;
  }

  TemporaryFolder folder;
  std::vector<PrivateMount> mounts;
  std::unique_ptr<ZelkProcess> zelk;
};

TEST_F(Discs, AnAppendThatDoesNotFitLeavesTheFileAsItWas) {
  const std::string native = "'" + folder / "full/N" + "'";
  Expect(native + " ⎕NCREATE 1", "");
  Expect("'abc' ⎕NAPPEND 1", "");
  // Characters go out a piece at a time, translated; numbers as they lie.
  for (const std::string big : {"(300000⍴'x') ⎕NAPPEND 1", "(300000⍴1.5) ⎕NAPPEND 1"}) {
    Expect(big, Refused("No space left on device", big));
    Expect("⎕NSIZE 1", "3\n");
  }
  // The file stands where it stood: the next append follows the first.
  Expect("'def' ⎕NAPPEND 1", "");
  Expect("⎕NREAD 1 82 6 0", "abcdef\n");

  // A shared tie's failed update names the cause too.
  const std::string component = "'" + folder / "full/C" + "'";
  Expect(component + " ⎕FCREATE 2", "");
  Expect("⎕FUNTIE 2", "");
  Expect(component + " ⎕FSTIE 2", "");
  Expect("(300000⍴'x') ⎕FAPPEND 2", Refused("No space left on device", "(300000⍴'x') ⎕FAPPEND 2"));
  Expect("⎕FERROR", "No space left on device\n");
  Expect("'small' ⎕FAPPEND 2", "1\n");
  Expect("⎕FREAD 2 1", "small\n");
}

// A write over bytes a file holds that fails part way (it would have
// lengthened the file past what the disc holds) is taken back whole: the
// file keeps its length, and the bytes it wrote over are put back.  A
// component file keeps its length too, whether the failed component was to
// go at its end or in place of another.
TEST_F(Discs, AFailedNativeWriteLeavesTheFileItsLengthAndItsBytes) {
  const std::string native = "'" + folder / "full/N" + "'";
  Expect(native + " ⎕NCREATE 1", "");
  Expect("(1000⍴⎕A,⎕D) ⎕NAPPEND 1", "");
  for (const std::string big : {"(300000⍴'z') ⎕NREPLACE 1 500", "(300000⍴1.5) ⎕NREPLACE 1 500",
                                "(300000⍴'z') ⎕NWRITE 1 82 500"}) {
    Expect(big, Refused("No space left on device", big));
    Expect("⎕NSIZE 1", "1000\n");
    Expect("(1000⍴⎕A,⎕D)≡⎕NREAD 1 82 1000 0", "1\n");
  }
  // A replace that fits still writes.
  Expect("'zz' ⎕NREPLACE 1 998", "");
  Expect("⎕NREAD 1 82 4 996", "YZzz\n");
}

TEST_F(Discs, AFailedComponentWriteLeavesTheFileItsLength) {
  // The component file's length as the host sees it, read through a
  // native tie while no component tie holds it.
  const std::string component = "'" + folder / "full/C" + "'";
  auto hostLength = [&] {
    Expect("⎕FUNTIE 2", "");
    Expect(component + " ⎕NTIE 3 0", "");
    const std::string length = zelk->Type("⎕NSIZE 3");
    Expect("⎕NUNTIE 3", "");
    Expect(component + " ⎕FTIE 2", "");
    return length;
  };
  Expect(component + " ⎕FCREATE 2", "");
  Expect("(1000⍴'a') ⎕FAPPEND 2", "1\n");
  const std::string before = hostLength();
  ASSERT_NE(before, "0\n");
  for (const std::string big : {"(300000⍴'x') ⎕FAPPEND 2", "(300000⍴'x') ⎕FREPLACE 2 1"}) {
    Expect(big, Refused("No space left on device", big));
    EXPECT_EQ(hostLength(), before) << big;
  }
  Expect("'small' ⎕FAPPEND 2", "2\n");
  Expect("(1↑⎕FREAD 2 1),⎕FREAD 2 2", "asmall\n");
}

TEST_F(Discs, AComponentFileOnAReadOnlyDiscIsReadThroughASharedTie) {
  const std::string writable = "'" + folder / "disc/F" + "'";
  const std::string readOnly = "'" + folder / "readonly/F" + "'";
  Expect(writable + " ⎕FCREATE 1", "");
  Expect("'one' ⎕FAPPEND 1", "1\n");
  Expect("⎕FUNTIE 1", "");

  // What would write is refused with the cause.
  Expect(readOnly + " ⎕FTIE 1", Refused("Read-only file system", readOnly + " ⎕FTIE 1"));
  Expect("'" + folder / "readonly/G" + "' ⎕FCREATE 1",
         Refused("Read-only file system", "'" + folder / "readonly/G" + "' ⎕FCREATE 1"));
  Expect(readOnly + " ⎕FSTIE 1", "");
  Expect("⎕FREAD 1 1", "one\n");
  Expect("2↑⎕FSIZE 1", "1 2\n");
  Expect("'two' ⎕FAPPEND 1", Refused("Read-only file system", "'two' ⎕FAPPEND 1"));
  Expect("⎕FERROR", "Read-only file system\n");
  Expect("⎕FHOLD 1", "");
  Expect("⎕FREAD 1 1", "one\n");
  Expect("⎕FHOLD ⍬", "");

  // A writer that reaches the file another way is seen by the reader.
  Expect(writable + " ⎕FSTIE 2", "");
  Expect("'two' ⎕FAPPEND 2", "2\n");
  Expect("⎕FREAD 1 2", "two\n");
  Expect("⎕FUNTIE 1 2", "");
  // Native files read there as they did.
  Expect(readOnly + " ⎕NTIE 3 0", "");
  Expect("(⎕NSIZE 3)=⍴⎕NREAD 3 82 (⎕NSIZE 3) 0", "1\n");
}

// The preference folder on a full disc: the setting a session changed
// cannot be kept.  Asked to write the file at once, the program hears why
// in the error; the session says it again as it ends.
TEST(PreferencesOnAFullDisc, TheSessionSaysWhyTheyWereNotKept) {
  TemporaryFolder folder;
  const std::string config = folder / "home/config";
  std::filesystem::create_directories(config);
  const std::vector<PrivateMount> mounts = {{config, "64k", "", false}};
  if (!PrivateMountsAvailable(mounts)) GTEST_SKIP() << "this system lets no process mount file systems of its own";
  ZelkProcess zelk(folder / "home", {}, [&] {
    if (!EnterPrivateMounts(mounts)) return false;
    std::filesystem::create_directories(config + "/ZELK");
    return FillDisc(config);
  });
  ASSERT_TRUE(zelk.ready());
  // The safety setting (on by default) turned off, through the system family.
  ASSERT_EQ(zelk.Type("'' ⍈[1000] 1 15"), "");
  const std::string write = "'' ⍈[1000] 1 27";
  ASSERT_EQ(zelk.Type("⎕PW←254"), "");
  EXPECT_EQ(zelk.Type(write), "FILE I/O ERROR: Could not write " + config +
                                  "/ZELK/ZELK Preferences: No space left on device\n      " + write + "\n      ∧\n");
  zelk.CloseInput();
  EXPECT_NE(zelk.WaitForExit(), -1);
  EXPECT_NE(zelk.Output().find("Could not write " + config + "/ZELK/ZELK Preferences: No space left on device\n"),
            std::string::npos)
      << zelk.Output();
}

// A hangup whose library does not take the save (a full or read-only
// disc): the cause is told, and the workspace goes to the home folder,
// under a name no file there has; when the home folder does not take it
// either, to a folder of the user's alone made for it under the temporary
// folder (and under /tmp when that one takes none), said with both causes;
// when none takes it, every cause is told.
TEST(HangupOnAFullOrReadOnlyLibrary, TheWorkspaceGoesToTheHomeFolderElseToAPrivateFolder) {
  struct Case {
    const char* name;
    bool full;          // else read-only
    bool homeToo;       // the home folder is read-only as well
    bool temporaryToo;  // so are the temporary folder and /tmp
    const char* told;   // standard error's line, after "the workspace "
  };
  const Case cases[] = {
      {"a full library", true, false, false,
       "was saved as CONTINUE_2 in HOME/ (the library LIB/ did not take it: No space left on device)"},
      {"a read-only library", false, false, false,
       "was saved as CONTINUE_2 in HOME/ (the library LIB/ did not take it: Read-only file system)"},
      {"a read-only library and home folder", false, true, false,
       "was saved as CONTINUE in PRIVATE (the library LIB/ did not take it: Read-only file system, nor HOME/: "
       "Read-only file system)"},
      {"a read-only library, home, temporary folder and /tmp", false, true, true,
       "could not be saved as CONTINUE (the library LIB/ did not take it: Read-only file system), nor in HOME/: "
       "Read-only file system, nor in TMP/: Read-only file system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder;
    const std::string home = folder / "home";
    const std::string library = home + "/data/ZELK/workspaces";
    const std::string temporary = folder / "tmp";
    std::filesystem::create_directories(library);
    std::filesystem::create_directories(temporary);
    // The user's own CONTINUE in the home folder stays.
    WriteWholeFile(home + "/CONTINUE", "the user's own");
    std::vector<PrivateMount> mounts;
    if (c.full)
      mounts.push_back({library, "64k", "", false});
    else
      mounts.push_back({library, "", library, true});
    if (c.homeToo) mounts.insert(mounts.begin(), {home, "", home, true});
    if (c.temporaryToo) {
      mounts.push_back({temporary, "", temporary, true});
      mounts.push_back({"/tmp", "", "/tmp", true});
    }
    if (!PrivateMountsAvailable(mounts)) GTEST_SKIP() << "this system lets no process mount file systems of its own";
    ZelkProcess zelk(home, {}, [&] {
      if (setenv("TMPDIR", temporary.c_str(), 1) != 0 || !EnterPrivateMounts(mounts)) return false;
      return !c.full || FillDisc(library);
    });
    ASSERT_TRUE(zelk.ready());
    ASSERT_EQ(zelk.Type("KEPT←⍳4 ⋄ ⎕FX 'LOOP' 'L:→L'"), "LOOP\n");
    zelk.Send("LOOP", false);
    ASSERT_TRUE(zelk.Shows("      LOOP\n"));
    zelk.Signal(SIGTERM);
    const int status = zelk.WaitForExit();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    // The private folder is the one thing in the temporary folder, there
    // only when it was needed.
    std::vector<std::filesystem::path> made;
    for (const auto& entry : std::filesystem::directory_iterator(temporary)) made.push_back(entry.path());
    std::string told = c.told;
    if (told.find("PRIVATE") != std::string::npos) {
      ASSERT_EQ(made.size(), 1u) << zelk.Output();
      EXPECT_EQ(made[0].filename().string().rfind("ZELK-saved-work-", 0), 0u) << made[0];
      struct stat info {};
      ASSERT_EQ(lstat(made[0].c_str(), &info), 0);
      EXPECT_TRUE(S_ISDIR(info.st_mode));
      EXPECT_EQ(info.st_mode & 07777, 0700u);
      EXPECT_EQ(info.st_uid, geteuid());
    } else {
      EXPECT_TRUE(made.empty()) << zelk.Output();
    }
    const std::string privateFolder = made.empty() ? std::string() : made[0].string() + "/";
    for (const auto& [word, path] : {std::pair<std::string, std::string>{"LIB", library},
                                     {"HOME", home},
                                     {"TMP", temporary},
                                     {"PRIVATE", privateFolder}})
      for (size_t at; (at = told.find(word)) != std::string::npos;) told.replace(at, word.size(), path);
    EXPECT_NE(zelk.Output().find("the workspace " + told + "\n"), std::string::npos) << zelk.Output();
    EXPECT_EQ(ReadWholeFile(home + "/CONTINUE"), "the user's own");
    if (c.temporaryToo) continue;
    if (c.homeToo) EXPECT_FALSE(std::filesystem::exists(home + "/CONTINUE_2"));
    const std::string saved = c.homeToo ? privateFolder + "CONTINUE" : home + "/CONTINUE_2";
    ZelkProcess again(folder / "elsewhere");
    ASSERT_TRUE(again.ready());
    EXPECT_NE(again.Type(")LOAD " + saved).find("SAVED"), std::string::npos);
    EXPECT_EQ(again.Type("KEPT"), "1 2 3 4\n");
    EXPECT_EQ(again.Type(")SI"), "LOOP[1] *\n");
  }
}

// A file the user may read but not write: a shared tie reads it, and what
// would write names the cause at once (it was taken for a file another tie
// holds, and refused as such after the open's retries).  Root may write
// any file: a zelk started by root runs as nobody.
TEST(FilesWithoutWritePermission, AComponentFileIsReadThroughASharedTie) {
  TemporaryFolder folder;
  std::filesystem::create_directories(folder / "home");
  std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
  std::filesystem::permissions(folder / "home", std::filesystem::perms::all);
  const bool root = geteuid() == 0;
  if (root && !NobodyReaches({ZELK_BINARY}, X_OK)) GTEST_SKIP() << "nobody cannot run " << ZELK_BINARY;
  ZelkProcess zelk{folder / "home", {}, [root] { return !root || BecomeNobody(); }};
  ASSERT_TRUE(zelk.ready());
  const std::string file = "'" + folder / "F" + "'";
  ASSERT_EQ(zelk.Type(file + " ⎕FCREATE 1"), "");
  ASSERT_EQ(zelk.Type("'one' ⎕FAPPEND 1"), "1\n");
  ASSERT_EQ(zelk.Type("⎕FUNTIE 1"), "");
  std::filesystem::permissions(folder / "F", std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::group_read |
                                                 std::filesystem::perms::others_read);

  EXPECT_EQ(zelk.Type(file + " ⎕FTIE 1"), Refused("Permission denied", file + " ⎕FTIE 1"));
  EXPECT_EQ(zelk.Type(file + " ⎕FSTIE 1"), "");
  EXPECT_EQ(zelk.Type("⎕FREAD 1 1"), "one\n");
  EXPECT_EQ(zelk.Type("'two' ⎕FAPPEND 1"), Refused("Permission denied", "'two' ⎕FAPPEND 1"));
  EXPECT_EQ(zelk.Type("⎕FREAD 1 1"), "one\n");
}

}  // namespace
}  // namespace zelk::test
