// The shape commands: lines, segments, polygons, rectangles, ellipses,
// circles, arcs and chords (turned or not), each cut to a box around the
// surface before it is drawn.
#include "wi/drawing/qwi_draw_commands.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "components/graphics/canvas.h"
#include "wi/model/qwi_arrays.h"

namespace zelk {

namespace {

using namespace qwi_error;
using namespace draw_internal;

// Keeps the pen's width and style aside and switches the pen off (for
// fills without an outline); puts them back at the end of the scope.
class PenOff {
 public:
  explicit PenOff(TCanvas* canvas) : pen_(canvas->Pen()) {
    width_ = pen_->GetWidth();
    style_ = pen_->GetStyle();
    pen_->SetWidth(1);
    pen_->SetStyle(5);
  }
  ~PenOff() {
    pen_->SetWidth(width_);
    pen_->SetStyle(style_);
  }

 private:
  TPen* pen_;
  int32_t width_, style_;
};

// Lines are cut to this box around the surface before they are drawn: the
// part of a line beyond it is off every surface, and a line of a few
// hundred million pixels would take the drawing layer that many steps.
constexpr double kLineBox = 65536;

// Draws the line from (x1, y1) to (x2, y2), pixels of the canvas, with
// what lies outside the box cut off (the slope kept).
void ClippedLine(TCanvas* canvas, double x1, double y1, double x2, double y2) {
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
  // Points are whole pixels, truncated toward zero, as every position is.
  if (std::abs(x1) < kPixelLimit) x1 = std::trunc(x1);
  if (std::abs(y1) < kPixelLimit) y1 = std::trunc(y1);
  if (std::abs(x2) < kPixelLimit) x2 = std::trunc(x2);
  if (std::abs(y2) < kPixelLimit) y2 = std::trunc(y2);
  double t0 = 0, t1 = 1;
  const double dx = x2 - x1, dy = y2 - y1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x1 + kLineBox, kLineBox - x1, y1 + kLineBox, kLineBox - y1};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0) {
      if (q[k] < 0) return;
      continue;
    }
    const double r = q[k] / p[k];
    if (p[k] < 0)
      t0 = std::max(t0, r);
    else
      t1 = std::min(t1, r);
    if (t0 > t1) return;
  }
  canvas->MoveTo(ToPixel(x1 + t0 * dx), ToPixel(y1 + t0 * dy));
  canvas->LineTo(ToPixel(x1 + t1 * dx), ToPixel(y1 + t1 * dy));
}

// A closed polygon (points in pixels of the canvas) cut to the same box,
// edge by edge, so that its outline stays within reach as well.
void ClippedPolygon(TCanvas* canvas, std::vector<std::pair<double, double>> points) {
  for (int side = 0; side < 4 && !points.empty(); ++side) {
    auto inside = [&](const std::pair<double, double>& p) {
      switch (side) {
        case 0: return p.first >= -kLineBox;
        case 1: return p.first <= kLineBox;
        case 2: return p.second >= -kLineBox;
        default: return p.second <= kLineBox;
      }
    };
    auto cross = [&](const std::pair<double, double>& a, const std::pair<double, double>& b) {
      const double edge = side == 0 || side == 2 ? -kLineBox : kLineBox;
      const bool vertical = side < 2;
      const double da = vertical ? a.first : a.second, db = vertical ? b.first : b.second;
      const double t = (edge - da) / (db - da);
      return std::pair<double, double>{a.first + t * (b.first - a.first), a.second + t * (b.second - a.second)};
    };
    std::vector<std::pair<double, double>> out;
    for (size_t k = 0; k < points.size(); ++k) {
      const auto& a = points[k];
      const auto& b = points[(k + 1) % points.size()];
      if (inside(a)) {
        out.push_back(a);
        if (!inside(b)) out.push_back(cross(a, b));
      } else if (inside(b)) {
        out.push_back(cross(a, b));
      }
    }
    points = std::move(out);
  }
  if (points.size() < 2) return;
  std::vector<int32_t> flat;
  for (const auto& p : points) {
    flat.push_back(ToPixel(p.first));
    flat.push_back(ToPixel(p.second));
  }
  canvas->Polygon(flat.data(), int32_t(points.size()) - 1);
}

}  // namespace

