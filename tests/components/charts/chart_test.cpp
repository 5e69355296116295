// The chart control: the tick rule, the automatic scales, the transforms,
// the series list, the pies' slices, the file output, and goldens of every
// kind of chart.
#include "components/charts/chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "components/graphics/canvas.h"
#include "components/graphics/graphic.h"
#include "components/graphics/metafile.h"
#include "platform/gfx/gfx_test_support.h"
#include "platform/gfx/port.h"

namespace zelk {
namespace {

class ChartTest : public ::testing::Test {
 protected:
  void SetUp() override { gfx::FontCatalog::SetShared(&gfx::testing::PinnedFonts()); }
  void TearDown() override { gfx::FontCatalog::SetShared(nullptr); }

  static ChartSeries* Add(MChart& chart, std::vector<double> values, const std::string& caption = "") {
    ChartSeries* s = chart.AddSeries();
    s->Values = std::move(values);
    s->HasValues = true;
    if (!caption.empty()) s->SetCaption(caption);
    return s;
  }
  // Draws the chart on a bitmap of the given size.
  static std::unique_ptr<Graphics::TBitmap> Render(MChart& chart, int32_t w, int32_t h) {
    return chart.MakeBitmap(w, h);
  }
};

TEST_F(ChartTest, ChooseTicksTable) {
  struct Case {
    double lo, hi;
    bool log;
    int32_t pixels;
    double min, max, major, minor;
  } cases[] = {
      {0, 100, false, 300, 0, 100, 20, 20},
      {0, 100, false, 500, 0, 100, 10, 10},
      {0, 100, false, 150, 0, 100, 50, 50},   // short axis: tight
      {0, 0, false, 500, -1, 1, 0.5, 0.5},     // equal ends at 0: -1 to 1
      {5, 5, false, 500, 0, 5, 1, 0.5},        // equal positive ends: 0 to 5
      {-5, -5, false, 500, -10, 0, 1, 1},      // equal negative ends: -10 to 0
      {4.7, 8, false, 300, 4.5, 8, 0.5, 0.5},  // a range that does not start at 0
      {-3, 7, false, 450, -3, 7, 1, 1},
      {1, 1000, true, 300, 1, 1000, 1, 5},     // three decades
      {2, 5000, true, 500, 1, 10000, 1, 1},
  };
  for (const Case& c : cases) {
    ChartRange range;
    ChartTickSteps steps;
    ChooseTicks(c.lo, c.hi, c.log, c.pixels, range, steps);
    SCOPED_TRACE(::testing::Message() << c.lo << ".." << c.hi << (c.log ? " log " : " ") << c.pixels);
    EXPECT_DOUBLE_EQ(range.Min, c.min);
    EXPECT_DOUBLE_EQ(range.Max, c.max);
    EXPECT_DOUBLE_EQ(steps.MajorStep, c.major);
    EXPECT_DOUBLE_EQ(steps.MinorStep, c.minor);
  }
}

TEST_F(ChartTest, ChooseTicksNeverGivesAnEmptyOrEndlessRange) {
  for (double lo : {-1e308, -1.0, 0.0, 1e-300, 3.0})
    for (double hi : {-1e308, 0.0, 1e-300, 3.0, 1e308})
      for (int32_t pixels : {0, 150, 300, 1000}) {
        ChartRange range;
        ChartTickSteps steps;
        ChooseTicks(lo, hi, false, pixels, range, steps);
        EXPECT_TRUE(std::isfinite(range.Min) && std::isfinite(range.Max)) << lo << " " << hi;
        EXPECT_LT(range.Min, range.Max) << lo << " " << hi;
        EXPECT_GT(steps.MajorStep, 0);
      }
}

TEST_F(ChartTest, CategoryStepRule) {
  struct Case {
    double upper, step;
  } cases[] = {{3.5, 1}, {24, 1}, {25, 5}, {49, 5}, {50, 10}, {99, 10}, {100, 100}, {NAN, 10}};
  for (const Case& c : cases) {
    ChartTickSteps steps;
    CategorySteps(c.upper, steps);
    EXPECT_EQ(steps.MajorStep, c.step) << c.upper;
    EXPECT_EQ(steps.FirstMajor, c.step);
    EXPECT_EQ(steps.MinorStep, 0);
  }
}

TEST_F(ChartTest, AutomaticScales) {
  // A line chart of 5 6 7 8 keeps its low end (lowered by a tenth of the
  // span); 1 to 10 starts at 0; a bar chart of 5 6 7 8 starts at 0.
  MChart chart(nullptr);
  chart.SurfaceWidth = 400;
  chart.SurfaceHeight = 300;
  Add(chart, {5, 6, 7, 8});
  chart.ComputeScales();
  EXPECT_EQ(chart.XScale.Min, 0);
  EXPECT_EQ(chart.XScale.Max, 3);
  EXPECT_GT(chart.YScale.Min, 4);
  EXPECT_LE(chart.YScale.Min, 4.7);
  EXPECT_TRUE(chart.YAxisShown);
  chart.ChartType = chart_kind::kBar;
  chart.ComputeScales();
  EXPECT_EQ(chart.YScale.Min, 0);
  EXPECT_EQ(chart.XScale.Min, 0.5);
  EXPECT_EQ(chart.XScale.Max, 4.5);
  EXPECT_EQ(chart.XTicks.MajorStep, 1);
  EXPECT_EQ(chart.XTicks.FirstMajor, 1);

  MChart ten(nullptr);
  Add(ten, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  ten.SurfaceHeight = 300;
  ten.ComputeScales();
  EXPECT_EQ(ten.YScale.Min, 0);

  // Stacked bars of 3 and -2 at one place, and 3 and 2: the stacks' ends.
  MChart stacked(nullptr);
  stacked.ChartType = chart_kind::kStackedBar;
  Add(stacked, {3, 3});
  Add(stacked, {-2, 2});
  stacked.ComputeScales();
  EXPECT_LE(stacked.YScale.Min, -2);
  EXPECT_GE(stacked.YScale.Max, 5);
}

TEST_F(ChartTest, AnInvisibleSeriesShapesTheAxesARemovedOneDoesNot) {
  MChart chart(nullptr);
  chart.SurfaceHeight = 300;
  Add(chart, {1, 2, 3});
  ChartSeries* big = Add(chart, {100, 200, 300});
  big->Visible = false;
  chart.ComputeScales();
  EXPECT_GE(chart.YScale.Max, 300);
  EXPECT_TRUE(chart.RemoveSeries(big));
  EXPECT_FALSE(chart.RemoveSeries(big));
  chart.ComputeScales();
  EXPECT_LT(chart.YScale.Max, 10);
  EXPECT_EQ(chart.Series().size(), 1u);
}

TEST_F(ChartTest, DefaultSeriesStyles) {
  MChart chart(nullptr);
  for (int i = 0; i < 14; ++i) Add(chart, {1, 2});
  const auto& s = chart.Series();
  EXPECT_EQ(s[0]->Colour, 0xFF0000);
  EXPECT_EQ(s[1]->Colour, 0xFF);
  EXPECT_EQ(s[12]->Colour, s[2]->Colour);
  EXPECT_EQ(s[0]->Marker, 4);
  EXPECT_EQ(s[13]->Marker, 14);
  EXPECT_EQ(s[6]->LineType, 2);
  EXPECT_EQ(s[9]->FillPattern, 5);
  EXPECT_FALSE(s[0]->MarkerSet);
  // Past the table a colour follows from the place alone: the same chart
  // draws alike every time and in every task, and neighbours differ.
  for (size_t n = 13; n < 40; ++n) {
    EXPECT_EQ(DefaultSeriesColour(n), DefaultSeriesColour(n)) << n;
    EXPECT_EQ(DefaultSeriesColour(n) & ~0xFFFFFF, 0) << n;
    EXPECT_NE(DefaultSeriesColour(n), DefaultSeriesColour(n + 1)) << n;
  }
}

// The user's log setting is kept: data reaching 0 turns the log scale off
// for that drawing only.
TEST_F(ChartTest, LogSettingSurvivesDataThatCannotBeLogged) {
  MChart chart(nullptr);
  chart.SurfaceHeight = 300;
  chart.YLogScale = true;
  ChartSeries* s = Add(chart, {0, 10, 100});
  chart.ComputeScales();
  EXPECT_FALSE(chart.YLogInUse);
  EXPECT_TRUE(chart.YLogScale);
  s->Values = {1, 10, 100};
  chart.ComputeScales();
  EXPECT_TRUE(chart.YLogInUse);
  EXPECT_DOUBLE_EQ(chart.YScale.Min, 1);
  EXPECT_DOUBLE_EQ(chart.YScale.Max, 100);
}

TEST_F(ChartTest, TransformsTable) {
  MChart chart(nullptr);
  chart.SurfaceWidth = 200;
  chart.SurfaceHeight = 120;
  chart.PlotLeft = 20;
  chart.PlotRight = 80;  // plot 100 wide
  chart.PlotTop = 10;
  chart.PlotBottom = 10;  // plot 100 high
  chart.XScale = {0, 10};
  chart.YScale = {0, 50};
  struct Case {
    double v;
    int32_t x, y;
  } cases[] = {{0, 20, 110}, {5, 70, 100}, {10, 120, 90}, {-5, -30, 120}};
  for (const Case& c : cases) {
    EXPECT_EQ(chart.XToPixel(c.v), c.x) << c.v;
    EXPECT_EQ(chart.YToPixel(c.v), c.y) << c.v;
  }
  EXPECT_DOUBLE_EQ(chart.PixelToX(70), 5);
  EXPECT_DOUBLE_EQ(chart.PixelToY(60), 25);
  EXPECT_EQ(chart.XLengthToPixels(2.5), 25);
  EXPECT_EQ(chart.YLengthToPixels(25), 50);
  EXPECT_DOUBLE_EQ(chart.PixelsToXLength(10), 1);
  EXPECT_DOUBLE_EQ(chart.PixelsToYLength(10), 5);
  // Log x: the decades share the plot; x <= 0 gives the left edge; the
  // pixel and value conversions are inverse to within a pixel.
  chart.XLogInUse = true;
  chart.XScale = {1, 100};
  EXPECT_EQ(chart.XToPixel(10), 70);
  EXPECT_EQ(chart.XToPixel(0), 20);
  EXPECT_EQ(chart.XToPixel(-3), 20);
  for (int32_t px = 20; px <= 120; px += 7) EXPECT_NEAR(chart.XToPixel(chart.PixelToX(px)), px, 1);
  chart.YLogInUse = true;
  chart.YScale = {1, 1000};
  EXPECT_EQ(chart.YToPixel(-1), 110);  // the bottom of the plot
}

// A zero span or a plot of no pixels gives the plot's edge or a zero
// length, never a conversion of infinity or NaN.
TEST_F(ChartTest, DegenerateScalesGiveThePlotEdge) {
  MChart chart(nullptr);
  chart.SurfaceWidth = 100;
  chart.SurfaceHeight = 100;
  chart.PlotLeft = chart.PlotRight = chart.PlotTop = chart.PlotBottom = 25;
  chart.XScale = {3, 3};
  chart.YScale = {3, 3};
  EXPECT_EQ(chart.XToPixel(5), 25);
  EXPECT_EQ(chart.YToPixel(5), 75);
  EXPECT_EQ(chart.XLengthToPixels(1), 0);
  EXPECT_EQ(chart.YLengthToPixels(1), 0);
  chart.PlotLeft = chart.PlotRight = 50;  // no pixels across
  chart.PlotTop = chart.PlotBottom = 50;
  chart.XScale = {0, 10};
  chart.YScale = {0, 10};
  EXPECT_EQ(chart.XToPixel(5), 50);
  EXPECT_DOUBLE_EQ(chart.PixelToX(80), 0);
  EXPECT_DOUBLE_EQ(chart.PixelToY(80), 0);
  EXPECT_EQ(chart.PixelsToXLength(4), 0);
  EXPECT_EQ(chart.PixelsToYLength(4), 0);
  EXPECT_EQ(ChartTrunc(NAN), 0);
  EXPECT_EQ(ChartTrunc(INFINITY), INT32_MAX);
  EXPECT_EQ(ChartTrunc(-INFINITY), INT32_MIN);
  // A chart drawn on a surface smaller than its margins draws nothing
  // wrong.
  Add(chart, {1, 2, 3});
  for (int32_t kind = 0; kind <= chart_kind::kMixed; ++kind) {
    chart.ChartType = kind;
    EXPECT_NE(chart.MakeBitmap(8, 8), nullptr);
  }
}

// The ranges of a series: 28 without values; all-empty arrays give the
// far ends.
TEST_F(ChartTest, SeriesRanges) {
  ChartSeries s;
  double lo = 7, hi = 7;
  EXPECT_EQ(ChartSeriesYRange(s, lo, hi), 28);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0);
  s.HasValues = true;
  EXPECT_EQ(ChartSeriesYRange(s, lo, hi), 0);
  EXPECT_EQ(lo, kChartBig);
  EXPECT_EQ(hi, -kChartBig);
  s.Values = {3, 1};
  s.HighValues = {9};
  s.LowValues = {-4};
  EXPECT_EQ(ChartSeriesYRange(s, lo, hi), 0);
  EXPECT_EQ(lo, -4);
  EXPECT_EQ(hi, 9);
  EXPECT_EQ(ChartSeriesXRange(s, lo, hi), 28);
}

// The last slice drawn closes the pie at 360 degrees, also when the last
// series of the list has no slice in it and rounding falls short.
TEST_F(ChartTest, PieSlicesCloseTheCircle) {
  const std::vector<double> ends = PieSliceEnds({0.1, 0.2, 0.3, 0, -1});
  ASSERT_EQ(ends.size(), 5u);
  EXPECT_DOUBLE_EQ(ends[0], 60);
  EXPECT_DOUBLE_EQ(ends[1], 180);
  EXPECT_EQ(ends[2], 360.0);
  EXPECT_EQ(ends[3], -1);
  EXPECT_EQ(ends[4], -1);
  const std::vector<double> quarters = PieSliceEnds({1, 1, 2});
  EXPECT_EQ(quarters, (std::vector<double>{90, 180, 360}));
}

// Points past the x values given stand at their index; nothing is read
// past the end of the x values.
TEST_F(ChartTest, PointsPastTheXValuesStandAtTheirIndex) {
  for (int32_t kind : {chart_kind::kLine, chart_kind::kStair, chart_kind::kArea, chart_kind::kScatter}) {
    MChart chart(nullptr);
    chart.ChartType = kind;
    ChartSeries* s = Add(chart, {1, 2, 3, 4, 5, 6});
    s->XValues = {0, 1};
    s->HasXValues = true;
    s->MarkerSet = true;
    auto bitmap = Render(chart, 200, 150);
    ASSERT_NE(bitmap, nullptr);
    // The x range reaches only the x values; the later points go on along
    // x by their index.
    EXPECT_EQ(chart.XToPixel(5), chart.XToPixel(0) + 5 * (chart.XToPixel(1) - chart.XToPixel(0)));
  }
}

TEST_F(ChartTest, SavesPngAndPictureFiles) {
  MChart chart(nullptr);
  Add(chart, {1, 3, 2});
  chart.SetWidth(160);
  chart.SetHeight(120);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zelk_chart_test";
  std::filesystem::create_directories(dir);
  const std::string png = (dir / "c.png").string(), pict = (dir / "c.pict").string();
  ASSERT_EQ(chart.SaveToFile(png, 2), 0);
  std::ifstream in(png, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  std::unique_ptr<gfx::Bitmap> read;
  ASSERT_TRUE(gfx::testing::ReadPng(png, read));
  EXPECT_EQ(read->Width(), 160);
  EXPECT_EQ(read->Height(), 120);
  ASSERT_EQ(chart.SaveToFile(pict, 0), 0);
  EXPECT_GT(std::filesystem::file_size(pict), 512u);
  EXPECT_EQ(chart.SaveToFile((dir / "no" / "such" / "x.png").string(), 2), 68);
  std::filesystem::remove_all(dir);
}

// A chart without series paints its background and border only, not even
// its title.
TEST_F(ChartTest, NoSeriesPaintsOnlyTheBackground) {
  MChart chart(nullptr);
  chart.Title = "Nothing";
  chart.BackColour = 0x00FFFF;
  auto bitmap = Render(chart, 60, 40);
  const gfx::Bitmap& px = bitmap->GetGWorld();
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 60; ++x) ASSERT_EQ(px.GetPixel(x, y), (gfx::RGBColor{0xFFFF, 0xFFFF, 0})) << x << "," << y;
}

// The kinds of chart tiled into one image, 3 across.
void Tile(gfx::Bitmap& sheet, const gfx::Bitmap& tile, int index, int32_t w, int32_t h) {
  const int32_t ox = (index % 3) * w, oy = (index / 3) * h;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) sheet.SetPixel(ox + x, oy + y, tile.GetPixel(x, y));
}

TEST_F(ChartTest, GoldenEveryKind) {
  constexpr int32_t w = 300, h = 220;
  const int32_t kinds[] = {chart_kind::kLine,      chart_kind::kScatter,    chart_kind::kBar,
                           chart_kind::kStair,     chart_kind::kArea,       chart_kind::kHiLo,
                           chart_kind::kCandle,    chart_kind::kStackedBar, chart_kind::kHorizBar,
                           chart_kind::kHorizStackedBar, chart_kind::kMixed, chart_kind::kLine};
  const char* names[] = {"line", "scatter", "bar", "stair", "area", "hilo", "candle", "stackedbar",
                         "horizbar", "horizstackedbar", "mixed", "log y"};
  gfx::Bitmap sheet(3 * w, 4 * h);
  for (int i = 0; i < 12; ++i) {
    MChart chart(nullptr);
    chart.ChartType = kinds[i];
    chart.Title = names[i];
    chart.Style = chart_style::kXMajorGrid | chart_style::kYMajorGrid;
    chart.GridColour = 0xC0C0C0;
    if (kinds[i] == chart_kind::kHiLo || kinds[i] == chart_kind::kCandle) {
      ChartSeries* s = Add(chart, {12, 10, 14, 13, 11}, "Close");
      s->OpenValues = {10, 12, 11, 13, 12};
      s->HasOpen = true;
      s->HighValues = {13, 13, 15, 14, 13};
      s->HasHigh = true;
      s->LowValues = {9, 9, 10, 12, 10};
      s->HasLow = true;
    } else if (i == 11) {
      chart.YLogScale = true;
      Add(chart, {1, 5, 30, 200, 800, 3000}, "Growth");
    } else {
      ChartSeries* a = Add(chart, {3, 5, -2, 6, 4}, "North");
      ChartSeries* b = Add(chart, {2, 3, 4, 1, 5}, "South");
      if (kinds[i] == chart_kind::kLine) a->MarkerSet = b->MarkerSet = true;
      if (kinds[i] == chart_kind::kMixed) b->Kind = chart_kind::kBar;
      if (kinds[i] == chart_kind::kStair) a->MarkerSet = true;
      if (kinds[i] == chart_kind::kBar || kinds[i] == chart_kind::kStackedBar)
        chart.XMarks.Labels = {"Mon", "Tue", "Wed", "Thu", "Fri"};
    }
    auto bitmap = Render(chart, w, h);
    ASSERT_NE(bitmap, nullptr);
    Tile(sheet, bitmap->GetGWorld(), i, w, h);
  }
  EXPECT_TRUE(gfx::testing::MatchesGolden(sheet, "chart_every_kind", 8));
}

TEST_F(ChartTest, GoldenPieGrid) {
  MChart chart(nullptr);
  chart.ChartType = chart_kind::kPie;
  chart.Title = "Sales by quarter";
  chart.Style = chart_style::kPieCaption | chart_style::kPiePercent | chart_style::kFrame;
  chart.LegendPlacement = chart_placement::kNone;
  chart.XMarks.Labels = {"Q1", "Q2", "Q3", "Q4", "Q5"};
  Add(chart, {12.5, 8, 3, 0, 1}, "North");
  Add(chart, {20, 8, 1, 0, 1}, "South");
  Add(chart, {17.5, 4, 1, 0, 1}, "East");
  Add(chart, {1, 2, 1, 0, 0.2}, "West");
  Add(chart, {0.5, 0.3, 0.2, 0, 0.1}, "Elsewhere");
  auto bitmap = Render(chart, 640, 400);
  EXPECT_TRUE(gfx::testing::MatchesGolden(bitmap->GetGWorld(), "chart_pie_grid", 8));
}

// A legend on the right, labels turned to 45 degrees, a subtitle, a note,
// axis captions and an alternate axis.
TEST_F(ChartTest, GoldenLegendAndTurnedLabels) {
  MChart chart(nullptr);
  chart.Title = "Rainfall";
  chart.Subtitle = "two towns";
  chart.Note = "mm per month";
  chart.XAxisLabel = "Month";
  chart.YAxisLabel = "Rain";
  chart.YAltAxisLabel = "Sun";
  chart.LegendPlacement = chart_placement::kRight;
  chart.Style = chart_style::kFrame | chart_style::kYMajorGrid;
  chart.GridColour = 0xD0D0D0;
  chart.XMarks.MajorTicks = {0, 1, 2, 3, 4, 5};
  chart.XMarks.Labels = {"January 26", "February 26", "March 26", "April 26", "May 26", "June 26"};
  ChartSeries* a = Add(chart, {80, 60, 55, 40, 30, 20}, "Aberdeen");
  a->MarkerSet = true;
  Add(chart, {50, 45, 50, 35, 25, 15}, "Bergen");
  ChartSeries* sun = Add(chart, {2, 3, 4, 6, 7, 8}, "Sunshine");
  sun->UseAltScale = true;
  auto bitmap = Render(chart, 420, 320);
  EXPECT_EQ(chart.LabelAngle, 45);
  EXPECT_TRUE(chart.YAltAxisShown);
  EXPECT_TRUE(gfx::testing::MatchesGolden(bitmap->GetGWorld(), "chart_legend_turned_labels", 8));
}


// A long line is drawn as the extremes of each pixel column and comes out
// the same, pixel for pixel, as every one of its points drawn in turn: for
// pens of any width and pattern, with points far denser than the pixels
// and with points sparser than them.  The dense drawing takes a few lines
// per column.
TEST_F(ChartTest, ALongLineDrawsTheSamePixelsAsEveryPoint) {
  struct Case {
    const char* name;
    int32_t points, width, lineType;
  } cases[] = {{"dense thin", 200000, 1, 0},
               {"dense wide", 50000, 3, 0},
               {"dense patterned", 50000, 1, 2},
               {"sparse", 300, 1, 0},
               {"steps", 20000, 1, 0}};
  constexpr int32_t w = 640, h = 400;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> values(size_t(c.points));
    uint32_t seed = 7;
    double walk = 0;
    for (double& v : values) {
      seed = seed * 1103515245u + 12345u;
      walk += double(int32_t(seed >> 16) % 201 - 100) / 10;
      v = std::string(c.name) == "steps" ? double((&v - values.data()) / 997 % 5) : walk;
    }
    auto make = [&](MChart& chart) {
      ChartSeries* s = Add(chart, values);
      s->LineWidth = c.width;
      if (c.lineType != 0) {
        s->LineType = c.lineType;
        s->LineTypeSet = true;
      }
      return s;
    };
    MChart thinned(nullptr);
    make(thinned);
    auto drawn = Render(thinned, w, h);
    // The same chart with the line hidden (its axes stay, drawn over where
    // the line would be), and the line drawn point by point on a blank
    // surface through the same transforms and clip.
    MChart axes(nullptr);
    ChartSeries* hidden = make(axes);
    hidden->Visible = false;
    auto reference = Render(axes, w, h);
    ASSERT_NE(drawn, nullptr);
    ASSERT_NE(reference, nullptr);
    Graphics::TBitmap line(32);
    line.SetBounds({0, 0, h, w});
    TCanvas& canvas = *line.Canvas();
    canvas.Brush()->SetColor(0xFFFFFF);
    canvas.FillRect(0, 0, h, w);
    canvas.Pen()->SetColor(hidden->Colour);
    canvas.Pen()->SetWidth(c.width);
    canvas.Pen()->SetStyle(c.lineType);
    canvas.SetClipRect(gfx::Rect{axes.PlotTop, axes.PlotLeft, h - axes.PlotBottom + 1, w - axes.PlotRight + 1});
    canvas.MoveTo(axes.XToPixel(0), axes.YToPixel(values[0]));
    for (size_t i = 1; i < values.size(); ++i) canvas.LineTo(axes.XToPixel(double(i)), axes.YToPixel(values[i]));
    const gfx::Bitmap &a = drawn->GetGWorld(), &r = reference->GetGWorld(), &l = line.GetGWorld();
    const gfx::RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    // Compared wherever the axes and their labels (drawn over the line,
    // the text blended with what is under it) leave the surface blank.
    int32_t differ = 0, inked = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        if (r.GetPixel(x, y) != white) continue;
        differ += a.GetPixel(x, y) != l.GetPixel(x, y);
        inked += l.GetPixel(x, y) != white;
      }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(inked, w);
    // The picture of the chart holds at most a few lines per column.
    std::unique_ptr<TMetafile> picture = thinned.MakePicture(w, h);
    ASSERT_NE(picture, nullptr);
    EXPECT_LT(picture->GetPicture()->Ops().size(), size_t(4 * w + 400));
  }
}

