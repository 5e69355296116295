// The keymap editor's files: legends read from and written into keymaps
// byte for byte, positions cleared, default files, proposed names and the
// copy that only goes when the editor made it.
#include "environment/keymap_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/char_translation.h"
#include "platform/os/key_codes.h"
#include "support/temporary_folder.h"

namespace zelk {
namespace {

namespace key = os::keycode;

constexpr uint32_t kRow = 0x80000001, kEnd = 0x80000000;

// A small key table: A, the left Shift, S; then Shift again on the right.
const std::vector<uint32_t> kTable = {key::kA, key::kShift, key::kS, kRow,
                                      0x00100000u | key::kShift, kRow, kEnd};

TEST(KeymapLegends, AreWrittenWithTheCopiedColumnsAndReadBack) {
  KeyLegendTable legends{};
  legends[0] = {'a', 'A', InternalToHostChar(0x41), InternalToHostChar(0x57)};  // a A ⍺ ⍵
  legends[1] = {'x', 'y', 0, ' '};
  legends[2] = {0, 0, 0, 0};
  legends[4] = {'z', 'z', 'z', 'z'};  // the second Shift: not written
  const KeymapTable keymap = KeymapFromLegends(kTable, legends);
  const size_t a = size_t(key::kA) * 6, shift = size_t(key::kShift) * 6;
  EXPECT_EQ(keymap[a + 0], 0xE1);
  EXPECT_EQ(keymap[a + 1], 0x61);
  EXPECT_EQ(keymap[a + 2], 0x61);
  EXPECT_EQ(keymap[a + 3], 0x41);
  EXPECT_EQ(keymap[a + 4], 0x57);
  EXPECT_EQ(keymap[a + 5], 0x57);
  EXPECT_EQ(keymap[shift + 0], HostToInternalChar('x'));
  EXPECT_EQ(keymap[shift + 3], 0);     // no character
  EXPECT_EQ(keymap[shift + 4], 0x20);  // the blank the eraser left
  // Keys the table does not have are six zero bytes.
  for (int code : {int(key::kD), 0x34, 0x3C, 0x4E})
    for (int b = 0; b < 6; ++b) EXPECT_EQ(keymap[size_t(code) * 6 + size_t(b)], 0) << code;

  KeyLegendTable read{};
  LegendsFromKeymap(keymap, kTable, read);
  EXPECT_EQ(read[0], legends[0]);
  // Both Shift keys show the legends of their one record.
  EXPECT_EQ(read[4], read[1]);
  EXPECT_EQ(read[1][1], 'y');
}

TEST(KeymapLegends, ClearingEmptiesTheChosenPositionsOfEveryKey) {
  KeyLegendTable legends{};
  legends[0] = {'a', 'A', 'b', 'B'};
  legends[1] = {'c', 'C', 'd', 'D'};
  ClearLegendPositions(kTable, 1u << 2, legends);  // Option
  EXPECT_EQ(legends[0], (std::array<uint8_t, 4>{'a', 'A', 0, 'B'}));
  EXPECT_EQ(legends[1], (std::array<uint8_t, 4>{'c', 'C', 0, 'D'}));
  ClearLegendPositions(kTable, 0xF, legends);
  EXPECT_EQ(legends[0], (std::array<uint8_t, 4>{}));
}

TEST(KeymapNames, DefaultFilesAndProposedNames) {
  EXPECT_TRUE(IsDefaultKeymapFile("/opt/zelk/keymaps/de_DE_std.mkm", "/opt/zelk"));
  EXPECT_TRUE(IsDefaultKeymapFile("/opt/zelk/keymaps/nl_BE_uni.mkm", "/opt/zelk/"));
  EXPECT_FALSE(IsDefaultKeymapFile("/home/u/de_DE_std.mkm", "/opt/zelk"));
  EXPECT_FALSE(IsDefaultKeymapFile("/opt/zelk/keymaps/mine.mkm", "/opt/zelk"));
  EXPECT_EQ(ProposedKeymapFileName(true), "zelk_keyboard_std.mkm");
  EXPECT_EQ(ProposedKeymapFileName(false), "zelk_keyboard_uni.mkm");
}

TEST(KeymapCopyFile, IsDeletedOnlyWhenTheEditorMadeIt) {
  test::TemporaryFolder folder;
  KeymapTable keymap{};
  keymap[0] = 7;
  // A new copy, not confirmed: it goes.
  {
    KeymapCopy copy;
    ASSERT_EQ(copy.Make(folder / "new.mkm", keymap), 0);
    EXPECT_TRUE(copy.Made());
    EXPECT_EQ(std::filesystem::file_size(folder / "new.mkm"), 474u);
    // Saved again by the editor: still the copy.
    ASSERT_EQ(WriteKeymapFile(folder / "new.mkm", keymap), 0);
    copy.Rewritten(folder / "new.mkm");
    copy.Discard();
    EXPECT_FALSE(std::filesystem::exists(folder / "new.mkm"));
  }
  // Confirmed: it stays.
  {
    KeymapCopy copy;
    ASSERT_EQ(copy.Make(folder / "kept.mkm", keymap), 0);
    copy.Keep();
    copy.Discard();
    EXPECT_TRUE(std::filesystem::exists(folder / "kept.mkm"));
  }
  // A file the user chose to write over is never deleted.
  {
    std::ofstream(folder / "theirs.mkm") << "old";
    KeymapCopy copy;
    ASSERT_EQ(copy.Make(folder / "theirs.mkm", keymap), 0);
    EXPECT_FALSE(copy.Made());
    copy.Discard();
    EXPECT_TRUE(std::filesystem::exists(folder / "theirs.mkm"));
  }
  // A file put in the copy's place by someone else stays.
  {
    KeymapCopy copy;
    ASSERT_EQ(copy.Make(folder / "replaced.mkm", keymap), 0);
    std::ofstream(folder / "other") << "another";
    std::filesystem::rename(folder / "other", folder / "replaced.mkm");
    copy.Discard();
    EXPECT_TRUE(std::filesystem::exists(folder / "replaced.mkm"));
  }
}

}  // namespace
}  // namespace zelk
