// Rasterisation of rectangles, ovals, rounded rectangles, arcs, polygons and
// lines into regions.
#include "platform/gfx/shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zelk::gfx {
namespace {

// The run of an oval of width w and height h on row k (0 <= k < h),
// relative to its left edge: the pixels whose centres lie inside.
// Each half-width is computed on doubled integer coordinates so that the
// oval is exactly symmetric left to right and top to bottom.
void OvalRow(int64_t w, int64_t h, int64_t k, int32_t& x0, int32_t& x1) {
  // Centre of row k relative to the oval's centre, doubled: 2k + 1 - h.
  double dy = double(2 * k + 1 - h) / double(h);
  double t = 1.0 - dy * dy;
  if (t <= 0) {
    x0 = x1 = 0;
    return;
  }
  double half = double(w) * std::sqrt(t) / 2.0;  // half-width in pixels
  // Pixel x is inside when |x + 0.5 - w/2| < half.
  double first = std::ceil(double(w) / 2.0 - half - 0.5);
  x0 = int32_t(std::clamp(first, 0.0, double(w)));
  x1 = int32_t(w) - x0;
  if (x1 < x0) x1 = x0;
}

// The rows of a shape that lie within the limit.
void RowRange(int32_t top, int32_t bottom, const Rect* limit, int32_t& from, int32_t& to) {
  from = top;
  to = bottom;
  if (limit) {
    from = std::max(from, limit->top);
    to = std::min(to, limit->bottom);
  }
}

// Erodes a region by n pixels on both sides along one axis: erosions add
// up, so n is taken in powers of two, two intersections each.
Region Erode(Region r, int32_t n, bool horizontal) {
  for (int32_t step = 1; n > 0 && !r.IsEmpty(); step *= 2) {
    if (n & 1) {
      Region a = r, b = r;
      a.Offset(horizontal ? step : 0, horizontal ? 0 : step);
      b.Offset(horizontal ? -step : 0, horizontal ? 0 : -step);
      r.Intersect(a).Intersect(b);
    }
    n >>= 1;
    if (step > (1 << 28)) break;
  }
  return r;
}

}  // namespace

Region InsetRegion(const Region& r, int32_t dh, int32_t dv) {
  Region inner = Erode(r, std::max(dh, 0), true);
  return Erode(inner, std::max(dv, 0), false);
}

Region RectFrameRegion(const Rect& r, int32_t pw, int32_t ph) {
  if (r.IsEmpty()) return Region();
  Region outer(r);
  Rect inner = r.Inset(pw, ph);
  if (!inner.IsEmpty()) outer.Subtract(Region(inner));
  return outer;
}

Region OvalRegion(const Rect& r, const Rect* limit) {
  if (r.IsEmpty()) return Region();
  SpanBuilder spans;
  int64_t w = r.Width(), h = r.Height();
  int32_t from, to;
  RowRange(r.top, r.bottom, limit, from, to);
  for (int32_t y = from; y < to; ++y) {
    int32_t x0, x1;
    OvalRow(w, h, y - r.top, x0, x1);
    spans.Add(y, r.left + x0, r.left + x1);
  }
  return spans.Build();
}

Region OvalFrameRegion(const Rect& r, int32_t pw, int32_t ph, const Rect* limit) {
  Region outer = OvalRegion(r, limit);
  Rect inner = r.Inset(pw, ph);
  if (!inner.IsEmpty()) outer.Subtract(OvalRegion(inner, limit));
  return outer;
}

Region RoundRectRegion(const Rect& r, int32_t ow, int32_t oh, const Rect* limit) {
  if (r.IsEmpty()) return Region();
  ow = std::clamp(ow, 0, r.Width());
  oh = std::clamp(oh, 0, r.Height());
  if (ow < 2 || oh < 2) return Region(r);
  SpanBuilder spans;
  int32_t topBand = oh / 2, bottomBand = oh - oh / 2;
  int32_t from, to;
  RowRange(r.top, r.bottom, limit, from, to);
  for (int32_t y = from; y < to; ++y) {
    int32_t k;
    if (y - r.top < topBand) k = y - r.top;
    else if (r.bottom - y <= bottomBand) k = oh - (r.bottom - y);
    else {
      spans.Add(y, r.left, r.right);
      continue;
    }
    int32_t x0, x1;
    OvalRow(ow, oh, k, x0, x1);
    spans.Add(y, r.left + x0, r.right - (ow - x1));
  }
  return spans.Build();
}

Region RoundRectFrameRegion(const Rect& r, int32_t ow, int32_t oh, int32_t pw, int32_t ph,
                            const Rect* limit) {
  Region outer = RoundRectRegion(r, ow, oh, limit);
  Rect inner = r.Inset(pw, ph);
  if (!inner.IsEmpty()) outer.Subtract(RoundRectRegion(inner, ow - 2 * pw, oh - 2 * ph, limit));
  return outer;
}

