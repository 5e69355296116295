// The chart's drawing: layout, grid, axes, series, markers, pies, legend,
// titles, and the chart's surfaces (its pane, pictures, bitmaps, files).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/name_text.h"
#include "components/charts/chart.h"
#include "components/graphics/canvas.h"
#include "components/graphics/graphic.h"
#include "components/graphics/metafile.h"
#include "host/exchange/host_error_text.h"
#include "host/files/whole_files.h"
#include "platform/gfx/image_codecs.h"

namespace zelk {

namespace {

constexpr int32_t kSolid = 0, kPenNone = 5, kBrushSolid = 0, kBrushClear = 1;
constexpr double kPi = 3.141592654;
// Ticks drawn on one axis at most: a tick step far below a pixel draws
// nothing a reader could tell apart.
constexpr int kMostTicks = 2000;
constexpr size_t kLongestLabel = 99;

std::string FormatG(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%G", v);
  return buffer;
}

std::string Cut(const std::string& text) { return text.size() > kLongestLabel ? text.substr(0, kLongestLabel) : text; }

bool IsBarKind(int32_t kind) {
  return kind == chart_kind::kBar || kind == chart_kind::kStackedBar || kind == chart_kind::kHorizBar ||
         kind == chart_kind::kHorizStackedBar;
}

}  // namespace

MChart::MChart(TComponent* owner) : TPaintBox(owner) {
  Font.SetName("Arial");
  Font.SetColor(0);
}

MChart::~MChart() = default;

// --- small helpers ---

int32_t MChart::PartColour(int32_t colour) const { return (Monochrome || colour == -2) ? ForeColour : colour; }

void MChart::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  canvas_->MoveTo(x1, y1);
  canvas_->LineTo(x2, y2);
}

void MChart::Text(int32_t x, int32_t y, const std::string& text) { canvas_->TextOut(x, y, text); }

void MChart::RotatedText(int32_t x, int32_t y, const std::string& text, int32_t degrees) {
  canvas_->GetFont()->angle = degrees * 10;
  canvas_->TextOut(x, y, text);
  canvas_->GetFont()->angle = 0;
}

int32_t MChart::TextW(const std::string& text) { return canvas_->TextWidth(text); }
int32_t MChart::TextH(const std::string& text) { return canvas_->TextHeight(text); }

double MChart::PointX(const ChartSeries& s, int32_t i) {
  // Past the x values given, a point stands at its index from FirstX.
  return i < s.XCount() ? s.XValues[size_t(i)] : s.FirstX + double(i);
}

void MChart::SelectPartFont(const TFont* own, int style, int32_t colour, double ratio, int32_t minimum) {
  TFont* font = canvas_->GetFont();
  font->Assign(own ? *own : Font);
  if (!own && style != 0) font->SetStyle(style);
  font->SetColor(PartColour(colour));
  canvas_->Brush()->SetStyle(kBrushClear);
  if (ratio != 0) {
    const int32_t side = std::min(SurfaceHeight - (MarginTop + MarginBottom), SurfaceWidth - (MarginLeft + MarginRight));
    font->SetSize(std::max(minimum, ChartTrunc(ratio * side)));
  }
}

void MChart::SelectTitleFont() { SelectPartFont(TitleFont.get(), 1, TitleColour, TitleSizeRatio, 12); }
void MChart::SelectNoteFont() { SelectPartFont(NoteFont.get(), 2, NoteColour, NoteSizeRatio, 10); }
void MChart::SelectAxisFont() { SelectPartFont(AxisFont.get(), 0, AxisColour, AxisSizeRatio, 10); }
void MChart::SelectLegendFont() { SelectPartFont(LegendFont.get(), 0, LegendColour, LegendSizeRatio, 10); }

void MChart::SetSeriesPen(const ChartSeries& s) {
  TPen* pen = canvas_->Pen();
  pen->SetWidth(s.LineWidth == -1 ? LineWidth : s.LineWidth);
  if (Monochrome) {
    pen->SetColor(ForeColour);
    pen->SetStyle(s.LineType);
  } else {
    pen->SetColor(s.Colour);
    pen->SetStyle(s.LineTypeSet ? s.LineType : kSolid);
  }
}

void MChart::SetSeriesFill(const ChartSeries& s) {
  const int32_t colour = Monochrome ? ForeColour : s.Colour;
  canvas_->Pen()->SetColor(colour);
  canvas_->Pen()->SetStyle(kSolid);
  canvas_->Brush()->SetColor(colour);
  canvas_->Brush()->SetStyle((Monochrome || s.FillPatternSet) ? s.FillPattern : kBrushSolid);
}

void MChart::AxisPen() {
  TPen* pen = canvas_->Pen();
  pen->SetColor(PartColour(AxisColour));
  pen->SetStyle(kSolid);
  pen->SetWidth(AxisWidth == -1 ? LineWidth : AxisWidth);
}

std::vector<double> MChart::AutoTicks(const ChartRange& range, const ChartTickSteps& steps, bool log,
                                      bool major) const {
  std::vector<double> ticks;
  const double step = major ? steps.MajorStep : steps.MinorStep;
  if (!(step > 0) || !std::isfinite(step)) return ticks;
  if (!log) {
    const double first = major ? steps.FirstMajor : steps.FirstMinor;
    // Counted, not summed, so that rounding does not lose the last tick.
    const double slack = step * 1e-9;
    for (int k = 0; k < kMostTicks; ++k) {
      double v = first + k * step;
      // Near the top of the doubles the count of steps alone can overflow.
      if (!std::isfinite(v)) v = (first / 2 + k * (step / 2)) * 2;
      if (!std::isfinite(v) || v > range.Max + slack) break;
      ticks.push_back(v);
    }
    return ticks;
  }
  const double decade = std::pow(10.0, step);
  if (!(steps.FirstMajor > 0) || !(decade > 1)) return ticks;
  if (major) {
    for (double v = steps.FirstMajor; v <= range.Max * (1 + 1e-9) && int(ticks.size()) < kMostTicks; v *= decade)
      ticks.push_back(v);
    return ticks;
  }
  const int32_t per = std::max(1, ChartTrunc(10 / steps.MinorStep));
  for (double v = steps.FirstMajor; v < range.Max && int(ticks.size()) < kMostTicks; v *= decade)
    for (int32_t j = 0; j < per; ++j) {
      const double t = v + v * j * steps.MinorStep;
      if (t <= range.Max * (1 + 1e-9)) ticks.push_back(t);
    }
  return ticks;
}

// --- layout ---

