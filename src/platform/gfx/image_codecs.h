// Readers and writers of image files: PNG, JPEG, GIF (the first frame), BMP
// and ICO (the largest image), each into a 32-bit Bitmap.  Every reader
// checks sizes before it allocates or reads, refuses images larger than
// kMaxBitmapSide or kMaxBitmapPixels, and answers an error code instead of
// failing on bad bytes.  PICT files are pictures (pict_codec.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/gfx/bitmap.h"

namespace zelk::gfx {

// The error codes the readers answer (the host's numbers).
inline constexpr int kImageOk = 0;
inline constexpr int kIoError = -36;          // a file too short to be what it says
inline constexpr int kParamError = -50;       // not data of this kind
inline constexpr int kMemoryFull = -108;      // too large to hold
inline constexpr int kCodecBadData = -8969;   // damaged data

enum class ImageFormat { kUnknown, kPng, kJpeg, kGif, kBmp, kIco, kPict };

// The format the bytes begin like (a PICT file is recognised by its
// version opcode after the 512-byte header).
ImageFormat SniffImageFormat(std::span<const uint8_t> data);

int DecodePng(std::span<const uint8_t> data, std::unique_ptr<Bitmap>& out);
int DecodeJpeg(std::span<const uint8_t> data, std::unique_ptr<Bitmap>& out);
int DecodeGif(std::span<const uint8_t> data, std::unique_ptr<Bitmap>& out);
int DecodeBmp(std::span<const uint8_t> data, std::unique_ptr<Bitmap>& out);
int DecodeIco(std::span<const uint8_t> data, std::unique_ptr<Bitmap>& out);
// Any of the formats above, or a PICT file (drawn into a bitmap of its
// frame's size).
int DecodeImage(std::span<const uint8_t> data, std::unique_ptr<Bitmap>& out);

// The bitmap's pixels as packed 8-bit red, green, blue, row after row.
std::vector<uint8_t> RgbBytes(const Bitmap& bitmap);

// The bitmap as a PNG file (8-bit RGB); false when libpng fails.
bool EncodePng(const Bitmap& bitmap, std::vector<uint8_t>& out);
// The bitmap as baseline JPEG at a quality of 0 to 100.
bool EncodeJpeg(const Bitmap& bitmap, int quality, std::vector<uint8_t>& out);

// The width and height a JPEG's first frame header gives, scanning the
// segments; kCodecBadData when a segment runs past the data or none is found.
int JpegFrameSize(std::span<const uint8_t> data, int32_t& width, int32_t& height);
// The bytes of the JPEG stream at the front of the data, up to and with its
// end marker; 0 when it has none.
size_t JpegStreamLength(std::span<const uint8_t> data);

}  // namespace zelk::gfx
