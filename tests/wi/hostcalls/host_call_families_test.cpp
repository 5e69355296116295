// The window side's host-call families: the item dialog's rules and result,
// its run answered by events, the clipboard's flavours, the function-key
// texts, the catalog folder and the system version, each through the
// service functions the family entries call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "components/model/control.h"
#include "components/model/form.h"
#include "components/window_test_support.h"
#include "host/calls/system_family.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "host/exchange/host_text.h"
#include "host/files/file_types.h"
#include "host/files/host_paths.h"
#include "host/settings/function_key_texts.h"
#include "platform/framework/pane.h"
#include "platform/os/clipboard.h"
#include "platform/os/event.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"
#include "wi/hostcalls/host_clipboard.h"
#include "wi/hostcalls/item_dialog.h"

namespace zelk::testing {
namespace {

uint32_t Word(const uint8_t* at) {
  uint32_t w;
  std::memcpy(&w, at, 4);
  return w;
}

// An exchange array of characters (a vector, or a matrix of `rows` rows).
std::vector<uint8_t> Characters(const std::string& text, int rows = -1) {
  const uint32_t rank = rows < 0 ? 1 : 2;
  std::vector<uint8_t> a(12 + 4 * rank + ((text.size() + 3) & ~size_t(3)), 0);
  const uint32_t length = uint32_t(a.size()), type = (4 * rank) << 16 | 11;
  std::memcpy(a.data() + 4, &length, 4);
  std::memcpy(a.data() + 8, &type, 4);
  if (rank == 1) {
    const uint32_t n = uint32_t(text.size());
    std::memcpy(a.data() + 12, &n, 4);
  } else {
    const uint32_t r = uint32_t(rows), c = rows == 0 ? 0 : uint32_t(text.size()) / uint32_t(rows);
    std::memcpy(a.data() + 12, &r, 4);
    std::memcpy(a.data() + 16, &c, 4);
  }
  std::memcpy(a.data() + 12 + 4 * rank, text.data(), text.size());
  return a;
}

std::vector<uint8_t> Integers(const std::vector<int32_t>& values) {
  std::vector<uint8_t> a(16 + 4 * values.size(), 0);
  const uint32_t length = uint32_t(a.size()), type = 0x40007, n = uint32_t(values.size());
  std::memcpy(a.data() + 4, &length, 4);
  std::memcpy(a.data() + 8, &type, 4);
  std::memcpy(a.data() + 12, &n, 4);
  if (!values.empty()) std::memcpy(a.data() + 16, values.data(), 4 * values.size());
  return a;
}

// One definition row: rectangle, type, flags, group, value, ends, chosen,
// then the text and zeros up to `columns`.
std::string Row(std::vector<int> numbers, const std::string& text, size_t columns = 30) {
  std::string row;
  for (int k = 0; k < 4; ++k) {
    row += char(uint16_t(numbers[size_t(k)]) >> 8);
    row += char(uint16_t(numbers[size_t(k)]) & 0xFF);
  }
  for (size_t k = 4; k < 10; ++k) row += char(numbers[k]);
  row += text;
  row.resize(columns, '\0');
  return row;
}

ItemDialogDefinition Definition(const std::vector<std::string>& rows) {
  std::string all;
  for (const std::string& r : rows) all += r;
  ItemDialogDefinition d;
  EXPECT_TRUE(d.Assign(reinterpret_cast<const uint8_t*>(all.data()), uint32_t(rows.size()),
                       uint32_t(rows[0].size())));
  return d;
}

// The value characters (11) of every row.
std::string Values(const ItemDialogDefinition& d) {
  std::string v;
  for (uint32_t r = 0; r < d.Rows(); ++r) v += char('0' + d.Row(r)[item_field::kValue]);
  return v;
}

TEST(ItemDialogRules, ClicksFollowTheCheckBoxAndRadioGroupRules) {
  // 1 an OK button that ends the dialog, 2 a check box, 3 to 5 radio
  // buttons of groups 1, 1 and 2 (3 and 5 on), 6 a static text that ends it.
  ItemDialogDefinition d = Definition({Row({0, 0, 20, 60, 4, 0, 0, 0, 1, 0}, "OK"),
                                       Row({30, 0, 50, 60, 5, 0, 0, 0, 0, 0}, "Bold"),
                                       Row({60, 0, 80, 60, 6, 0, 1, 1, 0, 0}, "Red"),
                                       Row({90, 0, 110, 60, 6, 0, 1, 0, 0, 0}, "Blue"),
                                       Row({120, 0, 140, 60, 6, 0, 2, 1, 0, 0}, "Big"),
                                       Row({150, 0, 170, 60, 8, 0, 0, 0, 1, 0}, "Done")});
  struct Case {
    int32_t item;
    bool ends;
    const char* values;
  };
  const Case cases[] = {
      {2, false, "011010"},   // the check box flips on ...
      {2, false, "001010"},   // ... and off again
      {4, false, "000110"},   // Blue turns on, Red (same group) off, Big (group 2) stays
      {4, false, "000110"},   // a radio button already on changes nothing
      {3, false, "001010"},   // back to Red
      {0, false, "001010"},   // item numbers outside the rows do nothing
      {7, false, "001010"},
      {6, true, "001010"},    // a static text that ends the dialog
      {1, true, "001010"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(d.Hit(c.item), c.ends) << c.item;
    EXPECT_EQ(Values(d), c.values) << c.item;
  }
}

TEST(ItemDialogRules, DefinitionsNeedARowAndFifteenColumns) {
  const std::string row = Row({0, 0, 1, 1, 4, 0, 0, 0, 1, 0}, "", 15);
  ItemDialogDefinition d;
  EXPECT_FALSE(d.Assign(reinterpret_cast<const uint8_t*>(row.data()), 1, 14));
  EXPECT_FALSE(d.Assign(reinterpret_cast<const uint8_t*>(row.data()), 0, 15));
  EXPECT_TRUE(d.Assign(reinterpret_cast<const uint8_t*>(row.data()), 1, 15));
}

TEST(ItemDialogRules, TextsEndAtTheirZeroTheRowOrTwoHundredFiftyFiveCharacters) {
  ItemDialogDefinition d = Definition({Row({0, 0, 1, 1, 8, 0, 0, 0, 0, 0}, "ab", 20)});
  EXPECT_EQ(d.Text(0), "ab");
  // No zero within the row: the text runs to the row's end.
  d = Definition({Row({0, 0, 1, 1, 8, 0, 0, 0, 0, 0}, "abcdefghij", 20)});
  EXPECT_EQ(d.Text(0), "abcdef");
  d = Definition({Row({0, 0, 1, 1, 8, 0, 0, 0, 0, 0}, std::string(300, 'x'), 400)});
  EXPECT_EQ(d.Text(0), std::string(255, 'x'));
  // The disabled flag is or'ed into the type, and taken off it again.
  d = Definition({Row({0, 0, 1, 1, 4, 128, 0, 0, 0, 0}, "", 15)});
  EXPECT_EQ(d.Type(0), item_type::kButton);
  EXPECT_TRUE(d.Disabled(0));
}

TEST(ItemDialogRules, TheResultHasARowOf270PerItemAndFitsItsRoom) {
  ItemDialogDefinition d = Definition({Row({1, 2, 3, 4, 16, 0, 0, 0, 0, 0}, "long default"),
                                       Row({5, 6, 7, 8, 5, 0, 0, 1, 0, 1}, "Box")});
  // 20 + 2 x 270 = 560.
  std::vector<uint8_t> out(600, 0xEE);
  EXPECT_EQ(d.WriteResult({"typed", ""}, out.data(), 559), xarray::kWsFull);
  ASSERT_EQ(d.WriteResult({"typed", ""}, out.data(), 560), 0);
  EXPECT_EQ(Word(out.data() + 4), 560u);
  EXPECT_EQ(Word(out.data() + 8), xarray::kCharacterMatrixType);
  EXPECT_EQ(Word(out.data() + 12), 2u);
  EXPECT_EQ(Word(out.data() + 16), 270u);
  const uint8_t* row1 = out.data() + 20;
  const uint8_t* row2 = row1 + 270;
  EXPECT_EQ(std::memcmp(row1, d.Row(0), 14), 0);
  // The editable text answers what the user left in it, shorter or not.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(row1 + 14), 6), std::string("typed\0", 6));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(row2 + 14), 4), std::string("Box\0", 4));
  EXPECT_EQ(row2[269], 0);
  EXPECT_EQ(out[560], 0xEE);  // nothing past the result
  // One row: 290 rounded up to 292, which the room must hold whole.
  ItemDialogDefinition one = Definition({Row({1, 2, 3, 4, 4, 0, 0, 0, 1, 0}, "OK")});
  EXPECT_EQ(one.WriteResult({}, out.data(), 291), xarray::kWsFull);
  ASSERT_EQ(one.WriteResult({}, out.data(), 292), 0);
  EXPECT_EQ(Word(out.data() + 4), 292u);
}

TEST(ItemDialogRules, ReturnAndEnterAreAClickOnTheFirstItem) {
  struct Case {
    os::EventKind kind;
    uint8_t character;
    bool handled;
  };
  const Case cases[] = {{os::EventKind::KeyDown, 13, true},  {os::EventKind::AutoKey, 3, true},
                        {os::EventKind::KeyDown, 9, false},  {os::EventKind::KeyDown, 'a', false},
                        {os::EventKind::KeyUp, 13, false},   {os::EventKind::MouseDown, 13, false}};
  for (const Case& c : cases) {
    os::Event event;
    event.kind = c.kind;
    event.char_code = c.character;
    int32_t item = 0;
    EXPECT_EQ(ItemDialogFilter(nullptr, event, item), c.handled) << int(c.character);
    EXPECT_EQ(item, c.handled ? 1 : 0);
  }
}

// Clicks the middle of item `item` (from 1) of a shown item dialog.
void ClickItem(const ItemDialogView& view, size_t item) {
  LPane* pane = view.items.at(item - 1)->GetPane();
  ASSERT_NE(pane, nullptr);
  const os::Rect r = pane->CalcPortFrameRect();
  for (os::EventKind kind : {os::EventKind::MouseMoved, os::EventKind::MouseDown, os::EventKind::MouseUp})
    os::InjectSystemMouse(view.form->GetSystemWindow(), kind, {r.left + r.Width() / 2, r.top + r.Height() / 2});
}

// The program's texts go to an item dialog's controls as its characters,
// and come back as its characters: each control shows the text the
// program gave, a field the user leaves gives that text back, and what he
// types into the other field comes back as he typed it (⍬ and the other
// characters that only the windows' set has among them).
TEST(ItemDialogTexts, CrossWholeToTheControlsAndBack) {
  StartHeadlessWindows();
  TestApplication app;
  struct Case {
    const char* text;
    const char* typed;
  };
  const Case cases[] = {{"⍬⍳ü", "⍬⍳ü"}, {"ÄÖÜäöüßé", "é⍬ß"}, {"⍴⍵∆⍙¨⌹⍒⎕⍝", "Mixed ⍬ case"}, {"plain", "x"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = HostTextToInternal(c.text);
    // 1 OK, 2 the text shown, 3 a field holding it, 4 an empty field.
    ItemDialogDefinition d = Definition({Row({10, 10, 30, 80, 4, 0, 0, 0, 1, 0}, HostTextToInternal("OK")),
                                         Row({40, 10, 60, 170, 8, 0, 0, 0, 0, 0}, text),
                                         Row({70, 10, 90, 170, 16, 0, 0, 0, 0, 0}, text),
                                         Row({100, 10, 120, 170, 16, 0, 0, 0, 0, 0}, "")});
    std::string shown, held;
    SetItemDialogShownHook([&](const ItemDialogView& view) {
      SetItemDialogShownHook({});
      shown = ScreenToHostTextMarked(view.items.at(1)->GetCaption().ToStdString(), HostTextUse::kText);
      held = ScreenToHostTextMarked(view.items.at(2)->GetText().ToStdString(), HostTextUse::kText);
      ClickItem(view, 4);
      os::InjectSystemText(view.form->GetSystemWindow(), c.typed);
      ClickItem(view, 1);
    });
    std::vector<std::string> editTexts;
    ASSERT_EQ(ShowItemDialog(d, HostRect16{100, 100, 300, 300}, editTexts), 0);
    EXPECT_EQ(shown, c.text);
    EXPECT_EQ(held, c.text);
    ASSERT_EQ(editTexts.size(), 4u);
    EXPECT_EQ(editTexts[2], text);
    EXPECT_EQ(editTexts[3], HostTextToInternal(c.typed));
    // The result rows: the texts, each followed by zeros.
    std::vector<uint8_t> out(20 + 4 * 270);
    ASSERT_EQ(d.WriteResult(editTexts, out.data(), int64_t(out.size())), 0);
    const auto rowText = [&](size_t row) {
      const char* at = reinterpret_cast<const char*>(out.data() + 20 + row * 270 + 14);
      return std::string(at, strnlen(at, 256));
    };
    EXPECT_EQ(rowText(1), text);
    EXPECT_EQ(rowText(2), text);
    EXPECT_EQ(rowText(3), HostTextToInternal(c.typed));
  }
}

// A text a control would give back as another character is refused before
// anything is shown, with the reason; a zero ends a text, so that no text
// holds one.
TEST(ItemDialogTexts, ATextAControlCannotHoldWholeIsRefusedWithTheReason) {
  StartHeadlessWindows();
  TestApplication app;
  bool shownAtAll = false;
  SetItemDialogShownHook([&](const ItemDialogView& view) {
    SetItemDialogShownHook({});
    shownAtAll = true;
    ClickItem(view, 1);  // ends it, should it be shown
  });
  const std::string backspace = HostTextToInternal("A") + char(8) + HostTextToInternal("B");
  ItemDialogDefinition d = Definition({Row({10, 10, 30, 80, 4, 0, 0, 0, 1, 0}, HostTextToInternal("OK")),
                                       Row({40, 10, 60, 170, 16, 0, 0, 0, 0, 0}, backspace)});
  std::vector<std::string> editTexts;
  std::string why;
  EXPECT_EQ(ShowItemDialog(d, HostRect16{100, 100, 300, 300}, editTexts, &why), xarray::kDomain);
  EXPECT_FALSE(shownAtAll);
  EXPECT_NE(why.find("Item 2"), std::string::npos) << why;
  EXPECT_NE(why.find("character 2"), std::string::npos) << why;
  SetItemDialogShownHook({});
}

TEST(ClipboardFlavors, ValuesGoOnAndComeBackInTheirFlavourForm) {
  std::vector<uint8_t> out(256);
  // Text: characters only; a one-row matrix is its row; other matrices 16.
  ASSERT_EQ(ClipboardWrite(1, Characters("abc", 1).data(), Characters("abc", 1).size()), 0);
  ASSERT_EQ(ClipboardRead(1, out.data(), 256), 0);
  EXPECT_EQ(Word(out.data() + 12), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data() + 16), 3), "abc");
  EXPECT_EQ(ClipboardWrite(1, Integers({1, 2, 3}).data(), Integers({1, 2, 3}).size()),
            xarray::kDomain);
  EXPECT_EQ(ClipboardWrite(1, Characters("abcdef", 2).data(), Characters("abcdef", 2).size()),
            xarray::kRank);
  // A picture of 10 bytes: 3 integers, the last padded; 28 bytes of room.
  ASSERT_EQ(ClipboardWrite(2, Characters("0123456789").data(), Characters("0123456789").size()), 0);
  EXPECT_EQ(ClipboardRead(2, out.data(), 27), xarray::kWsFull);
  ASSERT_EQ(ClipboardRead(2, out.data(), 28), 0);
  EXPECT_EQ(Word(out.data() + 8), 0x40007u);
  EXPECT_EQ(Word(out.data() + 12), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data() + 16), 12),
            std::string("0123456789\0\0", 12));
  // Writing the picture cleared the text: reading text gives an empty vector.
  ASSERT_EQ(ClipboardRead(1, out.data(), 256), 0);
  EXPECT_EQ(Word(out.data() + 8), xarray::kCharacterVectorType);
  EXPECT_EQ(Word(out.data() + 12), 0u);
  // Integers go on a picture as their bytes.
  ASSERT_EQ(ClipboardWrite(2, Integers({7, -1}).data(), Integers({7, -1}).size()), 0);
  ASSERT_EQ(ClipboardRead(2, out.data(), 256), 0);
  EXPECT_EQ(Word(out.data() + 12), 2u);
  EXPECT_EQ(int32_t(Word(out.data() + 20)), -1);
  // Unicode text: a unit per element; integers give their low 16 bits.
  ASSERT_EQ(ClipboardWriteFlavor(Integers({0x12345, 65}).data(), Integers({0x12345, 65}).size(),
                                 os::kFlavorUnicode),
            0);
  ASSERT_EQ(ClipboardReadFlavor(out.data(), 256, os::kFlavorUnicode), 0);
  EXPECT_EQ(Word(out.data() + 12), 2u);
  EXPECT_EQ(Word(out.data() + 16), 0x2345u);
  EXPECT_EQ(Word(out.data() + 20), 65u);
  // Other sub-functions, and values of another type.
  EXPECT_EQ(ClipboardRead(3, out.data(), 256), 24);
  EXPECT_EQ(ClipboardWrite(0, Characters("a").data(), Characters("a").size()), 24);
  std::vector<uint8_t> floats = Integers({0, 0});
  floats[8] = 9;
  EXPECT_EQ(ClipboardWrite(2, floats.data(), floats.size()), xarray::kDomain);
}

