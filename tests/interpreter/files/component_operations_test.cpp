// Components through the tied-file entries: numbering through appends,
// inserts, replacements, deletions, drops and the component-number base;
// room under the limits; the information words; stored holds.
#include <gtest/gtest.h>

#include "support/component_files.h"

namespace zelk::test {
namespace {

using namespace compfile;

class Components : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(h.Create("f", 1), 0); }
  void AppendNumbered(int count, int from = 1) {
    for (int i = from; i < from + count; ++i) ASSERT_EQ(h.Append(1, Numbered("c", i)), 0);
  }
  std::vector<std::string> Texts(std::initializer_list<int> numbers) {
    std::vector<std::string> texts;
    for (int i : numbers) texts.push_back(i == 0 ? "new" : Numbered("c", i));
    return texts;
  }
  int AppendReporting(const std::string& text, int32_t& last) {
    const Bytes object = CharacterVector(text);
    return FileEngineWriteTied(h.engine(), h.Call(1), 0, object.data(), uint32_t(object.size()), last);
  }
  void ExpectSound() {
    const FileCheck check = CheckComponentFile(h.FileBytes("f"), true);
    EXPECT_TRUE(check.ok()) << check.Describe();
  }
  // Patches one big-endian word of the file.
  void PatchWord(uint64_t block, int word, uint32_t value) {
    Bytes file = h.FileBytes("f");
    for (int b = 0; b < 4; ++b) file[block * 256 + 4 * word + b] = uint8_t(value >> (24 - 8 * b));
    WriteFileBytes(h.Path("f"), file);
  }
  uint32_t Word(uint64_t block, int word) { return FileWord(h.FileBytes("f"), block, word); }

  ComponentFileHarness h;
};

TEST_F(Components, NumbersFollowAppendsDropsAndTheBase) {
  AppendNumbered(4);
  int32_t last = 0;
  ASSERT_EQ(AppendReporting("c5", last), 0);
  EXPECT_EQ(last, 4);  // the new component is one more
  ASSERT_EQ(FileEngineDrop(h.engine(), h.Call(1), 2), 0);
  EXPECT_EQ(h.Range(1), (std::pair<uint32_t, uint32_t>{3, 6}));
  EXPECT_EQ(h.Contents(1), Texts({3, 4, 5}));
  ASSERT_EQ(AppendReporting("c6", last), 0);
  EXPECT_EQ(last, 5);
  // Dropped numbers name nothing; a write before a dropped one neither.
  EXPECT_EQ(h.Read(1, 2), "#44");
  EXPECT_EQ(h.Read(1, 6), "c6");
  EXPECT_EQ(h.Write(1, -2, "x"), code::kComponentNotInFile);
  EXPECT_EQ(h.Write(1, -1, "x"), code::kComponentNotInFile);
  ASSERT_EQ(h.Write(1, -4, "new"), 0);
  ASSERT_EQ(h.Write(1, -3, "new"), 0);
  EXPECT_EQ(h.Contents(1), (std::vector<std::string>{"new", "c3", "new", "c4", "c5", "c6"}));
  ExpectSound();
}

TEST_F(Components, WritesByNumber) {
  AppendNumbered(3);
  struct Step {
    const char* name;
    int32_t component;
    int code;
    std::vector<std::string> after;
  };
  const std::vector<Step> steps = {
      {"replace", 2, 0, {"c1", "new", "c3"}},
      {"insert before the first", -1, 0, {"new", "c1", "new", "c3"}},
      {"one past the last appends", 5, 0, {"new", "c1", "new", "c3", "new"}},
      {"two past the last", 7, code::kComponentNotInFile, {"new", "c1", "new", "c3", "new"}},
      {"insert one past the last appends", -6, 0, {"new", "c1", "new", "c3", "new", "new"}},
      {"insert two past the last", -8, code::kComponentNotInFile, {"new", "c1", "new", "c3", "new", "new"}},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(h.Write(1, s.component, "new"), s.code) << s.name;
    EXPECT_EQ(h.Contents(1), s.after) << s.name;
  }
  EXPECT_EQ(h.Read(1, 0), "new");
  ExpectSound();
}

TEST_F(Components, DeletesAndDrops) {
  EXPECT_EQ(h.Read(1, 0), "#44");  // the last of none
  AppendNumbered(22);
  EXPECT_EQ(Word(Word(4, 13), rdir::kLengthBlocks), 2u);
  ASSERT_EQ(FileEngineDelete(h.engine(), h.Call(1), 22), 0);
  EXPECT_EQ(Word(Word(4, 13), rdir::kLengthBlocks), 1u);  // the run shrinks
  ExpectSound();
  ASSERT_EQ(FileEngineDelete(h.engine(), h.Call(1), 2), 0);
  EXPECT_EQ(h.Read(1, 2), "c3");
  EXPECT_EQ(FileEngineDrop(h.engine(), h.Call(1), 21), code::kComponentNotInFile);
  EXPECT_EQ(h.Range(1), (std::pair<uint32_t, uint32_t>{1, 21}));  // nothing dropped
  ASSERT_EQ(FileEngineDrop(h.engine(), h.Call(1), 0), 0);
  ASSERT_EQ(FileEngineDrop(h.engine(), h.Call(1), -2), 0);
  EXPECT_EQ(h.Read(1, 0), "c19");
  ASSERT_EQ(FileEngineDrop(h.engine(), h.Call(1), 18), 0);
  EXPECT_EQ(h.Range(1), (std::pair<uint32_t, uint32_t>{19, 19}));
  ExpectSound();  // every block came back to the queue
}