void MChart::ComputeLayout() {
  if (!Title.empty() || !Subtitle.empty()) {
    SelectTitleFont();
    int32_t band = 0;
    if (!Title.empty()) band += TextH(Title) + 4;
    if (!Subtitle.empty()) band += TextH(Subtitle) + 4;
    (TitlePlacement < 3 ? PlotTop : PlotBottom) += band;
  }
  if (!Note.empty()) {
    SelectNoteFont();
    (NotePlacement < 3 ? PlotTop : PlotBottom) += TextH(Note) + 2;
  }
  SelectAxisFont();
  const int32_t hx = TextH("MyMy");
  MajorTickLength = hx / 2;
  MinorTickLength = hx / 4;
  DrawLegend(true);
  if (ChartType == chart_kind::kPie) return;
  SelectAxisFont();
  const bool horizontal = ChartType == chart_kind::kHorizBar || ChartType == chart_kind::kHorizStackedBar;
  auto widestLabel = [&](const ChartAxisMarks& marks, const ChartRange& range, const ChartTickSteps& steps,
                         bool log, bool categories) {
    int32_t widest = 0;
    if (!marks.MajorTicks.empty()) {
      for (size_t i = 0; i < marks.MajorTicks.size(); ++i)
        widest = std::max(widest, TextW(i < marks.Labels.size() ? Cut(marks.Labels[i]) : FormatG(marks.MajorTicks[i])));
    } else if (marks.MinorTicks.empty() && steps.MajorStep != 0) {
      const std::vector<double> ticks = AutoTicks(range, steps, log, true);
      for (size_t k = 0; k < ticks.size(); ++k) {
        double v = ticks[k];
        if (!log && std::fabs(v) < std::fabs(steps.MajorStep * 0.0001)) v = 0;
        std::string label = FormatG(v);
        if (categories && k < XMarks.Labels.size()) label = Cut(XMarks.Labels[k]);
        widest = std::max(widest, TextW(label));
      }
    }
    return widest;
  };
  int32_t leftBand = 0, rightBand = 0;
  if (YAxisShown) {
    const ChartAxisMarks& marks = horizontal ? ChartAxisMarks{} : YMarks;
    leftBand = MajorTickLength + widestLabel(marks, YScale, YTicks, YLogInUse, horizontal) + 2;
  }
  if (!(horizontal ? XAxisLabel : YAxisLabel).empty()) leftBand += hx + 2;
  if (YAltAxisShown) rightBand = MajorTickLength + widestLabel(YAltMarks, YAltScale, YAltTicks, YAltLogInUse, false) + 2;
  if (!YAltAxisLabel.empty()) rightBand += hx + 2;
  if (std::abs(leftBand - rightBand) < SurfaceWidth / 15) leftBand = rightBand = std::max(leftBand, rightBand);
  PlotLeft += leftBand;
  PlotRight += rightBand;
  PlotBottom += MajorTickLength;

  int32_t mw = 0;
  if (!XMarks.MajorTicks.empty() && !horizontal) {
    double gap = XScale.Max - XScale.Min;
    for (size_t i = 0; i < XMarks.MajorTicks.size(); ++i) {
      mw = std::max(mw, TextW(i < XMarks.Labels.size() ? Cut(XMarks.Labels[i]) : FormatG(XMarks.MajorTicks[i])));
      if (i > 0) gap = std::min(gap, XMarks.MajorTicks[i] - XMarks.MajorTicks[i - 1]);
    }
    XTicks.MajorStep = gap;
  } else if (!XMarks.MajorTicks.empty()) {
    mw = 0;
  } else if (XMarks.MinorTicks.empty() && XTicks.MajorStep != 0) {
    const bool categories = ChartType == chart_kind::kBar || ChartType == chart_kind::kStackedBar;
    mw = widestLabel(ChartAxisMarks{}, XScale, XTicks, XLogInUse, categories);
  }
  LabelAngle = 0;
  LabelBand = 0;
  LabelStride = 1;
  if (XTicks.MajorStep != 0) {
    const int32_t slot = XLengthToPixels(XTicks.MajorStep);
    // Labels side by side keep a digit's width between them; where they cannot,
    // they are turned, and where turned ones would still touch (their
    // distance across the slant is the slot over the square root of 2),
    // only every so many ticks is labelled.
    if (mw + TextW("0") <= slot) {
      LabelBand = hx + 2;
    } else {
      LabelAngle = 45;
      LabelBand = ChartTrunc(hx + mw / 1.414);
      const double across = slot / 1.414;
      if (across < hx + 1) LabelStride = across > 0 ? ChartTrunc(std::ceil((hx + 1) / across)) : kMostTicks;
      LabelStride = std::clamp(LabelStride, 1, kMostTicks);
    }
    PlotBottom += LabelBand;
  }
  if (!(horizontal ? YAxisLabel : XAxisLabel).empty()) PlotBottom += hx + 2;
}

// --- grid, frame and axes ---

void MChart::DrawGrid() {
  if (ChartType == chart_kind::kPie) return;
  TPen* pen = canvas_->Pen();
  pen->SetColor(PartColour(GridColour));
  pen->SetStyle(kSolid);
  pen->SetWidth(GridWidth == -1 ? LineWidth : GridWidth);
  AltScaleActive = false;
  const int32_t top = YToPixel(YScale.Max), bottom = YToPixel(YScale.Min);
  const int32_t left = XToPixel(XScale.Min), right = XToPixel(XScale.Max);
  auto ticks = [&](const ChartAxisMarks& marks, const ChartRange& range, const ChartTickSteps& steps, bool log,
                   bool major) -> std::vector<double> {
    if (major ? !marks.MajorTicks.empty() : !marks.MinorTicks.empty()) return major ? marks.MajorTicks : marks.MinorTicks;
    if (marks.HasTicks()) return {};
    return AutoTicks(range, steps, log, major);
  };
  const bool xShift = ChartType == chart_kind::kBar || ChartType == chart_kind::kStackedBar;
  const bool yShift = ChartType == chart_kind::kHorizBar || ChartType == chart_kind::kHorizStackedBar;
  if (Style & chart_style::kXMinorGrid)
    for (double t : ticks(XMarks, XScale, XTicks, XLogInUse, false)) Line(XToPixel(t), bottom, XToPixel(t), top);
  if (Style & chart_style::kXMajorGrid) {
    const double shift = (xShift && XMarks.MajorTicks.empty()) ? XTicks.MajorStep / 2 : 0;
    for (double t : ticks(XMarks, XScale, XTicks, XLogInUse, true))
      Line(XToPixel(t + shift), bottom, XToPixel(t + shift), top);
  }
  if (Style & chart_style::kYMinorGrid)
    for (double t : ticks(YMarks, YScale, YTicks, YLogInUse, false)) Line(left, YToPixel(t), right, YToPixel(t));
  if (Style & chart_style::kYMajorGrid) {
    const double shift = (yShift && YMarks.MajorTicks.empty()) ? YTicks.MajorStep / 2 : 0;
    for (double t : ticks(YMarks, YScale, YTicks, YLogInUse, true))
      Line(left, YToPixel(t + shift), right, YToPixel(t + shift));
  }
}

void MChart::DrawFrame() {
  if (ChartType == chart_kind::kPie || !(Style & chart_style::kFrame)) return;
  AltScaleActive = false;
  AxisPen();
  const int32_t l = XToPixel(XScale.Min), r = XToPixel(XScale.Max), t = YToPixel(YScale.Max), b = YToPixel(YScale.Min);
  if (!(YAxisShown && YAxisAt == XScale.Min)) Line(l, b, l, t);
  if (XAxisAt != YScale.Min) Line(l, b, r, b);
  if (!YAltAxisShown) Line(r, b, r, t);
  Line(l, t, r, t);
}

