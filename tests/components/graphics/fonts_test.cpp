#include "components/graphics/fonts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/gfx_test_support.h"

namespace zelk {
namespace {

// An owner that records what it hears.
class Listener : public CFontOwner {
 public:
  std::vector<std::string> heard;
  void FontNameChanged() override { heard.push_back("name"); }
  void FontColorChanged() override { heard.push_back("colour"); }
  void FontSizeChanged() override { heard.push_back("size"); }
  void FontStyleChanged() override { heard.push_back("style"); }
};

class FontsTest : public ::testing::Test {
 protected:
  void SetUp() override { gfx::FontCatalog::SetShared(&gfx::testing::PinnedFonts()); }
  void TearDown() override { gfx::FontCatalog::SetShared(nullptr); }
};

TEST_F(FontsTest, SizeAndHeightShareOneField) {
  Listener owner;
  TFont& font = *owner.GetFont();
  EXPECT_EQ(font.SetSize(-12), 12);
  EXPECT_EQ(font.GetSize(), 12);
  EXPECT_EQ(font.SetHeight(-12), -12);
  EXPECT_EQ(font.GetHeight(), -12);
  EXPECT_EQ(owner.heard, (std::vector<std::string>{"size", "size"}));
  owner.heard.clear();
  font.SetSize(12);
  font.SetSize(12);  // unchanged: no second notification
  EXPECT_EQ(owner.heard, std::vector<std::string>{"size"});
}

// A font without a size of its own answers the line height of the default
// size, and keeps size 0 in its traits: what is drawn with them stays at the
// host's default size, however often the height was asked.
TEST_F(FontsTest, ADefaultSizeIsMeasuredWithoutChangingTheTraits) {
  Listener owner;
  TFont& font = *owner.GetFont();
  EXPECT_EQ(font.TextTraits()->size, 0);
  const gfx::FontMetrics& m = gfx::testing::PinnedFonts().Resolve(0, 12, 0).Metrics();
  int32_t lineHeight = m.ascent + m.descent + m.leading;
  EXPECT_EQ(font.GetSize(), lineHeight);
  EXPECT_EQ(font.GetHeight(), lineHeight);
  EXPECT_EQ(font.TextTraits()->size, 0);
  TextTraitsRecord traits;
  font.ToTextTraitsRecord(traits);
  EXPECT_EQ(traits.size, 0);
  EXPECT_TRUE(owner.heard.empty());
}

TEST_F(FontsTest, ChangesNotifyOnlyWhenSomethingChanges) {
  Listener owner;
  TFont& font = *owner.GetFont();
  font.SetColor(0);  // black already
  font.SetStyle(0);
  font.SetName(font.GetName());
  EXPECT_TRUE(owner.heard.empty());
  font.SetColor(0xFF8000);
  font.SetStyle(1);
  font.SetName("ZELK");
  EXPECT_EQ(owner.heard, (std::vector<std::string>{"colour", "style", "name"}));
  EXPECT_EQ(font.TextTraits()->font, gfx::kAplFontNumber);
  // A name the host does not know changes nothing.
  owner.heard.clear();
  font.SetName("No Such Face");
  EXPECT_EQ(font.GetName(), "ZELK");
  EXPECT_TRUE(owner.heard.empty());
  // Red 0, green 128, blue 255.
  font.SetColor(0x00FF8000);
  EXPECT_EQ(font.TextTraits()->foreColor, (gfx::RGBColor{0, 32768, 65535}));
  EXPECT_EQ(font.GetColor(), 0x00FF8000);
}

TEST_F(FontsTest, AssignCopiesWhatDiffersAndTellsTheOwner) {
  Listener owner;
  TFont source;
  source.SetName("Courier");
  source.SetSize(10);
  owner.GetFont()->Assign(source);
  EXPECT_EQ(owner.heard, std::vector<std::string>{"name"});
  owner.heard.clear();
  owner.GetFont()->Assign(source);  // equal: nothing
  EXPECT_TRUE(owner.heard.empty());
  source.angle = 900;
  owner.SetFont(source);
  EXPECT_EQ(owner.heard, std::vector<std::string>{"name"});
  EXPECT_EQ(owner.GetFont()->angle, 900);
  EXPECT_EQ(owner.GetFont()->GetName(), "Courier");
  EXPECT_EQ(owner.GetFont()->TextTraits()->font, source.TextTraits()->font);
  // A font without owner changes silently; the record's flags stay 111.
  TFont alone;
  alone.SetColor(0x123456);
  EXPECT_EQ(alone.TextTraits()->flags, kControlFontStyleFlags);
  EXPECT_EQ(alone.TextTraits()->mode, 1);
}

TEST_F(FontsTest, TextTraitsComeFromTheirSourceOrTheDefaults) {
  SetTextTraitsSource([](int16_t id) -> std::optional<TextTraitsRecord> {
    if (id != 130) return std::nullopt;
    TextTraitsRecord r;
    r.size = 9;
    r.style = 1;
    r.fontNumber = 4;
    r.color = {0xFFFF, 0, 0};
    return r;
  });
  Listener owner;
  TFont traits(&owner, 130);
  EXPECT_EQ(traits.TextTraits()->size, 9);
  EXPECT_EQ(traits.GetName(), "Monaco");  // no name in the record: the number's
  TFont missing(&owner, 131);
  EXPECT_EQ(missing.TextTraits()->size, 0);
  TextTraitsRecord out;
  traits.ToTextTraitsRecord(out);
  EXPECT_EQ(out.fontName[0], 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.fontName + 1), 6), "Monaco");
  SetTextTraitsSource(nullptr);
}

// The property objects reach the font's virtual operations, so a subclass's
// override serves them, and they assign between fonts through the getters.
TEST_F(FontsTest, PropertiesReachTheVirtualOperations) {
  class Doubling : public TFont {
   public:
    int32_t SetSize(int32_t size) override { return TFont::SetSize(size * 2); }
  };
  Doubling font;
  EXPECT_EQ(font.Size.Set(-7), 14);
  EXPECT_EQ(font.Height.Get(), 14);
  EXPECT_EQ(font.Style.Set(3), 3);
  EXPECT_EQ(font.GetStyle(), 3);
  font.Color.Set(0x00FF8000);
  EXPECT_EQ(font.TextTraits()->foreColor, (gfx::RGBColor{0x0000, 0x8000, 0xFFFF}));

  Listener owner;
  TFont& other = *owner.GetFont();
  other.Size.Assign(font.Size);  // through the override's getter: 14
  EXPECT_EQ(other.GetSize(), 14);
  other.Name.Set("Courier");
  EXPECT_EQ(other.Name.Get(), "Courier");
  other.Name.Set("No Such Font");  // unknown: nothing changes, nothing heard
  EXPECT_EQ(other.GetName(), "Courier");
  EXPECT_EQ(owner.heard, (std::vector<std::string>{"size", "name"}));
  // The framework record takes the name as a length-prefixed string.
  TextTraitsRecord record;
  other.ToTextTraitsRecord(record);
  EXPECT_EQ(record.fontName[0], 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.fontName + 1), 7), "Courier");
}

}  // namespace
}  // namespace zelk