TEST_F(Components, RoomUnderTheFileLimitIsCountedInSignedBytes) {
  AppendNumbered(2);  // 512 bytes each
  ASSERT_EQ(FileEngineResize(h.engine(), h.Call(1), 1024), 0);
  EXPECT_EQ(h.Append(1, "c3"), code::kAllocationExceeded);
  EXPECT_EQ(h.Write(1, 2, "same size"), 0);  // the old blocks count as room
  EXPECT_EQ(h.Write(1, 2, std::string(300, 'x')), code::kAllocationExceeded);
  // A limit below the bytes in use leaves no room at all, not a wrapped one.
  ASSERT_EQ(FileEngineResize(h.engine(), h.Call(1), 0), 0);
  EXPECT_EQ(h.Append(1, "c3"), code::kAllocationExceeded);
  EXPECT_EQ(h.Write(1, 1, "c1"), code::kAllocationExceeded);
  EXPECT_EQ(h.Write(1, -1, "c0"), code::kAllocationExceeded);
  // The user's byte limit too.
  ASSERT_EQ(FileEngineResize(h.engine(), h.Call(1), kNoLimit), 0);
  PatchWord(4, ftab::kByteLimit, 100);
  EXPECT_EQ(h.Append(1, "c3"), code::kAllocationExceeded);
  EXPECT_EQ(h.Contents(1), (std::vector<std::string>{"c1", "same size"}));
}

TEST_F(Components, InformationWords) {
  AppendNumbered(3);
  ASSERT_EQ(h.Write(1, 2, std::string(300, 'x')), 0);
  ASSERT_EQ(FileEngineDrop(h.engine(), h.Call(1), 1), 0);
  const std::vector<uint32_t> info = h.Info(1);
  const std::vector<uint32_t> expected = {1,        kNoLimit, 256 + 768 + 512, 2,    20324, 101112,
                                          20324,    101112,   56,              0,    0,     0,
                                          1,        uint32_t(h.FileBytes("f").size()), 1000, 1000};
  EXPECT_EQ(info, expected);
  uint32_t words[9] = {};
  ASSERT_EQ(FileEngineComponentInfo(h.engine(), h.Call(1), 2, 0, reinterpret_cast<uint8_t*>(words), 256), 0);
  // File, number when written, writer, date, time, bytes, present internal number, holder, type.
  EXPECT_EQ(std::vector<uint32_t>(words, words + 9),
            (std::vector<uint32_t>{1, 2, 1000, 20324, 101112, 768, 1, 0, 0}));
  ASSERT_EQ(FileEngineComponentSize(h.engine(), h.Call(1), 2, reinterpret_cast<uint8_t*>(words), 256), 0);
  EXPECT_EQ(words[0], 16u + 300u);
  EXPECT_EQ(words[1], 512u);
  EXPECT_EQ(FileEngineComponentInfo(h.engine(), h.Call(1), 2, 0, reinterpret_cast<uint8_t*>(words), 255),
            code::kWsFull);
}

TEST_F(Components, ReadsNeedRoomForEveryDataBlock) {
  ASSERT_EQ(h.Append(1, std::string(240, 'x')), 0);  // 256 bytes
  ASSERT_EQ(h.Append(1, std::string(241, 'x')), 0);  // 257 bytes
  struct Case {
    int32_t component;
    uint64_t room;
    int code;
  };
  for (const Case& c : {Case{1, 256, 0}, Case{1, 255, code::kWsFull}, Case{2, 511, code::kWsFull},
                        Case{2, 512, 0}}) {
    Bytes area(c.room);
    ComponentRead read;
    EXPECT_EQ(FileEngineReadTied(h.engine(), h.Call(1), c.component, area.data(), c.room, read), c.code)
        << c.component << " " << c.room;
  }
}

TEST_F(Components, AComponentMarkedDamaged) {
  AppendNumbered(3);
  PatchWord(5, 22 + 2 * 1 + 1, rdir::kDamaged);  // entry 2's flags
  uint32_t words[9] = {};
  EXPECT_EQ(h.Read(1, 2), "#80");
  EXPECT_EQ(FileEngineComponentInfo(h.engine(), h.Call(1), 2, 0, reinterpret_cast<uint8_t*>(words), 256),
            code::kDataDamaged);
  EXPECT_EQ(FileEngineComponentSize(h.engine(), h.Call(1), 2, reinterpret_cast<uint8_t*>(words), 256), 0);
  EXPECT_EQ(h.Write(1, 2, "new"), code::kDataDamaged);
  ASSERT_EQ(FileEngineDelete(h.engine(), h.Call(1), 2), 0);
  EXPECT_EQ(h.Contents(1), Texts({1, 3}));
  ExpectSound();
}