void MChart::DrawAxes() {
  if (ChartType == chart_kind::kPie) return;
  AxisPen();
  SelectAxisFont();
  const int32_t h = TextH("MyMy");
  AltScaleActive = false;
  const int32_t left = XToPixel(XScale.Min), right = XToPixel(XScale.Max);
  const int32_t yTop = YToPixel(YScale.Max), yBottom = YToPixel(YScale.Min);
  const int32_t xAxisRow = YToPixel(XAxisAt);
  Line(left, xAxisRow, right, xAxisRow);
  if (YAxisShown) Line(XToPixel(YAxisAt), yBottom, XToPixel(YAxisAt), yTop);
  if (YAltAxisShown) Line(XToPixel(YAltAxisAt), yBottom, XToPixel(YAltAxisAt), yTop);

  const bool vbar = ChartType == chart_kind::kBar || ChartType == chart_kind::kStackedBar;
  const bool horizontal = ChartType == chart_kind::kHorizBar || ChartType == chart_kind::kHorizStackedBar;
  const int32_t rowTop = (vbar ? yBottom : xAxisRow) + MajorTickLength;
  auto xLabel = [&](double v, const std::string& label) {
    const int32_t w = TextW(label);
    if (LabelAngle == 0) Text(XToPixel(v) - w / 2, rowTop, label);
    else if (LabelAngle == 45)
      RotatedText(ChartTrunc(XToPixel(v) - (h + w) / 1.414), ChartTrunc(rowTop + 2 + w / 1.414), label, 45);
    else RotatedText(XToPixel(v) - h / 2, rowTop + 2 + w, label, 90);
  };
  if (XMarks.HasTicks() && !IsBarKind(ChartType)) {
    for (double t : XMarks.MinorTicks) Line(XToPixel(t), xAxisRow, XToPixel(t), xAxisRow + MinorTickLength);
    for (size_t i = 0; i < XMarks.MajorTicks.size(); ++i) {
      const double t = XMarks.MajorTicks[i];
      Line(XToPixel(t), xAxisRow, XToPixel(t), xAxisRow + MajorTickLength);
      if (i % size_t(LabelStride) == 0) xLabel(t, i < XMarks.Labels.size() ? Cut(XMarks.Labels[i]) : FormatG(t));
    }
  } else {
    for (double t : AutoTicks(XScale, XTicks, XLogInUse, false))
      Line(XToPixel(t), xAxisRow, XToPixel(t), xAxisRow + MinorTickLength);
    const std::vector<double> majors = AutoTicks(XScale, XTicks, XLogInUse, true);
    for (size_t k = 0; k < majors.size(); ++k) {
      double v = majors[k];
      if (!vbar) Line(XToPixel(v), xAxisRow, XToPixel(v), xAxisRow + MajorTickLength);
      if (!XLogInUse && std::fabs(v) < std::fabs(XTicks.MajorStep * 0.0001)) v = 0;
      std::string label = FormatG(v);
      if (vbar && k < XMarks.Labels.size()) label = Cut(XMarks.Labels[k]);
      if (k % size_t(LabelStride) == 0) xLabel(v, label);
    }
  }
  const std::string& xCaption = horizontal ? YAxisLabel : XAxisLabel;
  if (!xCaption.empty()) Text((left + right - TextW(xCaption)) / 2, rowTop + LabelBand, xCaption);

  const int32_t labelRight = (horizontal ? left : XToPixel(YAxisAt)) - MajorTickLength - 1;
  int32_t widest = 0;
  auto yTicks = [&](const ChartAxisMarks& marks, const ChartRange& range, const ChartTickSteps& steps, bool log,
                    int32_t axisX, int32_t direction, bool categories, bool given,
                    const std::function<void(int32_t, const std::string&)>& label) {
    if (given) {
      for (double t : marks.MinorTicks) Line(axisX, YToPixel(t), axisX + direction * MinorTickLength, YToPixel(t));
      for (size_t i = 0; i < marks.MajorTicks.size(); ++i) {
        const double t = marks.MajorTicks[i];
        Line(axisX, YToPixel(t), axisX + direction * MajorTickLength, YToPixel(t));
        label(YToPixel(t), i < marks.Labels.size() ? Cut(marks.Labels[i]) : FormatG(t));
      }
      return;
    }
    for (double t : AutoTicks(range, steps, log, false))
      Line(axisX, YToPixel(t), axisX + direction * MinorTickLength, YToPixel(t));
    const std::vector<double> majors = AutoTicks(range, steps, log, true);
    for (size_t k = 0; k < majors.size(); ++k) {
      double v = majors[k];
      if (!categories) Line(axisX, YToPixel(v), axisX + direction * MajorTickLength, YToPixel(v));
      if (!log && std::fabs(v) < std::fabs(steps.MajorStep * 0.0001)) v = 0;
      std::string text = FormatG(v);
      if (categories && k < XMarks.Labels.size()) text = Cut(XMarks.Labels[k]);
      label(YToPixel(v), text);
    }
  };
  if (YAxisShown) {
    yTicks(YMarks, YScale, YTicks, YLogInUse, XToPixel(YAxisAt), -1, horizontal, YMarks.HasTicks() && !horizontal,
           [&](int32_t y, const std::string& text) {
             const int32_t w = TextW(text);
             widest = std::max(widest, w);
             Text(labelRight - w, y - h / 2, text);
           });
  }
  const std::string& yCaption = horizontal ? XAxisLabel : YAxisLabel;
  if (!yCaption.empty())
    RotatedText(labelRight - (widest + h) - 2, (yBottom + yTop + TextW(yCaption)) / 2, yCaption, 90);
  int32_t altWidest = 0;
  if (YAltAxisShown) {
    AltScaleActive = true;
    yTicks(YAltMarks, YAltScale, YAltTicks, YAltLogInUse, right, 1, false, YAltMarks.HasTicks(),
           [&](int32_t y, const std::string& text) {
             altWidest = std::max(altWidest, TextW(text));
             Text(right + MajorTickLength + 2, y - h / 2, text);
           });
  }
  if (!YAltAxisLabel.empty()) {
    const int32_t w = TextW(YAltAxisLabel);
    RotatedText(right + MajorTickLength + 4 + altWidest + h, (YToPixel(YAltScale.Min) + YToPixel(YAltScale.Max) - w) / 2,
                YAltAxisLabel, 270);
  }
  AltScaleActive = false;
}

// --- series ---

int32_t MChart::MarkerHalfSize() const {
  if (SurfaceHeight < 200) return 2;
  if (SurfaceHeight < 400) return 3;
  if (SurfaceHeight < 600) return 4;
  return 5;
}

void MChart::DrawMarker(int32_t x, int32_t y, int32_t marker, int32_t colour, int32_t fillColour, bool fill) {
  if (marker <= 0 || marker > 14) return;
  TPen* pen = canvas_->Pen();
  pen->SetColor(Monochrome ? ForeColour : colour);
  pen->SetStyle(kSolid);
  TBrush* brush = canvas_->Brush();
  if (fill) {
    brush->SetColor(fillColour);
    brush->SetStyle(kBrushSolid);
  } else {
    brush->SetStyle(kBrushClear);
  }
  const int32_t s = MarkerHalfSize();
  auto plus = [&] {
    Line(x, y + s, x, y - s - 1);
    Line(x + s, y, x - s - 1, y);
  };
  auto cross = [&] {
    const int32_t d = 10 * s / 14;
    Line(x - d, y + d, x + d + 1, y - d - 1);
    Line(x + d, y + d, x - d - 1, y - d - 1);
  };
  auto polygon = [&](std::initializer_list<int32_t> points) {
    std::vector<int32_t> p(points);
    canvas_->Polygon(p.data(), int32_t(p.size() / 2) - 1);
  };
  auto path = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
    canvas_->MoveTo(x1, y1);
    canvas_->LineTo(x2, y2);
    canvas_->LineTo(x3, y3);
  };
  switch (marker) {
    case 1: plus(); break;
    case 2: cross(); break;
    case 3: plus(); cross(); break;
    case 4: canvas_->Ellipse(x - s, y - s, x + s, y + s); break;
    case 5: canvas_->Ellipse(x - s, y - s, x + s, y + s); Line(x, y + s, x, y - s - 1); break;
    case 6: canvas_->Ellipse(x - s, y - s, x + s, y + s); Line(x - s, y, x + s + 1, y); break;
    case 7: polygon({x - s, y + s, x, y - 3 * s / 2, x + s, y + s}); break;
    case 8: polygon({x - s, y - s, x, y + 3 * s / 2, x + s, y - s}); break;
    case 9: polygon({x, y - s, x - s, y, x, y + s, x + s, y}); break;
    case 10: polygon({x - s, y - s, x - s, y + s, x + s, y + s, x + s, y - s}); break;
    case 11: Line(x, y - s, x, y + s); path(x - s, y, x, y - s, x + s, y); break;
    case 12: Line(x, y - s, x, y + s); path(x - s, y, x, y + s, x + s, y); break;
    case 13: Line(x - s, y, x + s, y); path(x, y - s, x - s, y, x, y + s); break;
    case 14: Line(x - s, y, x + s, y); path(x, y - s, x + s, y, x, y + s); break;
    default: break;
  }
}

