// Reading and plotting colour icons.
#include "components/graphics/color_icon.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gfx/image_codecs.h"
#include "platform/gfx/port.h"

namespace zelk {

namespace {

// Offsets of the 'cicn' layout: the pixel map, the mask's bit map, the
// icon's bit map, then the mask bits, the icon bits, the colour table and
// the pixels.
constexpr size_t kPixMapRowBytes = 4;
constexpr size_t kPixMapBounds = 6;
constexpr size_t kPixelSize = 32;
constexpr size_t kMaskRowBytes = 54;
constexpr size_t kIconRowBytes = 68;
constexpr size_t kMaskBits = 82;
constexpr int32_t kMaxSide = 256;
// A one-bit 'ICON': 32 rows of 32 bits.
constexpr int32_t kBlackAndWhiteSide = 32;
constexpr size_t kBlackAndWhiteBytes = 128;

class Reader {
 public:
  Reader(std::span<const uint8_t> data, bool big_endian) : data_(data), big_(big_endian) {}
  bool Has(size_t at, size_t count) const { return at <= data_.size() && count <= data_.size() - at; }
  uint16_t U16(size_t at) const {
    uint8_t b[2];
    std::memcpy(b, &data_[at], 2);
    if (big_) return uint16_t(b[0] << 8 | b[1]);
    uint16_t v;
    std::memcpy(&v, b, 2);
    return v;
  }
  int16_t S16(size_t at) const { return int16_t(U16(at)); }
  uint8_t Byte(size_t at) const { return data_[at]; }

 private:
  std::span<const uint8_t> data_;
  bool big_;
};

}  // namespace

std::unique_ptr<ColorIcon> ColorIcon::Read(std::span<const uint8_t> data, bool big_endian) {
  Reader in(data, big_endian);
  if (!in.Has(0, kMaskBits)) return nullptr;
  size_t pix_row = in.U16(kPixMapRowBytes) & 0x3FFF;
  int32_t top = in.S16(kPixMapBounds), left = in.S16(kPixMapBounds + 2);
  int32_t bottom = in.S16(kPixMapBounds + 4), right = in.S16(kPixMapBounds + 6);
  int32_t width = right - left, height = bottom - top;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  if (in.U16(kPixelSize) != 8 || pix_row < size_t(width)) return nullptr;
  size_t mask_row = in.U16(kMaskRowBytes), icon_row = in.U16(kIconRowBytes);
  if (mask_row * 8 < size_t(width)) return nullptr;
  size_t at = kMaskBits;
  size_t mask_at = at;
  at += mask_row * size_t(height) + icon_row * size_t(height);
  if (!in.Has(at, 8)) return nullptr;
  size_t colours = size_t(in.U16(at + 6)) + 1;
  at += 8;
  if (colours > 256 || !in.Has(at, colours * 8)) return nullptr;
  std::vector<gfx::RGBColor> table(256, gfx::kBlack);
  for (size_t k = 0; k < colours; ++k, at += 8) {
    size_t value = in.U16(at) & 0xFF;
    table[value] = {in.U16(at + 2), in.U16(at + 4), in.U16(at + 6)};
  }
  if (!in.Has(at, pix_row * size_t(height)) || !in.Has(mask_at, mask_row * size_t(height))) return nullptr;
  std::unique_ptr<ColorIcon> icon(new ColorIcon(width, height));
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      icon->image_.SetPixel(x, y, table[in.Byte(at + size_t(y) * pix_row + size_t(x))]);
      bool opaque = (in.Byte(mask_at + size_t(y) * mask_row + size_t(x) / 8) >> (7 - x % 8)) & 1;
      icon->mask_.SetPixel(x, y, opaque ? gfx::kBlack : gfx::kWhite);
    }
  }
  return icon;
}

std::unique_ptr<ColorIcon> ColorIcon::ReadColourResource(std::span<const uint8_t> data) {
  if (auto icon = Read(data, true)) return icon;
  std::unique_ptr<gfx::Bitmap> image;
  if (gfx::SniffImageFormat(data) == gfx::ImageFormat::kUnknown || gfx::DecodeImage(data, image) != 0 ||
      image->Width() > kMaxSide || image->Height() > kMaxSide)
    return nullptr;
  std::unique_ptr<ColorIcon> icon(new ColorIcon(image->Width(), image->Height()));
  gfx::Port port(icon->image_);
  const gfx::Rect all{0, 0, image->Height(), image->Width()};
  port.CopyBits(*image, all, all, gfx::srcCopy);
  gfx::Port mask(icon->mask_);
  mask.RGBForeColor(gfx::kBlack);
  mask.PaintRect(all);
  return icon;
}