// Data at the ends of the doubles: the scales cover the data without
// overflowing, every tick is a number, and no mark of a series reaches
// outside the plot area.
TEST_F(ChartTest, DataAtTheEndsOfTheDoublesStayInsideThePlot) {
  constexpr double kMost = std::numeric_limits<double>::max();
  struct Case {
    const char* name;
    int32_t kind;
    std::vector<double> values;
    std::vector<double> yTicks = {};  // given ticks: a scale narrower than the data
  } cases[] = {{"line", chart_kind::kLine, {1, 2, 1e308, -1e308}},
               {"given ticks", chart_kind::kLine, {0, 100, -50, 3}, {0, 5}},
               {"given ticks under bars", chart_kind::kBar, {0, 100, -50, 3}, {0, 5}},
               {"the largest doubles", chart_kind::kLine, {kMost, -kMost, 0}},
               {"one huge value", chart_kind::kScatter, {1, 1.7e308}},
               {"bars", chart_kind::kBar, {1e308, -1e308, 5}},
               {"stacked past the doubles", chart_kind::kStackedBar, {1e308, 1e308}},
               {"area", chart_kind::kArea, {-1e308, 1e308}}};
  constexpr int32_t w = 400, h = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MChart chart(nullptr);
    chart.ChartType = c.kind;
    ChartSeries* s = Add(chart, c.values);
    if (c.kind == chart_kind::kStackedBar) Add(chart, c.values);
    s->MarkerSet = true;
    s->Colour = 0x0000FF;
    chart.YMarks.MajorTicks = c.yTicks;
    auto bitmap = Render(chart, w, h);
    ASSERT_NE(bitmap, nullptr);
    for (double v : {chart.YScale.Min, chart.YScale.Max, chart.YTicks.MajorStep, chart.YTicks.FirstMajor}) {
      EXPECT_TRUE(std::isfinite(v)) << v;
    }
    double lo = *std::min_element(c.values.begin(), c.values.end());
    double hi = *std::max_element(c.values.begin(), c.values.end());
    if (c.kind == chart_kind::kStackedBar) hi = kMost;
    if (!c.yTicks.empty()) lo = hi = 0;  // the given ticks make the scale
    EXPECT_LE(chart.YScale.Min, std::min(lo, 0.0));
    EXPECT_GE(chart.YScale.Max, hi);
    // The scale is not wider than the data need: its ends lie within a
    // few steps of them.
    if (c.yTicks.empty()) {
      EXPECT_GE(chart.YScale.Min / 2, std::min(lo, 0.0) / 2 - chart.YTicks.MajorStep);
      EXPECT_LE(chart.YScale.Max / 2, std::max(hi, 0.0) / 2 + chart.YTicks.MajorStep);
    }
    const gfx::Bitmap& px = bitmap->GetGWorld();
    const gfx::RGBColor red{0xFFFF, 0, 0};
    int32_t inside = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        if (px.GetPixel(x, y) != red) continue;
        const int32_t d = 4;  // a marker's half-size on a chart 300 high, and a pixel
        const bool in = x >= chart.PlotLeft - d && x <= w - chart.PlotRight + d && y >= chart.PlotTop - d &&
                        y <= h - chart.PlotBottom + d;
        ASSERT_TRUE(in) << x << "," << y;
        ++inside;
      }
    EXPECT_GT(inside, 0);
  }
}