namespace {

// The rows of a numeric matrix of `columns` columns; the checks of "line",
// "seg" and "poly".
int ReadMatrix(QwiArg arg, QwiArrayShape& shape, std::vector<double>& values) {
  if (!QwiReadShape(arg, shape)) return kDomain;
  if (shape.rank != 2) return kRank;
  if (!IsNumericType(shape.type)) return kDomain;
  return ReadNumbers(arg, shape, values);
}

}  // namespace

int DrawCommands::Line() {
  for (const QwiArg& arg : args) {
    QwiArrayShape shape;
    std::vector<double> v;
    if (int code = ReadMatrix(arg, shape, v); code != 0) return code;
    if (shape.shape[1] != 2) return kLength;
    const uint32_t rows = shape.shape[0];
    if (rows < 2) continue;
    for (uint32_t r = 1; r < rows; ++r)
      ClippedLine(canvas, ctx.ExactX(v[2 * r - 1]), ctx.ExactY(v[2 * r - 2]), ctx.ExactX(v[2 * r + 1]),
                  ctx.ExactY(v[2 * r]));
  }
  return 0;
}

int DrawCommands::Seg() {
  for (const QwiArg& arg : args) {
    QwiArrayShape shape;
    std::vector<double> v;
    if (int code = ReadMatrix(arg, shape, v); code != 0) return code;
    const uint32_t columns = shape.shape[1];
    if (columns % 2 != 0) return kLength;
    if (columns < 4) return 0;
    for (uint32_t r = 0; r < shape.shape[0]; ++r) {
      const double* row = v.data() + size_t(r) * columns;
      for (uint32_t c = 2; c < columns; c += 2)
        ClippedLine(canvas, ctx.ExactX(row[c - 1]), ctx.ExactY(row[c - 2]), ctx.ExactX(row[c + 1]),
                    ctx.ExactY(row[c]));
    }
  }
  return 0;
}

int DrawCommands::Poly() {
  for (const QwiArg& arg : args) {
    QwiArrayShape shape;
    std::vector<double> v;
    if (int code = ReadMatrix(arg, shape, v); code != 0) return code;
    if (shape.shape[1] != 2) return kLength;
    const uint32_t rows = shape.shape[0];
    if (rows < 3) continue;
    std::vector<std::pair<double, double>> points;
    for (uint32_t r = 0; r < rows; ++r) {
      const double x = ctx.ExactX(v[2 * r + 1]), y = ctx.ExactY(v[2 * r]);
      if (!std::isfinite(x) || !std::isfinite(y)) return 0;
      points.emplace_back(std::abs(x) < kPixelLimit ? std::trunc(x) : x,
                          std::abs(y) < kPixelLimit ? std::trunc(y) : y);
    }
    ClippedPolygon(canvas, std::move(points));
  }
  return 0;
}

namespace {

// The shapes of a command in its three forms: values, vectors or one
// matrix.  accept(n) tells whether a shape of n numbers is allowed; each
// shape is handed to draw in turn.  A boolean matrix draws nothing.
template <typename Accept, typename DrawOne>
int ForEachShape(const std::vector<QwiArg>& args, Accept accept, DrawOne draw, bool floorStyle = false) {
  (void)floorStyle;
  if (args.empty()) return 0;
  QwiArrayShape first;
  if (!QwiReadShape(args[0], first)) return kDomain;
  if (first.rank == 2) {
    if (args.size() != 1) return kLength;
    if (first.type == xarray::kBoolean) return 0;
    if (first.type != xarray::kInteger && first.type != xarray::kFloat) return kDomain;
    const uint32_t columns = first.shape[1];
    if (!accept(int(std::min<uint32_t>(columns, 99)))) return kLength;
    std::vector<double> v;
    if (int code = ReadNumbers(args[0], first, v); code != 0) return code;
    for (uint32_t r = 0; r < first.shape[0]; ++r) {
      if (int code = draw(v.data() + size_t(r) * columns, int(columns), first.type == xarray::kFloat);
          code != 0)
        return code;
    }
    return 0;
  }
  if (first.rank == 0) {
    // Values: every item one number.
    if (!accept(int(std::min<size_t>(args.size(), 99)))) return kLength;
    std::vector<double> v(args.size());
    for (size_t k = 0; k < args.size(); ++k) {
      QwiArrayShape s;
      if (!QwiReadShape(args[k], s)) return kDomain;
      if (s.rank != 0) return kRank;
      if (ReadNumber(args[k], v[k]) != 0) return kDomain;
    }
    return draw(v.data(), int(v.size()), false);
  }
  for (const QwiArg& arg : args) {
    QwiArrayShape s;
    if (!QwiReadShape(arg, s)) return kDomain;
    if (s.rank != 1) return kRank;
    if (!IsNumericType(s.type)) return kDomain;
    if (!accept(int(std::min<uint64_t>(s.count, 99)))) return kLength;
    std::vector<double> v;
    if (int code = ReadNumbers(arg, s, v); code != 0) return code;
    if (int code = draw(v.data(), int(v.size()), false); code != 0) return code;
  }
  return 0;
}

}  // namespace

