// The port's pixel rules: transfer modes, raster operations, patterns,
// clipping, bits, scrolling, pixel depths and text widths.
#include <gtest/gtest.h>

#include <string>

#include "platform/gfx/gfx_test_support.h"
#include "platform/gfx/port.h"

namespace zelk::gfx {
namespace {

using testing::PinnedFonts;

constexpr RGBColor kRed{0xFFFF, 0, 0};
constexpr RGBColor kBlue{0, 0, 0xFFFF};
constexpr RGBColor kGreen{0, 0xFFFF, 0};

// One pixel painted over green with a fore of red and a back of blue, for
// a pattern bit of 1 and of 0.
TEST(Port, TransferModesOnPatternBits) {
  const RGBColor invertedGreen{0xFFFF, 0, 0xFFFF};
  struct Case {
    int16_t mode;
    RGBColor ifSet, ifClear;
  } cases[] = {
      {patCopy, kRed, kBlue},          {patOr, kRed, kGreen},
      {patXor, invertedGreen, kGreen}, {patBic, kBlue, kGreen},
      {notPatCopy, kBlue, kRed},       {notPatOr, kGreen, kRed},
      {notPatXor, kGreen, invertedGreen}, {notPatBic, kGreen, kBlue},
      {srcCopy, kRed, kBlue},          {srcXor, invertedGreen, kGreen},
  };
  for (const Case& c : cases) {
    for (bool set : {true, false}) {
      Bitmap bitmap(1, 1, 32);
      Port port(bitmap, PinnedFonts());
      port.RGBForeColor(kGreen);
      port.PaintRect({0, 0, 1, 1});
      port.RGBForeColor(kRed);
      port.RGBBackColor(kBlue);
      port.PenMode(c.mode);
      port.PenPat(set ? kBlackPattern : kWhitePattern);
      port.PaintRect({0, 0, 1, 1});
      EXPECT_EQ(bitmap.GetPixel(0, 0), set ? c.ifSet : c.ifClear) << "mode " << c.mode << " bit " << set;
    }
  }
}

// Raster operation k's truth table is k - 1: bit (2p + d) of it gives the
// result for pen bit p and screen bit d.  Pen 0b1100 and screen 0b1010
// meet all four combinations in one channel.
TEST(Port, SixteenRasterOperationsFollowTheirTruthTables) {
  for (int code = 1; code <= 16; ++code) {
    Bitmap bitmap(1, 1, 32);
    Port port(bitmap, PinnedFonts());
    port.RGBForeColor({0x0A0A, 0, 0});  // screen red 0x0A
    port.PaintRect({0, 0, 1, 1});
    port.RGBForeColor({0x0C0C, 0, 0});  // pen red 0x0C
    port.PenMode(RasterOpMode(code));
    port.PaintRect({0, 0, 1, 1});
    int table = code - 1, expected = 0;
    for (int bit = 0; bit < 4; ++bit) {
      int p = (0x0C >> bit) & 1, d = (0x0A >> bit) & 1;
      if ((table >> (2 * p + d)) & 1) expected |= 1 << bit;
    }
    // The high nibble: pen 0, screen 0 → table bit 0.
    if (table & 1) expected |= 0xF0;
    EXPECT_EQ(bitmap.GetPixel(0, 0).red >> 8, expected) << "raster operation " << code;
  }
}

TEST(Port, XorDrawnTwiceRestoresEveryDepth) {
  for (int depth : {1, 8, 16, 32}) {
    Bitmap bitmap(40, 30, depth);
    Port port(bitmap, PinnedFonts());
    port.RGBForeColor({0x3333, 0x6666, 0x9999});
    port.PaintOval({2, 2, 25, 35});
    Bitmap before = bitmap;
    port.PenMode(patXor);
    port.PenSize(2, 2);
    port.FrameRect({5, 5, 20, 30});
    port.TextMode(srcXor);
    port.MoveTo(3, 20);
    port.DrawString("Xor");
    EXPECT_NE(bitmap.GetPixel(5, 5), before.GetPixel(5, 5)) << depth;
    port.FrameRect({5, 5, 20, 30});
    port.MoveTo(3, 20);
    port.DrawString("Xor");
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x)
        ASSERT_EQ(bitmap.GetPixel(x, y), before.GetPixel(x, y)) << "depth " << depth << " at " << x << "," << y;
  }
}

// Patterns follow the target's pixels whatever the origin, so neighbouring
// panes join seamlessly; the clip stays in local coordinates.
TEST(Port, PatternsAlignToTheTargetAndClipsMoveWithTheOrigin) {
  Bitmap a(16, 8, 32), b(16, 8, 32);
  Port pa(a, PinnedFonts()), pb(b, PinnedFonts());
  pa.FillRect({0, 0, 8, 16}, kGrayPattern);
  pb.SetOrigin(-3, 5);
  pb.FillRect({5, -3, 13, 13}, kGrayPattern);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(a.GetPixel(x, y), b.GetPixel(x, y)) << x << "," << y;

  Bitmap c(20, 20, 32);
  Port pc(c, PinnedFonts());
  pc.ClipRect({0, 0, 5, 5});
  pc.SetOrigin(-10, -10);  // local (0, 0) is now device (10, 10)
  pc.PaintRect({-10, -10, 10, 10});
  EXPECT_EQ(c.GetPixel(12, 12), kBlack);
  EXPECT_EQ(c.GetPixel(15, 15), kWhite);
  EXPECT_EQ(c.GetPixel(2, 2), kWhite);
  EXPECT_EQ(pc.GetCPixel(4, 4), kBlack);

  // A limit holds whatever clip is set after it, in device coordinates,
  // until it is lifted.
  Bitmap d(20, 20, 32);
  Port pd(d, PinnedFonts());
  pd.LimitTo(Rect{0, 0, 10, 10});
  pd.SetOrigin(-5, -5);
  pd.SetClip(Region::WideOpen());
  pd.PaintRect({-5, -5, 15, 15});
  EXPECT_EQ(d.GetPixel(9, 9), kBlack);
  EXPECT_EQ(d.GetPixel(10, 10), kWhite);
  EXPECT_EQ(d.GetPixel(15, 2), kWhite);
  pd.LimitTo(std::nullopt);
  pd.PaintRect({-5, -5, 15, 15});
  EXPECT_EQ(d.GetPixel(15, 15), kBlack);
}

TEST(Port, PixelsReadBackQuantisedToTheDepth) {
  struct Case {
    int depth;
    RGBColor in, out;
  } cases[] = {
      {32, {0x1234, 0x5678, 0x9ABC}, {0x1212, 0x5656, 0x9A9A}},
      {16, {0x1234, 0x5678, 0x9ABC}, {0x1084, 0x5294, 0x9CE7}},
      {8, {0xFFFF, 0, 0}, {0xFFFF, 0, 0}},
      {8, {0x3000, 0x3300, 0x3333}, {0x3333, 0x3333, 0x3333}},
      {1, {0x7000, 0x7000, 0x7000}, kBlack},
      {1, {0x9000, 0x9000, 0x9000}, kWhite},
  };
  for (const Case& c : cases) {
    Bitmap bitmap(2, 2, c.depth);
    Port port(bitmap, PinnedFonts());
    port.SetCPixel(1, 1, c.in);
    EXPECT_EQ(port.GetCPixel(1, 1), c.out) << "depth " << c.depth;
    EXPECT_EQ(port.GetCPixel(0, 0), kWhite);
  }
}

TEST(Port, CopyBitsScalesColourisesAndMasks) {
  Bitmap src(2, 2, 32);
  src.SetPixel(0, 0, kBlack);
  src.SetPixel(1, 1, kRed);
  Bitmap dst(4, 4, 32);
  Port port(dst, PinnedFonts());
  port.CopyBits(src, src.Bounds(), {0, 0, 4, 4}, srcCopy);
  EXPECT_EQ(dst.GetPixel(1, 1), kBlack);  // each source pixel doubled
  EXPECT_EQ(dst.GetPixel(2, 1), kWhite);
  EXPECT_EQ(dst.GetPixel(3, 3), kRed);
  // Colourised: black takes the fore colour, white the back colour.
  port.RGBForeColor(kBlue);
  port.RGBBackColor(kGreen);
  port.CopyBits(src, src.Bounds(), {0, 0, 4, 4}, srcCopy);
  EXPECT_EQ(dst.GetPixel(0, 0), kBlue);
  EXPECT_EQ(dst.GetPixel(3, 0), kGreen);
  // srcOr keeps the destination under white source pixels; a mask region
  // limits the copy.
  port.RGBForeColor(kBlack);
  port.RGBBackColor(kWhite);
  dst.Fill(kRed);
  Region mask(Rect{0, 0, 4, 2});
  port.CopyBits(src, src.Bounds(), {0, 0, 4, 4}, srcOr, &mask);
  EXPECT_EQ(dst.GetPixel(0, 0), kBlack);
  EXPECT_EQ(dst.GetPixel(3, 0), kRed);
  EXPECT_EQ(dst.GetPixel(0, 3), kRed);  // outside the mask
  // srcXor inverts under black source pixels.
  dst.Fill(kWhite);
  port.CopyBits(src, src.Bounds(), {0, 0, 4, 4}, srcXor);
  EXPECT_EQ(dst.GetPixel(0, 0), kBlack);
  EXPECT_EQ(dst.GetPixel(3, 0), kWhite);
}

// A plain copy of the same size into 32-bit pixels goes a row at a time:
// every pixel as the pixel rules give it one by one, from 16-bit and 32-bit
// sources, with the source rectangle reaching past the source (white there),
// a destination offset by the port's origin and a clip of two rectangles.
TEST(Port, SameSizeCopiesMatchThePixelByPixelRule) {
  for (int depth : {16, 32}) {
    Bitmap src(37, 23, depth);
    for (int32_t y = 0; y < src.Height(); ++y)
      for (int32_t x = 0; x < src.Width(); ++x) src.WritePixel32(x, y, uint32_t(y * 40503u + x * 2654435761u));
    const Rect source{-3, -5, 27, 45};  // 30 rows by 50 columns, partly outside
    const Rect target{4, 6, 34, 56};
    Bitmap dst(64, 48, 32), expected(64, 48, 32);
    dst.Fill(kGreen);
    expected.Fill(kGreen);
    Port port(dst, PinnedFonts());
    port.SetOrigin(2, 1);
    Region clip(Rect{0, 0, 20, 40});
    clip.Union(Region(Rect{22, 10, 40, 30}));
    port.SetClip(clip);
    port.CopyBits(src, source, target, srcCopy);
    // The rule, pixel by pixel, in device coordinates (origin 2 across, 1 down).
    for (int32_t y = 0; y < expected.Height(); ++y)
      for (int32_t x = 0; x < expected.Width(); ++x) {
        const int32_t lx = x + 2, ly = y + 1;
        if (!clip.Contains({lx, ly}) || !target.Contains({lx, ly})) continue;
        expected.WritePixel32(x, y, src.ReadPixel32(source.left + lx - target.left, source.top + ly - target.top));
      }
    for (int32_t y = 0; y < dst.Height(); ++y)
      for (int32_t x = 0; x < dst.Width(); ++x)
        ASSERT_EQ(dst.ReadPixel32(x, y), expected.ReadPixel32(x, y)) << "depth " << depth << " at " << x << "," << y;
  }
}

TEST(Port, CopyMaskCopiesWhereTheMaskIsDark) {
  Bitmap src(4, 4, 32), mask(4, 4, 1), dst(8, 8, 32);
  src.Fill(kRed);
  mask.SetPixel(0, 0, kBlack);
  mask.SetPixel(3, 3, kBlack);
  Port port(dst, PinnedFonts());
  port.CopyMask(src, mask, src.Bounds(), mask.Bounds(), {0, 0, 8, 8});  // scaled twice
  EXPECT_EQ(dst.GetPixel(0, 0), kRed);
  EXPECT_EQ(dst.GetPixel(1, 1), kRed);
  EXPECT_EQ(dst.GetPixel(2, 0), kWhite);
  EXPECT_EQ(dst.GetPixel(7, 7), kRed);
  EXPECT_EQ(dst.GetPixel(5, 5), kWhite);
}

TEST(Port, ScrollRectMovesPixelsAndReturnsTheVacatedArea) {
  for (int depth : {8, 32}) {
    Bitmap bitmap(10, 10, depth);
    Port port(bitmap, PinnedFonts());
    port.SetCPixel(2, 2, kBlack);
    port.SetCPixel(8, 8, kBlack);  // outside the scrolled rectangle
    Region update;
    port.ScrollRect({0, 0, 6, 6}, 3, 1, &update);
    EXPECT_EQ(port.GetCPixel(5, 3), kBlack) << depth;
    EXPECT_EQ(port.GetCPixel(2, 2), kWhite) << depth;
    EXPECT_EQ(port.GetCPixel(8, 8), kBlack) << depth;
    Region expected = Region(Rect{0, 0, 6, 6}) - Region(Rect{1, 3, 6, 6});
    EXPECT_TRUE(update == expected) << depth;
  }
  // Only the visible part scrolls: what the clip hid comes back as update.
  Bitmap bitmap(10, 10, 32);
  Port port(bitmap, PinnedFonts());
  port.ClipRect({0, 0, 5, 10});
  Region update;
  port.ScrollRect({0, 0, 10, 10}, 0, -2, &update);
  EXPECT_TRUE(update == Region(Rect{3, 0, 5, 10}));
}

TEST(Port, TextWidthIsATableSumThatHoldsWideRuns) {
  Bitmap bitmap(1, 1, 32);
  Port port(bitmap, PinnedFonts());
  port.TextFont(kAplFontNumber);
  port.TextSize(12);
  std::string line = "Hello, APL world";
  int32_t sum = 0;
  for (char c : line) sum += port.CharWidth(uint8_t(c));
  EXPECT_EQ(port.StringWidth(line), sum);
  EXPECT_EQ(port.StringWidth(line), port.StringWidth(line));
  // A monospaced face: every printing character has one width.
  EXPECT_EQ(port.CharWidth('i'), port.CharWidth('W'));
  EXPECT_EQ(port.CharWidth('i'), 7);
  std::string wide(10000, 'W');
  EXPECT_EQ(port.StringWidth(wide), 70000);
  port.TextFace(kBold);
  EXPECT_EQ(port.CharWidth('W'), 8);
  // Drawing moves the pen by the width.
  port.MoveTo(5, 10);
  port.DrawString("abc");
  EXPECT_EQ(port.GetPen().h, 5 + port.StringWidth("abc"));
}

// Characters the face lacks come from the APL face, so every host
// character that has a Unicode character has a glyph.
TEST(Port, GlyphsFallBackToTheAplFace) {
  FontCatalog& fonts = PinnedFonts();
  const Font& serif = fonts.Resolve(20, 12, 0);
  const std::string iota = testing::HostText("⍳");
  const GlyphEntry& e = serif.Entry(uint8_t(iota[0]));
  EXPECT_NE(e.glyph, 0u);
  EXPECT_EQ(e.face, fonts.AplFont(12).PrimaryFace());
  EXPECT_NE(serif.Entry('a').face, e.face);
}

// Text drawn at ever new sizes (as a damaged picture may ask) lets go of
// the glyph masks kept once they pass their budget, rather than holding
// every size it ever drew; text drawn after draws as before.
TEST(FontCatalog, GlyphMasksKeptStayWithinTheirBudget) {
  FontCatalog fonts(ZELK_TESTS_DIR "/platform/gfx/fonts.conf");
  auto draw = [&](int32_t size, const std::string& text) {
    Bitmap bitmap(40, 30, 32);
    Port port(bitmap, fonts);
    port.TextFont(kAplFontNumber);
    port.TextSize(size);
    port.MoveTo(2, 20);
    port.DrawString(text);
    std::string pixels;
    for (int32_t y = 0; y < bitmap.Height(); ++y)
      pixels.append(reinterpret_cast<const char*>(bitmap.Row(y)), size_t(bitmap.RowBytes()));
    return pixels;
  };
  const std::string before = draw(14, "Ag");
  const std::string run = "ABCDEFGH";
  size_t largest = 0;
  for (int32_t size = 2048; size > 1700; size -= 50) {
    const size_t kept = fonts.MaskCacheBytes();
    draw(size, run);
    largest = std::max(largest, fonts.MaskCacheBytes() - std::min(kept, fonts.MaskCacheBytes()));
    EXPECT_LE(fonts.MaskCacheBytes(), FontCatalog::kMaskCacheBytes + largest);
  }
  EXPECT_GT(largest, 0u);
  EXPECT_NE(before.find_first_not_of(before[0]), std::string::npos);  // something drawn
  EXPECT_EQ(draw(14, "Ag"), before);
}

TEST(FontCatalog, NumbersAreStableAndNamesRoundTrip) {
  FontCatalog& fonts = PinnedFonts();
  EXPECT_EQ(fonts.FontNumber("ZELK"), kAplFontNumber);
  EXPECT_EQ(fonts.FontNumber("zelk mac"), kAplMacFontNumber);
  EXPECT_EQ(fonts.FontNumber("Monaco"), 4);
  EXPECT_EQ(fonts.FontNumber("No Such Font"), 0);
  int16_t dejavu = fonts.FontNumber("DejaVu Sans");
  EXPECT_GE(dejavu, 4096);
  EXPECT_EQ(fonts.FontName(dejavu), "DejaVu Sans");
  // The same name gives the same number in another catalog.
  FontCatalog again(ZELK_TESTS_DIR "/platform/gfx/fonts.conf");
  EXPECT_EQ(again.FontNumber("DejaVu Sans"), dejavu);
  std::vector<std::string> names = fonts.FamilyNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "DejaVu Sans Mono"), names.end());
  for (const std::string& n : names) EXPECT_NE(n[0], '.');
}

}  // namespace
}  // namespace zelk::gfx