void MChart::DrawMarkers(const ChartSeries& s, int32_t marker) {
  SetSeriesPen(s);
  const int32_t outline = s.MarkerColour == -2 ? s.Colour : s.MarkerColour;
  const int32_t fill = s.MarkerFillColour == -2 ? s.Colour : s.MarkerFillColour;
  // A marker on the edge of the plot area is drawn whole; one farther out
  // is cut off like the lines.
  const std::optional<gfx::Rect> plot = canvas_->ClipRectSet();
  const int32_t d = MarkerHalfSize() + 1;
  if (plot) canvas_->SetClipRect(plot->Inset(-d, -d));
  for (int32_t i = 0; i < s.Count(); ++i)
    DrawMarker(XToPixel(PointX(s, i)), YToPixel(s.Values[size_t(i)]), marker, outline, fill, s.FillMarker);
  canvas_->SetClipRect(plot);
}

void MChart::DrawLineSeries(const ChartSeries& s) {
  const int32_t n = s.Count();
  if (n == 0) return;
  SetSeriesPen(s);
  // A pen that paints a pixel the same however often it passes (every mode
  // but the inverting ones) lets a run of points in one pixel column be
  // drawn as its first point, its highest and lowest, and its last: the
  // line inside a column is vertical, so those cover the same pixels, and
  // the lines between columns are the same lines.  A long series thus
  // costs a few lines per column of the plot.
  const int32_t mode = canvas_->Pen()->GetMode();
  const bool idempotent = mode == 0 || mode == 1 || mode == 4;
  canvas_->MoveTo(XToPixel(PointX(s, 0)), YToPixel(s.Values[0]));
  if (!idempotent) {
    for (int32_t i = 1; i < n; ++i) canvas_->LineTo(XToPixel(PointX(s, i)), YToPixel(s.Values[size_t(i)]));
    return;
  }
  struct Vertex {
    int32_t i, y;
  };
  // The run of the current column: its first point (already drawn to), its
  // top and bottom (the first point reaching each) and its last point.
  int32_t column = XToPixel(PointX(s, 0));
  Vertex first{0, YToPixel(s.Values[0])}, top = first, bottom = first, last = first;
  auto closeRun = [&] {
    // The run's points in their order, each once, the first already drawn.
    Vertex marks[3] = {top, bottom, last};
    std::sort(marks, marks + 3, [](const Vertex& a, const Vertex& b) { return a.i < b.i; });
    int32_t drawn = first.i;
    for (const Vertex& v : marks)
      if (v.i > drawn) {
        canvas_->LineTo(column, v.y);
        drawn = v.i;
      }
  };
  for (int32_t i = 1; i < n; ++i) {
    const int32_t x = XToPixel(PointX(s, i)), y = YToPixel(s.Values[size_t(i)]);
    if (x != column) {
      closeRun();
      canvas_->LineTo(x, y);
      column = x;
      first = top = bottom = last = {i, y};
      continue;
    }
    last = {i, y};
    if (y < top.y) top = last;
    if (y > bottom.y) bottom = last;
  }
  closeRun();
}

void MChart::DrawStairSeries(const ChartSeries& s) {
  if (s.Count() == 0) return;
  SetSeriesPen(s);
  canvas_->MoveTo(XToPixel(PointX(s, 0)), YToPixel(s.Values[0]));
  for (int32_t i = 1; i < s.Count(); ++i) {
    const int32_t x = XToPixel(PointX(s, i));
    canvas_->LineTo(x, YToPixel(s.Values[size_t(i) - 1]));
    canvas_->LineTo(x, YToPixel(s.Values[size_t(i)]));
  }
}

void MChart::DrawArea(const ChartSeries& s) {
  const int32_t n = s.Count();
  if (n == 0) return;
  SetSeriesFill(s);
  std::vector<int32_t> p;
  p.reserve(size_t(n + 2) * 2);
  const int32_t axis = YToPixel(XAxisAt);
  p.insert(p.end(), {XToPixel(XScale.Min), axis});
  for (int32_t i = 0; i < n; ++i) p.insert(p.end(), {XToPixel(PointX(s, i)), YToPixel(s.Values[size_t(i)])});
  p.insert(p.end(), {XToPixel(PointX(s, n - 1)), axis});
  canvas_->Polygon(p.data(), n + 1);
}

void MChart::DrawHiLoSeries(const ChartSeries& s, bool candle) {
  SetSeriesPen(s);
  const int32_t t = MinorTickLength;
  // The ticks and bodies of the first and last days are drawn whole, as
  // markers are.
  const std::optional<gfx::Rect> plot = canvas_->ClipRectSet();
  if (plot) canvas_->SetClipRect(plot->Inset(-(t + 1), -(t + 1)));
  DrawHiLoBars(s, candle);
  canvas_->SetClipRect(plot);
}

void MChart::DrawHiLoBars(const ChartSeries& s, bool candle) {
  const int32_t t = MinorTickLength;
  const int32_t n = std::max({s.Count(), int32_t(s.HighValues.size()), int32_t(s.LowValues.size()),
                              int32_t(s.OpenValues.size())});
  for (int32_t i = 0; i < n; ++i) {
    if (s.HasXValues && i >= s.XCount()) break;
    const int32_t c = XToPixel(PointX(s, i));
    const size_t k = size_t(i);
    if (s.HasHigh && s.HasLow && k < s.HighValues.size() && k < s.LowValues.size())
      Line(c, YToPixel(s.HighValues[k]), c, YToPixel(s.LowValues[k]));
    const bool open = s.HasOpen && k < s.OpenValues.size();
    const bool close = i < s.Count();
    if (!candle) {
      if (open) Line(c, YToPixel(s.OpenValues[k]), c - t, YToPixel(s.OpenValues[k]));
      if (close) Line(c, YToPixel(s.Values[k]), c + t, YToPixel(s.Values[k]));
      continue;
    }
    if (!open || !close) continue;
    const double o = s.OpenValues[k], v = s.Values[k];
    canvas_->Brush()->SetStyle(kBrushSolid);
    if (v < o) {
      canvas_->Brush()->SetColor(Monochrome ? ForeColour : s.Colour);
      canvas_->Rectangle(c - t, YToPixel(o), c + t, YToPixel(v));
    } else if (v > o) {
      canvas_->Brush()->SetColor(BackColour);
      canvas_->Rectangle(c - t, YToPixel(v), c + t, YToPixel(o));
    } else {
      Line(c - t, YToPixel(o), c + t, YToPixel(v));
    }
  }
}

void MChart::DrawBars(const ChartSeries& s, int32_t k, int32_t count) {
  SetSeriesFill(s);
  const double g = (2 - BarWidth / 100.0) / 2;
  const double w = BarWidth / (count * 100.0);
  const double unit = s.HasXValues ? (XScale.Max - XScale.Min) / std::max(s.XCount(), 10) : 1;
  for (int32_t i = 0; i < s.Count(); ++i) {
    const double v = s.Values[size_t(i)];
    const double base = i < s.XCount() ? s.XValues[size_t(i)] - unit : i;
    canvas_->Rectangle(XToPixel(base + (k * w + g) * unit), YToPixel(std::max(v, XAxisAt)),
                       XToPixel(base + (g + (k + 1) * w) * unit), YToPixel(std::min(v, XAxisAt)));
  }
  canvas_->Brush()->SetColor(BackColour);
  canvas_->Brush()->SetStyle(kBrushSolid);
}

