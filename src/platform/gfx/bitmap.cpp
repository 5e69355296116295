// Bitmap storage and the quantising pixel reads and writes of each depth.
#include "platform/gfx/bitmap.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace zelk::gfx {
namespace {

std::array<RGBColor, 256> BuildStandardTable() {
  std::array<RGBColor, 256> t{};
  for (int i = 0; i < 215; ++i) {
    t[size_t(i)] = {uint16_t((5 - i / 36) * 0x3333), uint16_t((5 - (i / 6) % 6) * 0x3333),
                    uint16_t((5 - i % 6) * 0x3333)};
  }
  static constexpr uint16_t ramp[10] = {0xEEEE, 0xDDDD, 0xBBBB, 0xAAAA, 0x8888,
                                        0x7777, 0x5555, 0x4444, 0x2222, 0x1111};
  for (int k = 0; k < 10; ++k) {
    t[size_t(215 + k)] = {ramp[k], 0, 0};
    t[size_t(225 + k)] = {0, ramp[k], 0};
    t[size_t(235 + k)] = {0, 0, ramp[k]};
    t[size_t(245 + k)] = {ramp[k], ramp[k], ramp[k]};
  }
  t[255] = {0, 0, 0};
  return t;
}

const std::array<RGBColor, 256>& StandardTable() {
  static const std::array<RGBColor, 256> table = BuildStandardTable();
  return table;
}

// An inverse table over 5 bits per component, built once.
const std::array<uint8_t, 32768>& InverseTable() {
  static const std::array<uint8_t, 32768> inverse = [] {
    std::array<uint8_t, 32768> inv{};
    const auto& t = StandardTable();
    for (int key = 0; key < 32768; ++key) {
      int r = ((key >> 10) & 31) * 255 / 31, g = ((key >> 5) & 31) * 255 / 31,
          b = (key & 31) * 255 / 31;
      int best = 0;
      long bestDistance = -1;
      for (int i = 0; i < 256; ++i) {
        long dr = r - (t[size_t(i)].red >> 8), dg = g - (t[size_t(i)].green >> 8),
             db = b - (t[size_t(i)].blue >> 8);
        long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
          bestDistance = d;
          best = i;
        }
      }
      inv[size_t(key)] = uint8_t(best);
    }
    return inv;
  }();
  return inverse;
}

uint16_t Expand5(uint32_t c5) { return uint16_t((c5 << 11) | (c5 << 6) | (c5 << 1) | (c5 >> 4)); }

int Luminance(Pixel32 p) {
  return int((((p >> 16) & 0xFF) * 30 + ((p >> 8) & 0xFF) * 59 + (p & 0xFF) * 11) / 100);
}

}  // namespace

const RGBColor& StandardColor(int index) { return StandardTable()[size_t(index & 255)]; }

uint8_t NearestStandardIndex(Pixel32 p) {
  uint32_t key = ((((p >> 16) & 0xFF) >> 3) << 10) | ((((p >> 8) & 0xFF) >> 3) << 5) | ((p & 0xFF) >> 3);
  return InverseTable()[key];
}

Bitmap::Bitmap(int32_t width, int32_t height, int depth) {
  Allocate(width, height, depth);
}

void Bitmap::Allocate(int32_t width, int32_t height, int depth) {
  if (depth != 1 && depth != 8 && depth != 16) depth = 32;
  width = std::clamp(width, 0, kMaxBitmapSide);
  height = std::clamp(height, 0, kMaxBitmapSide);
  if (int64_t(width) * height > kMaxBitmapPixels) throw std::bad_alloc();
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = nullptr;
  width_ = width;
  height_ = height;
  depth_ = depth;
  int64_t bits = int64_t(width) * depth;
  rowBytes_ = int32_t(((bits + 31) / 32) * 4);
  storage_.assign(size_t(rowBytes_) * size_t(height) + 4, 0);
  data_ = storage_.data();
  if (depth == 32 && width > 0 && height > 0) {
    surface_ = cairo_image_surface_create_for_data(data_, CAIRO_FORMAT_RGB24, width, height,
                                                   rowBytes_);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface_);
      surface_ = nullptr;
      throw std::bad_alloc();
    }
  }
  Fill(kWhite);
}

std::unique_ptr<Bitmap> Bitmap::WrapSurface(cairo_surface_t* surface) {
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
  cairo_format_t format = cairo_image_surface_get_format(surface);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return nullptr;
  cairo_surface_flush(surface);
  std::unique_ptr<Bitmap> b(new Bitmap());
  b->surface_ = cairo_surface_reference(surface);
  b->wrapsSurface_ = true;
  b->width_ = cairo_image_surface_get_width(surface);
  b->height_ = cairo_image_surface_get_height(surface);
  b->rowBytes_ = cairo_image_surface_get_stride(surface);
  b->depth_ = 32;
  b->data_ = cairo_image_surface_get_data(surface);
  return b;
}

Bitmap::~Bitmap() {
  if (surface_) cairo_surface_destroy(surface_);
}

Bitmap::Bitmap(const Bitmap& other) {
  Allocate(other.width_, other.height_, other.depth_);
  for (int32_t y = 0; y < height_; ++y)
    std::memcpy(Row(y), other.Row(y), size_t(rowBytes_));
}

