// Region: a set of pixels kept as banded rectangles (a cairo_region_t),
// with the set operations QuickDraw's regions have.  Regions are values:
// copying one copies its rectangles.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/geometry.h"

typedef struct _cairo_region cairo_region_t;

namespace zelk::gfx {

class Region {
 public:
  Region();                              // empty
  explicit Region(const Rect& r);        // one rectangle (empty when r is)
  // The union of rectangles, which need not be sorted or disjoint.
  static Region FromRects(const std::vector<Rect>& rects);
  // The widest region there is, QuickDraw's "wide open" clip.
  static Region WideOpen();
  ~Region();
  Region(const Region& other);
  Region(Region&& other) noexcept;
  Region& operator=(const Region& other);
  Region& operator=(Region&& other) noexcept;

  bool IsEmpty() const;
  Rect Bounds() const;
  bool Contains(Point p) const;
  bool IsRectangular() const;  // empty or exactly one rectangle
  int RectCount() const;
  Rect RectAt(int i) const;
  std::vector<Rect> Rects() const;

  Region& Union(const Region& other);
  Region& Intersect(const Region& other);
  Region& Subtract(const Region& other);
  Region& Xor(const Region& other);
  Region& Intersect(const Rect& r);
  Region& Offset(int32_t dh, int32_t dv);

  friend Region operator|(Region a, const Region& b) { return a.Union(b); }
  friend Region operator&(Region a, const Region& b) { return a.Intersect(b); }
  friend Region operator-(Region a, const Region& b) { return a.Subtract(b); }
  friend Region operator^(Region a, const Region& b) { return a.Xor(b); }
  friend bool operator==(const Region& a, const Region& b);

  cairo_region_t* Native() const { return region_; }

 private:
  explicit Region(cairo_region_t* adopted) : region_(adopted) {}
  cairo_region_t* region_;
};

// Collects a region row by row from horizontal runs: the rasterisers of
// ovals, polygons, arcs and lines hand their runs here.
class SpanBuilder {
 public:
  void Add(int32_t y, int32_t x0, int32_t x1) {
    if (x1 > x0) rects_.push_back({y, x0, y + 1, x1});
  }
  void AddRect(const Rect& r) {
    if (!r.IsEmpty()) rects_.push_back(r);
  }
  Region Build() const { return Region::FromRects(rects_); }

 private:
  std::vector<Rect> rects_;
};

}  // namespace zelk::gfx
