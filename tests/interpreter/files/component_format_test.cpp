// The bytes of component files as the engine lays them out: a new file, a
// new tied file's directory, where index entries and components go, and the
// byte order recorded with each stored array.
#include <gtest/gtest.h>

#include "interpreter/engine/byte_order.h"
#include "support/component_files.h"

namespace zelk::test {
namespace {

using namespace compfile;

// Runs one call on a container file by path, as user 1000.
int ContainerCall(ComponentFileHarness& h, const std::string& name, bool mayCreate,
                  const std::function<void()>& body) {
  EngineCall call;
  call.taskUser = kTiedFileUser;
  call.mode = 0;
  call.path = h.Path(name);
  call.openForUpdate = true;
  call.mayCreate = mayCreate;
  call.fileUser = kTiedFileUser;
  call.fileNumber = 7;
  return h.engine().Run(call, body);
}

TEST(ComponentFormat, NewFileIsFiveBlocksWithTheirTemplates) {
  ComponentFileHarness h;
  ASSERT_EQ(ContainerCall(h, "c", true, [&] { h.engine().LocateUserFileTable(true); }), 0);
  const Bytes file = h.FileBytes("c");
  ASSERT_EQ(file.size(), 1280u);
  // Every word of the five blocks: the named ones as listed, the rest zero.
  const std::vector<std::tuple<int, int, uint32_t>> words = {
      {0, 0, kMasterTag},    {0, 1, 1},          {0, 2, 3},          {0, 3, 1},
      {1, 0, kFreeQueueTag}, {1, 1, 2},          {1, 2, 1},          {1, 4, 5},
      {1, 5, 8388602},       {3, 0, kUserTableTag}, {3, 1, 1},       {3, 2, 1},
      {3, 7, 1000},          {3, 8, 4},          {4, 0, kFileTableTag}, {4, 1, 1},
      {4, 2, 1000},          {4, 3, 0x7FFFFFFF}, {4, 5, 0x7FFFFFFF}, {4, 7, 0x7FFFFFFF}};
  for (int block = 0; block < 5; ++block) {
    for (int word = 0; word < 64; ++word) {
      uint32_t expected = 0;
      for (const auto& [b, w, v] : words)
        if (b == block && w == word) expected = v;
      EXPECT_EQ(FileWord(file, block, word), expected) << "block " << block << " word " << word;
    }
  }
  EXPECT_TRUE(CheckComponentFile(file, true).ok());
}

TEST(ComponentFormat, ContainerIsCreatedOnlyWhenAllowedAndOnlyForUser1000) {
  ComponentFileHarness h;
  EXPECT_EQ(ContainerCall(h, "a", false, [&] { h.engine().LocateUserFileTable(true); }),
            code::kNotInSystem);
  h.user = 7;
  EngineCall call;
  call.taskUser = 7;
  call.mode = 3;
  call.path = h.Path("b");
  call.openForUpdate = call.mayCreate = true;
  call.fileUser = 7;
  EXPECT_EQ(h.engine().Run(call, [&] { h.engine().LocateUserFileTable(true); }), code::kNotInSystem);
  EXPECT_FALSE(std::filesystem::exists(h.Path("a")));
  EXPECT_FALSE(std::filesystem::exists(h.Path("b")));
}

TEST(ComponentFormat, CreatedTiedFileHasItsDirectoryAtBlockFive) {
  ComponentFileHarness h;
  ASSERT_EQ(h.Create("f", 1), 0);
  const Bytes file = h.FileBytes("f");
  ASSERT_EQ(file.size(), 1536u);
  EXPECT_EQ(FileWord(file, 4, ftab::kCount), 1u);
  EXPECT_EQ(FileWord(file, 4, 12), 1u);  // file 1
  EXPECT_EQ(FileWord(file, 4, 13), 5u);  // its directory
  const std::vector<std::pair<int, uint32_t>> directory = {
      {rdir::kTag, kDirectoryTag}, {rdir::kLengthBlocks, 1}, {rdir::kOwner, 1000},
      {rdir::kFileNumber, 1},      {rdir::kSizeLimit, 0x7FFFFFFF}, {rdir::kCreationDate, 20324},
      {rdir::kCreationTime, 101112}, {rdir::kUpdateDate, 20324}, {rdir::kUpdateTime, 101112},
      {rdir::kFormatWord, 56},     {rdir::kOwnerBits, 0xFFFFFFBF}, {rdir::kLastWriter, 1000}};
  for (int word = 0; word < 64; ++word) {
    uint32_t expected = 0;
    for (const auto& [w, v] : directory)
      if (w == word) expected = v;
    EXPECT_EQ(FileWord(file, 5, word), expected) << "word " << word;
  }
  // The queue's one run now starts after the directory.
  EXPECT_EQ(FileWord(file, 1, 4), 6u);
  EXPECT_EQ(FileWord(file, 1, 5), 8388601u);
  EXPECT_TRUE(CheckComponentFile(file, true).ok());
}

TEST(ComponentFormat, IndexEntriesFillTheFirstBlockThenMoveTheRun) {
  ComponentFileHarness h;
  ASSERT_EQ(h.Create("f", 1), 0);
  for (int i = 1; i <= 21; ++i) ASSERT_EQ(h.Append(1, Numbered("c", i)), 0);
  Bytes file = h.FileBytes("f");
  EXPECT_EQ(FileWord(file, 5, rdir::kLengthBlocks), 1u);
  // Entry 21 is the last 8 bytes of the first block: the 21st component's header.
  const uint32_t header21 = FileWord(file, 5, 62);
  EXPECT_EQ(FileWord(file, header21, comp::kNumber), 21u);
  ASSERT_EQ(h.Append(1, "c22"), 0);
  file = h.FileBytes("f");
  const uint32_t directory = FileWord(file, 4, 13);
  EXPECT_NE(directory, 5u);
  EXPECT_EQ(FileWord(file, directory, rdir::kLengthBlocks), 2u);
  // Entry 22 opens the second block; the old one-block run is free again.
  EXPECT_EQ(FileWord(file, FileWord(file, directory + 1, 0), comp::kNumber), 22u);
  EXPECT_EQ(FileWord(file, directory, 62), header21);
  const auto check = CheckComponentFile(file, true);
  EXPECT_TRUE(check.ok()) << check.Describe();
  EXPECT_EQ(h.Read(1, 22), "c22");
  EXPECT_EQ(h.Read(1, 21), "c21");
  EXPECT_EQ(h.Read(1, 1), "c1");
}

TEST(ComponentFormat, ComponentRunsAreHeaderPlusDataBlocks) {
  // Object length in bytes, and the blocks of its run.
  const std::vector<std::pair<size_t, uint32_t>> cases = {{16, 2}, {256, 2}, {257, 3}, {512, 3},
                                                          {513, 4}};
  for (const auto& [length, blocks] : cases) {
    ComponentFileHarness h;
    ASSERT_EQ(h.Create("f", 1), 0);
    ASSERT_EQ(h.Append(1, std::string(length - 16, 'x')), 0);
    const Bytes file = h.FileBytes("f");
    EXPECT_EQ(FileWord(file, 6, comp::kBlocks), blocks) << length;
    EXPECT_EQ(FileWord(file, 6, comp::kBytes), blocks * 256) << length;
    EXPECT_EQ(FileWord(file, 5, rdir::kBytesUsed), blocks * 256) << length;
    EXPECT_EQ(file.size(), (6 + blocks) * 256u) << length;
  }
}

// A nested scalar of exactly 256 bytes: rank 0, so its order would be judged
// from its length word, whose low byte is 0 in either order.
Bytes NestedScalar256() {
  Bytes object(256, 0);
  const uint32_t length = 256;
  std::memcpy(&object[obj::kSize], &length, 4);
  object[obj::kType] = etype::kNested;
  const uint32_t itemOffset = 16;
  std::memcpy(&object[12], &itemOffset, 4);
  const uint32_t itemLength = 240;
  std::memcpy(&object[16 + obj::kSize], &itemLength, 4);
  object[16 + obj::kType] = etype::kCharacter;
  const uint16_t rankBytes = 4;
  std::memcpy(&object[16 + obj::kRankBytes], &rankBytes, 2);
  const uint32_t count = 224;
  std::memcpy(&object[16 + obj::kShape], &count, 4);
  return object;
}

ComponentRead ReadBack(ComponentFileHarness& h, int32_t k, Bytes& area, int code = 0) {
  ComponentRead read;
  EXPECT_EQ(FileEngineReadTied(h.engine(), h.Call(1), k, area.data(), area.size(), read), code);
  return read;
}

TEST(ComponentFormat, StoredArraysCarryTheirByteOrder) {
  ComponentFileHarness h;
  ASSERT_EQ(h.Create("f", 1), 0);
  const Bytes scalar = NestedScalar256();
  int32_t last = 0;
  ASSERT_EQ(FileEngineWriteTied(h.engine(), h.Call(1), 0, scalar.data(), 256, last), 0);
  Bytes file = h.FileBytes("f");
  EXPECT_EQ(FileWord(file, 6, comp::kByteOrder), comp::kLittleEndianArray);
  Bytes area(4096);
  ComponentRead read = ReadBack(h, 1, area);
  EXPECT_FALSE(read.foreignOrder);
  EXPECT_EQ(read.objectLength, 256u);
  EXPECT_EQ(Bytes(area.begin(), area.begin() + 256), scalar);
  uint32_t sizes[2];
  ASSERT_EQ(FileEngineComponentSize(h.engine(), h.Call(1), 1, reinterpret_cast<uint8_t*>(sizes), 256), 0);
  EXPECT_EQ(sizes[0], 256u);

  // Without the mark (a file from an older writer) the order is guessed,
  // and this object is the one the guess gets wrong: taken as big-endian,
  // its length no longer fits its blocks.
  for (int b = 0; b < 4; ++b) file[6 * 256 + 4 * comp::kByteOrder + b] = 0;
  WriteFileBytes(h.Path("f"), file);
  ReadBack(h, 1, area, code::kDataDamaged);

  // An array from a big-endian writer, with its mark and without: converted.
  const Bytes little = CharacterVector("abc");
  Bytes big = little;
  SwapWord32(&big[obj::kSize]);
  SwapWord16(&big[obj::kRankBytes]);
  SwapWord32(&big[obj::kShape]);
  ASSERT_EQ(FileEngineWriteTied(h.engine(), h.Call(1), 0, big.data(), uint32_t(big.size()), last), 0);
  file = h.FileBytes("f");
  const uint32_t header = FileWord(file, 5, 20 + 2 * 2);
  for (const uint32_t mark : {comp::kBigEndianArray, 0u}) {
    for (int b = 0; b < 4; ++b) file[header * 256 + 4 * comp::kByteOrder + b] = uint8_t(mark >> (24 - 8 * b));
    WriteFileBytes(h.Path("f"), file);
    read = ReadBack(h, 2, area);
    EXPECT_TRUE(read.foreignOrder);
    EXPECT_EQ(read.objectLength, little.size());
    ASSERT_EQ(ConvertForeignArray(area.data(), read.objectLength), ArrayConversion::kDone);
    EXPECT_EQ(Bytes(area.begin(), area.begin() + little.size()), little);
    ASSERT_EQ(FileEngineComponentSize(h.engine(), h.Call(1), 2, reinterpret_cast<uint8_t*>(sizes), 256), 0);
    EXPECT_EQ(sizes[0], little.size());
  }
}

}  // namespace
}  // namespace zelk::test