// The x labels never touch: side by side a digit's width lies between them, turned
// their distance across the slant is a line at least (every so many ticks
// then carries one), over chart widths from narrow to wide, with labels up
// to 100000.
TEST_F(ChartTest, XLabelsNeverTouch) {
  for (int32_t w = 180; w <= 1280; w += 7) {
    SCOPED_TRACE(w);
    MChart chart(nullptr);
    // The x range of a series of 10^5 points.
    ChartSeries* s = Add(chart, {3, 1});
    s->XValues = {0, 99999};
    s->HasXValues = true;
    int32_t space = 0, height = 0;
    std::vector<std::pair<int32_t, int32_t>> labels;  // centre and width of each labelled tick
    chart.DrawOver = [&](TCanvas& canvas) {
      chart.SelectAxisFont();
      space = canvas.TextWidth("0");
      height = canvas.TextHeight("MyMy");
      const double step = chart.XTicks.MajorStep;
      for (int k = 0;; ++k) {
        const double v = chart.XTicks.FirstMajor + k * step;
        if (v > chart.XScale.Max + step * 1e-9) break;
        if (k % chart.LabelStride != 0) continue;
        char text[32];
        std::snprintf(text, sizeof text, "%G", std::fabs(v) < step * 0.0001 ? 0.0 : v);
        labels.push_back({chart.XToPixel(v), canvas.TextWidth(text)});
      }
    };
    ASSERT_NE(Render(chart, w, 300), nullptr);
    ASSERT_GE(labels.size(), 2u);
    for (size_t k = 1; k < labels.size(); ++k) {
      const auto [x0, w0] = labels[k - 1];
      const auto [x1, w1] = labels[k];
      if (chart.LabelAngle == 0) EXPECT_GE((x1 - w1 / 2) - (x0 - w0 / 2 + w0), space) << k;
      else EXPECT_GE((x1 - x0) / 1.414, height) << k;
    }
  }
}

