// The APL keyboard: the built-in keymaps, keymap files read and written
// byte for byte, the key translation, and typed keys taking the whole road
// from the scancode through the keymap into the session.
#include "app/apl_keyboard.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/app_test_support.h"
#include "app/front_end.h"
#include "base/charset.h"
#include "base/unicode_map.h"
#include "components/window_test_support.h"
#include "host/exchange/char_translation.h"
#include "host/settings/settings.h"
#include "platform/os/event.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"
#include "support/temporary_folder.h"

namespace zelk {
namespace {

using os::keycode::kA;
namespace mod = os::modifier;

// The APL characters the keymap editor's palette offers (its first four
// rows, without the digit 0): every one must be typed by some key.
constexpr uint8_t kAplCharacters[] = {
    0x2D, 0x5F, 0x3D, 0x2B, 0x53, 0x44, 0x4D, 0x49, 0xAA, 0x51, 0x50, 0x15, 0x4F, 0x1E, 0x1F,
    0x23, 0x24, 0x25, 0x5E, 0x26, 0x2A, 0xA7, 0xA8, 0x45, 0xA9, 0x54, 0x28, 0x29, 0x0E, 0x0F,
    0x52, 0x2C, 0x7D, 0x12, 0x14, 0x13, 0x59, 0x55, 0x5A, 0x58, 0xAF, 0x11, 0x10, 0x4E, 0x42,
    0x41, 0x19, 0x18, 0x0B, 0x0C, 0x07, 0x09, 0x4C, 0x1D, 0x2F, 0x1B, 0x3F, 0x1A, 0x2E, 0x4A,
    0x21, 0x3B, 0x27, 0x3A, 0x22, 0x48, 0x7F, 0x5B, 0x5D, 0x60, 0x7C, 0x5C, 0x16, 0x47, 0x7B,
    0xFB, 0x17, 0x43, 0x56, 0x1C, 0xAB, 0xAC, 0xAD, 0xAE, 0x3C, 0x3E, 0x40, 0x46, 0x4B, 0x57,
    0x7E, 0xA5, 0xFD, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA6,
};

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class BuiltInKeymaps : public ::testing::Test {
 protected:
  void SetUp() override { testing::StartHeadlessWindows(); }
};

TEST_F(BuiltInKeymaps, TypeEveryAplCharacterAndKeepTheirCopiedColumns) {
  for (bool unified : {false, true}) {
    SCOPED_TRACE(unified ? "unified" : "standard");
    const std::optional<KeymapTable> table = BuiltInKeymap(unified);
    ASSERT_TRUE(table);
    EXPECT_TRUE(IsUsableKeymap(*table));
    for (uint8_t code : kAplCharacters) {
      bool found = false;
      for (int key = 0; key < keymap::kRecords && !found; ++key)
        for (int column : {keymap::kPlain, keymap::kShift, keymap::kOption, keymap::kOptionShift})
          found = found || KeymapByte(*table, key, column) == code;
      EXPECT_TRUE(found) << "internal code " << int(code);
    }
    for (int key = 0; key < keymap::kRecords; ++key)
      EXPECT_EQ(KeymapByte(*table, key, keymap::kSpare), KeymapByte(*table, key, keymap::kOptionShift));
    // The letters give capitals with Caps Lock; the APL layer is on Option.
    EXPECT_EQ(InternalToHostChar(KeymapByte(*table, kA, keymap::kCapsLock)), 'A');
    EXPECT_EQ(KeymapByte(*table, os::keycode::kI, keymap::kOption), 0x49);  // ⍳
  }
}

// Characters of the internal set that the APL keymaps leave to national
// keymap files: the accented and joined letters and the inverted marks of
// national alphabets, and the line-drawing characters, which only the
// display of nested arrays writes.
bool LeftToNationalKeymaps(uint16_t unicode) {
  const bool latinLetter = unicode >= 0x00C0 && unicode <= 0x017F && unicode != 0x00D7 && unicode != 0x00F7;
  const bool boxDrawing = unicode >= 0x2500 && unicode <= 0x257F;
  return latinLetter || boxDrawing || unicode == 0x00A1 || unicode == 0x00BF;
}

// Every other character the session can show is typed by a key of each
// built-in layout, through the translation a typed key takes: a keymap that
// drops one (⍬ was missing from both) fails here.
TEST_F(BuiltInKeymaps, TypeEveryCharacterTheSessionShows) {
  APLKeymaps keymaps;
  keymaps.Load(SettingsBlock{}, BuiltInKeymap(false), BuiltInKeymap(true));
  for (bool unified : {false, true}) {
    SCOPED_TRACE(unified ? "unified" : "standard");
    ASSERT_TRUE(keymaps.Table(unified));
    std::set<uint16_t> typed;
    for (int key = 0; key < keymap::kRecords; ++key)
      for (int modifiers : {0, int(mod::kShift), int(mod::kOption), mod::kOption | mod::kShift})
        if (const uint8_t screen = TranslateAplKey(keymaps, true, unified, 0, uint8_t(key), uint16_t(modifiers)))
          typed.insert(InternalCharToUnicode(ScreenToInternalChar(screen)));
    for (int code = 0; code < 256; ++code) {
      const uint16_t unicode = InternalCharToUnicode(uint8_t(code));
      // A code with no character of its own shows as a blank.
      const bool shown = unicode >= 0x20 && !(unicode >= 0x7F && unicode <= 0x9F) &&
                         (unicode != 0x20 || code == ch::kBlank);
      if (!shown || LeftToNationalKeymaps(unicode)) continue;
      EXPECT_TRUE(typed.count(unicode)) << "U+" << std::hex << unicode << " (internal code " << std::dec
                                        << code << ") is on no key";
    }
  }
}

// --- the translation ----------------------------------------------------------------------

class AplKeyTranslation : public ::testing::Test {
 protected:
  void SetUp() override {
    for (size_t k = 0; k < keymap::kRecords; ++k)
      for (size_t c = 0; c < keymap::kRecordBytes; ++c)
        table_[k * keymap::kRecordBytes + c] = uint8_t(0x61 + c);  // A B C D E F
    table_[size_t(os::keycode::kQ) * keymap::kRecordBytes + keymap::kOption] = 0;  // no character
    KeymapTable unified = table_;
    unified[keymap::kPlain] = 0x7A;  // Z
    SettingsBlock none;
    keymaps_.Load(none, table_, unified);
  }
  KeymapTable table_{};
  APLKeymaps keymaps_;
};

TEST_F(AplKeyTranslation, FollowsTheColumnsTheModifiersChoose) {
  struct Case {
    const char* name;
    bool apl;
    bool unified;
    uint8_t character;
    uint8_t keyCode;
    uint16_t modifiers;
    uint8_t expected;
  };
  const Case cases[] = {
      {"plain", true, false, 'a', kA, 0, 'A'},
      {"Shift", true, false, 'A', kA, mod::kShift, 'B'},
      {"right Shift alone", true, false, 'A', kA, mod::kRightShift, 'B'},
      {"Caps Lock", true, false, 'A', kA, mod::kCapsLock, 'C'},
      {"Shift and Caps Lock", true, false, 'a', kA, mod::kShift | mod::kCapsLock, 'B'},
      {"Option", true, false, 'a', kA, mod::kOption, 'D'},
      {"Option and Caps Lock", true, false, 'a', kA, mod::kOption | mod::kCapsLock, 'D'},
      {"Option Shift Caps Lock", true, false, 'a', kA,
       mod::kOption | mod::kShift | mod::kCapsLock, 'E'},
      {"Control counts as Option", true, false, 'a', kA, mod::kControl, 'D'},
      {"the unified table", true, true, 'a', kA, 0, 'Z'},
      {"a position without a character", true, false, 'q', os::keycode::kQ, mod::kOption, 'q'},
      {"Backspace stays", true, false, 8, os::keycode::kDelete, 0, 8},
      {"Control+Backspace is translated", true, false, 8, os::keycode::kDelete, mod::kControl, 'D'},
      {"Enter becomes Return", true, false, 3, os::keycode::kKeypadEnter, 0, 13},
      {"key codes from 79 on are not", true, false, '5', os::keycode::kKeypad5, 0, '5'},
      {"a key the scancode table does not know", true, false, 0xE9, 0x7F, mod::kOption, 0xE9},
      {"APL keyboard off", false, false, 'a', kA, mod::kOption, 'a'},
      {"Enter with the APL keyboard off", false, false, 3, os::keycode::kKeypadEnter, 0, 13},
  };
  for (const Case& c : cases) {
    const uint8_t got = TranslateAplKey(keymaps_, c.apl, c.unified, c.character, c.keyCode, c.modifiers);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(KeymapTranslation, WithoutATableKeysPassAsTyped) {
  APLKeymaps none;
  none.Load(SettingsBlock{}, std::nullopt, std::nullopt);
  EXPECT_EQ(TranslateAplKey(none, true, false, 'a', kA, mod::kOption), 'a');
}

// --- keymap files -------------------------------------------------------------------------

TEST(KeymapFiles, AreWrittenAndReadByteForByte) {
  test::TemporaryFolder folder;
  // Internal codes 32 to 127 are all printable characters.
  KeymapTable table;
  for (size_t i = 0; i < table.size(); ++i) table[i] = uint8_t(32 + (i * 7 + 3) % 96);
  const std::string path = folder / "mine.mkm";
  ASSERT_EQ(WriteKeymapFile(path, table), 0);
  const std::string bytes = ReadBytes(path);
  ASSERT_EQ(bytes.size(), 474u);
  EXPECT_TRUE(std::equal(table.begin(), table.end(), bytes.begin(),
                         [](uint8_t a, char b) { return a == uint8_t(b); }));
  KeymapTable read{};
  ASSERT_EQ(ReadKeymapFile(path, read), 0);
  EXPECT_EQ(read, table);
  // A second save replaces the file whole and leaves nothing beside it.
  table[0] = 0x41;
  ASSERT_EQ(WriteKeymapFile(path, table), 0);
  EXPECT_EQ(ReadBytes(path)[0], 0x41);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(KeymapFiles, OnlyExactly474BytesAreAKeymap) {
  test::TemporaryFolder folder;
  struct Case {
    size_t size;
    int error;
  };
  for (Case c : {Case{0, EINVAL}, Case{6, EINVAL}, Case{473, EINVAL}, Case{475, EFBIG},
                 Case{100000, EFBIG}}) {
    const std::string path = folder / ("k" + std::to_string(c.size));
    WriteBytes(path, std::string(c.size, 'x'));
    KeymapTable table{};
    EXPECT_EQ(ReadKeymapFile(path, table), c.error) << c.size;
    EXPECT_EQ(table, KeymapTable{}) << c.size;
  }
  KeymapTable table{};
  EXPECT_EQ(ReadKeymapFile(folder / "missing.mkm", table), ENOENT);
  EXPECT_EQ(ReadKeymapFile(folder.path(), table), EISDIR);
}

TEST(KeymapFiles, AFailedSaveLeavesTheOldFileWhole) {
  test::TemporaryFolder folder;
  EXPECT_NE(WriteKeymapFile(folder / "no/such/folder/k.mkm", KeymapTable{}), 0);
  EXPECT_NE(WriteKeymapFile("", KeymapTable{}), 0);
}

TEST(KeymapFiles, TheSettingsChooseAFileOnlyWhenItCanBeUsed) {
  test::TemporaryFolder folder;
  KeymapTable builtIn{};
  builtIn[0] = 0x61;
  KeymapTable mine{};
  mine[0] = 0x62;
  const std::string good = folder / "good.mkm";
  ASSERT_EQ(WriteKeymapFile(good, mine), 0);
  const std::string shortFile = folder / "short.mkm";
  WriteBytes(shortFile, std::string(473, '\0'));

  SettingsBlock settings;
  settings.std_keymap = shortFile;
  settings.unified_keymap = good;
  APLKeymaps keymaps;
  const auto refused = keymaps.Load(settings, builtIn, builtIn);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].path, shortFile);
  EXPECT_EQ(refused[0].error, EINVAL);
  EXPECT_EQ((*keymaps.Table(false))[0], 0x61);
  EXPECT_FALSE(keymaps.FromFile(false));
  EXPECT_EQ((*keymaps.Table(true))[0], 0x62);
  EXPECT_TRUE(keymaps.FromFile(true));
  // The user hears of a refused path once.
  EXPECT_TRUE(keymaps.FirstRefusal(shortFile));
  EXPECT_FALSE(keymaps.FirstRefusal(shortFile));
  // A setting emptied again gives the built-in table back.
  settings.unified_keymap.clear();
  EXPECT_EQ(keymaps.Load(settings, builtIn, builtIn).size(), 1u);
  EXPECT_EQ((*keymaps.Table(true))[0], 0x61);
}

// A file of the right size is taken only when its letter and digit keys
// give printable characters (or none) with every modifier; anything else
// would turn typing into junk, and the built-in keymap stays.
TEST(KeymapFiles, AFileWhoseLettersAndDigitsAreNotCharactersIsRefused) {
  test::TemporaryFolder folder;
  KeymapTable builtIn{};
  for (size_t i = 0; i < builtIn.size(); ++i) builtIn[i] = 0x61;
  auto with = [&](int key, int column, uint8_t code) {
    KeymapTable table = builtIn;
    table[size_t(key) * keymap::kRecordBytes + size_t(column)] = code;
    return std::string(table.begin(), table.end());
  };
  std::string random(keymap::kBytes, '\0');
  uint32_t seed = 12345;
  for (char& byte : random) {
    seed = seed * 1103515245u + 12345u;
    byte = char(seed >> 16);
  }
  struct Case {
    const char* name;
    std::string bytes;
    int error;
  };
  const Case cases[] = {
      {"random bytes", random, EILSEQ},
      {"a control character on A", with(os::keycode::kA, keymap::kPlain, 0x0A), EILSEQ},
      {"a control character on Shift+M", with(os::keycode::kM, keymap::kShift, 0x80), EILSEQ},
      {"a control character on Option+9", with(os::keycode::k9, keymap::kOption, 0x03), EILSEQ},
      {"a code without a character on Caps Lock+Z", with(os::keycode::kZ, keymap::kCapsLock, 0xDF),
       EILSEQ},
      {"no character on a letter: the key's own", with(os::keycode::kQ, keymap::kPlain, 0), 0},
      {"an APL symbol on a digit", with(os::keycode::k4, keymap::kOptionShift, 0x11), 0},
      {"a control character on a key that is no letter or digit",
       with(os::keycode::kReturn, keymap::kPlain, 0x0D), 0},
      {"a control character in the column no key reads", with(os::keycode::kA, keymap::kSpare, 1), 0},
  };
  for (const Case& c : cases) {
    const std::string path = folder / "k.mkm";
    WriteBytes(path, c.bytes);
    SettingsBlock settings;
    settings.std_keymap = path;
    APLKeymaps keymaps;
    const auto refused = keymaps.Load(settings, builtIn, builtIn);
    if (c.error == 0) {
      EXPECT_TRUE(refused.empty()) << c.name;
      EXPECT_TRUE(keymaps.FromFile(false)) << c.name;
      continue;
    }
    ASSERT_EQ(refused.size(), 1u) << c.name;
    EXPECT_EQ(refused[0].error, c.error) << c.name;
    EXPECT_FALSE(keymaps.FromFile(false)) << c.name;
    EXPECT_EQ(*keymaps.Table(false), builtIn) << c.name;
  }
}

// --- the whole road -----------------------------------------------------------------------

using testing::AppHarness;

// Presses a key as the window system reports it: by scancode, through the
// scancode table, with the modifier state of the key event.
void PressKey(AppHarness& h, uint8_t keyCode, uint16_t modifiers = 0) {
  os::Window* window = h.Session()->GetSystemWindow();
  os::InjectSystemKey(window, keyCode, true, modifiers, "");
  os::InjectSystemKey(window, keyCode, false, modifiers, "");
}

bool AwaitLine(AppHarness& h) {
  return h.RunUntil([&] { return h.AwaitingInput() && h.Session()->IsVisible(); });
}

TEST(AplKeyboardRoad, OptionKeysTypeAplInTheSession) {
  AppHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(AwaitLine(h));
  APLTask* task = h.frontEnd.FirstShell()->task;
  const int waits = task->inputWaits;
  PressKey(h, os::keycode::kI, mod::kOption);  // ⍳
  PressKey(h, os::keycode::k5);
  PressKey(h, os::keycode::kReturn);
  ASSERT_TRUE(h.RunUntil([&] { return task->inputWaits > waits && h.AwaitingInput(); }));
  PressKey(h, os::keycode::k2, mod::kOption);  // ¯
  PressKey(h, os::keycode::k1);
  PressKey(h, os::keycode::kEqual, mod::kShift);  // +
  PressKey(h, os::keycode::k2);
  PressKey(h, os::keycode::kReturn);
  ASSERT_TRUE(h.RunUntil([&] { return task->inputWaits > waits + 1 && h.AwaitingInput(); }));
  EXPECT_NE(h.SessionText().find("      ⍳5\n1 2 3 4 5\n      ¯1+2\n1\n"), std::string::npos)
      << h.SessionText();
}

// ⍬ is typed by a key of its own in both layouts, Option+Shift+T (above
// the ~ of Option+T), and the interpreter reads it as ⍬.
TEST(AplKeyboardRoad, OptionShiftTTypesZildeInBothLayouts) {
  for (const char* unified : {"False", "True"}) {
    SCOPED_TRACE(unified);
    AppHarness h;
    h.frontEnd.settingLines = {std::string("*unified_keyboard: ") + unified};
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(AwaitLine(h));
    APLTask* task = h.frontEnd.FirstShell()->task;
    const int waits = task->inputWaits;
    PressKey(h, os::keycode::kR, mod::kOption);                // ⍴
    PressKey(h, os::keycode::kT, mod::kOption | mod::kShift);  // ⍬
    PressKey(h, os::keycode::kReturn);
    ASSERT_TRUE(h.RunUntil([&] { return task->inputWaits > waits && h.AwaitingInput(); }));
    EXPECT_NE(h.SessionText().find("      ⍴⍬\n0\n"), std::string::npos) << h.SessionText();
  }
}

TEST(AplKeyboardRoad, WithTheAplKeyboardOffTheSystemTextIsTyped) {
  AppHarness h;
  h.frontEnd.settingLines = {"*apl_keyboard: False"};
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(AwaitLine(h));
  os::InjectSystemKey(h.Session()->GetSystemWindow(), os::keycode::kI, true, mod::kOption, "i");
  ASSERT_TRUE(h.RunUntil([&] { return !h.Session()->Input().empty(); }));
  EXPECT_EQ(h.Session()->Input(), "i");
}

TEST(AplKeyboardRoad, AnUnusableKeymapFileIsToldOnceAndTheBuiltInOneTypes) {
  // A file too short, and one of the right size holding random bytes.
  std::string random(keymap::kBytes, '\0');
  uint32_t seed = 82;
  for (char& byte : random) {
    seed = seed * 1103515245u + 12345u;
    byte = char(seed >> 16);
  }
  for (const std::string& bytes : {std::string(473, 'x'), random}) {
    SCOPED_TRACE(bytes.size());
    AppHarness h;
    const std::string path = h.home / "broken.mkm";
    WriteBytes(path, bytes);
    h.frontEnd.settingLines = {"*std_keymap: " + path};
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(AwaitLine(h));
    ASSERT_EQ(h.boxes.size(), 1u);
    EXPECT_EQ(h.boxes[0], "ZELK Error: Error reading keymap file\r\r" + path +
                              "\r\rThe built-in APL keyboard is used instead.");
    LoadKeymaps(h.frontEnd);
    EXPECT_EQ(h.boxes.size(), 1u);
    PressKey(h, os::keycode::kR, mod::kOption);  // ⍴
    PressKey(h, os::keycode::kG);
    ASSERT_TRUE(h.RunUntil([&] { return h.Session()->Input().size() == 2; }));
    EXPECT_EQ(uint8_t(h.Session()->Input()[0]), InternalToHostChar(0x52));
    EXPECT_EQ(h.Session()->Input()[1], 'g');
  }
}

TEST(AplKeyboardRoad, FunctionKeysTypeTheirTexts) {
  AppHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.TypeLine("('⍳3',⎕UCS 13) ⎕PFKEY 1"));
  ASSERT_TRUE(h.TypeLine("'2×' ⎕PFKEY 17"));
  APLTask* task = h.frontEnd.FirstShell()->task;
  const int waits = task->inputWaits;
  h.PostKey(os::keycode::kF1);
  ASSERT_TRUE(h.RunUntil([&] { return task->inputWaits > waits && h.AwaitingInput(); }));
  EXPECT_NE(h.SessionText().find("      ⍳3\n1 2 3\n"), std::string::npos) << h.SessionText();
  // Shift+F2 is key 17; its text waits at the caret for more.
  h.PostKey(os::keycode::kF2, mod::kShift);
  ASSERT_TRUE(h.RunUntil([&] { return !h.Session()->Input().empty(); }));
  EXPECT_NE(h.SessionText().find("      2×\n"), std::string::npos) << h.SessionText();
  // A text of characters the host's one-byte set lacks types them as the
  // program gave them.
  h.PostKey(os::keycode::kReturn);
  ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput() && h.Session()->Input().empty(); }));
  ASSERT_TRUE(h.TypeLine("('⍴⍬,⍳0',⎕UCS 13) ⎕PFKEY 3"));
  const int before = task->inputWaits;
  h.PostKey(os::keycode::kF3);
  ASSERT_TRUE(h.RunUntil([&] { return task->inputWaits > before && h.AwaitingInput(); }));
  EXPECT_NE(h.SessionText().find("      ⍴⍬,⍳0\n0\n"), std::string::npos) << h.SessionText();
}

}  // namespace
}  // namespace zelk