// Text goes to other programs whole: the Unicode flavour holds every
// character (the Latin-1 one as far as it reaches), and comes back as the
// program gave it; what another program put there comes as its characters.
// A text with a NUL, which no clipboard text holds, is refused with the
// reason.  (The host's one-byte set went into the Latin-1 flavour: é came
// out as a control character, ⍬ as nothing.)
TEST(ClipboardFlavors, TextCrossesWholeBothWays) {
  std::vector<uint8_t> out(256);
  for (const char* text : {"⍬⍳ü∆⍙", "é ÄÖ ∧ plain", "⍴⍵\r2×3"}) {
    SCOPED_TRACE(text);
    const std::string internal = HostTextToInternal(text);
    ASSERT_EQ(ClipboardWrite(1, Characters(internal).data(), Characters(internal).size()), 0);
    std::optional<std::vector<uint8_t>> units = os::GetClipboardFlavor(os::kFlavorUnicode);
    ASSERT_TRUE(units);
    EXPECT_EQ(os::Utf8FromUtf16(*units), text);
    ASSERT_EQ(ClipboardRead(1, out.data(), 256), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data() + 16), Word(out.data() + 12)), internal);
  }
  os::ClearClipboard();
  os::PutClipboardFlavor(os::kFlavorUnicode, os::Utf16FromUtf8("from ⍬ther é"));
  ASSERT_EQ(ClipboardRead(1, out.data(), 256), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data() + 16), Word(out.data() + 12)),
            HostTextToInternal("from ⍬ther é"));
  const std::string nul = HostTextToInternal("a") + '\0';
  EXPECT_EQ(ClipboardWrite(1, Characters(nul).data(), Characters(nul).size()), xarray::kDomain);
}