// Values below zero get no slice; a labelled pie names what it left out.
TEST_F(ChartTest, GoldenPieSaysWhatItLeftOut) {
  MChart chart(nullptr);
  chart.ChartType = chart_kind::kPie;
  chart.Style = chart_style::kPieCaption | chart_style::kPieValue | chart_style::kPiePercent;
  chart.XMarks.Labels = {"Spring", "Autumn"};
  Add(chart, {3, 4}, "North");
  Add(chart, {-2, 5}, "South");
  Add(chart, {5, -1.5}, "East");
  auto bitmap = Render(chart, 480, 360);
  EXPECT_TRUE(gfx::testing::MatchesGolden(bitmap->GetGWorld(), "chart_pie_left_out", 8));
}

// Every value is drawn or named: a single series' value below zero, and a
// pie whose values are all below zero, keep their cells and say what they
// left out, labelled or not.
TEST_F(ChartTest, GoldenPieNamesEveryValueItLeavesOut) {
  constexpr int32_t w = 480, h = 300;
  gfx::Bitmap sheet(w, 2 * h);
  for (int labelled = 1; labelled >= 0; --labelled) {
    MChart chart(nullptr);
    chart.ChartType = chart_kind::kPie;
    chart.Style = labelled ? chart_style::kPieCaption | chart_style::kPieValue : 0;
    chart.LegendPlacement = chart_placement::kNone;
    chart.XMarks.Labels = {"North", "South", "East", "West"};
    Add(chart, {3, -2, 5, -1}, "Sales");
    if (!labelled) Add(chart, {1, -4, 0, -3}, "Costs");
    auto bitmap = Render(chart, w, h);
    ASSERT_NE(bitmap, nullptr);
    Tile(sheet, bitmap->GetGWorld(), labelled ? 0 : 3, w, h);
  }
  EXPECT_TRUE(gfx::testing::MatchesGolden(sheet, "chart_pie_every_value_named", 8));
}

