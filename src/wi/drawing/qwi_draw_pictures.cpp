// The picture commands ("bitmap", "icon", "picture"): a picture file or a
// pixel matrix drawn at its place, whole, cropped or stretched; each part
// keeps what it made, so a replay reads no file and converts no matrix.
#include "wi/drawing/qwi_draw_commands.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "components/base/string_colour_helpers.h"
#include "components/graphics/canvas.h"
#include "components/graphics/graphic.h"
#include "host/exchange/exchange_arrays.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_gate.h"
#include "wi/model/qwi_host_text.h"

namespace zelk {

namespace {

using namespace qwi_error;
using namespace draw_internal;

// The pixels of an integer or boolean matrix as a 16-bit bitmap, row by
// row; null for another array.
std::unique_ptr<Graphics::TBitmap> BitmapFromMatrix(QwiArg arg) {
  QwiArrayShape shape;
  if (!QwiReadShape(arg, shape) || shape.rank != 2) return nullptr;
  const int64_t rows = shape.shape[0], columns = shape.shape[1];
  // The last element must be there before anything is allocated.
  bool missing = false;
  if (rows * columns > 0)
    XArrayElementAsInt(uint64_t(rows * columns - 1), arg.array, arg.bytes, xarray::kInteger, missing);
  if (missing) return nullptr;
  if (rows > gfx::kMaxBitmapSide || columns > gfx::kMaxBitmapSide ||
      rows * columns > gfx::kMaxBitmapPixels)
    throw std::bad_alloc();
  auto bitmap = std::make_unique<Graphics::TBitmap>(16);
  bitmap->SetBounds({0, 0, int32_t(rows), int32_t(columns)});
  gfx::Bitmap& pixels = bitmap->GetGWorld();
  if (pixels.Width() != columns || pixels.Height() != rows) throw std::bad_alloc();
  for (int64_t r = 0; r < rows; ++r) {
    for (int64_t c = 0; c < columns; ++c) {
      bool failed = false;
      const int32_t v =
          XArrayElementAsInt(uint64_t(r * columns + c), arg.array, arg.bytes, xarray::kInteger, failed);
      if (failed) return nullptr;
      pixels.SetPixel(int32_t(c), int32_t(r), ColorToRGBColor(v & 0xFFFFFF));
    }
  }
  bitmap->PixelsChanged();
  return bitmap;
}

}  // namespace

int DrawCommands::PictureItem(QwiArg item, const double* numbers, int count, DrawResource& resource) {
  int32_t y = 0, x = 0, h = 0, w = 0;
  bool stretch = false;
  if (count >= 2) {
    y = ctx.PixelY(numbers[0]);
    x = ctx.PixelX(numbers[1]);
  }
  if (count >= 4) {
    h = ctx.LengthY(numbers[2]);
    w = ctx.LengthX(numbers[3]);
  }
  if (count == 5) {
    if (numbers[4] != 0 && numbers[4] != 1) return kDomain;
    stretch = numbers[4] == 1;
  }
  QwiArrayShape shape;
  if (!QwiReadShape(item, shape)) return kDomain;
  TGraphic* graphic = nullptr;
  int failure = kFileIo;
  try {
    if (shape.type == xarray::kCharacter) {
      failure = kNoSuchObject;
      std::string path;
      if (int code = QwiReadHostText(OwnerTask(), item, kMaxFileName, HostTextUse::kPath, path); code != 0)
        return code == kLength ? kLength : kDomain;
      if (resource.kind != 1 || !resource.object) {
        resource.object.reset();
        resource.kind = 0;
        std::string file = path;
        if (int code = QwiConfinePath(OwnerTask(), file); code != 0) return code;
        auto picture = std::make_unique<TPicture>();
        if (picture->LoadFromFile(file) != 0) return kNoSuchObject;
        resource.object = std::move(picture);
        resource.kind = 1;
      }
      graphic = &static_cast<TPicture*>(resource.object.get())->Graphic();
    } else {
      if (shape.rank != 2 || (shape.type != xarray::kInteger && shape.type != xarray::kBoolean))
        return kDomain;
      if (resource.kind != 2 || !resource.object) {
        resource.object.reset();
        resource.kind = 0;
        auto bitmap = BitmapFromMatrix(item);
        if (!bitmap) return kDomain;
        resource.object = std::move(bitmap);
        resource.kind = 2;
      }
      graphic = static_cast<Graphics::TBitmap*>(resource.object.get());
    }
    if (count >= 4) {
      if (stretch)
        canvas->StretchDraw(y, x, y + h, x + w, *graphic);
      else
        canvas->DrawCropped(y, x, y + h, x + w, *graphic);
    } else {
      canvas->Draw(x, y, *graphic);
    }
  } catch (...) {
    resource.object.reset();
    resource.kind = 0;
    return failure;
  }
  return 0;
}

int DrawCommands::Pictures(std::vector<DrawResource>& resources) {
  if (args.empty()) return 0;
  // ('bitmap' item [y x [h w [stretch]]]): the item and only numbers.
  bool single = true;
  for (size_t k = 1; k < args.size(); ++k) {
    QwiArrayShape s;
    if (!QwiReadShape(args[k], s) || s.rank != 0 || !IsNumericType(s.type)) single = false;
  }
  QwiArrayShape first;
  if (!QwiReadShape(args[0], first)) return kDomain;
  if (first.type == xarray::kNested) single = false;
  if (single && !(first.rank == 1 && IsNumericType(first.type))) {
    const int count = int(args.size()) - 1;
    if (count > 5) return kLength;
    if (count == 1 || count == 3) return kDomain;
    double numbers[5] = {0, 0, 0, 0, 0};
    for (int k = 0; k < count; ++k) {
      if (ReadNumber(args[size_t(k) + 1], numbers[k]) != 0) return kDomain;
    }
    if (resources.empty()) resources.resize(1);
    return PictureItem(args[0], numbers, count, resources[0]);
  }
  // ('bitmap' part part …): each part keeps a resource of its own.
  if (resources.size() < args.size()) resources.resize(args.size());
  for (size_t k = 0; k < args.size(); ++k) {
    QwiArrayShape s;
    if (!QwiReadShape(args[k], s)) return kDomain;
    if (s.type == xarray::kNested) {
      if (s.rank != 1) return kRank;
      std::vector<QwiArg> inner;
      if (!QwiNestedItems(args[k], inner) || inner.empty()) return kDomain;
      const int count = int(inner.size()) - 1;
      if (count > 5) return kLength;
      if (count == 1 || count == 3) return kDomain;
      double numbers[5] = {0, 0, 0, 0, 0};
      for (int j = 0; j < count; ++j) {
        if (ReadNumber(inner[size_t(j) + 1], numbers[j]) != 0) return kDomain;
      }
      if (int code = PictureItem(inner[0], numbers, count, resources[k]); code != 0) return code;
    } else if (s.type == xarray::kCharacter && s.rank <= 1) {
      if (int code = PictureItem(args[k], nullptr, 0, resources[k]); code != 0) return code;
    } else if (s.rank == 2 && (s.type == xarray::kInteger || s.type == xarray::kBoolean)) {
      if (int code = PictureItem(args[k], nullptr, 0, resources[k]); code != 0) return code;
    } else if (s.rank == 1 && IsNumericType(s.type)) {
      return kDomain;
    } else {
      return kRank;
    }
  }
  return 0;
}

}  // namespace zelk
