// JPEG through libjpeg(-turbo), and our own scan of the frame header.
// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "platform/gfx/image_codecs.h"

namespace zelk::gfx {
namespace {

uint32_t Read16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }

// libjpeg reports a fatal error through error_exit, which must not return:
// we jump back to the decoder, whose frame holds no C++ objects.
struct JumpingErrors {
  jpeg_error_mgr manager;
  std::jmp_buf back;
};

void ErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JumpingErrors*>(info->err)->back, 1);
}
void SilentMessage(j_common_ptr) {}

struct Decoded {
  uint8_t* rgb = nullptr;  // malloc'd, width * height * 3
  JDIMENSION width = 0, height = 0;
};

// Decodes into d (the caller frees d.rgb); 0 or an error code.
int DecodeRaw(const uint8_t* data, size_t size, Decoded& d) {
  jpeg_decompress_struct info;
  JumpingErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = ErrorExit;
  errors.manager.output_message = SilentMessage;
  if (setjmp(errors.back)) {
    jpeg_destroy_decompress(&info);
    return kCodecBadData;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return kCodecBadData;
  }
  if (info.image_width == 0 || info.image_height == 0 ||
      info.image_width > JDIMENSION(kMaxBitmapSide) || info.image_height > JDIMENSION(kMaxBitmapSide) ||
      int64_t(info.image_width) * info.image_height > kMaxBitmapPixels) {
    jpeg_destroy_decompress(&info);
    return kMemoryFull;
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  d.width = info.output_width;
  d.height = info.output_height;
  d.rgb = static_cast<uint8_t*>(std::calloc(size_t(d.width) * d.height * 3, 1));
  if (!d.rgb) {
    jpeg_destroy_decompress(&info);
    return kMemoryFull;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = d.rgb + size_t(info.output_scanline) * d.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return kImageOk;
}

}  // namespace

int JpegFrameSize(std::span<const uint8_t> data, int32_t& width, int32_t& height) {
  const uint8_t* p = data.data();
  size_t n = data.size(), at = 2;
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return kCodecBadData;
  while (at + 4 <= n) {
    if (p[at] != 0xFF) return kCodecBadData;
    uint8_t marker = p[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return kCodecBadData;  // no frame before the scan
    uint32_t length = Read16(p + at + 2);
    if (length < 2 || at + 2 + length > n) return kCodecBadData;
    bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (length < 7) return kCodecBadData;
      height = int32_t(Read16(p + at + 5));
      width = int32_t(Read16(p + at + 7));
      return kImageOk;
    }
    at += 2 + length;
  }
  return kCodecBadData;
}

size_t JpegStreamLength(std::span<const uint8_t> data) {
  const uint8_t* p = data.data();
  size_t n = data.size(), at = 2;
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return 0;
  bool inScan = false;
  while (at + 1 < n) {
    if (inScan) {
      // Entropy-coded data: a marker is 0xFF followed by neither a stuffed
      // zero nor a restart marker.
      if (p[at] == 0xFF && p[at + 1] != 0x00 && !(p[at + 1] >= 0xD0 && p[at + 1] <= 0xD7) && p[at + 1] != 0xFF)
        inScan = false;
      else {
        ++at;
        continue;
      }
    }
    if (p[at] != 0xFF) return 0;
    uint8_t marker = p[at + 1];
    if (marker == 0xD9) return at + 2;
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      at += 2;
      continue;
    }
    if (at + 4 > n) return 0;
    uint32_t length = Read16(p + at + 2);
    if (length < 2 || at + 2 + length > n) return 0;
    at += 2 + length;
    if (marker == 0xDA) inScan = true;
  }
  return 0;
}

int DecodeJpeg(std::span<const uint8_t> data, std::unique_ptr<Bitmap>& out) {
  int32_t w = 0, h = 0;
  if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8) return kParamError;
  if (int e = JpegFrameSize(data, w, h); e != kImageOk) return e;
  if (w <= 0 || h <= 0) return kCodecBadData;
  if (w > kMaxBitmapSide || h > kMaxBitmapSide || int64_t(w) * h > kMaxBitmapPixels) return kMemoryFull;
  Decoded d;
  int e = DecodeRaw(data.data(), data.size(), d);
  if (e != kImageOk) {
    std::free(d.rgb);
    return e;
  }
  std::unique_ptr<Bitmap> bitmap;
  try {
    bitmap = std::make_unique<Bitmap>(int32_t(d.width), int32_t(d.height), 32);
  } catch (const std::bad_alloc&) {
    std::free(d.rgb);
    return kMemoryFull;
  }
  const uint8_t* p = d.rgb;
  for (int32_t y = 0; y < bitmap->Height(); ++y)
    for (int32_t x = 0; x < bitmap->Width(); ++x, p += 3) bitmap->WritePixel32(x, y, PackPixel(p[0], p[1], p[2]));
  std::free(d.rgb);
  bitmap->MarkDirty();
  out = std::move(bitmap);
  return kImageOk;
}

bool EncodeJpeg(const Bitmap& bitmap, int quality, std::vector<uint8_t>& out) {
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0) return false;
  std::vector<uint8_t> rgb = RgbBytes(bitmap);
  jpeg_compress_struct info;
  JumpingErrors errors;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = ErrorExit;
  errors.manager.output_message = SilentMessage;
  if (setjmp(errors.back)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(bitmap.Width());
  info.image_height = JDIMENSION(bitmap.Height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (quality >= 90) {
    // Full-resolution colour at high quality, as image editors do.
    for (int i = 0; i < info.num_components; ++i) {
      info.comp_info[i].h_samp_factor = 1;
      info.comp_info[i].v_samp_factor = 1;
    }
  }
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = rgb.data() + size_t(info.next_scanline) * info.image_width * 3;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  out.assign(buffer, buffer + size);
  std::free(buffer);
  return true;
}

}  // namespace zelk::gfx
