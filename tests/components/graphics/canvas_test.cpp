// The canvas on bitmaps, a stand-in pane and a metafile: the bracket of
// every operation, the shape rules, lines, text, arcs and quarter turns.
#include "components/graphics/canvas.h"

#include <gtest/gtest.h>

#include "components/graphics/graphic.h"
#include "components/graphics/metafile.h"
#include "platform/gfx/gfx_test_support.h"

namespace zelk {
namespace {

using gfx::kBlack;
using gfx::kWhite;
using gfx::RGBColor;

class CanvasTest : public ::testing::Test {
 protected:
  void SetUp() override { gfx::FontCatalog::SetShared(&gfx::testing::PinnedFonts()); }
  void TearDown() override { gfx::FontCatalog::SetShared(nullptr); }

  // A blank white bitmap of the given size with its canvas.
  static std::unique_ptr<Graphics::TBitmap> Blank(int32_t w, int32_t h) {
    auto b = std::make_unique<Graphics::TBitmap>(32);
    b->SetBounds({0, 0, h, w});
    b->GetGWorld().Fill(kWhite);
    return b;
  }
  static int CountColour(gfx::Bitmap& b, RGBColor c) {
    int n = 0;
    for (int32_t y = 0; y < b.Height(); ++y)
      for (int32_t x = 0; x < b.Width(); ++x) n += b.GetPixel(x, y) == c;
    return n;
  }
};

// The Font property copies a font into the canvas's own; the drawing
// colour follows the font's colour when that is set.
TEST_F(CanvasTest, TheFontPropertyCopiesAndTheColourFollows) {
  auto bitmap = Blank(10, 10);
  TCanvas& canvas = *bitmap->Canvas();
  TFont red;
  red.SetColor(0x0000FF);
  red.SetSize(18);
  TFont* own = canvas.Font.Set(&red);
  EXPECT_EQ(own, canvas.GetFont());
  EXPECT_NE(own, &red);
  EXPECT_EQ(own->GetSize(), 18);
  EXPECT_EQ(own->GetColor(), 0x0000FF);
  canvas.Font.Get()->Color.Set(0x00FF00);
  EXPECT_EQ(canvas.ForeColor(), (RGBColor{0, 0xFFFF, 0}));
}

TEST_F(CanvasTest, LineToLeavesOutItsEndPoint) {
  auto bitmap = Blank(20, 5);
  TCanvas& canvas = *bitmap->Canvas();
  canvas.MoveTo(0, 0);
  canvas.LineTo(10, 0);
  gfx::Bitmap& px = bitmap->GetGWorld();
  for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(px.GetPixel(x, 0), kBlack) << x;
  EXPECT_EQ(px.GetPixel(10, 0), kWhite);
  EXPECT_EQ(canvas.PenPos(), (gfx::Point{10, 0}));
  // Backwards and diagonally too.
  canvas.MoveTo(15, 4);
  canvas.LineTo(12, 1);
  EXPECT_EQ(px.GetPixel(15, 4), kBlack);
  EXPECT_EQ(px.GetPixel(13, 2), kBlack);
  EXPECT_EQ(px.GetPixel(12, 1), kWhite);
}

TEST_F(CanvasTest, ShapesFillWithTheBrushAndFrameWithThePen) {
  auto bitmap = Blank(40, 40);
  TCanvas& canvas = *bitmap->Canvas();
  canvas.Pen()->SetColor(0x0000FF);  // red
  canvas.Brush()->SetColor(0xFF0000);  // blue
  canvas.Rectangle(5, 5, 15, 15);
  gfx::Bitmap& px = bitmap->GetGWorld();
  EXPECT_EQ(px.GetPixel(5, 5), (RGBColor{0xFFFF, 0, 0}));
  EXPECT_EQ(px.GetPixel(10, 10), (RGBColor{0, 0, 0xFFFF}));
  EXPECT_EQ(px.GetPixel(15, 15), kWhite);  // right and bottom edges are outside
  // Brush style 1 leaves the interior; pen style 5 draws no outline.
  canvas.Brush()->SetStyle(1);
  canvas.Rectangle(20, 20, 30, 30);
  EXPECT_EQ(px.GetPixel(25, 25), kWhite);
  EXPECT_EQ(px.GetPixel(20, 25), (RGBColor{0xFFFF, 0, 0}));
  canvas.Brush()->SetStyle(0);
  canvas.Pen()->SetStyle(5);
  canvas.Rectangle(30, 0, 40, 10);
  EXPECT_EQ(px.GetPixel(30, 0), (RGBColor{0, 0, 0xFFFF}));
}

TEST_F(CanvasTest, PenModesBlackWhiteAndNothing) {
  struct Case {
    int32_t mode;
    RGBColor outline, fill;
  } cases[] = {
      {0, kBlack, kBlack},
      {1, kWhite, kWhite},
      {2, {0, 0xFFFF, 0}, {0, 0xFFFF, 0}},  // no outline, no fill: the green stays
      {4, {0xFFFF, 0, 0}, {0, 0, 0xFFFF}},
  };
  for (const Case& c : cases) {
    auto bitmap = Blank(20, 20);
    bitmap->GetGWorld().Fill({0, 0xFFFF, 0});
    TCanvas& canvas = *bitmap->Canvas();
    canvas.Pen()->SetColor(0x0000FF);
    canvas.Brush()->SetColor(0xFF0000);
    canvas.Pen()->SetMode(c.mode);
    canvas.Rectangle(2, 2, 18, 18);
    EXPECT_EQ(bitmap->GetGWorld().GetPixel(2, 2), c.outline) << c.mode;
    EXPECT_EQ(bitmap->GetGWorld().GetPixel(10, 10), c.fill) << c.mode;
  }
  // A brush bitmap is drawn even in pen mode 2.
  auto pattern = Blank(4, 4);
  pattern->GetGWorld().Fill({0xFFFF, 0xFFFF, 0});
  auto bitmap = Blank(20, 20);
  TCanvas& canvas = *bitmap->Canvas();
  canvas.Brush()->SetBitmap(pattern.get());
  canvas.Pen()->SetMode(2);
  canvas.Rectangle(2, 2, 18, 18);
  EXPECT_EQ(bitmap->GetGWorld().GetPixel(10, 10), (RGBColor{0xFFFF, 0xFFFF, 0}));
  canvas.Brush()->SetBitmap(nullptr);
}

TEST_F(CanvasTest, TextOutMovesThePenAndHonoursTheBrushStyle) {
  auto bitmap = Blank(200, 40);
  TCanvas& canvas = *bitmap->Canvas();
  canvas.GetFont()->SetName("ZELK");
  canvas.GetFont()->SetSize(12);
  canvas.Brush()->SetColor(0x00FFFF);  // yellow behind opaque text
  canvas.TextOut(5, 3, "abc");
  EXPECT_EQ(canvas.PenPos().h, 5 + canvas.TextWidth("abc"));
  gfx::Bitmap& px = bitmap->GetGWorld();
  EXPECT_GT(CountColour(px, {0xFFFF, 0xFFFF, 0}), 0);
  // The text's top is at y: nothing drawn above it.
  for (int32_t x = 0; x < 200; ++x) EXPECT_EQ(px.GetPixel(x, 2), kWhite);
  auto clear = Blank(200, 40);
  clear->Canvas()->Brush()->SetStyle(1);
  clear->Canvas()->TextOut(5, 3, AnsiString("abc"));  // the same text as an AnsiString
  EXPECT_EQ(CountColour(clear->GetGWorld(), {0xFFFF, 0xFFFF, 0}), 0);
  EXPECT_GT(CountColour(clear->GetGWorld(), kBlack), 0);
}

TEST_F(CanvasTest, ArcShapes) {
  // Start and end on one ray: the whole oval, no radii.
  auto pie = Blank(40, 40);
  auto oval = Blank(40, 40);
  pie->Canvas()->Brush()->SetColor(0);
  oval->Canvas()->Brush()->SetColor(0);
  pie->Canvas()->Pie(0, 0, 40, 40, 30, 0, 40, -20);
  oval->Canvas()->Ellipse(0, 0, 40, 40);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 40; ++x)
      ASSERT_EQ(pie->GetGWorld().GetPixel(x, y), oval->GetGWorld().GetPixel(x, y)) << x << "," << y;
  // Chords: from three o'clock to twelve (anticlockwise, a quarter) fills
  // the small segment; from twelve round to three the large one.
  auto small = Blank(40, 40), large = Blank(40, 40);
  small->Canvas()->Brush()->SetColor(0);
  large->Canvas()->Brush()->SetColor(0);
  small->Canvas()->Chord(0, 0, 40, 40, 40, 20, 20, 0);
  large->Canvas()->Chord(0, 0, 40, 40, 20, 0, 40, 20);
  EXPECT_EQ(small->GetGWorld().GetPixel(32, 8), kBlack);
  EXPECT_EQ(small->GetGWorld().GetPixel(20, 20), kWhite);  // the centre is beyond the chord
  EXPECT_EQ(small->GetGWorld().GetPixel(8, 32), kWhite);
  EXPECT_EQ(large->GetGWorld().GetPixel(20, 20), kBlack);
  EXPECT_EQ(large->GetGWorld().GetPixel(8, 32), kBlack);
  EXPECT_EQ(large->GetGWorld().GetPixel(34, 6), kWhite);
  // An empty rectangle draws nothing.
  auto none = Blank(10, 10);
  none->Canvas()->Arc(5, 0, 5, 10, 0, 0, 10, 10);
  EXPECT_EQ(CountColour(none->GetGWorld(), kWhite), 100);
}

// A pane that can be hidden.
class FakePane : public CanvasSurface {
 public:
  explicit FakePane(gfx::Bitmap& store) : port_(store) {}
  bool shown = true;
  bool IsShowing() const override { return shown; }
  gfx::Port* FocusDraw() override {
    port_.SetOrigin(0, 0);
    port_.ClipRect({10, 10, 30, 40});
    return &port_;
  }
  gfx::Rect SurfaceRect() const override { return {10, 10, 30, 40}; }

