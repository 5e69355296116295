// Output beyond plain bitmaps: PDF pages keep their text, rotated text
// turns about its point, UTF-8 text is shaped.
#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/gfx/gfx_test_support.h"
#include "platform/gfx/port.h"

namespace zelk::gfx {
namespace {

using testing::MatchesGolden;
using testing::PinnedFonts;

std::string RunCommand(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  std::array<char, 256> buffer;
  while (fgets(buffer.data(), int(buffer.size()), pipe.get())) out += buffer.data();
  return out;
}

TEST(PortOutput, PdfPagesKeepTheirText) {
  std::string folder = std::string(ZELK_GOLDEN_OUT) + "/../pdf-scratch";
  std::filesystem::create_directories(folder);
  std::string path = folder + "/page.pdf";
  {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 400, 200);
    cairo_t* cr = cairo_create(surface);
    {
      Port port(cr, {0, 0, 200, 400}, PinnedFonts());
      port.FrameRect({10, 10, 190, 390});
      port.TextFont(kAplFontNumber);
      port.TextSize(14);
      port.MoveTo(20, 40);
      port.DrawString(testing::HostText("Z←⍳10"));
      port.TextFont(21);
      port.TextSize(12);
      port.TextMode(srcCopy);
      port.MoveTo(20, 70);
      port.DrawString("Quarterly figures");
      port.MoveTo(20, 100);
      port.DrawUtf8("Résumé — naïve café");
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
  }
  std::string text = RunCommand("pdftotext -layout '" + path + "' - 2>/dev/null");
  EXPECT_NE(text.find("Z←⍳10"), std::string::npos) << text;
  EXPECT_NE(text.find("Quarterly figures"), std::string::npos) << text;
  EXPECT_NE(text.find("Résumé — naïve café"), std::string::npos) << text;
}

// A window's backing store: the port writes the surface's own pixels.
TEST(PortOutput, PortsDrawIntoCairoImageSurfaces) {
  for (cairo_format_t format : {CAIRO_FORMAT_ARGB32, CAIRO_FORMAT_RGB24}) {
    cairo_surface_t* surface = cairo_image_surface_create(format, 40, 30);
    std::unique_ptr<Bitmap> store = Bitmap::WrapSurface(surface);
    ASSERT_NE(store, nullptr);
    {
      Port port(*store, PinnedFonts());
      port.SetOrigin(-10, -5);  // a pane whose top-left lies at (10, 5)
      port.ClipRect({0, 0, 10, 10});
      port.RGBForeColor({0xFFFF, 0, 0});
      port.PaintRect({-100, -100, 100, 100});
      port.Flush();
    }
    const uint8_t* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    auto at = [&](int x, int y) {
      uint32_t v;
      std::memcpy(&v, data + y * stride + 4 * x, 4);
      return v;
    };
    EXPECT_EQ(at(10, 5), 0xFFFF0000u);
    EXPECT_EQ(at(19, 14), 0xFFFF0000u);
    EXPECT_NE(at(20, 14), 0xFFFF0000u);
    EXPECT_NE(at(9, 5), 0xFFFF0000u);
    store.reset();
    cairo_surface_destroy(surface);
  }
  cairo_surface_t* a8 = cairo_image_surface_create(CAIRO_FORMAT_A8, 4, 4);
  EXPECT_EQ(Bitmap::WrapSurface(a8), nullptr);
  cairo_surface_destroy(a8);
}

TEST(PortOutput, Utf8TextIsShapedWithFallback) {
  Bitmap bitmap(10, 10, 32);
  Port port(bitmap, PinnedFonts());
  port.TextFont(21);
  port.TextSize(12);
  // Plain ASCII measures as the host-character table does.
  EXPECT_EQ(port.Utf8Width("Hello"), port.StringWidth("Hello"));
  // An APL symbol the sans face lacks still has a glyph and a width.
  EXPECT_GT(port.Utf8Width("⍳"), 0);
  ShapedText shaped = PinnedFonts().Shape(port.CurrentFont(), "a⍳b");
  ASSERT_EQ(shaped.glyphs.size(), 3u);
  EXPECT_EQ(shaped.glyphs[1].cluster, 1u);
  EXPECT_EQ(shaped.glyphs[2].cluster, 4u);
  EXPECT_NE(shaped.glyphs[1].glyph, 0u);
}

TEST(PortGolden, RotatedTextAtAnyAngle) {
  Bitmap bitmap(220, 220, 32);
  Port port(bitmap, PinnedFonts());
  port.TextFont(21);
  port.TextSize(12);
  port.RGBForeColor({0, 0, 0x9999});
  for (int angle = 0; angle < 360; angle += 45) {
    port.DrawRotatedText("  angle " + std::to_string(angle), {110, 110}, angle);
  }
  port.RGBForeColor({0xCCCC, 0, 0});
  port.PaintRect({108, 108, 112, 112});
  EXPECT_TRUE(MatchesGolden(bitmap, "rotated_text", 8));
}

}  // namespace
}  // namespace zelk::gfx