int DrawCommands::Shapes(const std::string& name) {
  const bool rect = name == "rect";
  auto accept = [&](int n) { return rect ? (n == 4 || n == 6) : n == 4; };
  return ForEachShape(args, accept, [&](const double* v, int n, bool) {
    int32_t y = ctx.PixelY(v[0]), x = ctx.PixelX(v[1]);
    int32_t bottom = y + ctx.LengthY(v[2]), right = x + ctx.LengthX(v[3]);
    // On an upward scale (a negative extent) the box runs up from its
    // corner: the same box, named from its other edge.
    if (bottom < y) std::swap(y, bottom);
    if (right < x) std::swap(x, right);
    if (!rect)
      canvas->Ellipse(x, y, right, bottom);
    else if (n == 4)
      canvas->Rectangle(x, y, right, bottom);
    else
      canvas->RoundRect(x, y, right, bottom, int16_t(std::clamp(ctx.LengthX(v[5]), -32768, 32767)),
                        int16_t(std::clamp(ctx.LengthY(v[4]), -32768, 32767)));
    return 0;
  });
}

int DrawCommands::Circle(bool chord) {
  auto accept = [](int n) { return n == 3 || n == 4 || n == 6 || n == 7 || n == 8; };
  return ForEachShape(args, accept, [&](const double* v, int n, bool floatMatrix) {
    double values[8] = {0, 0, 0, 1, 0, 360, 1, 0};
    for (int k = 0; k < n; ++k) values[k] = v[k];
    if (n >= 7) {
      const double s = floatMatrix ? std::floor(values[6] + 0.00001) : values[6];
      if (std::abs(s - std::round(s)) > 0.000001 || s < 0 || s > 7) return kDomain;
      values[6] = std::round(s);
    }
    if (n == 8 && values[7] != 0)
      RotatedArcShape(values, chord);
    else
      ArcShape(values, n, chord);
    return 0;
  });
}

namespace {
constexpr double kPi = 3.141592654;
void Radii(const DrawContext& ctx, const double* v, int32_t& rx, int32_t& ry) {
  const double r = std::abs(v[2]), ratio = v[3];
  if (ratio > 0) {
    rx = ctx.LengthX(r);
    ry = ctx.LengthY(r * ratio);
  } else {
    ry = ctx.LengthY(r);
    rx = ctx.LengthX(r * -ratio);
  }
}
}  // namespace