std::unique_ptr<ColorIcon> ColorIcon::ReadBlackAndWhite(std::span<const uint8_t> data) {
  if (data.size() != kBlackAndWhiteBytes) return nullptr;
  std::unique_ptr<ColorIcon> icon(new ColorIcon(kBlackAndWhiteSide, kBlackAndWhiteSide));
  for (int32_t y = 0; y < kBlackAndWhiteSide; ++y) {
    for (int32_t x = 0; x < kBlackAndWhiteSide; ++x) {
      const bool set = (data[size_t(y) * 4 + size_t(x) / 8] >> (7 - x % 8)) & 1;
      icon->image_.SetPixel(x, y, gfx::kBlack);
      icon->mask_.SetPixel(x, y, set ? gfx::kBlack : gfx::kWhite);
    }
  }
  return icon;
}

void ColorIcon::Plot(gfx::Port& port, const gfx::Rect& r, bool dimmed) const {
  gfx::Region saved = port.GetClip();
  gfx::Region clip = saved;
  clip.Intersect(r);
  port.SetClip(clip);
  Draw(port, {r.top, r.left, r.top + Height(), r.left + Width()}, dimmed);
  port.SetClip(saved);
}

void ColorIcon::PlotScaled(gfx::Port& port, const gfx::Rect& r, bool dimmed) const {
  const int32_t width = r.Width(), height = r.Height();
  if (width <= 0 || height <= 0) return;
  if (width >= Width() && height >= Height()) {
    Draw(port, r, dimmed);
    return;
  }
  // Shrunk, each pixel of the rectangle shows the source pixels whose
  // centres fall in it: their mean colour, as opaque as the share of them
  // the mask lets through, laid over what the port shows there.  A line
  // one source pixel wide thus stays, lighter, where picking one source
  // pixel in two would drop it.
  auto span = [](int32_t target, int32_t targetSize, int32_t sourceSize, int32_t& first, int32_t& end) {
    // Source pixels s with target <= (s + 1/2) * targetSize / sourceSize < target + 1;
    // stretched along this side, the one under the target pixel.
    const int64_t twice = 2 * int64_t(targetSize);
    first = int32_t((2 * int64_t(target) * sourceSize + targetSize - 1) / twice);
    end = int32_t((2 * int64_t(target + 1) * sourceSize + targetSize - 1) / twice);
    first = std::clamp(first, 0, sourceSize);
    end = std::clamp(end, first, sourceSize);
    if (end == first) {
      first = std::min(int32_t(int64_t(target) * sourceSize / targetSize), sourceSize - 1);
      end = first + 1;
    }
  };
  for (int32_t ty = 0; ty < height; ++ty) {
    int32_t y0 = 0, y1 = 0;
    span(ty, height, Height(), y0, y1);
    for (int32_t tx = 0; tx < width; ++tx) {
      int32_t x0 = 0, x1 = 0;
      span(tx, width, Width(), x0, x1);
      uint64_t red = 0, green = 0, blue = 0, shown = 0, all = 0;
      for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
          ++all;
          if (!Opaque(x, y)) continue;
          const gfx::RGBColor c = image_.GetPixel(x, y);
          red += c.red;
          green += c.green;
          blue += c.blue;
          ++shown;
        }
      }
      if (shown == 0) continue;
      gfx::RGBColor c{uint16_t(red / shown), uint16_t(green / shown), uint16_t(blue / shown)};
      if (dimmed) {
        c = {uint16_t((c.red + 65535u) / 2), uint16_t((c.green + 65535u) / 2),
             uint16_t((c.blue + 65535u) / 2)};
      }
      const int32_t h = r.left + tx, v = r.top + ty;
      if (shown < all) {
        const gfx::RGBColor under = port.GetCPixel(h, v);
        auto mix = [&](uint16_t over, uint16_t back) {
          return uint16_t((uint64_t(over) * shown + uint64_t(back) * (all - shown)) / all);
        };
        c = {mix(c.red, under.red), mix(c.green, under.green), mix(c.blue, under.blue)};
      }
      port.SetCPixel(h, v, c);
    }
  }
}

void ColorIcon::Draw(gfx::Port& port, const gfx::Rect& target, bool dimmed) const {
  gfx::Rect source{0, 0, Height(), Width()};
  // The icon shows its own colours whatever the port's colours are (a copy
  // colours black pixels with the foreground, white with the background).
  const gfx::RGBColor fore = port.ForeColor(), back = port.BackColor();
  port.RGBForeColor(gfx::kBlack);
  port.RGBBackColor(gfx::kWhite);
  if (dimmed) {
    gfx::Bitmap light(image_);
    for (int32_t y = 0; y < Height(); ++y) {
      for (int32_t x = 0; x < Width(); ++x) {
        gfx::RGBColor c = light.GetPixel(x, y);
        light.SetPixel(x, y, {uint16_t((c.red + 65535u) / 2), uint16_t((c.green + 65535u) / 2),
                              uint16_t((c.blue + 65535u) / 2)});
      }
    }
    port.CopyMask(light, mask_, source, source, target);
  } else {
    port.CopyMask(image_, mask_, source, source, target);
  }
  port.RGBForeColor(fore);
  port.RGBBackColor(back);
}

}  // namespace zelk
