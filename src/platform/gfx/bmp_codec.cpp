// Our own readers of Windows bitmaps (BMP) and icons (ICO).  Every field is
// checked against the bytes there are before anything is read or allocated.
#include <algorithm>
#include <cstring>

#include "platform/gfx/image_codecs.h"

namespace zelk::gfx {
namespace {

uint32_t U16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The shift and width of a channel mask, for bit-field pixels.
void MaskShape(uint32_t mask, int& shift, int& bits) {
  shift = 0;
  bits = 0;
  if (!mask) return;
  while (!(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  while (mask & 1) {
    mask >>= 1;
    ++bits;
  }
}

uint8_t Channel(uint32_t value, uint32_t mask) {
  int shift, bits;
  MaskShape(mask, shift, bits);
  if (bits == 0) return 0;
  uint32_t v = (value & mask) >> shift;
  uint32_t max = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
  return uint8_t((uint64_t(v) * 255 + max / 2) / max);
}

// A device-independent bitmap: its header at `dib` in the data, its pixels
// at `pixels` (an offset from the start of the data).  In an icon the
// height counts the AND mask too, which follows the colour pixels.
int DecodeDib(std::span<const uint8_t> data, size_t dib, size_t pixels, bool icon,
              std::unique_ptr<Bitmap>& out) {
  const uint8_t* base = data.data();
  size_t size = data.size();
  if (dib + 4 > size) return kCodecBadData;
  uint32_t headerSize = U32(base + dib);
  if (headerSize < 12 || dib + headerSize > size) return kCodecBadData;
  int64_t width, height;
  uint32_t bpp, compression = 0, colours = 0;
  bool core = headerSize == 12;
  if (core) {
    width = U16(base + dib + 4);
    height = int16_t(U16(base + dib + 6));
    bpp = U16(base + dib + 10);
  } else {
    if (headerSize < 40) return kCodecBadData;
    width = int32_t(U32(base + dib + 4));
    height = int32_t(U32(base + dib + 8));
    bpp = U16(base + dib + 14);
    compression = U32(base + dib + 16);
    colours = U32(base + dib + 32);
  }
  bool topDown = height < 0;
  if (topDown) height = -height;
  if (icon) height /= 2;
  if (width <= 0 || height <= 0) return kCodecBadData;
  if (width > kMaxBitmapSide || height > kMaxBitmapSide || width * height > kMaxBitmapPixels)
    return kMemoryFull;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return kCodecBadData;
  // Compression: none, or bit fields for 16 and 32 bits; run-length data
  // is not read.
  if (compression != 0 && !(compression == 3 && (bpp == 16 || bpp == 32))) return kCodecBadData;
  uint32_t red = 0x00FF0000, green = 0x0000FF00, blue = 0x000000FF, alpha = 0;
  if (bpp == 16) {
    red = 0x7C00;
    green = 0x03E0;
    blue = 0x001F;
  }
  if (bpp == 32 && !icon) alpha = 0;
  if (bpp == 32 && icon) alpha = 0xFF000000;
  size_t afterHeader = dib + headerSize;
  if (compression == 3) {
    size_t masks = headerSize >= 52 ? dib + 40 : afterHeader;
    if (masks + 12 > size) return kCodecBadData;
    red = U32(base + masks);
    green = U32(base + masks + 4);
    blue = U32(base + masks + 8);
    if (headerSize == 40) afterHeader += 12;
  }
  // The colour table.
  std::vector<Pixel32> palette;
  if (bpp <= 8) {
    size_t count = colours ? colours : (size_t(1) << bpp);
    if (count > 256) return kCodecBadData;
    size_t entry = core ? 3 : 4;
    if (afterHeader + count * entry > size) return kCodecBadData;
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* e = base + afterHeader + i * entry;
      palette.push_back(PackPixel(e[2], e[1], e[0]));
    }
    if (icon) pixels = afterHeader + count * entry;
  } else if (icon) {
    pixels = afterHeader;
  }
  uint64_t stride = ((uint64_t(width) * bpp + 31) / 32) * 4;
  uint64_t maskStride = ((uint64_t(width) + 31) / 32) * 4;
  uint64_t need = stride * uint64_t(height) + (icon ? maskStride * uint64_t(height) : 0);
  if (pixels > size || need > size - pixels) {
    // An icon may leave its AND mask out; its colours must be there.
    if (!(icon && pixels <= size && stride * uint64_t(height) <= size - pixels)) return kCodecBadData;
  }
  bool hasMask = icon && pixels + stride * uint64_t(height) + maskStride * uint64_t(height) <= size;
  std::unique_ptr<Bitmap> bitmap;
  try {
    bitmap = std::make_unique<Bitmap>(int32_t(width), int32_t(height), 32);
  } catch (const std::bad_alloc&) {
    return kMemoryFull;
  }
  for (int64_t row = 0; row < height; ++row) {
    int32_t y = int32_t(topDown ? row : height - 1 - row);
    const uint8_t* line = base + pixels + stride * uint64_t(row);
    const uint8_t* maskLine = base + pixels + stride * uint64_t(height) + maskStride * uint64_t(row);
    for (int64_t x = 0; x < width; ++x) {
      Pixel32 px;
      uint32_t a = 255;
      switch (bpp) {
        case 1:
        case 4:
        case 8: {
          uint32_t bitIndex = uint32_t(x * bpp);
          uint32_t index = (line[bitIndex / 8] >> (8 - bpp - bitIndex % 8)) & ((1u << bpp) - 1);
          px = index < palette.size() ? palette[index] : PackPixel(0, 0, 0);
          break;
        }
        case 16: {
          uint32_t v = U16(line + 2 * x);
          px = PackPixel(Channel(v, red), Channel(v, green), Channel(v, blue));
          break;
        }
        case 24:
          px = PackPixel(line[3 * x + 2], line[3 * x + 1], line[3 * x]);
          break;
        default: {
          uint32_t v = U32(line + 4 * x);
          px = PackPixel(Channel(v, red), Channel(v, green), Channel(v, blue));
          if (alpha) a = Channel(v, alpha);
          break;
        }
      }
      if (hasMask && ((maskLine[x / 8] >> (7 - x % 8)) & 1)) a = 0;
      if (a < 255) {
        // Compose on white.
        uint32_t r = ((px >> 16) & 0xFF) * a / 255 + (255 - a), g = ((px >> 8) & 0xFF) * a / 255 + (255 - a),
                 b = (px & 0xFF) * a / 255 + (255 - a);
        px = PackPixel(uint8_t(r), uint8_t(g), uint8_t(b));
      }
      bitmap->WritePixel32(int32_t(x), y, px);
    }
  }
  bitmap->MarkDirty();
  out = std::move(bitmap);
  return kImageOk;
}

}  // namespace

int DecodeBmp(std::span<const uint8_t> data, std::unique_ptr<Bitmap>& out) {
  if (data.size() < 14 || data[0] != 'B' || data[1] != 'M') return kParamError;
  uint32_t pixels = U32(data.data() + 10);
  return DecodeDib(data, 14, pixels, false, out);
}

int DecodeIco(std::span<const uint8_t> data, std::unique_ptr<Bitmap>& out) {
  if (data.size() < 6 || U16(data.data()) != 0 || U16(data.data() + 2) != 1) return kParamError;
  uint32_t count = U16(data.data() + 4);
  if (count == 0 || 6 + uint64_t(count) * 16 > data.size()) return kCodecBadData;
  // The largest image, the deepest among equals.
  size_t best = 0;
  uint64_t bestScore = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = data.data() + 6 + 16 * i;
    uint64_t w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256, bpp = U16(e + 6);
    uint64_t score = (w * h << 8) | std::min<uint64_t>(bpp, 255);
    if (score > bestScore) {
      bestScore = score;
      best = i;
    }
  }
  const uint8_t* e = data.data() + 6 + 16 * best;
  uint32_t length = U32(e + 8), offset = U32(e + 12);
  if (offset > data.size() || length > data.size() - offset || length < 8) return kCodecBadData;
  std::span<const uint8_t> image = data.subspan(offset, length);
  static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (std::memcmp(image.data(), kPngSignature, 8) == 0) {
    int e2 = DecodePng(image, out);
    return e2 == kParamError ? kCodecBadData : e2;
  }
  return DecodeDib(image, 0, 0, true, out);
}

ImageFormat SniffImageFormat(std::span<const uint8_t> data) {
  auto begins = [&](const char* s, size_t n) {
    return data.size() >= n && std::memcmp(data.data(), s, n) == 0;
  };
  if (begins("\x89PNG\r\n\x1a\n", 8)) return ImageFormat::kPng;
  if (begins("\xFF\xD8", 2)) return ImageFormat::kJpeg;
  if (begins("GIF8", 4)) return ImageFormat::kGif;
  if (begins("BM", 2)) return ImageFormat::kBmp;
  if (begins("\0\0\1\0", 4)) return ImageFormat::kIco;
  // A picture file: 512 header bytes, the size word, the frame, then the
  // version opcode (0x1101 for version 1, 0x0011 for version 2).
  if (data.size() >= 512 + 12) {
    const uint8_t* v = data.data() + 512 + 10;
    if ((v[0] == 0x11 && v[1] == 0x01) || (v[0] == 0x00 && v[1] == 0x11)) return ImageFormat::kPict;
  }
  return ImageFormat::kUnknown;
}

}  // namespace zelk::gfx
