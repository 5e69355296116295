// GIF through giflib: the first frame, composed on white where it is
// transparent or leaves the screen uncovered.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "platform/gfx/image_codecs.h"

namespace zelk::gfx {
namespace {

struct Reader {
  const uint8_t* data;
  size_t size, at;
};

int ReadBytes(GifFileType* gif, GifByteType* into, int count) {
  auto* r = static_cast<Reader*>(gif->UserData);
  size_t n = std::min(size_t(std::max(count, 0)), r->size - r->at);
  std::memcpy(into, r->data + r->at, n);
  r->at += n;
  return int(n);
}

struct Closer {
  GifFileType* gif;
  ~Closer() {
    int error = 0;
    if (gif) DGifCloseFile(gif, &error);
  }
};

}  // namespace

int DecodeGif(std::span<const uint8_t> data, std::unique_ptr<Bitmap>& out) {
  if (data.size() < 6 || std::memcmp(data.data(), "GIF", 3) != 0) return kParamError;
  Reader reader{data.data(), data.size(), 0};
  int error = 0;
  Closer file{DGifOpen(&reader, ReadBytes, &error)};
  GifFileType* gif = file.gif;
  if (!gif) return kCodecBadData;
  int32_t width = gif->SWidth, height = gif->SHeight;
  if (width <= 0 || height <= 0) return kCodecBadData;
  if (width > kMaxBitmapSide || height > kMaxBitmapSide || int64_t(width) * height > kMaxBitmapPixels)
    return kMemoryFull;
  int transparent = -1;
  GifRecordType type;
  do {
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return kCodecBadData;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return kCodecBadData;
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && (ext[1] & 1)) transparent = ext[4];
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return kCodecBadData;
      }
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) == GIF_ERROR) return kCodecBadData;
      const GifImageDesc& d = gif->Image;
      ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
      if (!map || d.Width <= 0 || d.Height <= 0 || d.Left < 0 || d.Top < 0 ||
          int64_t(d.Left) + d.Width > width || int64_t(d.Top) + d.Height > height)
        return kCodecBadData;
      std::unique_ptr<Bitmap> bitmap;
      try {
        bitmap = std::make_unique<Bitmap>(width, height, 32);
      } catch (const std::bad_alloc&) {
        return kMemoryFull;
      }
      std::vector<GifPixelType> line(size_t(d.Width));
      std::vector<int32_t> rows;
      if (d.Interlace) {
        for (int32_t start : {0, 4, 2, 1})
          for (int32_t y = start; y < d.Height; y += (start == 0 ? 8 : start == 4 ? 8 : start == 2 ? 4 : 2))
            rows.push_back(y);
      } else {
        for (int32_t y = 0; y < d.Height; ++y) rows.push_back(y);
      }
      for (int32_t y : rows) {
        if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) return kCodecBadData;
        for (int32_t x = 0; x < d.Width; ++x) {
          int index = line[size_t(x)];
          if (index == transparent || index >= map->ColorCount) continue;
          const GifColorType& c = map->Colors[index];
          bitmap->WritePixel32(d.Left + x, d.Top + y, PackPixel(c.Red, c.Green, c.Blue));
        }
      }
      bitmap->MarkDirty();
      out = std::move(bitmap);
      return kImageOk;
    }
  } while (type != TERMINATE_RECORD_TYPE);
  return kCodecBadData;
}

}  // namespace zelk::gfx
