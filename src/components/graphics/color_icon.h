// Colour icons in the 'cicn' layout: a pixel map of up to 256 colours with
// its colour table and a one-bit mask.  The speed button cuts its images
// from a glyph strip as such icons (Graphics::TBitmap::MakeColorIcon, host
// byte order); the line-number margin reads its current-line icon from the
// resource file (big-endian).  Only 8-bit pixel maps are read.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/geometry.h"

namespace zelk {

namespace gfx {
class Port;
}

class ColorIcon {
 public:
  // Null for data that is damaged, too short, or of another depth.
  static std::unique_ptr<ColorIcon> Read(std::span<const uint8_t> data, bool big_endian);
  // The icon a resource of either kind gives: a colour icon in the 'cicn'
  // layout (big-endian) or an image file (PNG and the others the image
  // readers know, shown whole), or a one-bit 'ICON' of 32 by 32 pixels,
  // 128 bytes (its black pixels shown); null for anything else.
  static std::unique_ptr<ColorIcon> ReadColourResource(std::span<const uint8_t> data);
  static std::unique_ptr<ColorIcon> ReadBlackAndWhite(std::span<const uint8_t> data);

  int32_t Width() const { return image_.Width(); }
  int32_t Height() const { return image_.Height(); }
  // The colour of a pixel, and whether the mask lets it through.
  gfx::RGBColor Pixel(int32_t x, int32_t y) const { return image_.GetPixel(x, y); }
  bool Opaque(int32_t x, int32_t y) const { return mask_.GetPixel(x, y) == gfx::kBlack; }
  // Draws the icon with its top-left at the rectangle's, unscaled and
  // clipped to the rectangle; dimmed, each colour halfway to white.
  void Plot(gfx::Port& port, const gfx::Rect& r, bool dimmed) const;
  // Draws the icon scaled to fill the rectangle; shrunk, with each pixel the
  // mean of the source pixels it covers.
  void PlotScaled(gfx::Port& port, const gfx::Rect& r, bool dimmed) const;

 private:
  ColorIcon(int32_t width, int32_t height) : image_(width, height, 32), mask_(width, height, 32) {}
  void Draw(gfx::Port& port, const gfx::Rect& target, bool dimmed) const;
  gfx::Bitmap image_;
  gfx::Bitmap mask_;  // black where the icon shows
};

}  // namespace zelk
