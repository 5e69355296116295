// The native tie table on real files in a temporary folder: ties and their
// refusals, erase and rename, the access checks of every mode, size and
// resize, reads and writes with their failures, files past 4 GB, locks and
// type and creator.
#include "interpreter/files/native_ties.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <cerrno>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "support/native_files.h"

namespace zelk {
namespace {

using test::NativeFiles;
using test::ReadWholeFile;
using test::WriteWholeFile;

class NativeTies : public ::testing::Test {
 protected:
  // Ties a file of the folder by name; the table's answer.
  int Tie(const std::string& name, int32_t tie, int32_t mode = 2, int32_t flag = 0) {
    const std::string internal = NativeFiles::Internal(name);
    return files.ties.TieFile(Bytes(internal), internal.size(), tie, mode, flag);
  }
  int Create(const std::string& name, int32_t tie) {
    const std::string internal = NativeFiles::Internal(name);
    return files.ties.CreateTie(Bytes(internal), internal.size(), tie, 0644);
  }
  int Erase(const std::string& name, int32_t tie = 0) {
    const std::string internal = NativeFiles::Internal(name);
    return files.ties.Erase(Bytes(internal), internal.size(), tie);
  }
  std::string Error() { return files.ties.ErrorText(); }
  static std::string Text(const std::string& utf8) { return NativeFiles::Internal(utf8); }
  static const uint8_t* Bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
  }

  int Write(int32_t tie, const std::string& bytes, int64_t position = -1) {
    return files.ties.WriteBytes(tie, position, Bytes(bytes), bytes.size());
  }
  // Reads `count` bytes (-1: the rest) into `out`; the table's answer.
  int Read(int32_t tie, int64_t count, int64_t position, std::string& out, uint32_t unit = 1) {
    NativeTieTable::ReadPlan plan;
    if (const int code = files.ties.PlanRead(tie, count, unit, position, plan)) return code;
    out.assign(plan.bytes, '\0');
    return files.ties.ReadPlanned(plan, reinterpret_cast<uint8_t*>(out.data()), false);
  }
  // Where the tie's file stands, found by reading the rest and put back by
  // an empty read there.
  int64_t Position(int32_t tie) {
    std::string rest;
    EXPECT_EQ(Read(tie, -1, -1, rest), 0);
    int64_t size = 0;
    EXPECT_EQ(files.ties.FileSize(tie, size), 0);
    const int64_t position = size - int64_t(rest.size());
    EXPECT_EQ(Read(tie, 0, position, rest), 0);
    return position;
  }

