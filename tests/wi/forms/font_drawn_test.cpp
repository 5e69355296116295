// Every class whose objects have a font draws its text in it: the object is
// drawn with a small font and with a large one, and its text's ink must
// grow with the font.  A class that gains a font member and is not in the
// table fails the test until it says what it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/framework/window.h"
#include "platform/os/window.h"
#include "wi/forms/forms_test_support.h"

namespace zelk::testing {
namespace {

constexpr int kFontMember = 21;

// What an object of each class with a font shows in it: the lines that
// give it text once it is made (named X there, under its parent); none for
// a class that draws no text of its own.
struct ShownText {
  const char* className;
  std::vector<std::string> lines;
  // The class of the parent it is made under (none: the form itself).
  const char* parentClass = nullptr;
  // The size of its text follows its own size, not the font's (a chart's
  // parts): only the font's face shows.
  bool sizedByItself = false;
};

// The line that gives most classes their text: its text, or its caption.
const std::string kText = "'F.X' ⎕WI 'text' 'Wg'", kCaption = "'F.X' ⎕WI 'caption' 'Wg'";
const ShownText kShownTexts[] = {
    {"Edit", {kText}},
    {"Document", {kText}},
    {"Button", {kCaption}},
    {"Check", {kCaption}},
    {"Radio", {kCaption}},
    {"Label", {kCaption}},
    {"List", {"'F.X' ⎕WI 'list' (2 2⍴'WgWg')"}},
    {"Combo", {"'F.X' ⎕WI 'list' (2 2⍴'WgWg') ⋄ 'F.X' ⎕WI 'value' 1"}},
    {"Frame", {kCaption}},
    {"RichEdit", {kText}},
    {"Tree", {"'F.X' ⎕WI 'list' (⊃(0 1 'Wg')(0 1 'Wg'))"}},
    {"Grid", {"'F.X' ⎕WI 'text' 1 1 'Wg'"}},
    {"ToolButton", {kCaption}},
    {"Chart", {kCaption + " ⋄ 'F.X.A' ⎕WI 'New' 'Series' ('values' (1 4 2)) ('caption' 'Wg')"}, nullptr, true},
    // A page's tab is drawn by its selector, which has no font member.
    {"Page", {}, "Selector"},
};

class FontDrawn : public FormSessionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FormSessionTest::SetUp());
    // Pixels throughout.
    ASSERT_TRUE(Type("'#' ⎕WI 'scale' 3 ⋄ 'F' ⎕WI 'New' 'Form' ('where' 40 40 260 420) ('caption' 'Fonts')"));
  }

  // The pixels of the object's control as the form's window holds them now
  // (its own border left out); empty when the control is not shown.
  std::vector<uint32_t> Drawn(const std::string& path) {
    LPane* pane = PaneOf(path);
    LWindow* window = pane != nullptr ? pane->GetWindow() : nullptr;
    if (window == nullptr || !pane->IsVisible()) return {};
    window->UpdatePort();
    os::Window& system = *window->GetSystemWindow();
    const std::vector<uint32_t> pixels = system.Snapshot();
    const int32_t width = system.ContentBounds().Width();
    // A window of its own (a Document) is taken whole.
    const os::Rect r = pane == window ? os::RectFromSize(0, 0, width, system.ContentBounds().Height())
                                      : pane->CalcPortFrameRect();
    std::vector<uint32_t> inside;
    for (int32_t y = r.top + 3; y < r.bottom - 3; ++y)
      for (int32_t x = r.left + 3; x < r.right - 3; ++x) inside.push_back(pixels[size_t(y) * size_t(width) + size_t(x)]);
    return inside;
  }

  std::vector<uint32_t> DrawnInFont(const std::string& path, const std::string& name, int size) {
    EXPECT_TRUE(Type("'" + path + "' ⎕WI 'font' ('" + name + "' " + std::to_string(size) + ")"));
    EXPECT_TRUE(h.Settle());
    return Drawn(path);
  }

  // The pixels darker than the faces of the controls: ink (the text of a
  // control in a window that is not in front is grey).
  static int Ink(const std::vector<uint32_t>& pixels) {
    return int(std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) {
      return (((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF)) / 10 < 0xB0;
    }));
  }
};

TEST_F(FontDrawn, EveryClassWithAFontDrawsItsTextInIt) {
  std::map<std::string, const ShownText*> known, parents;
  for (const ShownText& text : kShownTexts) {
    known[text.className] = &text;
    if (text.parentClass != nullptr) parents[text.className] = &text;
  }
  int checked = 0;
  for (const MadeClass& kind : MadeClasses()) {
    const std::string& name = kind.name;
    const auto parent = parents.find(name);
    if (parent == parents.end() && !kind.inForm) continue;
    SCOPED_TRACE(name);
    std::string path = "F.X";
    if (parent != parents.end()) {
      ASSERT_TRUE(Type("'F.P' ⎕WI 'New' '" + std::string(parent->second->parentClass) + "' ('where' 10 10 120 240)"));
      path = "F.P.X";
    }
    const size_t mark = h.SessionText().size();
    ASSERT_TRUE(Type("'" + path + "' ⎕WI 'New' '" + name + "'"));
    QwiObj* object = Find(path);
    const bool made = h.SessionText().find("ERROR", mark) == std::string::npos && object != nullptr;
    // In its place (an object that has none refuses it).
    if (made) ASSERT_TRUE(Type("'" + path + "' ⎕WI 'where' 10 10 120 240"));
    if (made && DescriptionOf(*object).members[kFontMember] != 0) {
      const auto shown = known.find(name);
      EXPECT_NE(shown, known.end()) << name << " has a font: say in the table what text it shows";
      if (shown != known.end() && !shown->second->lines.empty()) {
        const ShownText& text = *shown->second;
        for (std::string line : text.lines) {
          for (size_t at = line.find("'F.X"); at != std::string::npos; at = line.find("'F.X", at + 1))
            line.replace(at + 1, 3, path);
          ASSERT_TRUE(Type(line)) << line;
        }
        const std::vector<uint32_t> small = DrawnInFont(path, "DejaVu Sans", 10);
        const std::vector<uint32_t> large = DrawnInFont(path, "DejaVu Serif", 30);
        ASSERT_FALSE(small.empty());
        // The text in another face three times the size: the drawing
        // changes (a control that fits its text grows), and holds more ink.
        size_t changed = 0;
        if (small.size() != large.size())
          changed = std::max(small.size(), large.size());
        else
          for (size_t k = 0; k < small.size(); ++k) changed += small[k] != large[k];
        EXPECT_GT(changed, 100u) << "the drawing does not change with the font";
        if (!text.sizedByItself)
          EXPECT_GT(Ink(large), Ink(small) + 50) << "ink in 10 points " << Ink(small) << ", in 30 " << Ink(large);
        ++checked;
      }
      if (shown != known.end()) known.erase(shown);
    }
    if (made) ASSERT_TRUE(Type("'" + path + "' ⎕WI 'Delete'"));
    if (parent != parents.end()) ASSERT_TRUE(Type("'F.P' ⎕WI 'Delete'"));
  }
  for (const auto& [name, text] : known) ADD_FAILURE() << name << " is in the table but has no font member here";
  EXPECT_GE(checked, 10);
}

}  // namespace
}  // namespace zelk::testing