TEST(ClipboardFlavors, LargeTextNeedsNoFixedBuffer) {
  const std::string big(3'000'000, 'q');
  const std::vector<uint8_t> value = Characters(big);
  ASSERT_EQ(ClipboardWrite(1, value.data(), value.size()), 0);
  std::vector<uint8_t> out(16 + big.size());
  EXPECT_EQ(ClipboardRead(1, out.data(), int64_t(out.size()) - 1), xarray::kWsFull);
  ASSERT_EQ(ClipboardRead(1, out.data(), int64_t(out.size())), 0);
  EXPECT_EQ(Word(out.data() + 12), big.size());
}

// The keys type their texts into the windows, which hold the screen's
// characters: each text is kept so and comes back as the program gave it,
// ⍬ and the other characters the host's one-byte set lacks among them; a
// character the screen would give back as another is refused with the
// reason, the keys before it set.
// The documents the desktop handed over come to the program as their names
// on the disc, each character as itself (a name beyond ASCII was read a
// byte of its UTF-8 at a time through the host's one-byte set).
TEST(SystemFamilyDocuments, PathsComeAsTheirCharacters) {
  class Handed final : public SystemFamilyHost {
   public:
    HostCallState& State() override { return state; }
    Settings* FrontEndSettings() override { return nullptr; }
    int TranslationPair() override { return kDefaultTranslationPair; }
    int ReadTypeahead(uint8_t*, int64_t) override { return 0; }
    int ReadMouse(uint8_t*, int64_t) override { return 0; }
    int ReadItemDialog(uint8_t*, int64_t) override { return 0; }
    std::vector<std::string> Documents() override { return {"/home/u/ws_⍬_ü", "/home/u/plain"}; }
    bool PrintRequested() override { return false; }
    int SetProgramCursor(int32_t) override { return 0; }
    int SetAplKeyboard(bool) override { return 0; }
    int RunPrintDialog(bool) override { return 0; }
    void SetFlag(int32_t, uint8_t) override {}
    HostCallState state;
  } host;
  std::vector<uint8_t> out(256);
  ASSERT_EQ(SystemInfoService(host, system_info::kDocumentPaths, 0, 0, out.data(), int64_t(out.size())), 0);
  const std::string paths(reinterpret_cast<const char*>(out.data() + 16), Word(out.data() + 12));
  std::string expected;
  for (const std::string& document : host.Documents()) {
    std::string colon;
    ASSERT_TRUE(HostPathConvert(document, PathForm::kColon, colon));
    EXPECT_NE(colon.find("ws_⍬_ü"), std::string::npos) << colon;
    expected += HostTextToInternal(colon) + '\r';
    break;
  }
  EXPECT_EQ(paths.substr(0, expected.size()), expected);
}