// Pies whose values are all below zero draw no slice: each one's note stands
// in its pie's place, and a pie with slices has its note under its title;
// every note is broken into lines that fit its cell, so that notes side by
// side neither overlap nor run off the chart.  Labelled or not, three pies
// below zero, then five pies of two series in cells too narrow for a note
// on one line.
TEST_F(ChartTest, GoldenPieNotesFitTheirCells) {
  constexpr int32_t w = 300, h = 230;
  gfx::Bitmap sheet(3 * w, h);
  for (int tile = 0; tile < 3; ++tile) {
    MChart chart(nullptr);
    chart.ChartType = chart_kind::kPie;
    chart.Style = tile == 0 ? chart_style::kPieCaption | chart_style::kPieValue : 0;
    chart.LegendPlacement = chart_placement::kNone;
    if (tile == 0) chart.XMarks.Labels = {"North", "South", "East"};
    if (tile < 2) {
      Add(chart, {-1, -2, -3}, "Sales");
    } else {
      Add(chart, {3, -2, 5, -1, -4}, "Sales");
      Add(chart, {-6, 1, -2, -3, -5}, "Costs");
    }
    auto bitmap = Render(chart, w, h);
    ASSERT_NE(bitmap, nullptr);
    const gfx::Bitmap& px = bitmap->GetGWorld();
    // Nothing is cut at the chart's edges: its first and last columns keep
    // the background.
    for (int32_t y = 0; y < h; ++y) {
      EXPECT_EQ(px.GetPixel(0, y), px.GetPixel(0, 0)) << tile << ": left edge at " << y;
      EXPECT_EQ(px.GetPixel(w - 1, y), px.GetPixel(0, 0)) << tile << ": right edge at " << y;
    }
    Tile(sheet, px, tile, w, h);
  }
  EXPECT_TRUE(gfx::testing::MatchesGolden(sheet, "chart_pie_notes_fit", 8));
}

