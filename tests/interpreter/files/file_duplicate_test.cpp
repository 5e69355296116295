// Duplicating a tied file: what the copy keeps, and that a failure at any
// write leaves neither the copy, its temporary file nor a tie behind, and
// the source as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/component_files.h"

namespace zelk::test {
namespace {

using namespace compfile;
using Mode = FaultyHostFiles::Mode;

// A source file: 30 components (a few longer than a block), the first two
// dropped, a stored access matrix of three columns, a size limit.
void MakeSource(ComponentFileHarness& h) {
  ASSERT_EQ(h.Create("source", 1), 0);
  for (int i = 1; i <= 32; ++i) {
    const std::string text = i % 7 == 0 ? std::string(700, char('a' + i % 26)) : Numbered("c", i);
    ASSERT_EQ(h.Append(1, text), 0);
  }
  ASSERT_EQ(FileEngineDrop(h.engine(), h.Call(1), 2), 0);
  const Bytes matrix = AccessMatrix({{7, 0x1, 0}, {8, 0x4001, 5}}, 3);
  ASSERT_EQ(FileEngineStoreAccess(h.engine(), h.Call(1), matrix.data(), uint32_t(matrix.size())), 0);
  ASSERT_EQ(FileEngineResize(h.engine(), h.Call(1), 1 << 20), 0);
}

int Duplicate(ComponentFileHarness& h, const std::string& name, Bytes& buffer, int32_t tie = 1) {
  const Bytes n = h.Name(name);
  return FileEngineDuplicate(h.engine(), h.Call(tie), n.data(), uint32_t(n.size()), buffer.data(),
                             buffer.size());
}

Bytes AccessMatrixOf(ComponentFileHarness& h, int32_t tie) {
  Bytes area(512);
  EXPECT_EQ(FileEngineReadAccess(h.engine(), h.Call(tie), area.data(), area.size()), 0);
  uint32_t length;
  std::memcpy(&length, &area[4], 4);
  area.resize(length);
  return area;
}

TEST(FileDuplicate, TheCopyKeepsComponentsNumbersMatrixAndDirectory) {
  ComponentFileHarness h;
  MakeSource(h);
  Bytes buffer(512);  // two blocks: long components go across in pieces
  ASSERT_EQ(Duplicate(h, "copy", buffer), 0);
  EXPECT_FALSE(std::filesystem::exists(h.Path("copyT")));
  EXPECT_EQ(h.ties().NextFreeTieNumber(), 2);  // the copy's tie is gone
  const FileCheck check = CheckComponentFile(h.FileBytes("copy"), false);
  EXPECT_TRUE(check.ok()) << check.Describe();

  ASSERT_EQ(h.Tie("copy", 2), 0);
  EXPECT_EQ(h.Range(2), h.Range(1));
  EXPECT_EQ(h.Contents(2), h.Contents(1));
  EXPECT_EQ(AccessMatrixOf(h, 2), AccessMatrixOf(h, 1));
  const std::vector<uint32_t> source = h.Info(1), copy = h.Info(2);
  // Size limit, bytes used, count, dates, base, owner, last writer.
  for (int word : {1, 2, 3, 4, 5, 6, 7, 12, 14, 15}) EXPECT_EQ(copy[word], source[word]) << word;
  // Each component occupies as many blocks as in the source.
  for (int32_t k = 3; k <= 32; ++k) {
    uint32_t a[9] = {}, b[9] = {};
    ASSERT_EQ(FileEngineComponentInfo(h.engine(), h.Call(1), k, 0, reinterpret_cast<uint8_t*>(a), 256), 0);
    ASSERT_EQ(FileEngineComponentInfo(h.engine(), h.Call(2), k, 0, reinterpret_cast<uint8_t*>(b), 256), 0);
    EXPECT_EQ(a[5], b[5]) << k;
  }
}

TEST(FileDuplicate, TheCopyHasPassnumberZeroAndNoHolds) {
  ComponentFileHarness h;
  ASSERT_EQ(h.Create("source", 1), 0);
  ASSERT_EQ(h.Append(1, "one"), 0);
  ASSERT_EQ(h.OnTie(1, h.user, 0, [&] { h.engine().HoldFile(kSharedHold); }), 0);
  Bytes buffer(256);
  ASSERT_EQ(Duplicate(h, "copy", buffer), 0);
  ASSERT_EQ(h.Tie("copy", 2), 0);
  const std::vector<uint32_t> info = h.Info(2);
  EXPECT_EQ(info[9], 0u);   // held components
  EXPECT_EQ(info[10], 0u);  // holder
  EXPECT_EQ(h.Read(2, 1), "one");
}

TEST(FileDuplicate, RefusalsLeaveNothingBehind) {
  ComponentFileHarness h;
  MakeSource(h);
  Bytes buffer(4096);
  const Bytes before = h.FileBytes("source");
  // Another user without permission 0x4000 (the matrix gives user 7 reading).
  h.user = 7;
  EXPECT_EQ(Duplicate(h, "copy", buffer), code::kUnauthorized);
  h.user = kTiedFileUser;
  // A name that exists, and a temporary name that exists: neither is touched.
  WriteFileBytes(h.Path("taken"), {1, 2, 3});
  WriteFileBytes(h.Path("busyT"), {4, 5});
  EXPECT_EQ(Duplicate(h, "taken", buffer), code::kIoError);
  EXPECT_EQ(Duplicate(h, "busy", buffer), code::kIoError);
  EXPECT_EQ(h.FileBytes("taken"), (Bytes{1, 2, 3}));
  EXPECT_EQ(h.FileBytes("busyT"), (Bytes{4, 5}));
  EXPECT_FALSE(std::filesystem::exists(h.Path("takenT")));
  EXPECT_FALSE(std::filesystem::exists(h.Path("busy")));
  EXPECT_FALSE(std::filesystem::exists(h.Path("copy")));
  // A tie that is not tied; a name too long for its temporary name.
  EXPECT_EQ(Duplicate(h, "copy", buffer, 9), code::kNotInSystem);
  EXPECT_EQ(Duplicate(h, std::string(511, 'n'), buffer), code::kDomain);
  EXPECT_EQ(h.ties().NextFreeTieNumber(), 2);
  EXPECT_EQ(h.FileBytes("source"), before);
  // The source was given back: another call on it goes on.
  EXPECT_EQ(h.Append(1, "after"), 0);
}

TEST(FileDuplicate, EachWriteFailingLeavesNoCopyAndNoTie) {
  for (const Mode mode : {Mode::kOnlyThat, Mode::kFromThen}) {
    ComponentFileHarness h;
    MakeSource(h);
    const Bytes before = h.FileBytes("source");
    Bytes buffer(512);
    const uint64_t writes = h.EachWriteFailing(
        mode, [] {}, [&] { return Duplicate(h, "copy", buffer); },
        [&] {
          EXPECT_FALSE(std::filesystem::exists(h.Path("copy")));
          EXPECT_FALSE(std::filesystem::exists(h.Path("copyT")));
          EXPECT_EQ(h.ties().NextFreeTieNumber(), 2);
          EXPECT_EQ(h.FileBytes("source"), before);
          // The failure's own text survives the clean-up.
          EXPECT_NE(h.ties().lastOsError(), 0);
        });
    // The blocks of the new file, the matrix, each component's pieces, the
    // directory, the queue and the file table.
    EXPECT_GT(writes, 40u);
    std::filesystem::remove(h.Path("copy"));
  }
}

}  // namespace
}  // namespace zelk::test
