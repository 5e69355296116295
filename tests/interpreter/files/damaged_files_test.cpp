// Files whose counts and block numbers do not bear checking: every engine
// operation that meets one fails with DATA DAMAGED and touches nothing
// outside its buffers (the sanitizer builds run these too).
#include <gtest/gtest.h>

#include "support/component_files.h"

namespace zelk::test {
namespace {

using namespace compfile;

// A tied file of 25 components (the directory run two blocks long, moved
// from block 5) with a stored 3-column access matrix.
class DamagedFiles : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_EQ(h.Create("f", 1), 0);
    for (int i = 1; i <= 25; ++i) ASSERT_EQ(h.Append(1, Numbered("c", i)), 0);
    const Bytes matrix = AccessMatrix({{0, 1, 9}, {1000, 0xFFFFF, 0}}, 3);
    ASSERT_EQ(FileEngineStoreAccess(h.engine(), h.Call(1), matrix.data(), uint32_t(matrix.size())), 0);
    fixture = h.FileBytes("f");
    directory = FileWord(fixture, 4, 13);
    matrixBlock = FileWord(fixture, directory, rdir::kAccessMatrix);
    component3 = FileWord(fixture, directory, 20 + 2 * 3);
  }
  void Patch(uint64_t block, int word, uint32_t value) {
    Bytes file = fixture;
    for (int b = 0; b < 4; ++b) file[block * 256 + 4 * word + b] = uint8_t(value >> (24 - 8 * b));
    WriteFileBytes(h.Path("f"), file);
  }

  ComponentFileHarness h;
  Bytes fixture;
  uint32_t directory = 0, matrixBlock = 0, component3 = 0;
};

TEST_F(DamagedFiles, EveryBadCountOrBlockNumberIsDataDamaged) {
  struct Case {
    const char* name;
    std::function<void(DamagedFiles&)> damage;
  };
  auto word = [](std::function<uint64_t(DamagedFiles&)> block, int w, uint32_t value) {
    return [block, w, value](DamagedFiles& t) { t.Patch(block(t), w, value); };
  };
  auto fixed = [](uint64_t b) { return [b](DamagedFiles&) { return b; }; };
  auto dir = [](DamagedFiles& t) { return uint64_t(t.directory); };
  auto comp3 = [](DamagedFiles& t) { return uint64_t(t.component3); };
  auto mat = [](DamagedFiles& t) { return uint64_t(t.matrixBlock); };
  const std::vector<Case> cases = {
      {"master tag", word(fixed(0), mdir::kTag, 0)},
      {"user table beyond the file", word(fixed(0), mdir::kUserTable, 900000)},
      {"user table on the queue", word(fixed(0), mdir::kUserTable, 2)},
      {"queue at block 0", word(fixed(0), mdir::kFreeQueue, 0)},
      {"queue tag", word(fixed(1), fque::kTag, 0)},
      {"queue count", word(fixed(1), fque::kCount, 63)},
      {"free run over the user table", word(fixed(1), fque::kFirstRun, 3)},
      {"free run past the last block", word(fixed(1), fque::kFirstRun + 1, 0xFFFFFFF0)},
      {"user count", word(fixed(3), utab::kCount, 20)},
      {"user table tag", word(fixed(3), utab::kTag, 0)},
      {"file table beyond the file", word(fixed(3), utab::kFirstEntry + 1, 70000)},
      {"file table over the master", word(fixed(3), utab::kFirstEntry + 1, 0)},
      {"file count beyond its run", word(fixed(4), ftab::kCount, 14)},
      {"file table run past the file", word(fixed(4), ftab::kLengthBlocks, 5000)},
      {"directory at block 0", word(fixed(4), 13, 0)},
      {"directory beyond the file", word(fixed(4), 13, 123456)},
      {"directory tag", word(dir, rdir::kTag, 0)},
      {"index count beyond its run", word(dir, rdir::kCount, 54)},
      {"index count huge", word(dir, rdir::kCount, 0xFFFFFFFF)},
      {"directory run past the file", word(dir, rdir::kLengthBlocks, 0x10000000)},
      {"directory run of no blocks", word(dir, rdir::kLengthBlocks, 0)},
      {"matrix on the queue", word(dir, rdir::kAccessMatrix, 1)},
      {"matrix tag", word(mat, amat::kTag, 0)},
      {"matrix rows past its length", word(mat, amat::kRows, 100)},
      {"matrix longer than a block", word(mat, amat::kLength, 260)},
      {"matrix of four columns", word(mat, amat::kColumns, 4)},
      {"entry on the user table", word(dir, 20 + 2 * 3, 3)},
      {"entry beyond the file", word(dir, 20 + 2 * 3, 0xFFFFFF00)},
      {"component tag", word(comp3, comp::kTag, 0)},
      {"component run past the file", word(comp3, comp::kBlocks, 100000)},
      {"component run of one block", word(comp3, comp::kBlocks, 1)},
      {"object longer than its blocks", word([](DamagedFiles& t) { return uint64_t(t.component3) + 1; }, 1,
                                             0x00020000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.damage(*this);
    // Every operation either works (it does not reach the damage) or fails
    // with DATA DAMAGED; at least one of them reaches it.
    std::vector<int> codes;
    codes.push_back(h.Read(1, 3).rfind("#80", 0) == 0 ? code::kDataDamaged : 0);
    codes.push_back(h.Append(1, "new"));
    c.damage(*this);
    codes.push_back(h.Write(1, 3, "new"));
    c.damage(*this);
    codes.push_back(FileEngineDelete(h.engine(), h.Call(1), 3));
    c.damage(*this);
    codes.push_back(h.Write(1, -2, "new"));
    c.damage(*this);
    uint32_t words[16];
    h.user = 5;  // not the owner: the stored matrix is read
    codes.push_back(FileEngineFileInfo(h.engine(), h.Call(1), 0, reinterpret_cast<uint8_t*>(words), 512));
    h.user = 1000;
    bool reached = false;
    for (const int code : codes) {
      EXPECT_TRUE(code == 0 || code == code::kDataDamaged) << code;
      reached |= code == code::kDataDamaged;
    }
    EXPECT_TRUE(reached);
    WriteFileBytes(h.Path("f"), fixture);
  }
  EXPECT_EQ(h.Read(1, 3), "c3");
}

TEST_F(DamagedFiles, ATieOfSomethingElseIsRefusedAndLeavesNoTie) {
  struct Case {
    const char* name;
    Bytes contents;
    int code;
  };
  Bytes noFile1 = fixture;
  for (int b = 0; b < 4; ++b) noFile1[4 * 256 + 48 + b] = 0;  // file 1's number
  Bytes cut = fixture;
  cut.resize(size_t(component3) * 256 + 300);
  const std::vector<Case> cases = {
      {"an empty file", {}, code::kDataDamaged},
      {"a short file", Bytes(100, 'x'), code::kDataDamaged},
      {"text", Bytes(4096, 'x'), code::kDataDamaged},
      {"a component file without file 1", noFile1, code::kDataDamaged},
      {"a component file cut short", cut, code::kDataDamaged},
  };
  for (const Case& c : cases) {
    WriteFileBytes(h.Path("other"), c.contents);
    EXPECT_EQ(h.Tie("other", 2), c.code) << c.name;
    EXPECT_FALSE(h.ties().IsTied(2)) << c.name;
  }
  EXPECT_EQ(h.Tie("missing", 2), code::kNotInSystem);
  EXPECT_FALSE(h.ties().IsTied(2));
}

}  // namespace
}  // namespace zelk::test