// A series of one value draws it: a lone point of a line or a stair is
// its marker (a circle when its marker is none), inside the plot.
TEST_F(ChartTest, ALonePointIsDrawn) {
  struct Case {
    const char* name;
    int32_t kind;
    int32_t marker;  // -1: the series' own
  };
  const Case cases[] = {{"line", chart_kind::kLine, -1},
                        {"stair", chart_kind::kStair, -1},
                        {"line, marker none", chart_kind::kLine, 0},
                        {"mixed", chart_kind::kMixed, -1}};
  for (const Case& c : cases) {
    MChart chart(nullptr);
    chart.ChartType = c.kind;
    chart.LegendPlacement = chart_placement::kNone;
    ChartSeries* s = Add(chart, {5});
    s->Colour = 0x0000FF;  // red
    s->FirstX = 1;
    if (c.marker >= 0) {
      s->Marker = c.marker;
      s->MarkerSet = true;
    }
    auto bitmap = Render(chart, 300, 200);
    ASSERT_NE(bitmap, nullptr) << c.name;
    const gfx::Bitmap& px = bitmap->GetGWorld();
    int32_t red = 0;
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 300; ++x) red += px.GetPixel(x, y) == gfx::RGBColor{0xFFFF, 0, 0};
    EXPECT_GT(red, 4) << c.name;
  }
}

