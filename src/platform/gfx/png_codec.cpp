// PNG through libpng's simplified interface.
#include <png.h>

#include <algorithm>
#include <cstring>

#include "platform/gfx/image_codecs.h"

namespace zelk::gfx {

int DecodePng(std::span<const uint8_t> data, std::unique_ptr<Bitmap>& out) {
  if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) return kParamError;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return kCodecBadData;
  if (image.width == 0 || image.height == 0 || image.width > uint32_t(kMaxBitmapSide) ||
      image.height > uint32_t(kMaxBitmapSide) ||
      int64_t(image.width) * image.height > kMaxBitmapPixels) {
    png_image_free(&image);
    return kMemoryFull;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  // Transparent pixels are composed on white.
  png_color white{255, 255, 255};
  if (!png_image_finish_read(&image, &white, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return kCodecBadData;
  }
  auto bitmap = std::make_unique<Bitmap>(int32_t(image.width), int32_t(image.height), 32);
  const uint8_t* p = rgb.data();
  for (int32_t y = 0; y < bitmap->Height(); ++y)
    for (int32_t x = 0; x < bitmap->Width(); ++x, p += 3)
      bitmap->WritePixel32(x, y, PackPixel(p[0], p[1], p[2]));
  bitmap->MarkDirty();
  out = std::move(bitmap);
  return kImageOk;
}

std::vector<uint8_t> RgbBytes(const Bitmap& bitmap) {
  std::vector<uint8_t> rgb(size_t(std::max(bitmap.Width(), 0)) * size_t(std::max(bitmap.Height(), 0)) * 3);
  uint8_t* p = rgb.data();
  for (int32_t y = 0; y < bitmap.Height(); ++y)
    for (int32_t x = 0; x < bitmap.Width(); ++x) {
      Pixel32 px = bitmap.ReadPixel32(x, y);
      *p++ = uint8_t(px >> 16);
      *p++ = uint8_t(px >> 8);
      *p++ = uint8_t(px);
    }
  return rgb;
}

bool EncodePng(const Bitmap& bitmap, std::vector<uint8_t>& out) {
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0) return false;
  std::vector<uint8_t> rgb = RgbBytes(bitmap);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(bitmap.Width());
  image.height = png_uint_32(bitmap.Height());
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) return false;
  out.resize(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr)) return false;
  out.resize(size);
  return true;
}

}  // namespace zelk::gfx
