// The menu family's services on a task's menus, without windows: the menu
// text, the sub-functions' answers and errors, the order numbers and the
// choice.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/program_menus.h"
#include "base/unicode_map.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "host/exchange/host_text.h"
#include "wi/hostcalls/host_menus.h"

namespace zelk {
namespace {

// A menu text as the interpreter hands it: host text in internal
// characters ("\r" and "\x1b" as the interpreter's CR and ESC).
std::string Internal(const std::string& host) {
  std::string text;
  for (char c : host) text += char(UnicodeToInternalChar(uint8_t(c) < 0x80 ? uint32_t(uint8_t(c)) : uint32_t('?')));
  return text;
}

std::vector<uint8_t> CharacterVector(const std::string& internal) {
  std::vector<uint8_t> value(16 + internal.size() + 4, 0);
  const uint32_t length = uint32_t(16 + internal.size()), type = xarray::kCharacterVectorType,
                 count = uint32_t(internal.size());
  std::memcpy(value.data() + 4, &length, 4);
  std::memcpy(value.data() + 8, &type, 4);
  std::memcpy(value.data() + 12, &count, 4);
  std::memcpy(value.data() + 16, internal.data(), internal.size());
  return value;
}

std::vector<uint8_t> Integers(std::vector<int32_t> values) {
  std::vector<uint8_t> value(16 + 4 * values.size() + 4, 0);
  XArrayMakeIntVector(value.data(), values.data(), values.size(), int64_t(value.size()));
  return value;
}

struct TextCase {
  const char* name;
  std::string text;
  int code;
  std::string title;
  std::vector<std::string> items;
};

TEST(ProgramMenuText, TitlesItemsAndTheirErrors) {
  const std::string longest(255, 'x'), tooLong(256, 'x');
  std::string manyItems = "T";
  for (int k = 0; k < 32767; ++k) manyItems += "<a";
  manyItems += "<";
  const std::vector<TextCase> cases{
      {"less-than separators", "File<Open<Close", 0, "File", {"Open", "Close"}},
      {"CR separators", "File\rOpen\rClose", 0, "File", {"Open", "Close"}},
      {"an empty title", "<Open", 0, "", {"Open"}},
      {"two separators make no empty item", "File<<Open<", 0, "File", {"Open"}},
      {"a style mark does not end the item", "File<\x1b<BBold<Plain", 0, "File", {"Bold", "Plain"}},
      {"a semicolon parts items", "Edit<Cut;Copy", 0, "Edit", {"Cut", "Copy"}},
      {"the longest title", longest + "<a", 0, longest, {"a"}},
      {"the longest item", "T<" + longest, 0, "T", {longest}},
      {"no separator", "File", 12, "", {}},
      {"empty", "", 12, "", {}},
      {"a title too long", tooLong + "<a", 20, "", {}},
      {"an item too long", "T<" + tooLong, 12, "", {}},
      {"an ESC cut short", "T<a\x1b<", 12, "", {}},
      {"too many items", manyItems + "a", 12, "", {}},
  };
  for (const TextCase& c : cases) {
    ProgramMenu menu;
    const std::string internal = Internal(c.text);
    EXPECT_EQ(ParseProgramMenuText(reinterpret_cast<const uint8_t*>(internal.data()), internal.size(), 0, menu),
              c.code)
        << c.name;
    if (c.code != 0) continue;
    EXPECT_EQ(menu.title, c.title) << c.name;
    std::vector<std::string> items;
    for (const ProgramMenuItem& item : menu.items) items.push_back(item.text);
    EXPECT_EQ(items, c.items) << c.name;
  }
}

// The menus are drawn in the screen set, as every control's text is: ⍬
// and the line-drawing characters, which the host set has no code for,
// keep theirs (through the host set they became another character or none).
TEST(ProgramMenuText, TitlesAndItemsKeepEveryCharacterTheScreenShows) {
  const std::string title = HostTextToInternal("Grüße ⍬┌"), item = HostTextToInternal("a⍬b ü");
  const std::string internal = title + Internal("<") + item;
  ProgramMenu menu;
  ASSERT_EQ(ParseProgramMenuText(reinterpret_cast<const uint8_t*>(internal.data()), internal.size(), 0, menu), 0);
  EXPECT_EQ(ScreenToInternalString(menu.title), title);
  ASSERT_EQ(menu.items.size(), 1u);
  EXPECT_EQ(ScreenToInternalString(menu.items[0].text), item);
}

TEST(ProgramMenuText, MarksWithinAnItem) {
  ProgramMenu menu;
  const std::string internal = Internal("Tools<Run/J<(Grey<Mark!x<^1Icon");
  ASSERT_EQ(ParseProgramMenuText(reinterpret_cast<const uint8_t*>(internal.data()), internal.size(), 0, menu), 0);
  ASSERT_EQ(menu.items.size(), 4u);
  EXPECT_EQ(menu.items[0].text, "Run");
  EXPECT_EQ(menu.items[0].key, 'J');
  EXPECT_EQ(menu.items[1].text, "Grey");
  EXPECT_FALSE(menu.items[1].enabled);
  EXPECT_EQ(menu.items[2].text, "Mark");
  EXPECT_TRUE(menu.items[2].checked);
  EXPECT_EQ(menu.items[3].text, "Icon");
}

class MenuFamily : public ::testing::Test {
 protected:
  int Write(int32_t sub, const std::vector<uint8_t>& value, int32_t a2 = 0, int32_t a3 = 0) {
    return MenuService(menus, sequence, 0, sub, a2, a3, value.data(), value.size());
  }
  int Define(int32_t sub, const std::string& text, int32_t a2 = 0, int32_t a3 = 0) {
    return Write(sub, CharacterVector(Internal(text)), a2, a3);
  }
  std::vector<int32_t> Ids() {
    std::vector<int32_t> ids;
    for (const ProgramMenu& menu : menus.Snapshot().menus) ids.push_back(menu.id);
    return ids;
  }
  ProgramMenus menus;
  int64_t sequence = 0;
};

TEST_F(MenuFamily, OwnMenusTakeSequenceNumbersAndAreReplacedInPlaceOfTheOld) {
  ASSERT_EQ(Define(13, "B<b"), 0);
  ASSERT_EQ(Define(11, "A<a"), 0);
  ASSERT_EQ(Define(13, "B<b2"), 0);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{11, 13}));
  const ProgramMenuBar bar = menus.Snapshot();
  EXPECT_EQ(bar.menus[0].sequence, 1);
  EXPECT_EQ(bar.menus[1].sequence, 2);
  // A failed definition has already taken the old menu out.
  EXPECT_EQ(Define(11, "A"), 12);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{13}));
  EXPECT_EQ(Write(12, Integers({1, 2})), 12) << "not a character vector";
  // Removing everything starts the numbers again.
  EXPECT_EQ(Write(101, {}), 0);
  EXPECT_TRUE(menus.Empty());
  EXPECT_EQ(sequence, 0);
}