void MChart::DrawHorizBars(const ChartSeries& s, int32_t k, int32_t count) {
  SetSeriesFill(s);
  const double g = (2 - BarWidth / 100.0) / 2;
  const double w = BarWidth / (count * 100.0);
  // Up the category axis as DrawBars goes along it: at the x values when
  // the series has them.
  const double unit = s.HasXValues ? (YScale.Max - YScale.Min) / std::max(s.XCount(), 10) : 1;
  for (int32_t i = 0; i < s.Count(); ++i) {
    const double v = s.Values[size_t(i)];
    const double base = i < s.XCount() ? s.XValues[size_t(i)] - unit : i;
    canvas_->Rectangle(XToPixel(std::min(v, YAxisAt)), YToPixel(base + (g + (k + 1) * w) * unit),
                       XToPixel(std::max(v, YAxisAt)), YToPixel(base + (g + k * w) * unit));
  }
  canvas_->Brush()->SetColor(BackColour);
  canvas_->Brush()->SetStyle(kBrushSolid);
}

void MChart::DrawStackedBars(bool horizontal) {
  int32_t n = 0;
  for (const auto& s : series_)
    if (s->Enabled && s->Visible) n = std::max(n, s->Count());
  const double bw = BarWidth / 100.0, g = (2 - bw) / 2;
  const double base = horizontal ? YAxisAt : XAxisAt;
  for (int32_t i = 0; i < n; ++i) {
    double up = base, down = base;
    for (const auto& s : series_) {
      if (!s->Enabled || !s->Visible || i >= s->Count()) continue;
      const double v = s->Values[size_t(i)];
      if (v == base) continue;
      SetSeriesFill(*s);
      double& e = v < base ? down : up;
      if (horizontal) {
        const int32_t bottom = YToPixel(i + g), top = YToPixel(i + g + bw);
        if (v < base) canvas_->Rectangle(XToPixel(e + v), top, XToPixel(e), bottom);
        else canvas_->Rectangle(XToPixel(e), top, XToPixel(e + v), bottom);
      } else {
        const int32_t left = XToPixel(i + g), right = XToPixel(i + g + bw);
        if (v < base) canvas_->Rectangle(left, YToPixel(e), right, YToPixel(e + v));
        else canvas_->Rectangle(left, YToPixel(e + v), right, YToPixel(e));
      }
      e += v;
    }
  }
  canvas_->Brush()->SetColor(BackColour);
  canvas_->Brush()->SetStyle(kBrushSolid);
}

void MChart::DrawSeries() {
  if (ChartType == chart_kind::kPie) {
    DrawPie();
    return;
  }
  // Every mark stays inside the plot area (its frame lines included),
  // whatever the values and the user's ticks and intercepts.
  const std::optional<gfx::Rect> outer = canvas_->ClipRectSet();
  canvas_->SetClipRect(gfx::Rect{PlotTop, PlotLeft, SurfaceHeight - PlotBottom + 1, SurfaceWidth - PlotRight + 1});
  if (ChartType == chart_kind::kStackedBar || ChartType == chart_kind::kHorizStackedBar) {
    DrawStackedBars(ChartType == chart_kind::kHorizStackedBar);
    canvas_->SetClipRect(outer);
    return;
  }
  int32_t bars = 0;
  for (const auto& s : series_) {
    if (!s->Enabled || !s->Visible || !s->HasValues) continue;
    if (ChartType == chart_kind::kBar || ChartType == chart_kind::kHorizBar ||
        (ChartType == chart_kind::kMixed && s->Kind == chart_kind::kBar))
      ++bars;
  }
  int32_t bar = 0;
  for (const auto& sp : series_) {
    const ChartSeries& s = *sp;
    if (!s.Enabled || !s.Visible || !s.HasValues) continue;
    AltScaleActive = s.UseAltScale;
    const int32_t kind = ChartType == chart_kind::kMixed ? s.Kind : ChartType;
    // A lone point makes no line: it is drawn as its marker (a circle
    // when its marker is none), so that it shows.
    const bool lone = s.Count() == 1;
    const int32_t loneMarker = s.Marker >= 1 && s.Marker <= 14 ? s.Marker : 4;
    switch (kind) {
      case chart_kind::kLine:
        DrawLineSeries(s);
        if (s.MarkerSet || lone) DrawMarkers(s, lone ? loneMarker : s.Marker);
        break;
      case chart_kind::kScatter: DrawMarkers(s, s.Marker); break;
      case chart_kind::kBar: DrawBars(s, bar++, bars); break;
      case chart_kind::kStair:
        DrawStairSeries(s);
        if (s.MarkerSet || lone) DrawMarkers(s, lone ? loneMarker : s.Marker);
        break;
      case chart_kind::kArea: DrawArea(s); break;
      case chart_kind::kHiLo: DrawHiLoSeries(s, false); break;
      case chart_kind::kCandle: DrawHiLoSeries(s, true); break;
      case chart_kind::kHorizBar: DrawHorizBars(s, bar++, bars); break;
      default: break;
    }
  }
  AltScaleActive = false;
  canvas_->SetClipRect(outer);
}

// --- pies ---

namespace {

struct PieLabel {
  const ChartSeries* series = nullptr;
  double value = 0;
  int32_t dx = 0, dy = 0, y = 0;
};

// Text broken at its blanks into lines no wider than `width` (as `measure`
// gives widths); a word wider than a line is broken where the line is full.
template <typename Measure>
std::vector<std::string> BreakIntoLines(const std::string& text, int32_t width, const Measure& measure) {
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    const size_t blank = text.find(' ', at);
    std::string word = text.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
    at = blank == std::string::npos ? text.size() : blank + 1;
    if (word.empty()) continue;
    if (!line.empty() && measure(line + " " + word) <= width) {
      line += " " + word;
      continue;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    line.clear();
    while (word.size() > 1 && measure(word) > width) {
      size_t fits = 1;
      while (fits + 1 < word.size() && measure(word.substr(0, fits + 1)) <= width) ++fits;
      lines.push_back(word.substr(0, fits));
      word.erase(0, fits);
    }
    line = std::move(word);
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace

std::vector<double> PieSliceEnds(const std::vector<double>& values) {
  double total = 0;
  size_t last = values.size();
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i] >= 0) total += values[i];
    if (values[i] > 0) last = i;
  }
  std::vector<double> ends(values.size(), -1);
  double start = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    if (!(values[i] > 0)) continue;
    double end = start + values[i] * 360 / total;
    // The last slice drawn closes the circle, whatever rounding left.
    if (end > 360 || i == last) end = 360;
    ends[i] = end;
    start = end;
  }
  return ends;
}