  NativeFiles files;
};

TEST_F(NativeTies, TiesAndTheirRefusals) {
  EXPECT_EQ(Tie("missing", 1), 68);
  EXPECT_EQ(files.ties.errorNumber(), ENOENT);
  EXPECT_EQ(Error(), Text("No such file or directory"));
  // A folder is refused in every mode, also for reading only.
  std::filesystem::create_directory(files.PathOf("folder"));
  for (const int32_t mode : {0, 1, 2}) {
    EXPECT_EQ(Tie("folder", 1, mode), 68) << mode;
    EXPECT_EQ(Error(), Text("Is a directory")) << mode;
  }

  ASSERT_EQ(Create("f", 1), 0);
  EXPECT_EQ(files.ties.NextFreeTieNumber(), 2);
  EXPECT_EQ(Tie("f", 1), 68);
  EXPECT_EQ(Error(), Text("Duplicate tie number"));
  EXPECT_EQ(Tie("f", 7, 0), 0);
  EXPECT_EQ(files.ties.NextFreeTieNumber(), 8);
  EXPECT_EQ(files.ties.TieNumbers(), (std::vector<int32_t>{1, 7}));
  EXPECT_EQ(files.ties.TiePaths(), (std::vector<std::string>{Text(files.PathOf("f")),
                                                             Text(files.PathOf("f"))}));

  // A flag is refused before anything else, and records nothing.
  EXPECT_EQ(Tie("missing", 9, 2, 1), 12);
  EXPECT_EQ(Error(), Text("Duplicate tie number"));

  const std::string unnamed(1, '\0');  // a code with no character names no file
  EXPECT_EQ(files.ties.TieFile(Bytes(unnamed), 1, 9, 2, 0), 68);
  EXPECT_EQ(Error(), Text("Can't form pathname"));

  for (int32_t tie = 10; tie < 58; ++tie) ASSERT_EQ(Tie("f", tie), 0) << tie;
  EXPECT_EQ(Tie("f", 58), 68);
  EXPECT_EQ(Error(), Text("Too many tied files"));
  EXPECT_EQ(files.ties.TieNumbers().size(), 50u);
}

TEST_F(NativeTies, TieNumbersChosenAreNeverZeroNorPastTheIntegers) {
  ASSERT_EQ(Create("f", -5), 0);
  EXPECT_EQ(files.ties.NextFreeTieNumber(), 1);
  ASSERT_EQ(Tie("f", 2147483647), 0);
  ASSERT_EQ(Tie("f", 1), 0);
  EXPECT_EQ(files.ties.NextFreeTieNumber(), 2);
}

TEST_F(NativeTies, CreateEmptiesAnExistingFile) {
  WriteWholeFile(files.PathOf("old"), "some bytes");
  ASSERT_EQ(Create("old", 1), 0);
  EXPECT_EQ(ReadWholeFile(files.PathOf("old")), "");
  int64_t size = -1;
  EXPECT_EQ(files.ties.FileSize(1, size), 0);
  EXPECT_EQ(size, 0);
}

TEST_F(NativeTies, UntieOfAnUnknownTieSucceedsAndSaysSo) {
  ASSERT_EQ(Create("f", 3), 0);
  EXPECT_EQ(files.ties.Untie(4), 0);
  EXPECT_EQ(Error(), Text("Invalid tie number"));
  EXPECT_EQ(files.ties.Untie(3), 0);
  EXPECT_TRUE(files.ties.TieNumbers().empty());
}

TEST_F(NativeTies, EraseClosesEveryTieOfTheFileFirst) {
  ASSERT_EQ(Create("f", 1), 0);
  ASSERT_EQ(Tie("f", 2), 0);
  ASSERT_EQ(Create("g", 3), 0);

  EXPECT_EQ(Erase("f", 3), 68);
  EXPECT_EQ(Error(), Text("File name does not match tie number"));
  EXPECT_EQ(Erase("f", 4), 68);
  EXPECT_EQ(Error(), Text("Invalid tie number"));

  EXPECT_EQ(Erase("f", 2), 0);
  EXPECT_EQ(files.ties.TieNumbers(), (std::vector<int32_t>{3}));
  EXPECT_FALSE(std::filesystem::exists(files.PathOf("f")));

  EXPECT_EQ(Erase("f"), 68);
  EXPECT_EQ(Error(), Text("No such file or directory"));
}

// A path that begins with ↑ or ↓ keeps it in the table, where ties are
// compared by it, while every file call is made without it.
TEST_F(NativeTies, ALeadingArrowStaysInTheRowButNotInTheFileCalls) {
  const std::string up = "↑" + files.PathOf("f");
  ASSERT_EQ(Create(up, 1), 0);
  EXPECT_TRUE(std::filesystem::exists(files.PathOf("f")));
  EXPECT_EQ(files.ties.TiePaths(), (std::vector<std::string>{Text(up)}));
  ASSERT_EQ(Write(1, "abc"), 0);
  ASSERT_EQ(Tie(up, 2, 0), 0);
  std::string got;
  EXPECT_EQ(Read(2, -1, 0, got), 0);
  EXPECT_EQ(got, "abc");

  uint8_t type[4];
  uint8_t creator[4];
  EXPECT_EQ(files.ties.GetType(nullptr, 0, 1, type, creator), 0);

  const std::string down = Text("↓" + files.PathOf("g"));
  EXPECT_EQ(files.ties.Rename(nullptr, 0, Bytes(down), down.size(), 1), 0);
  EXPECT_EQ(ReadWholeFile(files.PathOf("g")), "abc");
  EXPECT_EQ(files.ties.TiePaths(), (std::vector<std::string>{down, down}));
  // The arrow is part of the name the rows compare: the unarrowed path
  // names no tie of them.
  EXPECT_EQ(Erase(files.PathOf("g"), 1), 68);
  EXPECT_EQ(Error(), Text("File name does not match tie number"));
  EXPECT_EQ(Erase("↓" + files.PathOf("g"), 1), 0);
  EXPECT_TRUE(files.ties.TieNumbers().empty());
  EXPECT_FALSE(std::filesystem::exists(files.PathOf("g")));
}

TEST_F(NativeTies, RenameKeepsTheTiesAndThePosition) {
  ASSERT_EQ(Create("a", 1), 0);
  ASSERT_EQ(Write(1, "0123456789"), 0);
  ASSERT_EQ(Tie("a", 2, 0), 0);
  std::string got;
  ASSERT_EQ(Read(1, 4, 2, got), 0);  // tie 1 now stands at 6

  const std::string b = Text("b");
  EXPECT_EQ(files.ties.Rename(nullptr, 0, Bytes(b), b.size(), 1), 0);
  EXPECT_EQ(ReadWholeFile(files.PathOf("b")), "0123456789");
  EXPECT_EQ(files.ties.TiePaths(), (std::vector<std::string>{Text(files.PathOf("b")),
                                                             Text(files.PathOf("b"))}));
  EXPECT_EQ(Position(1), 6);
  // The other tie of the file follows it by name too.
  EXPECT_EQ(Erase("b", 2), 0);

  // A rename that fails leaves the tie on the old name, where it stood.
  ASSERT_EQ(Create("c", 5), 0);
  ASSERT_EQ(Write(5, "xyz"), 0);
  const std::string away = Text("missing-folder/c");
  EXPECT_EQ(files.ties.Rename(nullptr, 0, Bytes(away), away.size(), 5), 68);
  EXPECT_EQ(Error(), Text("No such file or directory"));
  EXPECT_EQ(Position(5), 3);
  EXPECT_EQ(files.ties.TiePaths(), (std::vector<std::string>{Text(files.PathOf("c"))}));

  // By name, without a tie.
  const std::string c = Text("c");
  const std::string d = Text("d");
  EXPECT_EQ(files.ties.Rename(Bytes(c), c.size(), Bytes(d), d.size(), 0), 0);
  EXPECT_EQ(files.ties.TiePaths(), (std::vector<std::string>{Text(files.PathOf("d"))}));
  EXPECT_EQ(Write(5, "!", -2), 0);
  EXPECT_EQ(ReadWholeFile(files.PathOf("d")), "xyz!");

  // Never over another file, by tie or by name: both stay as they were.
  WriteWholeFile(files.PathOf("e"), "precious");
  const std::string e = Text("e");
  EXPECT_EQ(files.ties.Rename(nullptr, 0, Bytes(e), e.size(), 5), 68);
  EXPECT_EQ(Error(), Text("File exists"));
  EXPECT_EQ(files.ties.Rename(Bytes(d), d.size(), Bytes(e), e.size(), 0), 68);
  EXPECT_EQ(ReadWholeFile(files.PathOf("e")), "precious");
  EXPECT_EQ(Write(5, "?", -2), 0);
  EXPECT_EQ(ReadWholeFile(files.PathOf("d")), "xyz!?");
}

TEST_F(NativeTies, EveryCheckLooksAtModeAndThree) {
  WriteWholeFile(files.PathOf("f"), "abcd");
  struct ModeCase {
    int32_t mode;
    bool reads, writes;
  };
  const ModeCase cases[] = {{0, true, false}, {1, false, true}, {2, true, true}, {3, true, true},
                            {4, true, false}, {5, false, true}, {6, true, true}};
  for (const ModeCase& c : cases) {
    ASSERT_EQ(Tie("f", 1, c.mode), 0) << c.mode;
    std::string got;
    EXPECT_EQ(Read(1, 1, 0, got), c.reads ? 0 : 68) << c.mode;
    if (!c.reads) {
      EXPECT_EQ(Error(), Text("File open for writing only")) << c.mode;
    }
    EXPECT_EQ(Write(1, "x", 0), c.writes ? 0 : 68) << c.mode;
    if (!c.writes) {
      EXPECT_EQ(Error(), Text("File open for reading only")) << c.mode;
    }
    EXPECT_EQ(files.ties.Resize(1, 4), c.writes ? 0 : 68) << c.mode;
    if (!c.writes) {
      EXPECT_EQ(Error(), Text("Resize not allowed - file open for reading only")) << c.mode;
    }
    ASSERT_EQ(files.ties.Untie(1), 0);
  }
}

TEST_F(NativeTies, SizeAndResizeKeepThePosition) {
  ASSERT_EQ(Create("f", 1), 0);
  ASSERT_EQ(Write(1, "0123456789"), 0);
  std::string got;
  ASSERT_EQ(Read(1, 3, 4, got), 0);  // stands at 7
  int64_t size = 0;
  EXPECT_EQ(files.ties.FileSize(1, size), 0);
  EXPECT_EQ(size, 10);

  files.host.writes.clear();
  EXPECT_EQ(files.ties.Resize(1, 3010), 0);
  EXPECT_TRUE(files.host.writes.empty());  // the host adds the zeros, at once
  EXPECT_EQ(files.host.truncates, (std::vector<int64_t>{3010}));
  EXPECT_EQ(ReadWholeFile(files.PathOf("f")), "0123456789" + std::string(3000, '\0'));
  EXPECT_EQ(Position(1), 7);

  ASSERT_EQ(Read(1, 3, 4, got), 0);
  EXPECT_EQ(files.ties.Resize(1, 5), 0);  // the position moves back to the new end
  EXPECT_EQ(ReadWholeFile(files.PathOf("f")), "01234");
  EXPECT_EQ(Position(1), 5);
  EXPECT_EQ(files.ties.Resize(1, 5), 0);
  EXPECT_EQ(files.ties.FileSize(9, size), 68);
  EXPECT_EQ(Error(), Text("Invalid tie number"));
}

TEST_F(NativeTies, AFailedWriteSaysWhyAndLeavesTheFileAtThePositionGiven) {
  ASSERT_EQ(Create("f", 1), 0);
  ASSERT_EQ(Write(1, "0123456789"), 0);
  files.host.FailWritesFrom(1, EIO);
  EXPECT_EQ(Write(1, "abc", 4), 68);
  EXPECT_EQ(files.ties.errorNumber(), EIO);
  EXPECT_EQ(Error(), Text("Input/output error"));
  files.host.Heal();
  EXPECT_EQ(Position(1), 4);
  EXPECT_EQ(ReadWholeFile(files.PathOf("f")), "0123456789");

  files.host.FailWritesFrom(1, 0);  // a write that moves nothing and says nothing
  EXPECT_EQ(Write(1, "abc", 2), 68);
  EXPECT_EQ(Error(), Text("Problem writing to file"));
  files.host.Heal();

  // Growing stops at the failing piece and keeps the position.
  std::string got;
  ASSERT_EQ(Read(1, 1, 8, got), 0);
  files.host.FailWritesFrom(2, ENOSPC);
  EXPECT_EQ(files.ties.Resize(1, 3000), 68);
  EXPECT_EQ(Error(), Text("No space left on device"));
  files.host.Heal();
  EXPECT_EQ(Position(1), 9);

  // A position the file cannot take: the position noted is kept.
  EXPECT_EQ(Write(1, "x", -7), 68);
  EXPECT_EQ(Error(), Text("Invalid argument"));
  EXPECT_EQ(Position(1), 9);
}

// A write in pieces under a mark, whose second piece fails as it goes past
// the file's end: taken back, the file has its old length, the bytes the
// first piece wrote over are there again, and the position is where it
// stood.  A tie for writing only reads the old bytes through a reader of
// its own.
TEST_F(NativeTies, AWriteTakenBackLeavesTheFileAsItWas) {
  for (const int32_t mode : {2, 1}) {
    SCOPED_TRACE(mode == 1 ? "written only" : "read and written");
    ASSERT_EQ(Create("f", 1), 0);
    ASSERT_EQ(Write(1, "0123456789"), 0);
    ASSERT_EQ(files.ties.Untie(1), 0);
    ASSERT_EQ(Tie("f", 1, mode), 0);
    ASSERT_EQ(files.ties.WriteBytes(1, 3, Bytes("x"), 1), 0);
    NativeTieTable::WriteMark mark;
    ASSERT_EQ(files.ties.BeginWrite(1, 6, mark), 0);
    EXPECT_EQ(mark.position, 4);
    files.host.FailWritesFrom(2, ENOSPC);
    EXPECT_EQ(files.ties.WriteBytes(1, -1, Bytes("abc"), 3, &mark), 0);
    EXPECT_EQ(ReadWholeFile(files.PathOf("f")), "012x45abc9");
    EXPECT_EQ(files.ties.WriteBytes(1, -1, Bytes("defgh"), 5, &mark), 68);
    files.host.Heal();
    files.ties.UndoWrite(mark);
    EXPECT_EQ(files.ties.ErrorText(), Text("No space left on device"));
    EXPECT_EQ(ReadWholeFile(files.PathOf("f")), "012x456789");
    if (mode == 2) EXPECT_EQ(Position(1), 4);
    ASSERT_EQ(files.ties.Untie(1), 0);
  }
}

TEST_F(NativeTies, ReadsThatCannotBeServed) {
  ASSERT_EQ(Create("f", 1), 0);
  ASSERT_EQ(Write(1, "0123456789"), 0);
  std::string got;
  ASSERT_EQ(Read(1, 4, 0, got), 0);  // stands at 4: six bytes remain
  EXPECT_EQ(Read(1, -1, -1, got, 4), 68);
  EXPECT_EQ(Error(), Text("Wrong number of bytes remain for data type requested"));
  EXPECT_EQ(Position(1), 4);
  EXPECT_EQ(Read(1, 11, 0, got), 68);
  EXPECT_EQ(Error(), Text("Insufficient data available"));
  EXPECT_EQ(Read(1, 7, -1, got), 68);
  EXPECT_EQ(Error(), Text("Insufficient data available"));
  EXPECT_EQ(Read(1, -1, 10, got), 68);  // a position at the end, no count
  EXPECT_EQ(Error(), Text("Insufficient data available"));
  EXPECT_EQ(Position(1), 4);
  EXPECT_EQ(Read(1, -1, -1, got, 2), 0);
  EXPECT_EQ(got, "456789");
  EXPECT_EQ(Read(1, -1, -1, got), 0);  // at the end already: nothing, and no error
  EXPECT_EQ(got, "");
  EXPECT_EQ(Read(9, 1, -1, got), 68);
  EXPECT_EQ(Error(), Text("Invalid tie number"));
}

TEST_F(NativeTies, FilesPastFourGigabytesAreReachedWithSixtyFourBitPositions) {
  ASSERT_EQ(Create("big", 1), 0);
  const int64_t far = 5000000000;
  ASSERT_EQ(Write(1, "Z", far), 0);
  int64_t size = 0;
  ASSERT_EQ(files.ties.FileSize(1, size), 0);
  EXPECT_EQ(size, far + 1);
  std::string got;
  ASSERT_EQ(Read(1, 1, far, got), 0);
  EXPECT_EQ(got, "Z");
  ASSERT_EQ(Write(1, "M", 4294967297), 0);
  ASSERT_EQ(Read(1, 2, 4294967295, got), 0);
  EXPECT_EQ(got, std::string(2, '\0'));
  ASSERT_EQ(Read(1, 1, -1, got), 0);  // the next byte: the file stands past 2^32
  EXPECT_EQ(got, "M");
  EXPECT_EQ(files.ties.Resize(1, 4294967296 + 3), 0);
  ASSERT_EQ(files.ties.FileSize(1, size), 0);
  EXPECT_EQ(size, 4294967299);
}

TEST_F(NativeTies, LocksAreNeverTaken) {
  EXPECT_EQ(files.ties.Lock(1), 68);
  EXPECT_EQ(Error(), Text("Invalid tie number"));
  ASSERT_EQ(Create("f", 1), 0);
  EXPECT_EQ(files.ties.Lock(1), 24);
  EXPECT_EQ(files.ties.errorNumber(), NativeTieTable::kOwnMessage);
  EXPECT_EQ(Error(), Text("File locking not supported under Mac OS"));
}

TEST_F(NativeTies, TypeAndCreatorLiveInExtendedAttributes) {
  ASSERT_EQ(Create("f", 1), 0);
  const std::string f = Text("f");
  uint8_t type[4], creator[4];
  ASSERT_EQ(files.ties.GetType(Bytes(f), f.size(), 0, type, creator), 0);
  EXPECT_EQ(std::string(type, type + 4), "    ");
  EXPECT_EQ(std::string(creator, creator + 4), "    ");

  const std::string text = Text("TEXT"), zelk = Text("ZELK");
  EXPECT_EQ(files.ties.SetType(nullptr, 0, 1, Bytes(text), 4, nullptr, 0), 0);
  EXPECT_EQ(files.ties.SetType(Bytes(f), f.size(), 0, nullptr, 0, Bytes(zelk), 4), 0);
  ASSERT_EQ(files.ties.GetType(nullptr, 0, 1, type, creator), 0);
  EXPECT_EQ(std::string(type, type + 4), text);
  EXPECT_EQ(std::string(creator, creator + 4), zelk);
  char stored[8] = {};
  ASSERT_EQ(getxattr(files.PathOf("f").c_str(), kTypeAttribute, stored, sizeof stored), 4);
  EXPECT_STREQ(stored, "TEXT");

  EXPECT_EQ(files.ties.SetType(nullptr, 0, 1, Bytes(text), 3, nullptr, 0), 20);
  const std::string missing = Text("missing");
  EXPECT_EQ(files.ties.GetType(Bytes(missing), missing.size(), 0, type, creator), 68);
  EXPECT_EQ(Error(), Text("No such file or directory"));
  EXPECT_EQ(files.ties.GetType(nullptr, 0, 2, type, creator), 68);
  EXPECT_EQ(Error(), Text("Invalid tie number"));
}

TEST_F(NativeTies, HostCharactersAreTranslatedBothWays) {
  ASSERT_EQ(Create("f", 1), 0);
  std::string text = Text("A⍴");
  ASSERT_EQ(files.ties.WriteData(1, 0, reinterpret_cast<uint8_t*>(text.data()), text.size(), true),
            0);
  const std::string onFile = ReadWholeFile(files.PathOf("f"));
  ASSERT_EQ(onFile.size(), 2u);
  EXPECT_EQ(onFile[0], 'A');
  NativeTieTable::ReadPlan plan;
  ASSERT_EQ(files.ties.PlanRead(1, 2, 1, 0, plan), 0);
  std::string back(2, '\0');
  ASSERT_EQ(files.ties.ReadPlanned(plan, reinterpret_cast<uint8_t*>(back.data()), true), 0);
  EXPECT_EQ(back, Text("A⍴"));
}

}  // namespace
}  // namespace zelk