TEST(FunctionKeyTextsFamily, TextsCrossWholeOrAreRefusedWithTheReason) {
  const std::vector<std::string> given = {HostTextToInternal("⍬⍳ü∆⍙"), HostTextToInternal("ÄÖ⌹⍒ 2×⍳3\r"), "",
                                          HostTextToInternal("plain")};
  std::string all;
  for (size_t k = 0; k < 30; ++k) all += given[k % given.size()] + '\0';
  FunctionKeyTexts texts;
  std::string why;
  ASSERT_EQ(FunctionKeysWrite(texts, Characters(all).data(), Characters(all).size(), kDefaultTranslationPair, &why), 0);
  for (size_t k = 0; k < given.size(); ++k) {
    EXPECT_EQ(texts[k], InternalToScreenString(given[k])) << k;
    std::string back;
    ASSERT_EQ(FunctionKeyTextInternal(texts, int32_t(k + 1), back), 0);
    EXPECT_EQ(back, given[k]) << k;
  }
  std::vector<uint8_t> out(4096);
  ASSERT_EQ(FunctionKeysRead(texts, out.data(), 4096, kDefaultTranslationPair), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data() + 16), Word(out.data() + 12)), all);
  // The backspace the screen codes twice, in key 2's text.
  std::string bad = given[0] + '\0' + "A\x08" + '\0';
  for (int k = 2; k < 30; ++k) bad += '\0';
  FunctionKeyTexts fresh;
  EXPECT_EQ(FunctionKeysWrite(fresh, Characters(bad).data(), Characters(bad).size(), kDefaultTranslationPair, &why),
            xarray::kDomain);
  EXPECT_EQ(fresh[0], texts[0]);
  EXPECT_TRUE(fresh[1].empty());
  EXPECT_NE(why.find("A function key's text"), std::string::npos) << why;
}

