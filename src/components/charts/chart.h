// MChart: the charting control.  It draws a chart of one of twelve kinds
// (line, scatter, bar, stair, area, hilo, candle, stacked bar, horizontal
// bar, horizontal stacked bar, pie, mixed) from a list of ChartSeries
// records, on its own pane or on any canvas (a bitmap, a picture being
// recorded, a printer page).  Its users (the chart window of the
// environment, the chart interface object) set the fields directly; every
// drawing recomputes what it derives (scales, ticks, axis positions, the
// plot area, the label angle) from the series and the settings.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/controls/paint_box_splitter.h"
#include "components/graphics/fonts.h"

namespace zelk {

class TCanvas;
class TMetafile;
namespace Graphics {
class TBitmap;
}

namespace chart_kind {
constexpr int32_t kLine = 0, kScatter = 1, kBar = 2, kStair = 3, kArea = 4, kHiLo = 5, kCandle = 6,
                  kStackedBar = 7, kHorizBar = 8, kHorizStackedBar = 9, kPie = 10, kMixed = 11;
}

namespace chart_placement {
constexpr int32_t kTop = 0, kTopLeft = 1, kTopRight = 2, kBottom = 3, kBottomLeft = 4, kBottomRight = 5,
                  kLeft = 6, kRight = 7, kNone = 8;
}

namespace chart_style {
constexpr uint32_t kFrame = 1, kXMajorGrid = 2, kXMinorGrid = 4, kYMajorGrid = 8, kYMinorGrid = 16,
                   kAltCopiesY = 64, kPieCaption = 128, kPiePercent = 256, kPieValue = 512;
}

// The largest double less a little: the "automatic" intercept, tested by
// equality.
inline constexpr double kChartAutomatic = -1.797693134e308;
inline constexpr double kChartBig = 1.797693134e308;

struct ChartRange {
  double Min = 0, Max = 10;
};

struct ChartTickSteps {
  double MajorStep = 2, MinorStep = 1, FirstMajor = 0, FirstMinor = 0;
};

// The ticks and labels a user gave for one axis.
struct ChartAxisMarks {
  std::vector<std::string> Labels;
  std::vector<double> MajorTicks;
  std::vector<double> MinorTicks;
  bool HasTicks() const { return !MajorTicks.empty() || !MinorTicks.empty(); }
};

struct ChartSeries {
  std::vector<double> XValues;
  bool HasXValues = false;
  std::vector<double> Values;
  bool HasValues = false;
  std::vector<double> OpenValues, HighValues, LowValues;
  bool HasOpen = false, HasHigh = false, HasLow = false;
  int32_t Kind = 0;
  int32_t Colour = -2;
  int32_t LineType = 0;
  int32_t LineWidth = -1;
  int32_t Marker = 0;
  int32_t MarkerColour = -2;
  int32_t MarkerFillColour = -2;
  int32_t FillPattern = 0;
  bool MarkerSet = false, LineTypeSet = false, FillPatternSet = false;
  bool FillMarker = false;
  bool UseAltScale = false;
  bool Visible = true;
  bool Enabled = true;
  std::string Caption;
  bool HasCaption = false;
  // Where a point without an x value stands: at FirstX plus its index (a
  // Series object numbers its points from 1, a chart window from 0).
  double FirstX = 0;

  int32_t Count() const { return HasValues ? int32_t(Values.size()) : 0; }
  int32_t XCount() const { return HasXValues ? int32_t(XValues.size()) : 0; }
  void SetCaption(const std::string& text) {
    Caption = text;
    HasCaption = true;
  }
};

// Smallest and largest of a series' x values: 0, or 28 (VALUE ERROR) when
// it has none (min and max then 0).
int ChartSeriesXRange(const ChartSeries& series, double& min, double& max);
// Smallest and largest over the values, open, high and low values: 0, or
// 28 when the series has no values.
int ChartSeriesYRange(const ChartSeries& series, double& min, double& max);

// The nice-number rule: a data range and an axis length in pixels give a
// rounded range and the major and minor steps.  On a log axis the steps
// are decades and a multiplier, the range and the first ticks powers of
// ten.
void ChooseTicks(double lo, double hi, bool log, int32_t pixels, ChartRange& range, ChartTickSteps& steps);

// The category step rule of bar charts' category axes.
void CategorySteps(double upper, ChartTickSteps& steps);

// The end angle (degrees clockwise from the top) of each slice of one pie,
// from the values of its series in list order: -1 where a value draws no
// slice (0, negative, or none: -1 given).  The last slice ends at 360.
std::vector<double> PieSliceEnds(const std::vector<double>& values);

// A double to a pixel count: truncated toward zero, NaN as 0 and the
// infinities at the ends of the 32-bit range.
int32_t ChartTrunc(double v);

// The file formats a chart is written in, by the extensions that ask for
// them: the pixels as PNG (kind 2 of SaveToFile), the picture as PICT.
struct ChartFileFormat {
  const char* format;
  const char* extensions[2];  // without the dot; a null one ends the list
  int kind;
};
inline constexpr ChartFileFormat kChartFileFormats[] = {
    {"PNG", {"png", nullptr}, 2},
    {"PICT", {"pict", "pct"}, 0},
};

class MChart : public TPaintBox {
 public:
  explicit MChart(TComponent* owner);
  ~MChart() override;