 private:
  gfx::Port port_;
};

TEST_F(CanvasTest, PanesDrawInTheirOwnCoordinatesAndNotWhenHidden) {
  gfx::Bitmap store(60, 60, 32);
  FakePane pane(store);
  TCanvas canvas;
  canvas.SetControl(&pane);
  canvas.Brush()->SetColor(0);
  canvas.Rectangle(0, 0, 100, 100);  // cut to the pane
  EXPECT_EQ(store.GetPixel(10, 10), kBlack);
  EXPECT_EQ(store.GetPixel(39, 29), kBlack);
  EXPECT_EQ(store.GetPixel(40, 29), kWhite);
  EXPECT_EQ(store.GetPixel(9, 10), kWhite);
  pane.shown = false;
  store.Fill(kWhite);
  canvas.MoveTo(3, 3);
  canvas.Rectangle(0, 0, 5, 5);
  EXPECT_EQ(store.GetPixel(12, 12), kWhite);
  EXPECT_EQ(canvas.PenPos(), (gfx::Point{0, 0}));  // the hidden pane kept the state
}

// On a bitmap every angle turns through the any-angle path; a recording
// canvas cannot record that, so quarter turns go through the turned
// off-screen image (in the pen colour) and other angles stay horizontal.
TEST_F(CanvasTest, TurnedTextOnBitmapsAndMetafiles) {
  auto draw = [](TCanvas& canvas) {
    canvas.GetFont()->SetName("ZELK");
    canvas.GetFont()->SetSize(14);
    canvas.GetFont()->SetColor(0x006000);
    canvas.Pen()->SetColor(0x800000);
    canvas.Brush()->SetStyle(1);
    for (int32_t angle : {900, 1800, 2700}) {
      canvas.GetFont()->angle = angle;
      canvas.TextOut(60, 60, "Turn");
    }
    canvas.GetFont()->angle = 450;
    canvas.TextOut(10, 100, "45");
    canvas.GetFont()->angle = 0;
  };
  auto bitmap = Blank(120, 120);
  draw(*bitmap->Canvas());
  EXPECT_TRUE(gfx::testing::MatchesGolden(bitmap->GetGWorld(), "canvas_turned_text", 8));

  TMetafile metafile;
  metafile.SetWidth(120);
  metafile.SetHeight(120);
  {
    TMetafileCanvas recorder(&metafile);
    draw(recorder);
  }
  ASSERT_NE(metafile.GetPicture(), nullptr);
  const auto& ops = metafile.GetPicture()->Ops();
  ASSERT_EQ(ops.size(), 4u);
  EXPECT_EQ(ops[0].kind, gfx::PictureOp::Kind::kBits);
  EXPECT_EQ(ops[3].kind, gfx::PictureOp::Kind::kText);
  auto replay = Blank(120, 120);
  gfx::Port port(replay->GetGWorld());
  port.DrawPicture(*metafile.GetPicture(), {0, 0, 120, 120});
  EXPECT_TRUE(gfx::testing::MatchesGolden(replay->GetGWorld(), "metafile_quarter_turns", 8));
}

TEST_F(CanvasTest, GoldenCanvasShapes) {
  auto bitmap = Blank(200, 150);
  TCanvas& c = *bitmap->Canvas();
  c.Pen()->SetColor(0x000080);
  c.Pen()->SetWidth(2);
  c.Brush()->SetColor(0x80FFFF);
  c.Rectangle(5, 5, 60, 45);
  c.Brush()->SetStyle(4);
  c.Ellipse(70, 5, 130, 45);
  c.Brush()->SetStyle(6);
  c.RoundRect(140, 5, 195, 45, 16, 16);
  c.Brush()->SetStyle(0);
  c.Brush()->SetColor(0xC0C0FF);
  c.Pen()->SetWidth(1);
  c.Pie(5, 55, 65, 115, 65, 85, 35, 55);
  c.Chord(70, 55, 130, 115, 130, 85, 70, 85);
  c.Arc(140, 55, 195, 115, 195, 85, 140, 60);
  int32_t star[] = {20, 145, 35, 120, 50, 145, 10, 130, 60, 130};
  c.Brush()->SetStyle(7);
  c.Polygon(star, 4);
  c.Pen()->SetStyle(2);
  c.MoveTo(70, 125);
  c.LineTo(195, 125);
  c.Pen()->SetStyle(0);
  c.Pen()->SetMode(14);
  c.FillRect(120, 150, 145, 195);
  c.AngleArc(70, 128, 110, 148, 0, 120, false);
  EXPECT_TRUE(gfx::testing::MatchesGolden(bitmap->GetGWorld(), "canvas_shapes"));
}

}  // namespace
}  // namespace zelk