TEST(FunctionKeyTextsFamily, TextsComeAndGoAsOneVectorOfZeroEndedTexts) {
  FunctionKeyTexts texts;
  std::vector<uint8_t> out(4096);
  // All keys empty: thirty zeros.
  ASSERT_EQ(FunctionKeysRead(texts, out.data(), 4096, kDefaultTranslationPair), 0);
  EXPECT_EQ(Word(out.data() + 12), 30u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data() + 16), 30), std::string(30, '\0'));
  // Thirty texts set keys 1 to 30 (F1 to F15, then with Shift); what
  // follows the thirtieth zero is ignored.
  std::string all;
  for (int k = 0; k < 30; ++k) all += std::string(size_t(k % 3), 'a' + k % 26) + '\0';
  all += "ignored";
  ASSERT_EQ(FunctionKeysWrite(texts, Characters(all).data(), Characters(all).size(),
                              kDefaultTranslationPair),
            0);
  EXPECT_EQ(texts[2], std::string(2, char(InternalToScreenChar('c'))));
  EXPECT_TRUE(texts[30].empty());
  ASSERT_EQ(FunctionKeysRead(texts, out.data(), 4096, kDefaultTranslationPair), 0);
  EXPECT_EQ(Word(out.data() + 12), all.size() - 7);
  // The room must hold 21 + the characters up to the last text's end.
  const int64_t needed = int64_t(20 + all.size() - 7);
  EXPECT_EQ(FunctionKeysRead(texts, out.data(), needed - 1, kDefaultTranslationPair),
            xarray::kWsFull);
  EXPECT_EQ(FunctionKeysRead(texts, out.data(), needed, kDefaultTranslationPair), 0);
  // Only 29 texts: keys 1 to 29 are set, then 12.
  FunctionKeyTexts fresh;
  std::string short29;
  for (int k = 0; k < 29; ++k) short29 += std::string("x") + '\0';
  EXPECT_EQ(FunctionKeysWrite(fresh, Characters(short29).data(), Characters(short29).size(),
                              kDefaultTranslationPair),
            xarray::kDomain);
  EXPECT_FALSE(fresh[28].empty());
  EXPECT_TRUE(fresh[29].empty());
  // A text of 500 characters for F1: 12 and nothing set; 499 is taken.
  FunctionKeyTexts none;
  std::string long1 = std::string(500, 'y') + '\0';
  for (int k = 1; k < 30; ++k) long1 += '\0';
  EXPECT_EQ(FunctionKeysWrite(none, Characters(long1).data(), Characters(long1).size(),
                              kDefaultTranslationPair),
            xarray::kDomain);
  EXPECT_TRUE(none[0].empty());
  long1.erase(0, 1);
  EXPECT_EQ(FunctionKeysWrite(none, Characters(long1).data(), Characters(long1).size(),
                              kDefaultTranslationPair),
            0);
  EXPECT_EQ(none[0].size(), 499u);
  // Anything but a character vector.
  EXPECT_EQ(FunctionKeysWrite(none, Integers({0}).data(), Integers({0}).size(),
                              kDefaultTranslationPair),
            xarray::kDomain);
}

