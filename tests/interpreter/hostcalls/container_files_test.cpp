// Container files shared by processes and users: two zelk processes reach
// the container of one library folder, where the holds one stores the
// other sees, and a container that lists several users gives each task its
// own file table and no other.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temporary_folder.h"
#include "support/zelk_process.h"

namespace zelk::test {
namespace {

// The library folder both processes name as library 3, made in the test's
// folder, and the options that name it.
std::string MakeLibrary(const TemporaryFolder& folder) {
  const std::string library = folder / "library";
  return std::system(("mkdir -p '" + library + "'").c_str()) == 0 ? library : "";
}
std::vector<std::string> SharedLibrary(const std::string& folder, const char* user) {
  return {"-id", user, "-xrm", "*library3: " + folder};
}

TEST(ContainerFiles, AHoldMadeByOneProcessIsStoredInTheFileForTheOther) {
  TemporaryFolder folder;
  const std::string library = MakeLibrary(folder);
  ASSERT_FALSE(library.empty());
  ZelkProcess first{folder / "first", SharedLibrary(library, "1000")};
  ZelkProcess second{folder / "second", SharedLibrary(library, "1000")};
  ASSERT_TRUE(first.ready());
  ASSERT_TRUE(second.ready());
  ASSERT_EQ(first.Type("'one' ⍈[3] 7 0"), "");
  EXPECT_EQ(second.Type("⍇[3] 7 1"), "one\n");
  // The hold is the user's, stored in the file, whichever process made it:
  // the other process of the same user sees it, reads and writes through
  // it, and may change or give it back.
  EXPECT_EQ(first.Type("2 ⍐[3] 7 0"), "1\n");
  EXPECT_EQ(second.Type("6 ⍇[3] 7"), "0 1000 2\n");
  EXPECT_EQ(second.Type("⍇[3] 7 1"), "one\n");
  ASSERT_EQ(second.Type("'two' ⍈[3] 7 0"), "");
  EXPECT_EQ(second.Type("1 ⍐[3] 7 0"), "1\n");
  EXPECT_EQ(first.Type("6 ⍇[3] 7"), "0 1000 1\n");
  EXPECT_EQ(first.Type("(0 0) ⍐[3] 7 0"), "0 1000 1\n");
  EXPECT_EQ(second.Type("6 ⍇[3] 7"), "0 0 0\n");
  // A component hold likewise; a file with a held component is not held.
  EXPECT_EQ(second.Type("2 ⍐[3] 7 1"), "1\n");
  EXPECT_EQ(first.Type("7 ⍇[3] 7 1"), "1 1000 2\n");
  EXPECT_EQ(first.Type("2 ⍐[3] 7 0"), "0\n");
  EXPECT_EQ(first.Type("0 ⍐[3] 7 1"), "1\n");
  EXPECT_EQ(first.Type("2 ⍐[3] 7 0"), "1\n");
  EXPECT_EQ(second.Type("⍇[3] 7 0"), "two\n");
}

// A container of five fixed blocks and one more file table: users 1000 and
// 5, each with a file table of no files.
void WriteTwoUserContainer(const std::string& path) {
  using Block = std::array<uint32_t, 64>;
  auto tag = [](const char* t) {
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 |
           uint32_t(uint8_t(t[2])) << 8 | uint32_t(uint8_t(t[3]));
  };
  constexpr uint32_t kNoLimit = 0x7FFFFFFF;
  constexpr uint32_t kFirstFree = 6, kEnd = 8388607;
  std::vector<Block> blocks(kFirstFree, Block{});
  blocks[0] = Block{tag("MDIR"), 1, 3, 1};
  blocks[1] = Block{tag("FQUE"), 2, 1, 0, kFirstFree, kEnd - kFirstFree};
  blocks[3] = Block{tag("UTAB"), 1, 2, 0, 0, 0, 0, 1000, 4, 0, 5, 5, 0};
  blocks[4] = Block{tag("FTAB"), 1, 1000, kNoLimit, 0, kNoLimit, 0, kNoLimit};
  blocks[5] = Block{tag("FTAB"), 1, 5, kNoLimit, 0, kNoLimit, 0, kNoLimit};
  std::ofstream file(path, std::ios::binary);
  for (const Block& block : blocks)
    for (const uint32_t word : block) {
      const char bytes[4] = {char(word >> 24), char(word >> 16), char(word >> 8), char(word)};
      file.write(bytes, 4);
    }
}

TEST(ContainerFiles, EachUserReachesItsOwnFileTableAndNoOther) {
  TemporaryFolder folder;
  const std::string library = MakeLibrary(folder);
  ASSERT_FALSE(library.empty());
  WriteTwoUserContainer(library + "/aplsfile.afl");
  ZelkProcess owner{folder / "owner", SharedLibrary(library, "1000")};
  ZelkProcess other{folder / "other", SharedLibrary(library, "5")};
  ASSERT_TRUE(owner.ready());
  ASSERT_TRUE(other.ready());
  // Both make a file 7, each in its own table.
  ASSERT_EQ(owner.Type("'owner''s' ⍈[3] 7 0"), "");
  ASSERT_EQ(other.Type("'other''s' ⍈[3] 7 0"), "");
  ASSERT_EQ(other.Type("'more' ⍈[3] 3 0"), "");
  EXPECT_EQ(owner.Type("⍇[3] 7 1"), "owner's\n");
  EXPECT_EQ(other.Type("⍇[3] 7 1"), "other's\n");
  EXPECT_EQ(owner.Type("5 ⍇[3] 0"), "7\n");
  EXPECT_EQ(other.Type("5 ⍇[3] 0"), "3 7\n");
  EXPECT_EQ(other.Type("(2 ⍇[3] 0)[1 5]"), "5 2\n");
  // Naming another user's table is refused, reading and writing alike, and
  // so is the user's information and a size limit set there.
  const std::string refused = "UNAUTHORIZED FILE ACCESS\n";
  EXPECT_EQ(owner.Type("⍇[3] 7 1 5").substr(0, refused.size()), refused);
  EXPECT_EQ(owner.Type("'x' ⍈[3] 7 0 5").substr(0, refused.size()), refused);
  EXPECT_EQ(other.Type("2 ⍇[3] 0 0 1000").substr(0, refused.size()), refused);
  EXPECT_EQ(other.Type("⍐[3] 0 10 1000").substr(0, refused.size()), refused);
  EXPECT_EQ(other.Type("1000 ⍗[3] 7 0 1000").substr(0, refused.size()), refused);
  EXPECT_EQ(owner.Type("1 ⍇[3] 7"), "1\n");
  EXPECT_EQ(other.Type("1 ⍇[3] 7"), "1\n");
}

TEST(ContainerFiles, OnlyUser1000CreatesAContainer) {
  TemporaryFolder folder;
  const std::string library = MakeLibrary(folder);
  ASSERT_FALSE(library.empty());
  ZelkProcess other{folder / "other", SharedLibrary(library, "5")};
  ASSERT_TRUE(other.ready());
  EXPECT_EQ(other.Type("'x' ⍈[3] 7 0"), "FILE NOT IN SYSTEM\n      'x' ⍈[3] 7 0\n      ∧\n");
  ZelkProcess owner{folder / "owner", SharedLibrary(library, "1000")};
  ASSERT_TRUE(owner.ready());
  EXPECT_EQ(owner.Type("'x' ⍈[3] 7 0"), "");
  // The new container holds user 1000 alone.
  EXPECT_EQ(other.Type("'x' ⍈[3] 7 0"), "UNAUTHORIZED FILE ACCESS\n      'x' ⍈[3] 7 0\n      ∧\n");
}

// The container is the file its name names, whole: the apl_file setting's
// name and one a program gives by 8 ⎕CONF, beyond ASCII and in capitals.
TEST(ContainerFiles, TheContainerIsTheFileItsNameNames) {
  TemporaryFolder folder;
  const std::string library = MakeLibrary(folder);
  ASSERT_FALSE(library.empty());
  std::vector<std::string> options = SharedLibrary(library, "1000");
  options.insert(options.end(), {"-xrm", "*apl_file: B\u00FCro\u236C.afl"});
  ZelkProcess owner{folder / "owner", options};
  ASSERT_TRUE(owner.ready());
  EXPECT_EQ(owner.Type("'x' \u2348[3] 7 0"), "");
  EXPECT_TRUE(std::filesystem::exists(library + "/B\u00FCro\u236C.afl"));
  EXPECT_EQ(owner.Type("8 \u2395CONF 'OTHER \u00FC.AFL'"), "B\u00FCro\u236C.afl\n");
  EXPECT_EQ(owner.Type("'y' \u2348[3] 7 0"), "");
  EXPECT_TRUE(std::filesystem::exists(library + "/OTHER \u00FC.AFL"));
}

}  // namespace
}  // namespace zelk::test