TEST_F(MenuFamily, AddedMenusGoInFrontOfAnotherOrAtTheEnd) {
  ASSERT_EQ(Define(10, "A<a"), 0);
  EXPECT_EQ(Define(107, "Z<z", 25, 10), 0);
  EXPECT_EQ(Define(107, "Y<y", 26, 0), 0);
  EXPECT_EQ(Define(107, "X<x", 27, 77), 0) << "in front of a menu not there: at the end";
  EXPECT_EQ(Ids(), (std::vector<int32_t>{25, 10, 26, 27}));
  EXPECT_EQ(menus.Snapshot().menus[0].sequence, -1) << "not kept";
  EXPECT_EQ(Define(107, "W<w", 15, 0), 12);
  EXPECT_EQ(Define(107, "W<w", 100, 0), 12);
  EXPECT_EQ(Define(107, "", 30, 0), 0);
  EXPECT_EQ(Ids().size(), 4u) << "an empty text adds nothing";
  EXPECT_EQ(Define(107, "W", 30, 0), 12);
}

TEST_F(MenuFamily, EnableCheckRemoveAndHide) {
  ASSERT_EQ(Define(12, "T<a<b"), 0);
  struct Case {
    int32_t sub;
    std::vector<int32_t> values;
    int code;
  } cases[] = {
      {105, {12, 2, 0}, 0}, {106, {12, 1, 1}, 0}, {105, {12, 0, 0}, 0}, {105, {13, 1, 1}, 88},
      {106, {12, 3, 1}, 12}, {105, {12, -1, 1}, 12}, {105, {12, 1}, 20}, {106, {12, 1, 1, 1}, 20},
  };
  for (const Case& c : cases) EXPECT_EQ(Write(c.sub, Integers(c.values)), c.code) << c.sub;
  EXPECT_EQ(Write(105, CharacterVector("abc")), 12);
  ProgramMenu menu = menus.Snapshot().menus[0];
  EXPECT_FALSE(menu.items[1].enabled);
  EXPECT_TRUE(menu.items[0].checked);
  EXPECT_FALSE(menu.enabled);

  EXPECT_EQ(Write(104, Integers({3})), 0);
  EXPECT_EQ(menus.Snapshot().hiddenMenus, 8u);
  EXPECT_EQ(Write(104, Integers({40})), 0) << "a menu not there";
  EXPECT_EQ(Write(104, Integers({12})), 0);
  EXPECT_TRUE(Ids().empty());
  EXPECT_EQ(Write(104, Integers({1, 2})), 12);
  EXPECT_EQ(Write(104, CharacterVector("a")), 12);
  EXPECT_EQ(Write(109, {}), 24);
}

TEST_F(MenuFamily, TheChoiceIsReadOnce) {
  uint8_t result[64] = {};
  menus.RecordChoice(12, 3);
  ASSERT_EQ(MenuChoiceQuery(menus, 100, result, sizeof result), 0);
  int32_t values[2] = {};
  uint32_t count = 0;
  ASSERT_EQ(XArrayGetIntVector(result, sizeof result, values, 2, count), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(values[0], 12);
  EXPECT_EQ(values[1], 3);
  ASSERT_EQ(MenuChoiceQuery(menus, 100, result, sizeof result), 0);
  ASSERT_EQ(XArrayGetIntVector(result, sizeof result, values, 2, count), 0);
  EXPECT_EQ(values[0], 0);
  EXPECT_EQ(values[1], 0);
  menus.RecordChoice(12, 3);
  EXPECT_EQ(MenuChoiceQuery(menus, 100, result, 23), 4);
  EXPECT_EQ(MenuChoiceQuery(menus, 101, result, sizeof result), 24);
  // Emptying the bar forgets the choice too.
  EXPECT_EQ(Write(103, {}), 0);
  ASSERT_EQ(MenuChoiceQuery(menus, 100, result, sizeof result), 0);
  ASSERT_EQ(XArrayGetIntVector(result, sizeof result, values, 2, count), 0);
  EXPECT_EQ(values[0], 0);
}

}  // namespace
}  // namespace zelk
