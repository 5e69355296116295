// Decoding any image file we read into a bitmap.
#include "platform/gfx/image_codecs.h"
#include "platform/gfx/pict_codec.h"
#include "platform/gfx/port.h"

namespace zelk::gfx {

int DecodeImage(std::span<const uint8_t> data, std::unique_ptr<Bitmap>& out) {
  switch (SniffImageFormat(data)) {
    case ImageFormat::kPng: return DecodePng(data, out);
    case ImageFormat::kJpeg: return DecodeJpeg(data, out);
    case ImageFormat::kGif: return DecodeGif(data, out);
    case ImageFormat::kBmp: return DecodeBmp(data, out);
    case ImageFormat::kIco: return DecodeIco(data, out);
    case ImageFormat::kPict: {
      Picture picture;
      if (int e = ReadPictFile(data, picture); e != kImageOk) return e;
      Rect frame = picture.Frame();
      if (frame.Width() > kMaxBitmapSide || frame.Height() > kMaxBitmapSide ||
          int64_t(frame.Width()) * frame.Height() > kMaxBitmapPixels)
        return kMemoryFull;
      auto bitmap = std::make_unique<Bitmap>(frame.Width(), frame.Height(), 32);
      Port port(*bitmap);
      port.DrawPicture(picture, bitmap->Bounds());
      out = std::move(bitmap);
      return kImageOk;
    }
    case ImageFormat::kUnknown: break;
  }
  return kParamError;
}

}  // namespace zelk::gfx