// Every bar stands whole inside the plot, the first and the last too, and
// apart from the next: bars up or across, one series or two, along
// categories or at x values (a chart window's first row), even or not.
TEST_F(ChartTest, EveryBarStandsWholeInsideThePlot) {
  struct Case {
    const char* name;
    int32_t kind;
    std::vector<double> x;  // none: categories
    int32_t series;
  };
  const Case cases[] = {
      {"bars at x values", chart_kind::kBar, {1, 2, 3}, 1},
      {"two series at x values", chart_kind::kBar, {1, 2, 3}, 2},
      {"bars at uneven x values", chart_kind::kBar, {0, 10, 40}, 1},
      {"bars at one x value", chart_kind::kBar, {7, 7}, 1},
      {"bars along categories", chart_kind::kBar, {}, 2},
      {"across at x values", chart_kind::kHorizBar, {1, 2, 3}, 1},
      {"across at uneven x values", chart_kind::kHorizBar, {10, 20, 70}, 2},
      {"across along categories", chart_kind::kHorizBar, {}, 1},
  };
  constexpr int32_t w = 400, h = 300;
  const gfx::RGBColor red{0xFFFF, 0, 0}, green{0, 0xFFFF, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MChart chart(nullptr);
    chart.ChartType = c.kind;
    chart.LegendPlacement = chart_placement::kNone;
    for (int32_t k = 0; k < c.series; ++k) {
      ChartSeries* s = Add(chart, {4, 5, 6});
      s->Colour = k == 0 ? 0x0000FF : 0x00FF00;
      if (!c.x.empty()) {
        s->XValues = c.x;
        s->HasXValues = true;
      }
    }
    auto bitmap = Render(chart, w, h);
    ASSERT_NE(bitmap, nullptr);
    const gfx::Bitmap& px = bitmap->GetGWorld();
    const bool across = c.kind == chart_kind::kHorizBar;
    // Along the category axis: the runs of a bar's colour, each a bar, at a
    // line through the plot where every bar reaches (its base).
    const int32_t first = across ? chart.PlotTop : chart.PlotLeft;
    const int32_t last = across ? h - chart.PlotBottom : w - chart.PlotRight;
    const int32_t at = across ? chart.PlotLeft + 3 : h - chart.PlotBottom - 3;
    std::vector<std::pair<int32_t, int32_t>> runs;
    for (int32_t t = 0; t < (across ? h : w); ++t) {
      const gfx::RGBColor colour = across ? px.GetPixel(at, t) : px.GetPixel(t, at);
      const bool bar = colour == red || colour == green;
      ASSERT_TRUE(!bar || (t >= first && t < last)) << "a bar outside the plot at " << t;
      if (!bar) continue;
      if (!runs.empty() && runs.back().second == t - 1) runs.back().second = t;
      else runs.push_back({t, t});
    }
    // A bar cut at the plot's edge would touch it; each stands apart.
    ASSERT_FALSE(runs.empty());
    EXPECT_GT(runs.front().first, first + 1) << "the first bar is cut at the plot's edge";
    EXPECT_LT(runs.back().second, last - 2) << "the last bar is cut at the plot's edge";
    const size_t bars = c.x.size() == 2 && c.x[0] == c.x[1] ? 1 : 3;
    EXPECT_GE(runs.size(), bars);
  }
}

