// The caller's permission bits from the owner's word, everyone's word and a
// stored access matrix; storing and reading matrices.
#include <gtest/gtest.h>

#include "support/component_files.h"

namespace zelk::test {
namespace {

using namespace compfile;

using Rows = std::vector<std::vector<uint32_t>>;

// One engine call on tie 1 as `user` with `passnumber`, past the locating step.
int Call(ComponentFileHarness& h, uint32_t user, int32_t passnumber, const std::function<void()>& body) {
  return h.OnTie(1, user, passnumber, body);
}

// Ties file "f" afresh as tie 1, shared, for a user with a passnumber.
void Retie(ComponentFileHarness& h, uint32_t user, int32_t passnumber) {
  h.ties().UntieComponentFile(1);
  h.user = user;
  ASSERT_EQ(h.Tie("f", 1, true, passnumber), 0);
}

// Stores a matrix as the owner (who is asked no bit).
int Store(ComponentFileHarness& h, const Rows& rows, uint32_t columns) {
  const Bytes m = AccessMatrix(rows, columns);
  FileEngine& e = h.engine();
  return Call(h, kTiedFileUser, 0, [&] { e.StoreAccessMatrix(m.data(), uint32_t(m.size())); });
}

uint32_t Access(ComponentFileHarness& h, uint32_t user, int32_t passnumber) {
  uint32_t bits = 0;
  EXPECT_EQ(Call(h, user, passnumber, [&] { bits = h.engine().permission(); }), 0);
  return bits;
}

TEST(FileAccess, PermissionBitsFromDirectoryAndMatrix) {
  struct Case {
    const char* name;
    Rows rows;  // nothing stored when empty and columns is 0
    uint32_t columns;
    uint32_t user;
    int32_t passnumber;
    uint32_t bits;
  };
  const std::vector<Case> cases = {
      {"a new file's owner", {}, 0, 1000, 0, 0xFFFFFFBF},
      {"a new file and another user", {}, 0, 7, 0, 0},
      {"folded rows: the owner", {{1000, 1}, {0, 1}}, 2, 1000, 0, 1},
      {"folded rows: another user", {{1000, 1}, {0, 1}}, 2, 7, 0, 1},
      {"two rows for everyone are stored and or-ed", {{0, 1}, {0, 4}}, 2, 7, 0, 5},
      {"a user's own row adds to everyone's", {{0, 1}, {7, 8}}, 2, 7, 0, 9},
      {"the owner's word comes before a stored matrix", {{1000, 1}, {7, 2}}, 2, 1000, 0, 1},
      {"everyone's row with passnumber 0 ends the scan", {{0, 1, 0}}, 3, 1000, 0, 1},
      {"the owner without a passnumber gets every bit", {{7, 9, 0}}, 3, 1000, 0, 0xFFFFFFFF},
      {"a user's row", {{7, 9, 0}}, 3, 7, 0, 9},
      {"a row for someone else", {{7, 9, 0}}, 3, 8, 0, 0},
      {"a row's passnumber must match", {{7, 9, 5}}, 3, 7, 5, 9},
      {"a row with another passnumber", {{7, 9, 5}}, 3, 7, 0, 0},
      {"a later matching row overrides", {{7, 1, 0}, {7, 2, 0}}, 3, 7, 0, 2},
      {"everyone's matching row overrides and stops", {{0, 4, 0}, {7, 2, 0}}, 3, 7, 0, 4},
      {"everyone's row with another passnumber is passed over", {{0, 4, 3}, {7, 2, 0}}, 3, 7, 0, 2},
      {"an empty matrix clears every word", {}, 2, 1000, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComponentFileHarness h;
    ASSERT_EQ(h.Create("f", 1), 0);
    if (c.columns != 0) {
      ASSERT_EQ(Store(h, c.rows, c.columns), 0);
    }
    if (c.passnumber != 0) Retie(h, c.user, c.passnumber);
    EXPECT_EQ(Access(h, c.user, c.passnumber), c.bits);
    EXPECT_TRUE(CheckComponentFile(h.FileBytes("f"), true).ok());
  }
}

TEST(FileAccess, WhatIsStoredAndWhatReadsBack) {
  ComponentFileHarness h;
  ASSERT_EQ(h.Create("f", 1), 0);
  auto read = [&h](uint32_t user) {
    std::vector<uint32_t> words(128);
    const int code = Call(h, user, 0, [&] {
      h.engine().ReadAccessMatrix(reinterpret_cast<uint8_t*>(words.data()), 512);
    });
    if (code != 0) return std::vector<uint32_t>{uint32_t(code)};
    words.resize(words[1] / 4);
    words[0] = 0;
    return words;
  };
  // Built from the directory: one row for the owner, a second for everyone.
  EXPECT_EQ(read(1000), (std::vector<uint32_t>{0, 28, 0x00080007, 1, 2, 1000, 0xFFFFFFBF}));
  ASSERT_EQ(Store(h, {{0, 3}}, 2), 0);
  EXPECT_EQ(read(1000), (std::vector<uint32_t>{0, 36, 0x00080007, 2, 2, 1000, 0, 0, 3}));
  EXPECT_EQ(FileWord(h.FileBytes("f"), 5, rdir::kAccessMatrix), 0u);
  // Stored in a block of its own, read back whole with its tag.
  ASSERT_EQ(Store(h, {{0, 1, 5}, {1000, 7, 0}}, 3), 0);
  const std::vector<uint32_t> stored = read(1000);
  EXPECT_EQ(stored, (std::vector<uint32_t>{0, 44, 0x00080007, 2, 3, 0, 1, 5, 1000, 7, 0}));
  const Bytes file = h.FileBytes("f");
  const uint32_t block = FileWord(file, 5, rdir::kAccessMatrix);
  EXPECT_EQ(FileWord(file, block, 0), kAccessMatrixTag);
  EXPECT_EQ(FileWord(file, 5, rdir::kOwnerBits), 0u);
  // Another user needs the bit; the owner needs none, even with no bits left.
  EXPECT_EQ(read(7)[0], uint32_t(code::kUnauthorized));
  ASSERT_EQ(Store(h, {}, 3), 0);
  EXPECT_EQ(Access(h, 1000, 0), 0u);
  EXPECT_EQ(read(1000)[0], 0u);
  EXPECT_EQ(Store(h, {{0, 1}}, 2), 0);
  EXPECT_TRUE(CheckComponentFile(h.FileBytes("f"), true).ok());
}

TEST(FileAccess, MatricesThatCannotBeStored) {
  ComponentFileHarness h;
  ASSERT_EQ(h.Create("f", 1), 0);
  Rows many;
  for (uint32_t r = 0; r < 20; ++r) many.push_back({r + 1, 1, 0});
  EXPECT_EQ(Store(h, many, 3), code::kDomain);  // longer than one block
  // Another user without the bit for others' matrices.
  const Bytes m = AccessMatrix({{0, 1, 0}}, 3);
  EXPECT_EQ(Call(h, 7, 0, [&] { h.engine().StoreAccessMatrix(m.data(), uint32_t(m.size())); }),
            code::kUnauthorized);
  EXPECT_TRUE(CheckComponentFile(h.FileBytes("f"), true).ok());
}

TEST(FileAccess, TiedEntriesReadAnEmptyMatrixWhenNoneIsStored) {
  ComponentFileHarness h;
  ASSERT_EQ(h.Create("f", 1), 0);
  uint32_t words[8] = {};
  ASSERT_EQ(FileEngineReadAccess(h.engine(), h.Call(1), reinterpret_cast<uint8_t*>(words), 512), 0);
  EXPECT_EQ(words[1], 20u);
  EXPECT_EQ(words[2], 0x00080007u);
  EXPECT_EQ(words[3], 0u);
  EXPECT_EQ(words[4], 3u);
}

}  // namespace
}  // namespace zelk::test
