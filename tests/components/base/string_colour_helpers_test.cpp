#include "components/base/string_colour_helpers.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

TEST(StringHelpers, CaseInsensitiveComparisons) {
  struct Case {
    const char *a, *b;
    int expected;
  } cases[] = {
      {"Hello", "hELLO", 0}, {"abc", "abd", -1}, {"ab", "ABC", -67},  // the capital C is not lowered
      {"", "a", -97},        {"b", "", 98},      {"", "", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(StrICmp(c.a, c.b), c.expected) << c.a << " " << c.b;
  struct NCase {
    const char *a, *b;
    int n, expected;
  } ncases[] = {
      {"TextFile", "TEXT", 4, 0}, {"TextFile", "TEXT", 5, 70}, {"abc", "ABD", 2, 0},
      {"abc", "abd", 3, -1},      {"", "x", 0, 0},             {"", "x", 3, -120},
      {"abc", "xyz", 0, 0},
  };
  for (const NCase& c : ncases) EXPECT_EQ(StrNICmp(c.a, c.b, c.n), c.expected) << c.a << " " << c.b << " " << c.n;
}

TEST(ColourHelpers, ConversionsBetweenValuesAndRgb) {
  EXPECT_EQ(ColorToRGBColor(0x0000FF80), (gfx::RGBColor{32768, 65535, 0}));
  EXPECT_EQ(ColorToRGBColor(0x00FFFFFF), gfx::kWhite);
  EXPECT_EQ(ColorToRGBColor(0x7F000000), gfx::kBlack);  // the top byte is ignored
  EXPECT_EQ(RGBColorToColor({65535, 32768, 255}), 0x000080FF);
  for (int32_t v : {0x00000000, 0x00123456, 0x00FF00FF, 0x7F80FF01, int32_t(0xFFFFFFFF)})
    EXPECT_EQ(RGBColorToColor(ColorToRGBColor(v)), v & 0x00FFFFFF) << std::hex << v;
}

}  // namespace
}  // namespace zelk
