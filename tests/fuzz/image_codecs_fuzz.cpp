// The image readers over arbitrary bytes: the first byte chooses the reader
// (PNG, JPEG, GIF, BMP, ICO, or by the bytes' own signature).  Each must
// answer 0 with an image within the limits, or an error code, without
// reading past the data.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "platform/gfx/image_codecs.h"

using namespace zelk::gfx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::span<const uint8_t> bytes(data + 1, size - 1);
  std::unique_ptr<Bitmap> out;
  int e;
  switch (data[0] % 6) {
    case 0: e = DecodePng(bytes, out); break;
    case 1: e = DecodeJpeg(bytes, out); break;
    case 2: e = DecodeGif(bytes, out); break;
    case 3: e = DecodeBmp(bytes, out); break;
    case 4: e = DecodeIco(bytes, out); break;
    default: e = DecodeImage(bytes, out); break;
  }
  if (e == kImageOk) {
    if (!out || out->Width() <= 0 || out->Height() <= 0 || out->Width() > kMaxBitmapSide ||
        out->Height() > kMaxBitmapSide)
      std::abort();
    (void)out->GetPixel(out->Width() - 1, out->Height() - 1);
  } else if (e > 0) {
    std::abort();
  }
  int32_t w, h;
  JpegFrameSize(bytes, w, h);
  return 0;
}