Bitmap& Bitmap::operator=(const Bitmap& other) {
  if (this == &other) return *this;
  if (wrapsSurface_) {
    // A view keeps its surface: copy what fits.
    for (int32_t y = 0; y < std::min(height_, other.height_); ++y)
      for (int32_t x = 0; x < std::min(width_, other.width_); ++x)
        WritePixel32(x, y, other.ReadPixel32(x, y));
    MarkDirty();
    return *this;
  }
  Allocate(other.width_, other.height_, other.depth_);
  for (int32_t y = 0; y < height_; ++y)
    std::memcpy(Row(y), other.Row(y), size_t(rowBytes_));
  return *this;
}

void Bitmap::Resize(int32_t width, int32_t height) {
  if (wrapsSurface_) return;
  Allocate(width, height, depth_);
}

void Bitmap::Fill(RGBColor c) {
  Pixel32 p = ToPixel(c);
  if (width_ <= 0 || height_ <= 0) return;
  // One row written pixel by pixel, then copied to the others (every depth
  // lays a colour out the same along a row).
  for (int32_t x = 0; x < width_; ++x) WritePixel32(x, 0, p);
  size_t used = size_t((int64_t(width_) * depth_ + 7) / 8);
  for (int32_t y = 1; y < height_; ++y) std::memcpy(Row(y), Row(0), used);
  MarkDirty();
}

Pixel32 Bitmap::ReadPixel32(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0xFFFFFFFFu;
  const uint8_t* row = Row(y);
  switch (depth_) {
    case 1:
      return (row[x >> 3] >> (7 - (x & 7))) & 1 ? PackPixel(0, 0, 0) : PackPixel(255, 255, 255);
    case 8:
      return ToPixel(StandardColor(row[x]));
    case 16: {
      uint16_t v;
      std::memcpy(&v, row + 2 * x, 2);
      return PackPixel(Expand5((v >> 10) & 31) >> 8, Expand5((v >> 5) & 31) >> 8,
                       Expand5(v & 31) >> 8);
    }
    default: {
      uint32_t v;
      std::memcpy(&v, row + 4 * x, 4);
      return v | 0xFF000000u;
    }
  }
}

void Bitmap::ReadRun32(int32_t x, int32_t y, int32_t count, Pixel32* out) const {
  const uint8_t* row = Row(y);
  switch (depth_) {
    case 16: {
      // Expand5(c) >> 8, the top byte of the expanded channel.
      auto channel = [](uint32_t c5) { return (c5 << 3) | (c5 >> 2); };
      for (int32_t k = 0; k < count; ++k) {
        uint16_t v;
        std::memcpy(&v, row + 2 * (x + k), 2);
        out[k] = 0xFF000000u | (channel((v >> 10) & 31) << 16) | (channel((v >> 5) & 31) << 8) |
                 channel(v & 31);
      }
      return;
    }
    case 32: {
      const uint8_t* p = row + 4 * x;
      for (int32_t k = 0; k < count; ++k) {
        uint32_t v;
        std::memcpy(&v, p + 4 * k, 4);
        out[k] = v | 0xFF000000u;
      }
      return;
    }
    default:
      for (int32_t k = 0; k < count; ++k) out[k] = ReadPixel32(x + k, y);
      return;
  }
}

void Bitmap::WritePixel32(int32_t x, int32_t y, Pixel32 p) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* row = Row(y);
  switch (depth_) {
    case 1: {
      uint8_t bit = uint8_t(0x80 >> (x & 7));
      if (Luminance(p) < 128) row[x >> 3] |= bit;
      else row[x >> 3] &= uint8_t(~bit);
      return;
    }
    case 8:
      row[x] = NearestStandardIndex(p);
      return;
    case 16: {
      uint16_t v = uint16_t(((((p >> 16) & 0xFF) >> 3) << 10) | ((((p >> 8) & 0xFF) >> 3) << 5) |
                            ((p & 0xFF) >> 3));
      std::memcpy(row + 2 * x, &v, 2);
      return;
    }
    default: {
      uint32_t v = p | 0xFF000000u;
      std::memcpy(row + 4 * x, &v, 4);
      return;
    }
  }
}

Pixel32 Bitmap::Quantise(Pixel32 p) const {
  switch (depth_) {
    case 1:
      return Luminance(p) < 128 ? PackPixel(0, 0, 0) : PackPixel(255, 255, 255);
    case 8:
      return ToPixel(StandardColor(NearestStandardIndex(p)));
    case 16:
      return PackPixel(Expand5(((p >> 16) & 0xFF) >> 3) >> 8, Expand5(((p >> 8) & 0xFF) >> 3) >> 8,
                       Expand5((p & 0xFF) >> 3) >> 8);
    default:
      return p | 0xFF000000u;
  }
}

RGBColor Bitmap::GetPixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return kWhite;
  if (depth_ == 8) return StandardColor(Row(y)[x]);
  if (depth_ == 16) {
    uint16_t v;
    std::memcpy(&v, Row(y) + 2 * x, 2);
    return {Expand5((v >> 10) & 31), Expand5((v >> 5) & 31), Expand5(v & 31)};
  }
  return FromPixel(ReadPixel32(x, y));
}

void Bitmap::SetPixel(int32_t x, int32_t y, RGBColor c) {
  WritePixel32(x, y, ToPixel(c));
  MarkDirty();
}

void Bitmap::MarkDirty() const {
  if (surface_) cairo_surface_mark_dirty(surface_);
}

}  // namespace zelk::gfx