void MChart::DrawPie() {
  std::vector<const ChartSeries*> taking;
  int32_t n = 0;
  for (const auto& s : series_)
    if (s->Enabled && s->Visible) {
      taking.push_back(s.get());
      n = std::max(n, s->Count());
    }
  if (n == 0) return;
  const bool labels = Style & (chart_style::kPieCaption | chart_style::kPiePercent | chart_style::kPieValue);
  int32_t W = 0;
  if (labels) {
    SelectLegendFont();
    for (const ChartSeries* s : taking) {
      int32_t w = 0;
      if (Style & chart_style::kPieValue) {
        int32_t widest = 0;
        char buffer[64];
        for (double v : s->Values) {
          std::snprintf(buffer, sizeof buffer, " %g", v);
          widest = std::max(widest, TextW(buffer));
        }
        w += widest;
      }
      if ((Style & chart_style::kPieCaption) && s->HasCaption) w += TextW(Cut(s->Caption));
      if (Style & chart_style::kPiePercent) w += TextW("100%");
      W = std::max(W, w + 2 * MajorTickLength);
    }
  }
  SelectAxisFont();
  const int32_t titleBand = XMarks.Labels.empty() ? 0 : TextH("MyMy") + 2;
  // Values below zero get no slice; a pie says which it left out, so that
  // every value is drawn or named: on lines under its title, or, with no
  // slice at all, in its place.  The note is broken into lines that fit the
  // pie's cell.
  std::vector<std::string> notes(static_cast<size_t>(n));
  std::vector<bool> sliced(size_t(n), false);
  for (int32_t a = 0; a < n; ++a) {
    std::string left;
    for (const ChartSeries* s : taking) {
      if (a >= s->Count()) continue;
      const double v = s->Values[size_t(a)];
      if (v > 0) sliced[size_t(a)] = true;
      if (!(v < 0)) continue;
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%g", v);
      const bool named = (Style & chart_style::kPieCaption) && s->HasCaption;
      left += (left.empty() ? "" : ", ") + (named ? Cut(s->Caption) + " " : std::string()) + buffer;
    }
    if (!left.empty()) notes[size_t(a)] = "Not drawn, below zero: " + left;
  }
  SelectLegendFont();
  const int32_t noteLineH = TextH("MyMy"), noteMargin = TextW("M");
  auto measure = [this](const std::string& text) { return TextW(text); };
  auto noteLines = [&](const std::string& note, int32_t cellWidth) {
    return BreakIntoLines(note, std::max(1, cellWidth - noteMargin), measure);
  };
  // The band under the titles holds the longest note of a pie with slices
  // at the cell width tried.
  auto noteBand = [&](int32_t cellWidth) {
    size_t most = 0;
    for (int32_t a = 0; a < n; ++a)
      if (sliced[size_t(a)] && !notes[size_t(a)].empty())
        most = std::max(most, noteLines(notes[size_t(a)], cellWidth).size());
    return most == 0 ? 0 : int32_t(most) * noteLineH + 2;
  };
  const int32_t plotW = PlotW(), plotH = PlotH() - 1;
  int32_t cols = 0, cellW = 0, cellH = 0, T = titleBand;
  double R = 0;
  for (int32_t r = 1; r <= n; ++r) {
    const int32_t c = (n + r - 1) / r;
    const double cw = double(plotW) / c, ch = double(plotH) / r;
    if (!(cw > 5 && ch > 5)) continue;
    const int32_t band = titleBand + noteBand(ChartTrunc(cw));
    double radius = 0.45 * std::min(cw, ch - band);
    if (cw / 2 < W + radius) radius = std::max(0.35 * radius, cw / 2 - W);
    if (radius > R) {
      R = radius;
      cols = c;
      cellW = ChartTrunc(cw);
      cellH = ChartTrunc(ch);
      T = band;
    }
  }
  if (cols == 0 || !(R > 0)) return;
  int32_t labelH = 0, listLen = 0;
  if (labels) {
    SelectLegendFont();
    labelH = TextH("MyMy");
    listLen = labelH > 0 ? (cellH - T) / labelH : 0;
    if (listLen <= 0) return;
  }
  const int32_t halfH = (cellH - T) / 2;
  const int32_t yMin = 1 - halfH, yMax = halfH - labelH - 1;
  int32_t cx = PlotLeft + cellW / 2, cy = PlotTop + halfH;
  const int32_t Ri = ChartTrunc(R);
  auto onCircle = [&](double degrees, int32_t& px, int32_t& py) {
    const double t = degrees * kPi / 180;
    px = cx + ChartTrunc(R * std::sin(t));
    py = cy - ChartTrunc(R * std::cos(t));
  };
  int32_t inRow = 0;
  for (int32_t a = 0; a < n; ++a) {
    if (Style & chart_style::kFrame) {
      AxisPen();
      const int32_t l = cx - cellW / 2, r = cx + cellW / 2, t = cy - halfH, b = cy + (T + cellH) / 2;
      canvas_->MoveTo(l, t);
      canvas_->LineTo(r, t);
      canvas_->LineTo(r, b);
      canvas_->LineTo(l, b);
      canvas_->LineTo(l, t);
    }
    int32_t lowest = ChartTrunc(std::min<double>(halfH, T + R));
    std::vector<double> values;
    for (const ChartSeries* s : taking) values.push_back(a < s->Count() ? s->Values[size_t(a)] : -1);
    const std::vector<double> ends = PieSliceEnds(values);
    double total = 0;
    for (double v : values)
      if (v >= 0) total += v;
    // A pie of zeros leaves no trace and the next pie takes its cell; one
    // with values below zero keeps its cell for its title and its note.
    if (!(total > 0) && notes[size_t(a)].empty()) continue;
    std::vector<PieLabel> left, right;
    double start = 0;
    for (size_t si = 0; si < taking.size(); ++si) {
      const ChartSeries* s = taking[si];
      const double v = values[si];
      const double end = ends[si];
      if (!(v > 0) || end == start) continue;
      SetSeriesFill(*s);
      if (start == 0 && end == 360) {
        canvas_->Ellipse(cx - Ri, cy - Ri, cx + Ri, cy + Ri);
      } else {
        int32_t ex, ey, sx, sy;
        onCircle(end, ex, ey);
        onCircle(start, sx, sy);
        canvas_->Pen()->SetStyle(kPenNone);
        canvas_->Pie(cx - Ri, cy - Ri, cx + Ri, cy + Ri, ex, ey, sx, sy);
        canvas_->Pen()->SetStyle(kSolid);
      }
      if (labels) {
        const double m = (start + end) / 2, mt = m * kPi / 180;
        const double ly = -(MajorTickLength + R) * std::cos(mt) - labelH / 2.0;
        std::vector<PieLabel>& list = m > 180 ? left : right;
        if (int32_t(list.size()) < listLen) {
          PieLabel record{s, v, ChartTrunc(R * std::sin(mt)), ChartTrunc(-R * std::cos(mt)),
                          std::clamp(ChartTrunc(ly), yMin, std::max(yMin, yMax))};
          list.push_back(record);
          const size_t k = list.size() - 1;
          if (k > 0) {
            PieLabel& p = list[k - 1];
            int32_t& y = list[k].y;
            if (&list == &right && y < p.y + labelH) {
              if (p.y <= 0) {
                const int32_t limit = yMin + labelH * int32_t(k - 1);
                if (limit < p.y) {
                  p.y = std::max(limit, y - labelH);
                  for (size_t j = k - 1; j-- > 0;)
                    if (list[j].y + labelH > list[j + 1].y) list[j].y = list[j + 1].y - labelH;
                }
                y = p.y + labelH;
              } else {
                y = p.y + labelH;
                if (y > yMax) {
                  y = yMax;
                  for (size_t j = k; j-- > 0;)
                    if (list[j].y + labelH > list[j + 1].y) list[j].y = list[j + 1].y - labelH;
                }
              }
            } else if (&list == &left && y > p.y - labelH) {
              if (p.y >= 0) {
                const int32_t limit = yMax - labelH * int32_t(k - 1);
                if (p.y < limit) {
                  p.y = std::min(limit, y + labelH);
                  for (size_t j = k - 1; j-- > 0;)
                    if (list[j].y - labelH < list[j + 1].y) list[j].y = list[j + 1].y + labelH;
                }
                y = p.y - labelH;
              } else {
                y = p.y - labelH;
                if (y < yMin) {
                  y = yMin;
                  for (size_t j = k; j-- > 0;)
                    if (list[j].y - labelH < list[j + 1].y) list[j].y = list[j + 1].y + labelH;
                }
              }
            }
          }
        }
      }
      start = end;
    }
    if (labels) {
      for (int side = 0; side < 2; ++side) {
        for (const PieLabel& l : side == 0 ? left : right) {
          SelectLegendFont();
          std::string text;
          if (Style & chart_style::kPieCaption) text = Cut(l.series->Caption);
          char buffer[64];
          if ((Style & chart_style::kPieValue) && text.size() <= 89) {
            std::snprintf(buffer, sizeof buffer, "%g", l.value);
            text += (text.empty() ? "" : " ") + std::string(buffer);
          }
          if ((Style & chart_style::kPiePercent) && text.size() <= 89) {
            std::snprintf(buffer, sizeof buffer, "%2.1f%%", 100 * l.value / total);
            text += (text.empty() ? "" : " ") + std::string(buffer);
          }
          if (text.empty()) continue;
          canvas_->Pen()->SetColor(canvas_->GetFont()->GetColor());
          canvas_->Pen()->SetStyle(kSolid);
          canvas_->Brush()->SetStyle(kBrushClear);
          int32_t w = TextW(text), h = TextH(text);
          canvas_->MoveTo(cx + l.dx, cy + l.dy);
          const int32_t c = l.y + h / 2;
          const int32_t offset = std::abs(c) < Ri ? ChartTrunc(std::sqrt(R * R - double(c) * c)) : l.dx;
          TFont* font = canvas_->GetFont();
          if (side == 0) {
            const int32_t x = std::min(-offset, l.dx) - MajorTickLength;
            while (x - (MajorTickLength / 2 + w) < -(cellW / 2) && std::abs(font->GetSize()) >= 8) {
              font->SetSize(font->GetSize() - 1);
              w = TextW(text);
              h = TextH(text);
            }
            canvas_->LineTo(cx + x, cy + l.y + h / 2);
            Text(cx + x - MajorTickLength / 2 - w, cy + l.y, text);
          } else {
            const int32_t x = std::max(offset, l.dx) + MajorTickLength;
            while (x + w + MajorTickLength / 2 > cellW / 2 && std::abs(font->GetSize()) >= 8) {
              font->SetSize(font->GetSize() - 1);
              w = TextW(text);
              h = TextH(text);
            }
            canvas_->LineTo(cx + x, cy + l.y + h / 2);
            Text(cx + x + MajorTickLength / 2, cy + l.y, text);
          }
          lowest = std::max(lowest, l.y + h);
        }
      }
    }
    if (size_t(a) < XMarks.Labels.size()) {
      SelectAxisFont();
      canvas_->Brush()->SetColor(BackColour);
      const std::string title = Cut(XMarks.Labels[size_t(a)]);
      Text(cx - TextW(title) / 2, cy + lowest, title);
    }
    if (!notes[size_t(a)].empty()) {
      SelectLegendFont();
      const std::vector<std::string> lines = noteLines(notes[size_t(a)], cellW);
      // Under the title, or centred where the pie would stand.
      int32_t y = sliced[size_t(a)] ? cy + lowest + titleBand : cy - int32_t(lines.size()) * noteLineH / 2;
      for (const std::string& line : lines) {
        Text(cx - TextW(line) / 2, y, line);
        y += noteLineH;
      }
    }
    if (++inRow < cols) {
      cx += cellW;
    } else {
      inRow = 0;
      const int32_t remaining = n - (a + 1);
      if (a + cols > n && remaining > 0) cellW = plotW / remaining;
      cx = PlotLeft + cellW / 2;
      cy += cellH;
    }
  }
  canvas_->Brush()->SetColor(BackColour);
  canvas_->Brush()->SetStyle(kBrushSolid);
}