  // --- settings ---
  int32_t ChartType = chart_kind::kLine;
  uint32_t Style = 0;
  int32_t BarWidth = 80;
  bool XLogScale = false, YLogScale = false, YAltLogScale = false;
  bool Monochrome = false;
  bool UpdateSuspended = false;
  bool AltScaleActive = false;
  bool Border = false;
  std::string Title, Subtitle, Note, XAxisLabel, YAxisLabel, YAltAxisLabel;
  ChartAxisMarks XMarks, YMarks, YAltMarks;
  double XIntercept = kChartAutomatic, YIntercept = kChartAutomatic;
  int32_t MarginTop = 16, MarginBottom = 16, MarginLeft = 16, MarginRight = 16;
  int32_t LineWidth = 1, AxisWidth = -1, GridWidth = -1;
  int32_t ForeColour = 0, BackColour = 0xFFFFFF;
  int32_t TitleColour = -2, NoteColour = -2, AxisColour = -2, LegendColour = -2, GridColour = -2;
  TFont Font;
  std::unique_ptr<TFont> TitleFont, NoteFont, AxisFont, LegendFont;
  double TitleSizeRatio = 1.0 / 18, NoteSizeRatio = 1.0 / 32, AxisSizeRatio = 1.0 / 32,
         LegendSizeRatio = 1.0 / 28;
  int32_t TitlePlacement = chart_placement::kTop, NotePlacement = chart_placement::kBottomRight,
          LegendPlacement = chart_placement::kTop;
  // Drawn over the chart after each drawing (the drawing list of the
  // interface objects); null for nothing.
  std::function<void(TCanvas&)> DrawOver;

  // --- computed by each drawing ---
  ChartRange XScale, YScale, YAltScale;
  double YAxisAt = 0, XAxisAt = 0, YAltAxisAt = 0;
  ChartTickSteps XTicks, YTicks, YAltTicks;
  int32_t PlotLeft = 25, PlotRight = 25, PlotTop = 25, PlotBottom = 25;
  int32_t SurfaceHeight = 100, SurfaceWidth = 100;
  bool YAxisShown = false, YAltAxisShown = false;
  int32_t MajorTickLength = 6, MinorTickLength = 3;
  int32_t LabelAngle = 0, LabelBand = 0;
  // Every how many major ticks of the x axis carry a label: more than 1
  // where labels side by side would touch even when turned.
  int32_t LabelStride = 1;
  // The log flags in force for the last drawing: a setting whose data has
  // a minimum of 0 or less is off for that drawing, the setting kept.
  bool XLogInUse = false, YLogInUse = false, YAltLogInUse = false;

  // --- the series list (the chart owns the records) ---
  // Appends a record and gives it the default style of its place.
  ChartSeries* AddSeries(std::unique_ptr<ChartSeries> series);
  ChartSeries* AddSeries() { return AddSeries(std::make_unique<ChartSeries>()); }
  // Takes a record out of the list and frees it; false when it is not there.
  bool RemoveSeries(const ChartSeries* series);
  void ClearSeries() { series_.clear(); }
  const std::vector<std::unique_ptr<ChartSeries>>& Series() const { return series_; }

  // --- transforms (valid once the chart has been drawn) ---
  int32_t XToPixel(double x) const;
  int32_t YToPixel(double y) const;
  double PixelToX(double px) const;
  double PixelToY(double py) const;
  int32_t XLengthToPixels(double dx) const;
  int32_t YLengthToPixels(double dy) const;
  double PixelsToXLength(double n) const;
  double PixelsToYLength(double n) const;

