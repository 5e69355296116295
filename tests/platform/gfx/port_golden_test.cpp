// The port's drawing compared with golden images a person has looked at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/gfx_test_support.h"
#include "platform/gfx/port.h"

namespace zelk::gfx {
namespace {

using testing::MatchesGolden;
using testing::PinnedFonts;

// One row per shape, one column per pen size and transfer mode, each cell
// drawn over a background of stripes so that the or, xor and bic modes
// show what they keep.
void DrawShapesTable(Bitmap& bitmap) {
  struct Column {
    int32_t pen;
    int16_t mode;
    Pattern pattern;
  };
  const std::vector<Column> columns = {
      {1, patCopy, kBlackPattern}, {2, patCopy, kBlackPattern}, {3, patCopy, kGrayPattern},
      {1, patOr, kGrayPattern},    {2, patXor, kBlackPattern},  {1, patBic, kBlackPattern},
      {2, notPatCopy, kLightGrayPattern}, {1, RasterOpMode(7), kBlackPattern},
  };
  const int32_t cell = 48;
  const int rows = 8;
  Port port(bitmap, PinnedFonts());
  // Stripes of a light colour behind every cell.
  port.RGBForeColor({0x9999, 0xCCCC, 0xFFFF});
  for (int32_t y = 0; y < bitmap.Height(); y += 4) port.PaintRect({y, 0, y + 2, bitmap.Width()});
  port.RGBForeColor({0x8000, 0, 0});
  port.RGBBackColor({0xFFFF, 0xFFFF, 0xCCCC});
  for (size_t c = 0; c < columns.size(); ++c) {
    for (int row = 0; row < rows; ++row) {
      Rect r{row * cell + 6, int32_t(c) * cell + 6, row * cell + cell - 6, int32_t(c) * cell + cell - 6};
      port.PenNormal();
      port.PenSize(columns[c].pen, columns[c].pen);
      port.PenMode(columns[c].mode);
      port.PenPat(columns[c].pattern);
      switch (row) {
        case 0: port.FrameRect(r); break;
        case 1: port.PaintOval(r); break;
        case 2: port.FrameOval(r); break;
        case 3: port.FrameRoundRect(r, 16, 12); break;
        case 4: port.PaintArc(r, 45, 225); break;
        case 5: port.FrameArc(r, -30, 120); break;
        case 6:
          port.PaintPoly({{r.left, r.bottom}, {(r.left + r.right) / 2, r.top}, {r.right, r.bottom},
                          {r.left, r.top + 12}});
          break;
        case 7:
          port.MoveTo(r.left, r.top);
          port.LineTo(r.right - 1, r.bottom - 1);
          port.MoveTo(r.left, r.bottom - 1);
          port.LineTo(r.right - 8, r.top + 4);
          break;
      }
    }
  }
}

TEST(PortGolden, ShapesByPenSizeModeAndPattern) {
  Bitmap bitmap(8 * 48, 8 * 48, 32);
  DrawShapesTable(bitmap);
  EXPECT_TRUE(MatchesGolden(bitmap, "shapes_by_pen_mode_pattern"));
}

// The same table drawn into bitmaps of the other depths: every pixel is
// combined and stored at the depth (the greys of 8 bits, five bits a
// component at 16, black and white at 1).
TEST(PortGolden, ShapesAtEveryDepth) {
  for (int depth : {1, 8, 16}) {
    Bitmap bitmap(8 * 48, 8 * 48, depth);
    DrawShapesTable(bitmap);
    EXPECT_TRUE(MatchesGolden(bitmap, "shapes_at_depth_" + std::to_string(depth)));
  }
}

TEST(PortGolden, AplAndSansTextWithFaces) {
  Bitmap bitmap(360, 150, 32);
  Port port(bitmap, PinnedFonts());
  port.TextFont(kAplFontNumber);
  port.TextSize(14);
  port.MoveTo(6, 20);
  port.DrawString(testing::HostText("Z←⍳10 ⋄ ⍴⍴Z ⍝ +/÷≢ ⌈⌊∊⍕⍎"));
  const std::vector<uint16_t> faces = {0, kBold, kItalic, kUnderline, kOutline, kShadow};
  int32_t y = 42;
  port.TextFont(21);  // Helvetica: the sans-serif face
  port.TextSize(13);
  for (uint16_t face : faces) {
    port.TextFace(face);
    port.MoveTo(6, y);
    port.DrawString("Hamburgefonts 0123");
    y += 18;
  }
  port.TextFace(0);
  port.TextMode(srcCopy);
  port.RGBForeColor({0xFFFF, 0xFFFF, 0xFFFF});
  port.RGBBackColor({0, 0, 0x8000});
  port.MoveTo(200, 42);
  port.DrawString("on blue");
  EXPECT_TRUE(MatchesGolden(bitmap, "text_apl_and_faces", 8));
}

}  // namespace
}  // namespace zelk::gfx
