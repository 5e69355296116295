// Colour icons plotted at another size: a menu's 16-pixel place takes a
// 32-pixel icon shrunk with filtering, so that thin lines stay.
#include "components/graphics/color_icon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/port.h"

namespace zelk {
namespace {

// A one-bit 32 by 32 icon of a cross: both diagonals, one pixel wide.
std::unique_ptr<ColorIcon> Cross() {
  std::vector<uint8_t> bits(128, 0);
  auto set = [&](int32_t x, int32_t y) { bits[size_t(y) * 4 + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8)); };
  for (int32_t k = 0; k < 32; ++k) {
    set(k, k);
    set(31 - k, k);
  }
  return ColorIcon::ReadBlackAndWhite(bits);
}

// A white bitmap of the side with the cross plotted into all of it.
gfx::Bitmap Plotted(const ColorIcon& icon, int32_t side, bool dimmed) {
  gfx::Bitmap bitmap(side, side, 32);
  gfx::Port port(bitmap);
  port.RGBForeColor(gfx::kWhite);
  port.PaintRect({0, 0, side, side});
  icon.PlotScaled(port, {0, 0, side, side}, dimmed);
  return bitmap;
}

bool Darker(gfx::RGBColor c, uint16_t than) { return c.red < than && c.green < than && c.blue < than; }

TEST(ColorIcon, AShrunkCrossKeepsBothItsLines) {
  const auto icon = Cross();
  ASSERT_NE(icon, nullptr);
  const gfx::Bitmap small = Plotted(*icon, 16, false);
  for (int32_t k = 0; k < 16; ++k) {
    // Each pixel of either line covers two of its four source pixels.
    EXPECT_TRUE(Darker(small.GetPixel(k, k), 0xC000)) << "falling line at " << k;
    EXPECT_TRUE(Darker(small.GetPixel(15 - k, k), 0xC000)) << "rising line at " << k;
    EXPECT_FALSE(Darker(small.GetPixel(k, k), 0x4000)) << "half covered, grey at " << k;
  }
  // Away from the lines the white stays.
  EXPECT_EQ(small.GetPixel(0, 8), gfx::kWhite);
  EXPECT_EQ(small.GetPixel(8, 0), gfx::kWhite);
  EXPECT_EQ(small.GetPixel(4, 10), gfx::kWhite);
  // Dimmed, the lines are lighter but still there.
  const gfx::Bitmap dimmed = Plotted(*icon, 16, true);
  for (int32_t k = 0; k < 16; ++k) {
    EXPECT_TRUE(Darker(dimmed.GetPixel(15 - k, k), 0xFFFF)) << "dimmed rising line at " << k;
    EXPECT_FALSE(Darker(dimmed.GetPixel(15 - k, k), small.GetPixel(15 - k, k).red)) << k;
  }
}

TEST(ColorIcon, AtItsOwnSizeTheIconIsCopiedPixelForPixel) {
  const auto icon = Cross();
  ASSERT_NE(icon, nullptr);
  const gfx::Bitmap same = Plotted(*icon, 32, false);
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = 0; x < 32; ++x) {
      const bool line = x == y || x == 31 - y;
      EXPECT_EQ(same.GetPixel(x, y), line ? gfx::kBlack : gfx::kWhite) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace zelk