// --- stored holds ---------------------------------------------------------------

int HoldFile(ComponentFileHarness& h, uint32_t user, uint32_t type, bool& done) {
  return h.OnTie(1, user, 0, [&] { done = h.engine().HoldFile(type); });
}

int HoldComponent(ComponentFileHarness& h, uint32_t user, int32_t k, uint32_t type, bool& done) {
  return h.OnTie(1, user, 0, [&] { done = h.engine().HoldComponent(k, type); });
}

TEST_F(Components, StoredHoldsOfComponents) {
  AppendNumbered(4);
  const Bytes everyone = AccessMatrix({{0, 0xFFFFFFFF}}, 2);
  ASSERT_EQ(FileEngineStoreAccess(h.engine(), h.Call(1), everyone.data(), uint32_t(everyone.size())), 0);
  bool done = false;
  ASSERT_EQ(HoldComponent(h, 1000, 3, 2, done), 0);
  EXPECT_TRUE(done);
  EXPECT_EQ(Word(5, rdir::kHeldCount), 1u);
  const uint32_t written = h.FileBytes("f").size();
  ASSERT_EQ(HoldComponent(h, 1000, 3, 2, done), 0);
  EXPECT_EQ(Word(5, rdir::kHeldCount), 1u);
  // Another user cannot read it, nor hold it, nor delete anything.
  h.user = 7;
  EXPECT_EQ(h.Read(1, 3), "#52");
  EXPECT_EQ(h.Read(1, 4), "c4");
  EXPECT_EQ(h.Write(1, 3, "x"), code::kHeld);
  EXPECT_EQ(h.Write(1, -1, "x"), code::kHeld);
  EXPECT_EQ(FileEngineDelete(h.engine(), h.Call(1), 1), code::kHeld);
  ASSERT_EQ(HoldComponent(h, 7, 3, 1, done), 0);
  EXPECT_FALSE(done);
  // Nobody holds the file while components are held, the holder neither.
  ASSERT_EQ(HoldFile(h, 1000, 2, done), 0);
  EXPECT_FALSE(done);
  // Released, and releasing again writes nothing.
  ASSERT_EQ(HoldComponent(h, 1000, 3, 0, done), 0);
  EXPECT_TRUE(done);
  EXPECT_EQ(Word(5, rdir::kHeldCount), 0u);
  const Bytes released = h.FileBytes("f");
  ASSERT_EQ(HoldComponent(h, 1000, 3, 0, done), 0);
  EXPECT_EQ(h.FileBytes("f"), released);
  EXPECT_EQ(h.Read(1, 3), "c3");
  EXPECT_EQ(HoldComponent(h, 1000, 0, 2, done), code::kComponentNotInFile);
  EXPECT_EQ(HoldComponent(h, 1000, 5, 2, done), code::kComponentNotInFile);
  EXPECT_EQ(written, h.FileBytes("f").size());
  ExpectSound();
}

TEST_F(Components, StoredHoldsOfTheFile) {
  AppendNumbered(2);
  const Bytes everyone = AccessMatrix({{0, 0xFFFFFFFF}}, 2);
  ASSERT_EQ(FileEngineStoreAccess(h.engine(), h.Call(1), everyone.data(), uint32_t(everyone.size())), 0);
  struct Case {
    uint32_t type;
    const char* read;
    int append;
  };
  for (const Case& c : {Case{1, "c1", code::kHeld}, Case{2, "#52", code::kHeld}}) {
    bool done = false;
    ASSERT_EQ(HoldFile(h, 7, c.type, done), 0);
    EXPECT_TRUE(done);
    h.user = 8;
    EXPECT_EQ(h.Read(1, 1), c.read) << c.type;
    EXPECT_EQ(h.Append(1, "x"), c.append) << c.type;
    EXPECT_EQ(FileEngineResize(h.engine(), h.Call(1), 5), code::kHeld);
    ASSERT_EQ(HoldFile(h, 8, 0, done), 0);
    EXPECT_FALSE(done);  // only the holder releases
    h.user = 7;
    EXPECT_EQ(h.Append(1, Numbered("c", 3)), 0);  // the holder writes
    ASSERT_EQ(HoldFile(h, 7, 0, done), 0);
    EXPECT_TRUE(done);
    h.user = 1000;
    ASSERT_EQ(FileEngineDrop(h.engine(), h.Call(1), -1), 0);
  }
  ExpectSound();
}

}  // namespace
}  // namespace zelk::test