TEST(SystemFamily, TheCatalogFolderEndsInColonA) {
  struct Case {
    std::string path;
    bool taken;
    std::string stored;
  };
  const Case cases[] = {{"Disk:Folder", true, "Disk:Folder:A"},
                        {"Disk:Folder:", true, "Disk:Folder:A"},
                        {"", true, ":A"},
                        {std::string(253, 'p'), true, std::string(253, 'p') + ":A"},
                        {std::string(254, 'p'), false, ""},
                        {std::string(253, 'p') + ":", true, std::string(253, 'p') + ":A"}};
  for (const Case& c : cases) {
    std::string stored;
    EXPECT_EQ(CatalogFolderPath(c.path, c.path.size(), stored),
              c.taken)
        << c.path.size();
    if (c.taken) EXPECT_EQ(stored, c.stored);
  }
}

// A front end that hands over documents and has no window.
class DocumentsHost final : public SystemFamilyHost {
 public:
  explicit DocumentsHost(std::vector<std::string> documents) : documents_(std::move(documents)) {}
  HostCallState& State() override { return state_; }
  Settings* FrontEndSettings() override { return nullptr; }
  int TranslationPair() override { return kDefaultTranslationPair; }
  int ReadTypeahead(uint8_t*, int64_t) override { return 88; }
  int ReadMouse(uint8_t*, int64_t) override { return 88; }
  int ReadItemDialog(uint8_t*, int64_t) override { return 88; }
  std::vector<std::string> Documents() override { return documents_; }
  bool PrintRequested() override { return false; }
  int SetProgramCursor(int32_t) override { return 0; }
  int SetAplKeyboard(bool) override { return 0; }
  int RunPrintDialog(bool) override { return 88; }
  void SetFlag(int32_t, uint8_t) override {}

