// Pixel matrices into bitmaps: the reverse of QwiMatrixFromBitmap.
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "components/graphics/graphic.h"
#include "components/model/hint_window.h"
#include "host/exchange/exchange_arrays.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/image_codecs.h"
#include "platform/gfx/pict_codec.h"
#include "platform/gfx/picture.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_members.h"

namespace zelk {

namespace {

uint16_t Channel(uint32_t byte) { return byte == 255 ? 65535 : uint16_t(byte * 256); }

}  // namespace

bool QwiToolTipsEnabled() { return hints::Enabled(); }
void QwiSetToolTipsEnabled(bool enabled) { hints::SetEnabled(enabled); }

int QwiBitmapFromMatrix(TGraphic* bitmap, QwiArg argument) {
  if (bitmap == nullptr) return qwi_error::kFileIo;
  QwiArrayShape shape;
  if (!argument.Given() || !QwiReadShape(argument, shape)) return qwi_error::kDomain;
  if (shape.rank != 2) return qwi_error::kRank;
  if (shape.type != xarray::kInteger && shape.type != xarray::kBoolean) return qwi_error::kDomain;
  const int64_t height = shape.shape[0], width = shape.shape[1];
  if (height > INT32_MAX || width > INT32_MAX) return qwi_error::kFileIo;
  const uint64_t count = shape.count;
  std::vector<int32_t> values;
  try {
    values.resize(count);
  } catch (const std::exception&) {
    return qwi_error::kFileIo;
  }
  bool binary = true;
  for (uint64_t k = 0; k < count; ++k) {
    bool failed = false;
    values[k] = XArrayElementAsInt(k, argument.array, argument.bytes, shape.type, failed);
    if (failed) return qwi_error::kDomain;
    if (values[k] != 0 && values[k] != 1) binary = false;
  }
  try {
    bitmap->SetBounds({0, 0, int32_t(height), int32_t(width)});
    gfx::Bitmap& pixels = bitmap->GetGWorld();
    if (pixels.Width() != width || pixels.Height() != height) return qwi_error::kFileIo;
    for (int64_t y = 0; y < height; ++y) {
      for (int64_t x = 0; x < width; ++x) {
        const int32_t v = values[uint64_t(y * width + x)];
        gfx::RGBColor colour;
        if (shape.type == xarray::kBoolean || binary) {
          colour = v == 0 ? gfx::RGBColor{0, 0, 0} : gfx::RGBColor{65535, 65535, 65535};
        } else {
          const uint32_t c = uint32_t(v);
          colour = {Channel(c & 0xFF), Channel((c >> 8) & 0xFF), Channel((c >> 16) & 0xFF)};
        }
        pixels.SetPixel(int32_t(x), int32_t(y), colour);
      }
    }
  } catch (...) {
    return qwi_error::kFileIo;
  }
  if (auto* b = dynamic_cast<Graphics::TBitmap*>(bitmap)) b->PixelsChanged();
  return 0;
}

int QwiClipboardBitmap(QwiObj* object, uint8_t* result, int64_t room) {
  std::unique_ptr<Graphics::TBitmap> bitmap;
  try {
    bitmap = std::make_unique<Graphics::TBitmap>(16);
  } catch (...) {
    return qwi_error::kFileIo;
  }
  int32_t status = 0;
  try {
    status = bitmap->PasteFromClipboard();
  } catch (...) {
    return qwi_error::kFileIo;
  }
  if (status == kNoTypeError) {
    if (room < int64_t(xarray::kEmptyMatrixBytes)) return qwi_error::kWsFull;
    return XArrayMakeEmptyMatrix(result);
  }
  if (status != 0) return qwi_error::kFileIo;
  return QwiMatrixFromBitmap(object, result, bitmap.get(), room);
}

int QwiPutClipboardBitmap(QwiArg argument) {
  // Only a numeric matrix of integers (0 and 1 stored as booleans among
  // them): any other rank or type is a domain error here.
  QwiArrayShape shape;
  if (!argument.Given() || !QwiReadShape(argument, shape) || shape.rank != 2 ||
      (shape.type != xarray::kInteger && shape.type != xarray::kBoolean))
    return qwi_error::kDomain;
  std::unique_ptr<Graphics::TBitmap> bitmap;
  try {
    bitmap = std::make_unique<Graphics::TBitmap>(16);
  } catch (...) {
    return qwi_error::kFileIo;
  }
  if (int code = QwiBitmapFromMatrix(bitmap.get(), argument); code != 0) return code;
  try {
    bitmap->CopyToClipboard();
  } catch (...) {
    return qwi_error::kFileIo;
  }
  return 0;
}

int QwiClipboardPicture(QwiObj* object, uint8_t* result, int64_t room) {
  std::optional<std::vector<uint8_t>> data;
  try {
    data = Clipboard().get ? Clipboard().get(kPictFlavor) : std::nullopt;
  } catch (...) {
    return qwi_error::kFileIo;
  }
  const uint64_t bytes = data ? data->size() : 0;
  const uint64_t elements = (bytes + 3) / 4;
  const uint64_t length = 16 + 4 * elements;
  if (length > 0x7FFFFFFF) return qwi_error::kFileIo;
  if (int64_t(length) > room) {
    if (object != nullptr && object->ownerTask != nullptr) object->ownerTask->SetPendingResult(uint32_t(length));
    return qwi_error::kWsFull;
  }
  const uint32_t header[4] = {0, uint32_t(length), 0x40000u | xarray::kInteger, uint32_t(elements)};
  std::memcpy(result, header, sizeof header);
  if (elements != 0) {
    std::memset(result + sizeof header, 0, 4 * elements);
    std::memcpy(result + sizeof header, data->data(), bytes);
  }
  return 0;
}

int QwiPutClipboardPicture(QwiArg argument) {
  // The picture's bytes, four to an integer, in memory order.
  QwiArrayShape shape;
  if (!argument.Given() || !QwiReadShape(argument, shape) || shape.rank != 1 ||
      (shape.type != xarray::kInteger && shape.type != xarray::kBoolean))
    return qwi_error::kDomain;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(4 * shape.count);
  } catch (...) {
    return qwi_error::kFileIo;
  }
  for (uint64_t k = 0; k < shape.count; ++k) {
    bool failed = false;
    const int32_t v = XArrayElementAsInt(k, argument.array, argument.bytes, shape.type, failed);
    if (failed) return qwi_error::kDomain;
    std::memcpy(bytes.data() + 4 * k, &v, 4);
  }
  gfx::Picture picture;
  if (gfx::ReadPict(bytes, picture) != gfx::kImageOk) return qwi_error::kDomain;
  try {
    const ClipboardAccess& clipboard = Clipboard();
    if (!clipboard.put) return qwi_error::kFileIo;
    if (clipboard.clear) clipboard.clear();
    clipboard.put(kPictFlavor, std::move(bytes));
  } catch (...) {
    return qwi_error::kFileIo;
  }
  return 0;
}

}  // namespace zelk
