// The chart's scales: the series list, the nice-number tick rule, the
// automatic ranges of the three axes and the transforms between chart
// values and pixels.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "components/charts/chart.h"

namespace zelk {

namespace {

constexpr int32_t kSeriesColours[13] = {0xFF0000, 0xFF,   0x8000,   0x80,     0x800080, 0xFFFF,  0xFFFF00,
                                        0x800000, 0x808000, 0xFF00, 0xFF00FF, 0xC0C0C0, 0x8000};
constexpr int32_t kMarkers[14] = {4, 7, 8, 9, 10, 1, 2, 3, 5, 6, 11, 12, 13, 14};
constexpr int32_t kLineTypes[5] = {0, 2, 1, 3, 4};
constexpr int32_t kFillPatterns[8] = {4, 5, 6, 7, 2, 3, 1, 0};

double L(double v) { return v > 0 ? std::log10(v) : -kChartBig; }

bool IsAutomatic(double v) { return v == kChartAutomatic; }

// A fraction of a pixel span; a span or a fraction that is not finite
// (a zero range) gives the start of the span.
// Pixels of the plot are kept within 2^28 of the origin: far outside any
// surface, and a few of them added or subtracted still fit an int32.
constexpr double kPixelLimit = 268435456.0;

int32_t PixelOf(double v) {
  if (std::isnan(v)) return 0;
  return int32_t(std::clamp(v, -kPixelLimit, kPixelLimit));
}

// The place of v between lo and hi as a fraction; a range wider than the
// doubles reach (from near the most negative to near the largest) is
// measured in halves, so that it stays finite.
double Fraction(double v, double lo, double hi) {
  const double span = hi - lo;
  if (std::isfinite(span)) return (v - lo) / span;
  return (v / 2 - lo / 2) / (hi / 2 - lo / 2);
}

// (hi - lo) × n / d, also for a range wider than the doubles reach.
double SpanTimes(double lo, double hi, double n, double d) {
  const double span = hi - lo;
  if (std::isfinite(span)) return n * span / d;
  return n * ((hi / 2 - lo / 2) / d) * 2;
}

// A length d as a fraction of the range, and the range's length per d
// times n: in halves where the range is wider than the doubles reach.
double LengthFraction(double d, double lo, double hi) {
  const double span = hi - lo;
  if (std::isfinite(span)) return d / span;
  return (d / 2) / (hi / 2 - lo / 2);
}

double LengthPer(double lo, double hi, double d, double n) {
  const double span = hi - lo;
  if (std::isfinite(span)) return span / d * n;
  return (hi / 2 - lo / 2) / d * n * 2;
}

int32_t Scaled(int32_t pixels, double fraction) {
  if (!std::isfinite(fraction)) return 0;
  return PixelOf(double(pixels) * fraction);
}

}  // namespace

int32_t ChartTrunc(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

int32_t DefaultSeriesColour(size_t n) {
  if (n < 13) return kSeriesColours[n];
  // A well-mixed function of the place: no state shared between charts
  // or tasks, and the same colour on every drawing.
  uint64_t z = uint64_t(n) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return int32_t(z & 0xFFFFFF);
}

int ChartSeriesXRange(const ChartSeries& series, double& min, double& max) {
  min = max = 0;
  if (!series.HasXValues) return 28;
  min = kChartBig;
  max = -kChartBig;
  for (double v : series.XValues) {
    min = std::min(min, v);
    max = std::max(max, v);
  }
  return 0;
}

int ChartSeriesYRange(const ChartSeries& series, double& min, double& max) {
  min = max = 0;
  if (!series.HasValues) return 28;
  min = kChartBig;
  max = -kChartBig;
  for (const std::vector<double>* values :
       {&series.Values, &series.OpenValues, &series.HighValues, &series.LowValues}) {
    for (double v : *values) {
      min = std::min(min, v);
      max = std::max(max, v);
    }
  }
  return 0;
}

ChartSeries* MChart::AddSeries(std::unique_ptr<ChartSeries> series) {
  const size_t n = series_.size();
  series->Colour = DefaultSeriesColour(n);
  series->Marker = kMarkers[n % 14];
  series->LineType = kLineTypes[n % 5];
  series->FillPattern = kFillPatterns[n % 8];
  series->MarkerSet = series->LineTypeSet = series->FillPatternSet = false;
  series_.push_back(std::move(series));
  return series_.back().get();
}

bool MChart::RemoveSeries(const ChartSeries* series) {
  auto at = std::find_if(series_.begin(), series_.end(), [&](const auto& s) { return s.get() == series; });
  if (at == series_.end()) return false;
  series_.erase(at);
  return true;
}

void CategorySteps(double upper, ChartTickSteps& steps) {
  if (std::isnan(upper)) steps.MajorStep = 10;
  else if (upper < 25) steps.MajorStep = 1;
  else if (upper < 50) steps.MajorStep = 5;
  else if (upper < 100) steps.MajorStep = 10;
  else steps.MajorStep = 100;
  steps.MinorStep = 0;
  steps.FirstMajor = steps.MajorStep;
  steps.FirstMinor = steps.MajorStep;
}

namespace {

// The nice-number rule on ends a and b (decades on a log axis), both
// finite.  True when the range and steps came out finite.
bool NiceSteps(double a, double b, bool log, int32_t pixels, ChartRange& range, ChartTickSteps& steps) {
  double span;
  if (a == b) {
    if (a == 0) {
      a = -1;
      b = 1;
      span = 2;
    } else if (a < 0) {
      a = 2 * a;
      b = 0;
      span = -a;
    } else {
      a = 0;
      span = b;
    }
  } else {
    span = b - a;
  }
  if (!std::isfinite(span) || !std::isfinite(a)) return false;
  if (!(span > 0)) span = 1;
  double u = std::pow(10.0, std::floor(std::log10(span)) - 1);
  // A span near the smallest doubles has no tenth to count in.
  if (!(u > 0) || !std::isfinite(u)) u = span;
  const int n = int(std::clamp(std::ceil(span / u), 10.0, 100.0));
  bool tight = false;
  double major, minor;
  if (!log) {
    if (pixels < 200) {
      tight = true;
      if (n < 20) major = 5 * u, minor = 5 * u;
      else if (n < 40) major = 10 * u, minor = 5 * u;
      else if (n < 60) major = 20 * u, minor = 10 * u;
      else major = 50 * u, minor = 10 * u;
    } else if (pixels < 400) {
      if (n == 10) major = 2 * u, minor = 2 * u;
      else if (n < 40) major = 5 * u, minor = 5 * u;
      else if (n < 60) major = 10 * u, minor = 5 * u;
      else major = 20 * u, minor = 10 * u;
    } else {
      if (n == 10) major = u, minor = u;
      else if (n < 20) major = 2 * u, minor = u;
      else if (n < 40) major = 5 * u, minor = 5 * u;
      else major = 10 * u, minor = 5 * u;
    }
  } else {
    if (pixels < 200) major = 10 * u, minor = 10;
    else if (pixels < 400) major = n == 10 ? u : 10 * u, minor = n == 10 ? 10 : 5;
    else major = 10 * u, minor = n < 40 ? 1 : 5;
  }
  // A decade is the least step of a log axis: its ticks are read as whole
  // powers of ten.
  if (log) major = std::max(1.0, std::round(major));
  steps.MajorStep = major;
  steps.MinorStep = minor;
  steps.FirstMajor = std::floor(a / major) * major;
  steps.FirstMinor = (!log && minor != 0) ? std::floor(a / minor) * minor : steps.FirstMajor;
  if (tight) {
    if (steps.FirstMajor < steps.FirstMinor) steps.FirstMajor += major;
    range.Min = steps.FirstMinor;
    range.Max = minor * std::ceil(b / minor);
  } else {
    range.Min = steps.FirstMajor;
    range.Max = major * std::ceil(b / major);
  }
  if (!std::isfinite(range.Min) || !std::isfinite(range.Max)) return false;
  if (!(range.Min < range.Max)) {
    // Rounding lost the span (ends too close for their size): the data's
    // own ends, a unit apart at least.
    range.Min = a;
    range.Max = std::max(b, a + std::max(1.0, std::fabs(a) * 1e-9));
    steps.MajorStep = steps.MinorStep = range.Max - range.Min;
    steps.FirstMajor = steps.FirstMinor = a;
  }
  return true;
}

}  // namespace

void ChooseTicks(double lo, double hi, bool log, int32_t pixels, ChartRange& range, ChartTickSteps& steps) {
  constexpr double kMost = std::numeric_limits<double>::max();
  // Ends beyond the doubles (a sum that overflowed) count as the largest.
  double a = std::clamp(log ? L(lo) : lo, -kMost, kMost), b = std::clamp(log ? L(hi) : hi, -kMost, kMost);
  if (std::isnan(a)) a = 0;
  if (std::isnan(b)) b = 0;
  if (!NiceSteps(a, b, log, pixels, range, steps)) {
    // Near the top of the doubles the span or a rounded end does not fit:
    // the rule runs on a tenth of the ends, and its results are brought
    // back, an end past the doubles becoming the largest double (the data
    // still within it) and a first tick past it moving in by a step.
    ChartRange r;
    ChartTickSteps t;
    NiceSteps(a / 10, b / 10, log, pixels, r, t);
    auto back = [&](double v) { return std::clamp(v * 10, -kMost, kMost); };
    steps.MajorStep = t.MajorStep * 10;
    steps.MinorStep = log ? t.MinorStep : t.MinorStep * 10;
    range.Min = back(r.Min);
    range.Max = back(r.Max);
    steps.FirstMajor = back(t.FirstMajor);
    steps.FirstMinor = back(t.FirstMinor);
    if (!std::isfinite(t.FirstMajor * 10)) steps.FirstMajor = (t.FirstMajor + t.MajorStep) * 10;
    if (!std::isfinite(t.FirstMinor * 10)) steps.FirstMinor = (t.FirstMinor + t.MinorStep) * 10;
  }
  if (log) {
    auto power = [&](double v) { return std::min(std::pow(10.0, v), kMost); };
    range.Min = power(range.Min);
    range.Max = power(range.Max);
    steps.FirstMinor = power(steps.FirstMinor);
    steps.FirstMajor = power(steps.FirstMajor);
  }
}

void MChart::ComputeScales() {
  XLogInUse = XLogScale;
  YLogInUse = YLogScale;
  YAltLogInUse = YAltLogScale;
  XScale = {XLogInUse ? 1.0 : 0.0, 10};
  YScale = {YLogInUse ? 1.0 : 0.0, 10};
  YAltScale = {YAltLogInUse ? 1.0 : 0.0, 10};
  XTicks = YTicks = YAltTicks = ChartTickSteps{};
  YAxisShown = YAltAxisShown = false;
  YAxisAt = XScale.Min;
  XAxisAt = YScale.Min;
  YAltAxisAt = XScale.Max;
  if (series_.empty() || ChartType == chart_kind::kPie) return;

  const bool stacked = ChartType == chart_kind::kStackedBar || ChartType == chart_kind::kHorizStackedBar;
  const bool horizontal = ChartType == chart_kind::kHorizBar || ChartType == chart_kind::kHorizStackedBar;
  double xlo = kChartBig, xhi = -kChartBig, ylo = kChartBig, yhi = -kChartBig, alo = kChartBig, ahi = -kChartBig;
  bool haveX = false, haveY = false, haveAlt = false, categories = false;
  if (stacked) {
    int32_t n = 0;
    for (const auto& s : series_)
      if (s->Enabled) n = std::max(n, s->Count());
    haveX = haveY = n >= 1;
    xlo = 0.5;
    xhi = n + 0.5;
    if (n >= 1) ylo = yhi = 0;
    for (int32_t i = 0; i < n; ++i) {
      double up = 0, down = 0;
      for (const auto& s : series_) {
        if (!s->Enabled || i >= s->Count()) continue;
        const double v = s->Values[size_t(i)];
        if (v >= 0) up += v;
        else down += v;
      }
      yhi = std::max(yhi, up);
      ylo = std::min(ylo, down);
    }
  } else {
    for (const auto& s : series_) {
      if (!s->Enabled) continue;
      const bool barLike = ChartType == chart_kind::kBar || ChartType == chart_kind::kHorizBar ||
                           (ChartType == chart_kind::kMixed && s->Kind == chart_kind::kBar);
      double lo, hi;
      if (barLike && !s->HasXValues) {
        lo = 0.5;
        hi = s->Count() + 0.5;
        haveX = categories = true;
      } else if (s->HasXValues) {
        ChartSeriesXRange(*s, lo, hi);
        if (barLike) {
          // A bar stands across its x value, half its slot either side;
          // the slot is the axis over the points, or over ten when fewer
          // (as the bars are drawn): the axis takes that room at its ends.
          const double slots = std::max(s->XCount(), 10);
          const double half = hi > lo ? (hi - lo) / (2 * (slots - 1)) : 0.5;
          lo -= half;
          hi += half;
        }
        haveX = true;
      } else if (s->Count() > 0) {
        lo = s->FirstX;
        hi = s->FirstX + (s->Count() - 1);
        haveX = true;
      } else {
        lo = 0;
        hi = 1;
      }
      xlo = std::min(xlo, lo);
      xhi = std::max(xhi, hi);
      if (!s->HasValues) continue;
      ChartSeriesYRange(*s, lo, hi);
      if (barLike) lo = std::min(lo, IsAutomatic(YIntercept) ? 0.0 : YIntercept);
      if (s->UseAltScale) {
        alo = std::min(alo, lo);
        ahi = std::max(ahi, hi);
        haveAlt = true;
      } else {
        ylo = std::min(ylo, lo);
        yhi = std::max(yhi, hi);
        haveY = true;
      }
    }
  }
  if (!((haveX && haveY) || haveAlt)) return;

  switch (ChartType) {
    case chart_kind::kBar: case chart_kind::kStackedBar: case chart_kind::kHorizBar:
    case chart_kind::kHorizStackedBar:
      if (categories) xlo = 0.5;
      if (ylo > 0 && !YLogInUse) ylo = 0;
      if (alo > 0 && !YAltLogInUse) alo = 0;
      break;
    case chart_kind::kArea:
      if (xlo > 0 && xlo < 0.1 * xhi && !XLogInUse) xlo = 0;
      if (ylo > 0 && !YLogInUse) ylo = 0;
      if (alo > 0 && !YAltLogInUse) alo = 0;
      break;
    default:
      if (xlo > 0 && xlo < 0.1 * xhi && !XLogInUse) xlo = 0;
      if (ylo > 0 && ylo < 0.4 * yhi && !YLogInUse) ylo = 0;
      if (alo > 0 && alo < 0.4 * ahi && !YAltLogInUse) alo = 0;
      break;
  }
  // A log scale over data reaching 0 or below is off for this drawing; the
  // setting itself stays.
  if (ylo <= 0) YLogInUse = false;
  if (alo <= 0) YAltLogInUse = false;
  if (xlo <= 0) XLogInUse = false;
  // A horizontal chart's value axis runs along x: it is kept linear.
  if (horizontal) XLogInUse = YLogInUse = false;

  if (ChartType == chart_kind::kBar || ChartType == chart_kind::kStackedBar) {
    XScale = {xlo, xhi};
    CategorySteps(xhi, XTicks);
    XLogInUse = false;
  } else if (horizontal) {
    ChooseTicks(ylo, yhi, false, SurfaceWidth, XScale, XTicks);
  } else if (XMarks.HasTicks()) {
    for (const std::vector<double>* ticks : {&XMarks.MajorTicks, &XMarks.MinorTicks}) {
      if (ticks->empty()) continue;
      xlo = std::min(xlo, ticks->front());
      xhi = std::max(xhi, ticks->back());
    }
    XScale = {xlo, xhi};
  } else {
    ChooseTicks(xlo, xhi, XLogInUse, SurfaceWidth, XScale, XTicks);
  }
  {
    const double a = horizontal ? ylo : xlo, b = horizontal ? yhi : xhi;
    YAxisAt = !IsAutomatic(XIntercept) ? XIntercept : (a < 0 && 0 < b) ? 0 : XScale.Min;
  }
  if (horizontal) {
    YAxisShown = true;
    YScale = {xlo, xhi};
    CategorySteps(xhi, YTicks);
    YLogInUse = false;
  } else if (!YMarks.HasTicks()) {
    if (haveY) {
      YAxisShown = true;
      if (ylo > 0 && !YLogInUse) ylo -= (yhi - ylo) / 10;
      ChooseTicks(ylo, yhi, YLogInUse, SurfaceHeight, YScale, YTicks);
    }
  } else {
    YAxisShown = true;
    if (!haveY) {
      ylo = kChartBig;
      yhi = -kChartBig;
    }
    for (const std::vector<double>* ticks : {&YMarks.MajorTicks, &YMarks.MinorTicks}) {
      if (ticks->empty()) continue;
      ylo = std::min(ylo, ticks->front());
      yhi = std::max(yhi, ticks->back());
    }
    YScale = {ylo, yhi};
  }
  {
    const double a = horizontal ? xlo : ylo, b = horizontal ? xhi : yhi;
    XAxisAt = !IsAutomatic(YIntercept) ? YIntercept : (a < 0 && 0 < b) ? 0 : YScale.Min;
  }
  if (!YAltMarks.HasTicks()) {
    if (horizontal) {
      YAltAxisShown = false;
    } else if (haveAlt) {
      YAltAxisShown = true;
      if (alo > 0 && !YAltLogInUse) alo -= (ahi - alo) / 10;
      ChooseTicks(alo, ahi, YAltLogInUse, SurfaceHeight, YAltScale, YAltTicks);
    } else if (Style & chart_style::kAltCopiesY) {
      YAltAxisShown = true;
      YAltScale = YScale;
      YAltTicks = YTicks;
      YAltLogInUse = YLogInUse;
    }
  } else {
    YAltAxisShown = true;
    if (!haveAlt) {
      alo = kChartBig;
      ahi = -kChartBig;
    }
    for (const std::vector<double>* ticks : {&YAltMarks.MajorTicks, &YAltMarks.MinorTicks}) {
      if (ticks->empty()) continue;
      alo = std::min(alo, ticks->front());
      ahi = std::max(ahi, ticks->back());
    }
    YAltScale = {alo, ahi};
  }
  YAltAxisAt = XScale.Max;
}

// --- transforms ---

int32_t MChart::XToPixel(double x) const {
  double f;
  if (XLogInUse) {
    if (x <= 0) return PlotLeft;
    f = (L(x) - L(XScale.Min)) / (L(XScale.Max) - L(XScale.Min));
  } else {
    f = Fraction(x, XScale.Min, XScale.Max);
  }
  // Added in double: a point far off the plot stays at the pixel limit.
  return PixelOf(double(PlotLeft) + Scaled(PlotW(), f));
}

int32_t MChart::YToPixel(double y) const {
  const ChartRange& r = ActiveY();
  double f;
  if (ActiveYLog()) f = y <= 0 ? 0 : (L(y) - L(r.Min)) / (L(r.Max) - L(r.Min));
  else f = Fraction(y, r.Min, r.Max);
  return PixelOf(double(SurfaceHeight) - PlotBottom - Scaled(PlotH(), f));
}

double MChart::PixelToX(double px) const {
  const int32_t w = PlotW();
  if (w == 0) return XScale.Min;
  if (XLogInUse && XScale.Min > 0)
    return std::pow(10.0, L(XScale.Min) + (px - PlotLeft) * (L(XScale.Max) - L(XScale.Min)) / w);
  return XScale.Min + SpanTimes(XScale.Min, XScale.Max, px - PlotLeft, w);
}

double MChart::PixelToY(double py) const {
  const ChartRange& r = ActiveY();
  const int32_t h = PlotH();
  if (h == 0) return r.Min;
  const double d = SurfaceHeight - PlotBottom - py;
  if (ActiveYLog() && r.Min > 0) return std::pow(10.0, L(r.Min) + d * (L(r.Max) - L(r.Min)) / h);
  return r.Min + SpanTimes(r.Min, r.Max, d, h);
}

int32_t MChart::XLengthToPixels(double dx) const {
  if (XLogInUse && XScale.Min > 0) return Scaled(PlotW(), dx / (XScale.Max / XScale.Min));
  return Scaled(PlotW(), LengthFraction(dx, XScale.Min, XScale.Max));
}

int32_t MChart::YLengthToPixels(double dy) const {
  const ChartRange& r = ActiveY();
  if (ActiveYLog() && r.Min > 0) return Scaled(PlotH(), dy / (r.Max / r.Min));
  return Scaled(PlotH(), LengthFraction(dy, r.Min, r.Max));
}

double MChart::PixelsToXLength(double n) const {
  const int32_t w = PlotW();
  if (w == 0) return 0;
  if (XLogInUse && XScale.Min > 0) return XScale.Max / XScale.Min / w * n;
  return LengthPer(XScale.Min, XScale.Max, w, n);
}

double MChart::PixelsToYLength(double n) const {
  const ChartRange& r = ActiveY();
  const int32_t h = PlotH();
  if (h == 0) return 0;
  if (ActiveYLog() && r.Min > 0) return r.Max / r.Min / h * n;
  return LengthPer(r.Min, r.Max, h, n);
}

}  // namespace zelk