// Data at the ends of the doubles, drawn: the axis reaches the data, its
// labels are the round numbers of the range.
TEST_F(ChartTest, GoldenDataAtTheEndsOfTheDoubles) {
  MChart chart(nullptr);
  chart.Title = "1 2 1E308 -1E308";
  Add(chart, {1, 2, 1e308, -1e308});
  auto bitmap = Render(chart, 420, 300);
  EXPECT_TRUE(gfx::testing::MatchesGolden(bitmap->GetGWorld(), "chart_ends_of_the_doubles", 8));
}

// A series without x values numbered from 1 (as a Series object's are)
// stands at 1 ... n, and the x scale starts there.
TEST_F(ChartTest, PointsWithoutXValuesStandFromTheirFirstX) {
  MChart chart(nullptr);
  ChartSeries* s = Add(chart, {4, 1, 3, 5, 2});
  s->FirstX = 1;
  ASSERT_NE(Render(chart, 400, 300), nullptr);
  EXPECT_EQ(chart.XScale.Min, 1);
  EXPECT_EQ(chart.XScale.Max, 5);
  s->FirstX = 0;
  ASSERT_NE(Render(chart, 400, 300), nullptr);
  EXPECT_EQ(chart.XScale.Min, 0);
  EXPECT_EQ(chart.XScale.Max, 4);
}
}  // namespace
}  // namespace zelk
