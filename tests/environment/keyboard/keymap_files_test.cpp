// The keymap editor's files: legends read from and written into keymaps
// byte for byte, positions cleared, default files, proposed names and the
// copy that only goes when the editor made it.
#include "environment/keyboard/keymap_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "base/unicode_map.h"
#include "host/exchange/char_translation.h"
#include "platform/os/key_codes.h"
#include "support/freed_inodes.h"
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

// Every character a keymap can hold, ⍬ among them (the host set lacks it),
// becomes a legend of its own and is written back as the same code, so the
// editor keeps what it was not asked to change.
TEST(KeymapLegends, EveryCharacterGoesThroughTheLegendsUnchanged) {
  std::vector<uint32_t> table;  // key codes 0 to 63 in one row
  for (uint32_t code = 0; code < 64; ++code) table.push_back(code);
  table.push_back(kRow);
  table.push_back(kEnd);
  constexpr int kColumns[4] = {0, 1, 3, 4};
  KeymapTable keymap{};
  std::vector<uint8_t> placed;
  for (int code = 1; code < 256; ++code) {
    const uint16_t unicode = InternalCharToUnicode(uint8_t(code));
    if (unicode < 0x20 || (unicode >= 0x7F && unicode <= 0x9F) || (unicode == 0x20 && code != 0x20)) continue;
    const size_t key = placed.size() / 4, column = size_t(kColumns[placed.size() % 4]);
    ASSERT_LT(key, 64u);
    keymap[key * 6 + column] = uint8_t(code);
    placed.push_back(uint8_t(code));
  }
  for (size_t key = 0; key < 64; ++key) {
    keymap[key * 6 + 2] = keymap[key * 6 + 1];  // the copied columns
    keymap[key * 6 + 5] = keymap[key * 6 + 4];
  }
  ASSERT_NE(std::find(placed.begin(), placed.end(), uint8_t(0xD7)), placed.end());  // ⍬

  KeyLegendTable legends{};
  LegendsFromKeymap(keymap, table, legends);
  EXPECT_EQ(KeymapFromLegends(table, legends), keymap);
  std::set<uint8_t> distinct;
  for (size_t i = 0; i < placed.size(); ++i) {
    const uint8_t legend = legends[i / 4][i % 4];
    EXPECT_EQ(InternalOfLegend(legend), placed[i]) << "internal code " << int(placed[i]);
    distinct.insert(legend);
  }
  EXPECT_EQ(distinct.size(), placed.size());
  // The editor counts each where it stands.
  SymbolUse use;
  RebuildSymbolUse(table, legends, use);
  for (size_t i = 0; i < placed.size(); ++i)
    if (placed[i] != 0x20) EXPECT_EQ(use[placed[i]][0], int32_t(i / 4)) << "internal code " << int(placed[i]);
  // A symbol dropped on a key is the same code again.
  DropSymbol(legends, {0, 2}, 0xD7, {}, false);
  EXPECT_EQ(KeymapFromLegends(table, legends)[0], 0xD7);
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
  // So does one put there after the copy went, which took its freed inode.
  {
    KeymapCopy copy;
    ASSERT_EQ(copy.Make(folder / "gone.mkm", keymap), 0);
    if (!test::ReplaceByFileAtItsInode(folder / "gone.mkm", folder / "gone.mkm", "another"))
      GTEST_SKIP() << "no new file took the freed inode here";
    copy.Discard();
    EXPECT_TRUE(std::filesystem::exists(folder / "gone.mkm"));
  }
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

TEST(KeymapPalette, HoldsTheCharacterSetOnce) {
  EXPECT_EQ(KeymapPaletteCode(0), 0x2D);                     // +
  EXPECT_EQ(KeymapPaletteCode(kKeymapPaletteCells - 1), 0x20);  // the eraser
  EXPECT_EQ(KeymapPaletteCode(kKeymapPaletteCells), 0);
  EXPECT_EQ(KeymapPaletteCode(-1), 0);
  for (int cell = 0; cell < kKeymapPaletteCells; ++cell)
    EXPECT_EQ(KeymapPaletteCell(KeymapPaletteCode(cell)), cell) << cell;
  EXPECT_EQ(KeymapPaletteCell(0x00), -1);
}

TEST(SymbolPlacing, DropsMoveSwapAndAreCounted) {
  KeyLegendTable legends{};
  const uint8_t rho = InternalToHostChar(0x52), iota = InternalToHostChar(0x49);
  legends[0] = {'a', 'A', rho, 0};
  legends[2] = {'s', 'S', 0, 0};
  // From the palette onto the Option quadrant (bottom right) of S.
  DropSymbol(legends, {2, 3}, 0x49, {}, false);
  EXPECT_EQ(legends[2][2], iota);
  // From A's Option quadrant onto S's Option and Shift quadrant: A's empties.
  DropSymbol(legends, {2, 1}, 0x52, {0, 3}, false);
  EXPECT_EQ(legends[2][3], rho);
  EXPECT_EQ(legends[0][2], 0);
  // With Control the two change places.
  DropSymbol(legends, {0, 2}, 0x52, {2, 1}, true);
  EXPECT_EQ(legends[0][0], rho);
  EXPECT_EQ(legends[2][3], 'a');
  // Onto its own quadrant: nothing moves.
  DropSymbol(legends, {0, 2}, 0x52, {0, 2}, false);
  EXPECT_EQ(legends[0][0], rho);

  SymbolUse use;
  legends[4] = {rho, rho, rho, rho};  // the second Shift key
  RebuildSymbolUse(kTable, legends, use);
  EXPECT_EQ(use[0x52], (std::array<int32_t, 4>{0, 4, 4, 4}));
  EXPECT_EQ(use[0x49], (std::array<int32_t, 4>{2, -1, -1, -1}));
  EXPECT_EQ(use[0x20], (std::array<int32_t, 4>{-1, -1, -1, -1}));
}

}  // namespace
}  // namespace zelk