  // --- drawing and output ---
  void ComputeScales();
  void DrawChart(TCanvas& canvas, int32_t height, int32_t width, int32_t top, int32_t bottom, int32_t left,
                 int32_t right);
  // Background, border, chart and the drawing over it, on a canvas of the
  // given size (the control's own paint does the same on its pane).
  void PaintOn(TCanvas& canvas, int32_t width, int32_t height);
  // The chart at the control's size (or the size given) as a picture and as
  // a 32-bit bitmap, owned by the caller; null when it cannot be made.
  std::unique_ptr<TMetafile> MakePicture(int32_t width = 0, int32_t height = 0);
  std::unique_ptr<Graphics::TBitmap> MakeBitmap(int32_t width = 0, int32_t height = 0);
  // Puts the chart's picture on the clipboard.
  void CopyToClipboard();
  // Writes the chart in the format its file name asks for (the extension
  // of its last part: a row of kChartFileFormats), or, for a name without
  // an extension, as a PNG file for kind 2 and a picture file for any
  // other kind; whole or not at all: 0, or 68 (FILE I/O ERROR) with the
  // cause in `failure` (when given), a name that asks for a format the
  // chart is not written in among them.
  int SaveToFile(const std::string& path, int kind, std::string* failure = nullptr);

  // The control's drawing.
  void Draw(const os::Rect* update_port_rect) override;

  // Font selection of the chart's parts, on the canvas of the drawing.
  void SelectTitleFont();
  void SelectNoteFont();
  void SelectAxisFont();
  void SelectLegendFont();
  void SetSeriesFill(const ChartSeries& series);
  void SetSeriesPen(const ChartSeries& series);

  // The parts of a drawing, in the order DrawChart calls them.
  void ComputeLayout();
  void DrawGrid();
  void DrawSeries();
  void DrawFrame();
  void DrawAxes();
  void DrawLegend(bool measureOnly);
  void DrawTitles();
  void DrawPie();
  void DrawMarker(int32_t x, int32_t y, int32_t marker, int32_t colour, int32_t fillColour, bool fill);

 private:
  void SelectPartFont(const TFont* own, int style, int32_t colour, double ratio, int32_t minimum);
  int32_t PartColour(int32_t colour) const;
  void AxisPen();
  void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void Text(int32_t x, int32_t y, const std::string& text);
  void RotatedText(int32_t x, int32_t y, const std::string& text, int32_t degrees);
  int32_t TextW(const std::string& text);
  int32_t TextH(const std::string& text);
  // The x of point i of a series: its x value where it has one, else
  // FirstX + i.
  static double PointX(const ChartSeries& s, int32_t i);
  int32_t MarkerHalfSize() const;
  void DrawMarkers(const ChartSeries& s, int32_t marker);
  void DrawLineSeries(const ChartSeries& s);
  void DrawStairSeries(const ChartSeries& s);
  void DrawArea(const ChartSeries& s);
  void DrawHiLoSeries(const ChartSeries& s, bool candle);
  void DrawHiLoBars(const ChartSeries& s, bool candle);
  void DrawBars(const ChartSeries& s, int32_t k, int32_t count);
  void DrawHorizBars(const ChartSeries& s, int32_t k, int32_t count);
  void DrawStackedBars(bool horizontal);
  // Automatic tick positions of an axis (major or minor), up to the range's
  // end; a bounded number of them.
  std::vector<double> AutoTicks(const ChartRange& range, const ChartTickSteps& steps, bool log, bool major) const;
  const ChartRange& ActiveY() const { return AltScaleActive ? YAltScale : YScale; }
  bool ActiveYLog() const { return AltScaleActive ? YAltLogInUse : YLogInUse; }
  int32_t PlotW() const { return SurfaceWidth - (PlotLeft + PlotRight); }
  int32_t PlotH() const { return SurfaceHeight - (PlotTop + PlotBottom); }

  std::vector<std::unique_ptr<ChartSeries>> series_;
  TCanvas* canvas_ = nullptr;
};

// The default colour of the n-th series (0x00BBGGRR); from n = 13 on a
// scattered one that depends on n alone.
int32_t DefaultSeriesColour(size_t n);

}  // namespace zelk