bool AngleWithinArc(double dx, double dy, double w, double h, int32_t start, int32_t arc) {
  if (arc >= 360 || arc <= -360) return true;
  if (arc == 0) return false;
  // Normalise to the square so that 45 degrees meets the corner.
  double nx = dx / w, ny = dy / h;
  double angle = std::atan2(nx, -ny) * (180.0 / 3.14159265358979323846);  // clockwise from 12
  if (angle < 0) angle += 360.0;
  double from = start, span = arc;
  if (span < 0) {
    from += span;
    span = -span;
  }
  from = std::fmod(from, 360.0);
  if (from < 0) from += 360.0;
  double rel = angle - from;
  if (rel < 0) rel += 360.0;
  return rel <= span;
}

namespace {

Region ClipToArc(Region shape, const Rect& r, int32_t start, int32_t arc, const Rect* limit) {
  if (limit) shape.Intersect(*limit);
  if (arc >= 360 || arc <= -360) return shape;
  SpanBuilder spans;
  double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
  double w = r.Width(), h = r.Height();
  for (const Rect& band : shape.Rects()) {
    for (int32_t y = band.top; y < band.bottom; ++y) {
      int32_t runStart = band.left;
      bool inside = false;
      for (int32_t x = band.left; x <= band.right; ++x) {
        bool in = x < band.right && AngleWithinArc(x + 0.5 - cx, y + 0.5 - cy, w, h, start, arc);
        if (in && !inside) runStart = x;
        if (!in && inside) spans.Add(y, runStart, x);
        inside = in;
      }
    }
  }
  return spans.Build();
}

}  // namespace

Region ArcRegion(const Rect& r, int32_t start, int32_t arc, const Rect* limit) {
  return ClipToArc(OvalRegion(r, limit), r, start, arc, limit);
}

Region ArcFrameRegion(const Rect& r, int32_t start, int32_t arc, int32_t pw, int32_t ph,
                      const Rect* limit) {
  return ClipToArc(OvalFrameRegion(r, pw, ph, limit), r, start, arc, limit);
}

Region PolygonRegion(const std::vector<Point>& pts, const Rect* limit) {
  if (pts.size() < 3) return Region();
  int32_t top = pts[0].v, bottom = pts[0].v;
  for (const Point& p : pts) {
    top = std::min(top, p.v);
    bottom = std::max(bottom, p.v);
  }
  SpanBuilder spans;
  std::vector<double> xs;
  int32_t from, to;
  RowRange(top, bottom, limit, from, to);
  for (int32_t y = from; y < to; ++y) {
    double sy = y + 0.5;
    xs.clear();
    for (size_t i = 0; i < pts.size(); ++i) {
      Point a = pts[i], b = pts[(i + 1) % pts.size()];
      if (a.v == b.v) continue;
      if ((sy >= a.v) == (sy >= b.v)) continue;
      xs.push_back(a.h + (sy - a.v) * double(b.h - a.h) / double(b.v - a.v));
    }
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      // Pixels whose centres lie in [xa, xb).
      double a = std::ceil(xs[i] - 0.5), b = std::ceil(xs[i + 1] - 0.5);
      if (limit) {
        a = std::max(a, double(limit->left));
        b = std::min(b, double(limit->right));
      }
      if (a < b) spans.Add(y, int32_t(a), int32_t(b));
    }
  }
  return spans.Build();
}

Region LineRegion(Point from, Point to, int32_t pw, int32_t ph, const Rect* limit) {
  if (pw <= 0 || ph <= 0) return Region();
  // Walk the Bresenham pixels from the top end down, keeping for each row
  // the span the pen covers; a monotone line covers one run per row.
  if (to.v < from.v || (to.v == from.v && to.h < from.h)) std::swap(from, to);
  int32_t dx = std::abs(to.h - from.h), dy = to.v - from.v;
  int32_t sx = to.h >= from.h ? 1 : -1;
  int32_t rows = dy + ph;
  std::vector<int32_t> lo(size_t(rows), INT32_MAX), hi(size_t(rows), INT32_MIN);
  // Rows of the line's band that the limit lets through.
  int32_t first = 0, last = rows;
  if (limit) {
    first = std::clamp(limit->top - from.v, 0, rows);
    last = std::clamp(limit->bottom - from.v, 0, rows);
  }
  auto mark = [&](int32_t x, int32_t y) {
    int32_t k0 = std::max(0, first - (y - from.v)), k1 = std::min(ph, last - (y - from.v));
    for (int32_t k = k0; k < k1; ++k) {
      size_t row = size_t(y - from.v + k);
      lo[row] = std::min(lo[row], x);
      hi[row] = std::max(hi[row], x + pw);
    }
  };
  int32_t x = from.h, y = from.v;
  if (dx >= dy) {
    int32_t err = 2 * dy - dx;
    for (int32_t i = 0; i <= dx; ++i) {
      mark(x, y);
      if (err > 0) {
        y += 1;
        err -= 2 * dx;
      }
      err += 2 * dy;
      x += sx;
    }
  } else {
    int32_t err = 2 * dx - dy;
    for (int32_t i = 0; i <= dy; ++i) {
      mark(x, y);
      if (err > 0) {
        x += sx;
        err -= 2 * dy;
      }
      err += 2 * dx;
      y += 1;
    }
  }
  SpanBuilder spans;
  for (int32_t k = 0; k < rows; ++k)
    if (lo[size_t(k)] < hi[size_t(k)]) spans.Add(from.v + k, lo[size_t(k)], hi[size_t(k)]);
  return spans.Build();
}

}  // namespace zelk::gfx