void DrawCommands::ArcShape(const double* v, int count, bool chord) {
  const int32_t cy = ctx.PixelY(v[0]), cx = ctx.PixelX(v[1]);
  int32_t rx = 0, ry = 0;
  Radii(ctx, v, rx, ry);
  const int32_t left = cx - rx, top = cy - ry, right = cx + rx, bottom = cy + ry;
  if (count <= 4) {
    canvas->Ellipse(left, top, right, bottom);
    return;
  }
  const double start = v[4], end = v[5];
  const int style = int(v[6]);
  const bool full = start == end || (start == 0 && end == 360);
  auto point = [&](double degrees, int32_t& px, int32_t& py) {
    const double a = degrees * kPi / 180;
    px = ToPixel(cx + rx * std::cos(a));
    py = ToPixel(cy + ry * std::sin(-a));
  };
  int32_t sx, sy, ex, ey;
  point(start, sx, sy);
  point(end, ex, ey);
  if (!chord) {
    if (full) {
      if (style & 1) canvas->Ellipse(left, top, right, bottom);
      return;
    }
    if (style == 7) {
      canvas->Pie(left, top, right, bottom, sx, sy, ex, ey);
      return;
    }
    {
      PenOff off(canvas);
      canvas->Pie(left, top, right, bottom, sx, sy, ex, ey);
    }
    if (style & 2) ClippedLine(canvas, cx, cy, sx, sy);
    if (style & 1) canvas->Arc(left, top, right, bottom, sx, sy, ex, ey);
    if (style & 4) ClippedLine(canvas, ex, ey, cx, cy);
    return;
  }
  if (style == 3) {
    if (full)
      canvas->Ellipse(left, top, right, bottom);
    else
      canvas->Chord(left, top, right, bottom, sx, sy, ex, ey);
    return;
  }
  {
    PenOff off(canvas);
    if (full)
      canvas->Ellipse(left, top, right, bottom);
    else
      canvas->Chord(left, top, right, bottom, sx, sy, ex, ey);
  }
  if (style & 1) {
    if (full)
      canvas->Arc(left, top, right, bottom, sx, sy, sx, sy);
    else
      canvas->Arc(left, top, right, bottom, sx, sy, ex, ey);
  }
  if ((style & 2) && !full) ClippedLine(canvas, sx, sy, ex, ey);
}

void DrawCommands::RotatedArcShape(const double* v, bool chord) {
  const int32_t cy = ctx.PixelY(v[0]), cx = ctx.PixelX(v[1]);
  int32_t rx = 0, ry = 0;
  Radii(ctx, v, rx, ry);
  double start = v[4], end = v[5];
  const int style = int(v[6]);
  const double theta = v[7] * kPi / 180;
  if (start > end) std::swap(start, end);
  bool full = false;
  if (start == end || (start == 0 && end == 360)) {
    full = true;
    start = 0;
    end = 360;
  }
  const double span = std::min(end - start, 360.0 * 1000);
  int n = int(std::trunc(span * 50 / 360));
  double step = 7.2;
  if (span < 7.2) {
    n = 1;
    step = span;
  }
  std::vector<gfx::Point> points;
  auto add = [&](double degrees) {
    const double a = degrees * kPi / 180;
    const double ox = rx * std::cos(a), oy = ry * std::sin(-a);
    const double X = ox * std::cos(theta) + oy * std::sin(theta);
    const double Y = -ox * std::sin(theta) + oy * std::cos(theta);
    points.push_back({ToPixel(cx + std::trunc(X)), ToPixel(cy + std::trunc(Y))});
  };
  for (int k = 0; k < n && points.size() < 52; ++k) {
    const double a = start + k * step;
    if (a > end) break;
    add(a);
  }
  if (!full) add(end);
  const size_t arcPoints = points.size();
  if (!chord && !full) points.push_back({cx, cy});
  if (points.empty()) return;
  std::vector<std::pair<double, double>> outline;
  for (const gfx::Point& p : points) outline.emplace_back(p.h, p.v);
  const bool solid = chord ? style == 3 : style == 7;
  if (solid) {
    ClippedPolygon(canvas, outline);
    return;
  }
  {
    PenOff off(canvas);
    ClippedPolygon(canvas, outline);
  }
  auto line = [&](const gfx::Point& a, const gfx::Point& b) { ClippedLine(canvas, a.h, a.v, b.h, b.v); };
  auto polyline = [&](size_t from, size_t to, bool close) {
    if (to <= from) return;
    for (size_t k = from + 1; k < to; ++k) line(points[k - 1], points[k]);
    if (close) line(points[to - 1], points[from]);
  };
  const gfx::Point centre{cx, cy};
  if (!chord) {
    if ((style & 2) && !full) line(centre, points[0]);
    if (style & 1) polyline(0, arcPoints, full);
    if ((style & 4) && !full) line(points[arcPoints - 1], centre);
  } else {
    if (style & 1) polyline(0, arcPoints, full);
    if (style & 2) line(points[arcPoints - 1], points[0]);
  }
}

}  // namespace zelk