 private:
  HostCallState state_;
  std::vector<std::string> documents_;
};

// The documents' paths reach the program as the names on the disc, a
// character for each one named beyond ASCII.
TEST(SystemFamily, TheDocumentsPathsComeAsTheirCharacters) {
  const std::vector<std::string> documents = {"/tmp/ws_\u236C_\u00FC", "/tmp/plain", "/tmp/h\u00F6m\u00E9/x y"};
  DocumentsHost host(documents);
  std::vector<uint8_t> result(4096);
  ASSERT_EQ(SystemInfoService(host, system_info::kDocumentPaths, 0, 0, result.data(), int64_t(result.size())), 0);
  std::string internal;
  ASSERT_EQ(XArrayGetRawText(result.data(), result.size(), internal, 4000), 0);
  std::string expected;
  for (const std::string& document : documents) {
    std::string colon;
    ASSERT_TRUE(HostPathConvert(document, PathForm::kColon, colon));
    expected += colon + "\r";
  }
  EXPECT_EQ(InternalToUtf8(internal), expected);
}

// The catalog's folder is the program's text: it reaches the disc as the
// folder's name there (it went as the interpreter's codes), and the names
// come back as their characters (they came as the bytes of their UTF-8),
// one the interpreter has no character for as the question mark, as every
// listing of a folder shows it.  A folder no file name can hold is refused
// with the reason.
TEST(SystemFamily, TheCatalogTakesAndGivesNamesAsTheirCharacters) {
  class Host final : public SystemFamilyHost {
   public:
    HostCallState& State() override { return state; }
    Settings* FrontEndSettings() override { return nullptr; }
    int TranslationPair() override { return kDefaultTranslationPair; }
    int ReadTypeahead(uint8_t*, int64_t) override { return 0; }
    int ReadMouse(uint8_t*, int64_t) override { return 0; }
    int ReadItemDialog(uint8_t*, int64_t) override { return 0; }
    std::vector<std::string> Documents() override { return {}; }
    bool PrintRequested() override { return false; }
    int SetProgramCursor(int32_t) override { return 0; }
    int SetAplKeyboard(bool) override { return 0; }
    int RunPrintDialog(bool) override { return 0; }
    void SetFlag(int32_t, uint8_t) override {}
    HostCallState state;
  } host;
  char scratch[] = "/tmp/zelkcatalogXXXXXX";
  ASSERT_NE(mkdtemp(scratch), nullptr);
  const std::vector<std::string> names = {"a_⍬⍳.txt", "b_é", "c_\xFF", "plain"};
  std::vector<uint8_t> out(4096);
  std::string expected;
  // A folder named in ASCII, and one beyond it, each holding the names.
  for (const std::filesystem::path& folder : {std::filesystem::path(scratch) / "ascii",
                                              std::filesystem::path(scratch) / "cat_⍬_ü"}) {
    std::filesystem::create_directory(folder);
    for (const std::string& name : names) std::ofstream(folder / name) << "x";
    std::string colon;
    ASSERT_TRUE(HostPathConvert(folder.string(), PathForm::kColon, colon));
    const std::vector<uint8_t> given = Characters(HostTextToInternal(colon));
    ASSERT_EQ(SystemStateService(host, system_state::kCatalogFolder, 0, 0, given.data(), given.size()), 0);
    ASSERT_EQ(SystemInfoService(host, system_info::kCatalog, 0, 0, out.data(), int64_t(out.size())), 0);
    EXPECT_EQ(Word(out.data() + 8) & 0xFFFF, 11u) << folder << ": a number, the folder was not found";
    const std::string listed(reinterpret_cast<const char*>(out.data() + 16), Word(out.data() + 12));
    expected.clear();
    for (const std::string& name : names) {
      std::string type = FileTypeOf((folder / name).string());
      if (type.size() != 4) type = "????";
      expected += HostTextToInternal(type) + HostTextToInternal(name) + '\r';
    }
    EXPECT_EQ(listed, expected) << folder;
  }
  // A NUL no file name holds: refused, the folder kept, the reason told.
  const std::vector<uint8_t> bad = Characters(HostTextToInternal(std::string("Disk:a\0b", 8)));
  EXPECT_EQ(SystemStateService(host, system_state::kCatalogFolder, 0, 0, bad.data(), bad.size()), xarray::kDomain);
  EXPECT_NE(host.state.failureReason.find("catalog"), std::string::npos) << host.state.failureReason;
  EXPECT_EQ(SystemInfoService(host, system_info::kCatalog, 0, 0, out.data(), int64_t(out.size())), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data() + 16), Word(out.data() + 12)), expected);
  std::filesystem::remove_all(scratch);
}

TEST(SystemFamily, TheSystemVersionComesFromTheKernelRelease) {
  int32_t words[5];
  SystemVersionWords(words);
  EXPECT_EQ(words[0], 2);
  EXPECT_GT(words[1], 0x0100);  // a kernel of release 1.0.0 or later
  EXPECT_EQ(words[2], 0);
  EXPECT_EQ(words[3], 0);
  EXPECT_EQ(words[4], 0);
}

}  // namespace
}  // namespace zelk::testing