// --- legend and titles ---

void MChart::DrawLegend(bool measureOnly) {
  if (LegendPlacement == chart_placement::kNone) return;
  std::vector<const ChartSeries*> entries;
  for (const auto& s : series_)
    if (s->Enabled && s->Visible && s->HasCaption) entries.push_back(s.get());
  if (entries.empty()) return;
  SelectLegendFont();
  const int32_t lh = TextH("MyMy"), m = TextW("M");
  int32_t itemW = 0;
  for (const ChartSeries* s : entries) itemW = std::max(itemW, TextW(Cut(s->Caption)));
  itemW += 6 * m;
  const int32_t rowH = 3 * lh / 2;
  const int32_t count = int32_t(entries.size());
  int32_t perRow = 1, rows = count;
  if (LegendPlacement == chart_placement::kTop) {
    perRow = itemW > 0 ? (SurfaceWidth - (MarginLeft + MarginRight)) / itemW : 0;
    if (perRow < 1) return;
    rows = (count + perRow - 1) / perRow;
    perRow = std::min(perRow, count);
  } else if (LegendPlacement != chart_placement::kLeft && LegendPlacement != chart_placement::kRight) {
    return;
  }
  if (measureOnly) {
    if (LegendPlacement == chart_placement::kLeft) PlotLeft += itemW;
    else if (LegendPlacement == chart_placement::kRight) PlotRight += itemW;
    else PlotTop += rowH / 2 + rows * rowH;
    return;
  }
  AltScaleActive = false;
  int32_t x0, y;
  if (LegendPlacement == chart_placement::kLeft || LegendPlacement == chart_placement::kRight) {
    x0 = LegendPlacement == chart_placement::kLeft ? MarginLeft : SurfaceWidth - (itemW + MarginRight);
    y = YToPixel((YScale.Min + YScale.Max) / 2) - rowH * count / 2;
    if (ChartType == chart_kind::kPie) y = PlotTop + PlotH() / 2 - rowH * count / 2;
  } else {
    x0 = XToPixel((XScale.Min + XScale.Max) / 2) - perRow * itemW / 2;
    y = YToPixel(YScale.Max) - (rowH / 2 + rows * rowH);
    if (ChartType == chart_kind::kPie) {
      x0 = PlotLeft + PlotW() / 2 - perRow * itemW / 2;
      y = PlotTop - (rowH / 2 + rows * rowH);
    }
  }
  int32_t x = x0, inRow = 0;
  for (const ChartSeries* s : entries) {
    const int32_t kind = ChartType == chart_kind::kMixed ? s->Kind : ChartType;
    const int32_t mid = y + 2 * rowH / 3;
    if (kind == chart_kind::kPie || kind == chart_kind::kArea || IsBarKind(kind)) {
      SetSeriesFill(*s);
      canvas_->Rectangle(x + m, y + rowH / 5, x + 4 * m, y + rowH / 5 + 4 * rowH / 5);
    } else if (kind == chart_kind::kScatter) {
      SetSeriesPen(*s);
      DrawMarker(x + 5 * m / 2, mid, s->Marker, s->MarkerColour == -2 ? s->Colour : s->MarkerColour,
                 s->MarkerFillColour == -2 ? s->Colour : s->MarkerFillColour, s->FillMarker);
    } else {
      SetSeriesPen(*s);
      Line(x + m / 2, mid, x + 9 * m / 2, mid);
      if (s->MarkerSet)
        DrawMarker(x + 5 * m / 2, mid, s->Marker, s->MarkerColour == -2 ? s->Colour : s->MarkerColour,
                   s->MarkerFillColour == -2 ? s->Colour : s->MarkerFillColour, s->FillMarker);
    }
    SelectLegendFont();
    Text(x + 5 * m, y + rowH / 3, Cut(s->Caption));
    if (LegendPlacement == chart_placement::kTop) {
      if (++inRow < perRow) {
        x += itemW;
      } else {
        inRow = 0;
        x = x0;
        y += rowH;
      }
    } else {
      y += rowH;
    }
  }
  canvas_->Brush()->SetStyle(kBrushSolid);
}

