// Points, rectangles and colours of the drawing layer, in QuickDraw's terms:
// a rectangle is top, left, bottom, right and holds the pixels x in
// [left, right) and y in [top, bottom); colours carry 16-bit components.
#pragma once

#include <algorithm>
#include <cstdint>

namespace zelk::gfx {

struct Point {
  int32_t h = 0;  // x
  int32_t v = 0;  // y
  friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
  int32_t top = 0, left = 0, bottom = 0, right = 0;

  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool IsEmpty() const { return bottom <= top || right <= left; }
  bool Contains(Point p) const { return p.h >= left && p.h < right && p.v >= top && p.v < bottom; }
  Rect Offset(int32_t dh, int32_t dv) const { return {top + dv, left + dh, bottom + dv, right + dh}; }
  Rect Inset(int32_t dh, int32_t dv) const { return {top + dv, left + dh, bottom - dv, right - dh}; }
  Rect Intersect(const Rect& o) const {
    return {std::max(top, o.top), std::max(left, o.left), std::min(bottom, o.bottom),
            std::min(right, o.right)};
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Builds a rectangle from its left, top, right and bottom edges (the order
// of the component library's shape operations).
inline Rect RectLTRB(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return {top, left, bottom, right};
}

struct RGBColor {
  uint16_t red = 0, green = 0, blue = 0;
  friend bool operator==(const RGBColor&, const RGBColor&) = default;
};

inline constexpr RGBColor kBlack{0, 0, 0};
inline constexpr RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};

// A 32-bit pixel of our surfaces: 0xAARRGGBB in native byte order (Cairo's
// ARGB32 and RGB24 formats); we always write an opaque alpha.
using Pixel32 = uint32_t;

inline constexpr Pixel32 PackPixel(uint8_t r, uint8_t g, uint8_t b) {
  return 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}
inline Pixel32 ToPixel(RGBColor c) { return PackPixel(c.red >> 8, c.green >> 8, c.blue >> 8); }
inline RGBColor FromPixel(Pixel32 p) {
  return {uint16_t(((p >> 16) & 0xFF) * 257), uint16_t(((p >> 8) & 0xFF) * 257),
          uint16_t((p & 0xFF) * 257)};
}

// An 8 by 8 one-bit pattern: row 0 first, the leftmost pixel in bit 7.
// A set bit takes the foreground colour, a clear bit the background colour.
struct Pattern {
  uint8_t rows[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  bool Bit(int32_t x, int32_t y) const { return (rows[y & 7] >> (7 - (x & 7))) & 1; }
  friend bool operator==(const Pattern&, const Pattern&) = default;
};

inline constexpr Pattern kBlackPattern{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
inline constexpr Pattern kWhitePattern{{0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr Pattern kGrayPattern{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
inline constexpr Pattern kLightGrayPattern{{0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}};
inline constexpr Pattern kDarkGrayPattern{{0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}};

}  // namespace zelk::gfx
