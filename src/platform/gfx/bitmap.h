// Bitmap: an off-screen pixel map of depth 1, 8, 16 or 32, or a view of a
// 32-bit Cairo image surface owned by someone else (a window's backing
// store).  Pixels read back quantised to the depth: 1 bit is black or
// white, 8 bits index the standard 256-colour table, 16 bits keep five bits
// per component, 32 bits eight.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace zelk::gfx {

// The largest side and pixel count a bitmap may have: decoders refuse
// images beyond them before they allocate anything.
inline constexpr int32_t kMaxBitmapSide = 32767;
inline constexpr int64_t kMaxBitmapPixels = int64_t(1) << 26;

class Bitmap {
 public:
  // A white bitmap of the given size and depth (1, 8, 16 or 32); sizes are
  // clamped to 0 .. kMaxBitmapSide.  Throws std::bad_alloc when the pixels
  // cannot be had or the size exceeds kMaxBitmapPixels.
  Bitmap(int32_t width, int32_t height, int depth = 32);
  // A view of a Cairo image surface of format ARGB32 or RGB24; the surface
  // is referenced for the bitmap's lifetime and its pixels are written in
  // place.
  static std::unique_ptr<Bitmap> WrapSurface(cairo_surface_t* surface);
  ~Bitmap();
  Bitmap(const Bitmap& other);
  Bitmap& operator=(const Bitmap& other);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int Depth() const { return depth_; }
  Rect Bounds() const { return {0, 0, height_, width_}; }
  int32_t RowBytes() const { return rowBytes_; }
  uint8_t* Row(int32_t y) { return data_ + int64_t(y) * rowBytes_; }
  const uint8_t* Row(int32_t y) const { return data_ + int64_t(y) * rowBytes_; }

  // Changes the size keeping the depth; the pixels become white.
  void Resize(int32_t width, int32_t height);
  void Fill(RGBColor c);

  // The colour stored at a pixel, expanded to 16-bit components; white
  // outside the bitmap.
  RGBColor GetPixel(int32_t x, int32_t y) const;
  // Stores a colour quantised to the depth; nothing outside the bitmap.
  void SetPixel(int32_t x, int32_t y, RGBColor c);

  // The same, on 32-bit pixel values (0xAARRGGBB), for the drawing loops:
  // reading expands the stored value, writing quantises it.
  Pixel32 ReadPixel32(int32_t x, int32_t y) const;
  void WritePixel32(int32_t x, int32_t y, Pixel32 p);
  // ReadPixel32 of the `count` pixels of row y from x on, into `out`, a
  // run at a time (the block copies' loop); the pixels must lie inside.
  void ReadRun32(int32_t x, int32_t y, int32_t count, Pixel32* out) const;
  // A colour as the depth would store it, read back (quantisation alone).
  Pixel32 Quantise(Pixel32 p) const;

  // A Cairo image surface over the pixels (32-bit bitmaps only; null for
  // other depths).  Call MarkDirty after writing pixels directly when Cairo
  // is to read the surface.
  cairo_surface_t* Surface() const { return surface_; }
  void MarkDirty() const;

 private:
  Bitmap() = default;
  void Allocate(int32_t width, int32_t height, int depth);

  int32_t width_ = 0, height_ = 0;
  int depth_ = 32;
  int32_t rowBytes_ = 0;
  uint8_t* data_ = nullptr;
  std::vector<uint8_t> storage_;
  cairo_surface_t* surface_ = nullptr;  // over data_ for depth 32
  bool wrapsSurface_ = false;
};

// The standard 256-entry colour table of 8-bit bitmaps: a 6 by 6 by 6 cube
// from white (index 0) down, ramps of red, green, blue and grey, then black
// (index 255).
const RGBColor& StandardColor(int index);
// The index of the table entry nearest to a colour.
uint8_t NearestStandardIndex(Pixel32 p);

}  // namespace zelk::gfx