void MChart::DrawTitles() {
  const int32_t cx = (SurfaceWidth + MarginLeft - MarginRight) / 2;
  auto xFor = [&](int32_t placement, int32_t w) {
    if (placement == chart_placement::kTopLeft || placement == chart_placement::kBottomLeft) return PlotLeft;
    if (placement == chart_placement::kTopRight || placement == chart_placement::kBottomRight)
      return SurfaceWidth - (w + PlotRight);
    return cx - w / 2;
  };
  auto smaller = [&] {
    TFont* font = canvas_->GetFont();
    const int32_t s = font->GetSize();
    if (s > 9) font->SetSize(s < 13 ? s - 1 : s * 100 / 120);
  };
  int32_t topBand = 0, bottomBand = 0;
  if (!Title.empty() || !Subtitle.empty()) {
    if (TitlePlacement <= chart_placement::kTopRight) {
      if (!Title.empty()) {
        SelectTitleFont();
        Text(xFor(TitlePlacement, TextW(Title)), MarginTop + 2, Title);
        topBand = TextH(Title) + 4;
      }
      if (!Subtitle.empty()) {
        SelectTitleFont();
        smaller();
        Text(xFor(TitlePlacement, TextW(Subtitle)), MarginTop + topBand, Subtitle);
        topBand += TextH(Subtitle) + 4;
      }
    } else {
      const bool draws = TitlePlacement <= chart_placement::kBottomRight;
      if (!Subtitle.empty()) {
        SelectTitleFont();
        smaller();
        const int32_t h = TextH(Subtitle);
        if (draws) Text(xFor(TitlePlacement, TextW(Subtitle)), SurfaceHeight - (h + 4 + MarginBottom), Subtitle);
        bottomBand += h + 4;
      }
      if (!Title.empty()) {
        SelectTitleFont();
        bottomBand += TextH(Title) + 4;
        if (draws) Text(xFor(TitlePlacement, TextW(Title)), SurfaceHeight - (bottomBand + MarginBottom), Title);
      }
    }
  }
  if (!Note.empty()) {
    SelectNoteFont();
    const int32_t h = TextH(Note);
    if (NotePlacement <= chart_placement::kTopRight)
      Text(xFor(NotePlacement, TextW(Note)), MarginTop + topBand, Note);
    else if (NotePlacement <= chart_placement::kBottomRight)
      Text(xFor(NotePlacement, TextW(Note)), SurfaceHeight - (bottomBand + h + 2 + MarginBottom), Note);
  }
}

// --- putting it together ---

void MChart::DrawChart(TCanvas& canvas, int32_t height, int32_t width, int32_t top, int32_t bottom, int32_t left,
                       int32_t right) {
  canvas_ = &canvas;
  SurfaceHeight = height;
  SurfaceWidth = width;
  PlotTop = top;
  PlotBottom = bottom;
  PlotLeft = left;
  PlotRight = right;
  if (!series_.empty()) {
    ComputeScales();
    ComputeLayout();
    DrawGrid();
    DrawSeries();
    DrawFrame();
    DrawAxes();
    DrawLegend(false);
    DrawTitles();
  }
  canvas.Pen()->SetColor(ForeColour);
  canvas.Pen()->SetStyle(kSolid);
  canvas.GetFont()->angle = 0;
}

void MChart::PaintOn(TCanvas& canvas, int32_t width, int32_t height) {
  canvas.Pen()->SetWidth(1);
  canvas.Pen()->SetColor(ForeColour);
  canvas.Pen()->SetStyle(Border ? kSolid : kPenNone);
  if (BackColour != -3) {
    canvas.Brush()->SetColor(BackColour);
    canvas.Brush()->SetStyle(kBrushSolid);
  } else {
    canvas.Brush()->SetStyle(kBrushClear);
  }
  canvas.Rectangle(0, 0, width, height);
  DrawChart(canvas, height, width, MarginTop, MarginBottom, MarginLeft, MarginRight);
  if (DrawOver) DrawOver(canvas);
  canvas_ = nullptr;
}

void MChart::Draw(const os::Rect* update_port_rect) {
  LPane::Draw(update_port_rect);
  if (!IsVisible() || UpdateSuspended) return;
  TCanvas* canvas = Canvas.canvas;
  if (canvas == nullptr) return;
  PaintOn(*canvas, GetClientWidth(), GetClientHeight());
  // The control's paint closure after the chart and its drawing list, as
  // every painted control has it; pictures, bitmaps and prints are no
  // repaint and fire nothing.
  FirePaint();
}

std::unique_ptr<TMetafile> MChart::MakePicture(int32_t width, int32_t height) {
  if (width <= 0) width = GetClientWidth();
  if (height <= 0) height = GetClientHeight();
  if (width <= 0 || height <= 0) return nullptr;
  auto picture = std::make_unique<TMetafile>();
  picture->SetWidth(width);
  picture->SetHeight(height);
  {
    TMetafileCanvas recorder(picture.get());
    PaintOn(recorder, width, height);
  }
  return picture;
}

std::unique_ptr<Graphics::TBitmap> MChart::MakeBitmap(int32_t width, int32_t height) {
  if (width <= 0) width = GetClientWidth();
  if (height <= 0) height = GetClientHeight();
  if (width <= 0 || height <= 0) return nullptr;
  auto bitmap = std::make_unique<Graphics::TBitmap>(32);
  bitmap->SetBounds({0, 0, height, width});
  PaintOn(*bitmap->Canvas(), width, height);
  return bitmap;
}

void MChart::CopyToClipboard() {
  if (std::unique_ptr<TMetafile> picture = MakePicture()) picture->CopyToClipboard();
}

namespace {

// "PNG (.png) or PICT (.pict, .pct)".
std::string ChartFormatList() {
  std::string list;
  for (const ChartFileFormat& row : kChartFileFormats) {
    if (!list.empty()) list += &row == &kChartFileFormats[std::size(kChartFileFormats) - 1] ? " or " : ", ";
    list += std::string(row.format) + " (";
    for (const char* extension : row.extensions)
      if (extension != nullptr) list += std::string(extension == row.extensions[0] ? "." : ", .") + extension;
    list += ")";
  }
  return list;
}

}  // namespace

int MChart::SaveToFile(const std::string& path, int kind, std::string* failure) {
  constexpr int kDone = 0, kFileError = 68;
  auto failed = [failure](const std::string& cause) {
    if (failure != nullptr) *failure = cause;
    return kFileError;
  };
  // The format the name asks for; a name without an extension takes the
  // kind's.
  if (const std::string_view extension = ExtensionOf(path); !extension.empty()) {
    const ChartFileFormat* asked = nullptr;
    for (const ChartFileFormat& row : kChartFileFormats)
      for (const char* known : row.extensions)
        if (known != nullptr && EqualsIgnoringCase(extension, known)) asked = &row;
    if (asked == nullptr)
      return failed("a chart is written only as " + ChartFormatList() + ", not as ." + std::string(extension));
    kind = asked->kind;
  }
  try {
    if (kind == 2) {
      std::unique_ptr<Graphics::TBitmap> bitmap = MakeBitmap();
      if (!bitmap) return failed("the chart could not be drawn");
      std::vector<uint8_t> png;
      if (!gfx::EncodePng(bitmap->GetGWorld(), png)) return failed("the chart could not be drawn");
      const int error = WriteWholeFileReplacing(path, png);
      return error == 0 ? kDone : failed(HostErrorText(error));
    }
    std::unique_ptr<TMetafile> picture = MakePicture();
    if (!picture) return failed("the chart could not be drawn");
    const int error = picture->WritePictureFile(path);
    return error == 0 ? kDone : failed(HostErrorText(error));
  } catch (...) {
    return failed("the file could not be written");
  }
}

}  // namespace zelk
