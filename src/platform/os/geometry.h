// Points and rectangles of the window system: whole pixels, global (screen)
// or local (window content) as the name of each value says.  A rectangle
// holds its four edges in the order top, left, bottom, right; right and
// bottom lie just outside it, so its width is right - left.
#pragma once

#include <algorithm>
#include <cstdint>

namespace zelk::os {

struct Point {
  int32_t h = 0;  // horizontal, growing to the right
  int32_t v = 0;  // vertical, growing downward
  friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
  int32_t top = 0;
  int32_t left = 0;
  int32_t bottom = 0;
  int32_t right = 0;

  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(Point p) const { return p.h >= left && p.h < right && p.v >= top && p.v < bottom; }
  Rect Offset(int32_t dh, int32_t dv) const { return {top + dv, left + dh, bottom + dv, right + dh}; }
  Rect Intersect(const Rect& o) const {
    Rect r{std::max(top, o.top), std::max(left, o.left), std::min(bottom, o.bottom),
           std::min(right, o.right)};
    return r.IsEmpty() ? Rect{} : r;
  }
  Rect Union(const Rect& o) const {
    if (IsEmpty()) return o;
    if (o.IsEmpty()) return *this;
    return {std::min(top, o.top), std::min(left, o.left), std::max(bottom, o.bottom),
            std::max(right, o.right)};
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

inline Rect RectFromSize(int32_t left, int32_t top, int32_t width, int32_t height) {
  return {top, left, top + height, left + width};
}

}  // namespace zelk::os
