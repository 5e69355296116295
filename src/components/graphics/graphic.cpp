// Off-screen graphics, bitmaps with their canvases, clipboard transfer,
// fill patterns and colour icons, and pictures loaded from files.
#include "components/graphics/graphic.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "host/files/whole_files.h"
#include "platform/gfx/image_codecs.h"
#include "platform/gfx/pict_codec.h"

namespace zelk {

namespace {

ClipboardAccess& Access() {
  static ClipboardAccess access;
  return access;
}

// The process's own store, for when the application has connected none.
std::map<uint32_t, std::vector<uint8_t>>& OwnStore() {
  static std::map<uint32_t, std::vector<uint8_t>> store;
  return store;
}

}  // namespace

void SetClipboardAccess(ClipboardAccess access) { Access() = std::move(access); }

const ClipboardAccess& Clipboard() {
  ClipboardAccess& a = Access();
  if (!a.clear) a.clear = [] { OwnStore().clear(); };
  if (!a.put) a.put = [](uint32_t flavor, std::vector<uint8_t> data) { OwnStore()[flavor] = std::move(data); };
  if (!a.get)
    a.get = [](uint32_t flavor) -> std::optional<std::vector<uint8_t>> {
      auto found = OwnStore().find(flavor);
      if (found == OwnStore().end()) return std::nullopt;
      return found->second;
    };
  return a;
}

// ---------------------------------------------------------------------------
// TGraphic

TGraphic::TGraphic(int depth) : depth_(depth) {
  try {
    world_ = std::make_unique<gfx::Bitmap>(128, 128, depth);
  } catch (const std::bad_alloc&) {
    throw LException(kMemoryFullError);
  }
  TGraphic::Clear();
}

int32_t TGraphic::SetHeight(int32_t h) {
  gfx::Rect b = bounds_;
  b.bottom = b.top + h;
  SetBounds(b);
  return h;
}

int32_t TGraphic::SetWidth(int32_t w) {
  gfx::Rect b = bounds_;
  b.right = b.left + w;
  SetBounds(b);
  return w;
}

void TGraphic::SetBounds(const gfx::Rect& bounds) {
  bounds_ = bounds;
  // The world takes the new size; what fits of the old pixels stays.  A
  // world that cannot be resized keeps its old pixels.
  try {
    auto resized = std::make_unique<gfx::Bitmap>(std::max(0, bounds.Width()), std::max(0, bounds.Height()), depth_);
    for (int32_t y = 0; y < std::min(resized->Height(), world_->Height()); ++y)
      for (int32_t x = 0; x < std::min(resized->Width(), world_->Width()); ++x)
        resized->WritePixel32(x, y, world_->ReadPixel32(x, y));
    *world_ = *resized;  // the same world object: ports made on it stay valid
  } catch (const std::bad_alloc&) {
  }
}

void TGraphic::Clear() {
  gfx::Port port(*world_);
  gfx::Rect r = world_->Bounds();
  port.EraseRect(r);
  port.FrameRect(r);
  port.MoveTo(r.left, r.top);
  port.LineTo(r.right, r.bottom);
  port.MoveTo(r.right, r.top);
  port.LineTo(r.left, r.bottom);
}

// The largest picture file a graphic reads.
constexpr uint64_t kLargestGraphicFile = uint64_t(1) << 30;

int32_t TGraphic::LoadFromFile(const std::string& path) {
  Clear();
  // Read whole without waiting: a named pipe would hold the read until
  // something wrote to it; what is no file reads as none.
  std::vector<uint8_t> bytes;
  if (ReadWholeFile(path, kLargestGraphicFile, &bytes) != 0) return -43;  // no such file
  std::unique_ptr<gfx::Bitmap> image;
  if (gfx::DecodeImage(bytes, image) != gfx::kImageOk || !image) return 0;  // the placeholder stays
  SetBounds({0, 0, image->Height(), image->Width()});
  gfx::Port port(*world_);
  port.CopyBits(*image, image->Bounds(), world_->Bounds(), gfx::srcCopy);
  return 0;
}

// ---------------------------------------------------------------------------
// Graphics::TBitmap and its canvas

namespace Graphics {

TBitmapCanvas::TBitmapCanvas(TBitmap* bitmap) : bitmap_(bitmap) {}

void TBitmapCanvas::GetClipRect(gfx::Rect& r) {
  r = bitmap_ ? gfx::Rect{0, 0, bitmap_->GetHeight(), bitmap_->GetWidth()} : gfx::Rect{};
}

bool TBitmapCanvas::FocusDraw() {
  if (!bitmap_) return false;
  // A port made afresh for each drawing, since the world may have changed
  // its size in between.
  port_ = std::make_unique<gfx::Port>(bitmap_->GetGWorld());
  SetFocusedPort(port_.get());
  return true;
}

TBitmap::TBitmap(int depth) : TGraphic(depth), canvas_(std::make_unique<TBitmapCanvas>(this)) {}

TBitmap::TBitmap(const TBitmap* other) : TGraphic(16), canvas_(std::make_unique<TBitmapCanvas>(this)) {
  Assign(other);
}

TBitmap::~TBitmap() = default;

void TBitmap::Assign(const TBitmap* source) {
  pixPat_.reset();
  if (!source) return;
  SetBounds(source->bounds_);
  gfx::Port port(*world_);
  port.CopyBits(*source->world_, source->world_->Bounds(), source->world_->Bounds(), gfx::srcCopy);
}

int32_t TBitmap::SaveToFile(const std::string&) { throw LException(-1); }

void TBitmap::Clear() {
  pixPat_.reset();
  TGraphic::Clear();
}

void TBitmap::SetBounds(const gfx::Rect& bounds) { TGraphic::SetBounds(bounds); }

std::unique_ptr<gfx::Picture> TBitmap::MakePicture() {
  auto picture = std::make_unique<gfx::Picture>(bounds_);
  gfx::Port port(*picture);
  port.ClipRect(bounds_);
  port.RGBForeColor(gfx::kBlack);
  port.RGBBackColor(gfx::kWhite);
  port.CopyBits(*world_, world_->Bounds(), bounds_, gfx::srcCopy);
  return picture;
}

void TBitmap::CopyToClipboard() {
  std::unique_ptr<gfx::Picture> picture = MakePicture();
  if (!picture) return;
  const ClipboardAccess& clipboard = Clipboard();
  clipboard.clear();
  clipboard.put(kPictFlavor, gfx::WritePict(*picture));
}

int32_t TBitmap::PasteFromClipboard() {
  std::optional<std::vector<uint8_t>> data = Clipboard().get(kPictFlavor);
  if (!data) return kNoTypeError;
  gfx::Picture picture;
  if (gfx::ReadPict(*data, picture) != gfx::kImageOk) return kMemoryFullError;
  gfx::Rect frame = picture.Frame();
  if (frame.Width() > gfx::kMaxBitmapSide || frame.Height() > gfx::kMaxBitmapSide ||
      int64_t(frame.Width()) * frame.Height() > gfx::kMaxBitmapPixels)
    return kMemoryFullError;
  pixPat_.reset();
  SetBounds({0, 0, frame.Height(), frame.Width()});
  gfx::Port port(*world_);
  port.DrawPicture(picture, world_->Bounds());
  return 0;
}

const gfx::Bitmap* TBitmap::GetPixPat() {
  if (pixPat_) return pixPat_.get();
  auto powerOfTwoBelow = [](int32_t n) {
    int32_t p = 1;
    while (p * 2 <= n) p *= 2;
    return n <= 0 ? 0 : p;
  };
  int32_t w = powerOfTwoBelow(world_->Width()), h = powerOfTwoBelow(world_->Height());
  if (w == 0 || h == 0) return nullptr;
  try {
    pixPat_ = std::make_unique<gfx::Bitmap>(w, h, world_->Depth());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) pixPat_->WritePixel32(x, y, world_->ReadPixel32(x, y));
  return pixPat_.get();
}

std::vector<uint8_t> TBitmap::MakeColorIcon(int32_t index, int32_t count) {
  int32_t width = world_->Width(), height = world_->Height();
  int32_t w = width, left = 0;
  if (count > 1) {
    w = width / count;
    left = index * w;
  }
  int32_t h = height;
  if (w <= 0 || h <= 0) return {};
  uint32_t r = uint32_t((w + 7) / 8 * 8);  // index row bytes
  uint32_t maskRow = r / 8;
  std::vector<uint8_t> indices, mask;
  try {
    indices.assign(size_t(h) * r, 0);
    mask.assign(size_t(h) * maskRow, 0);
  } catch (const std::bad_alloc&) {
    return {};
  }
  // Entry 0 is the colour of the image's bottom-left pixel: transparent.
  std::vector<gfx::RGBColor> table = {world_->GetPixel(left, height - 1)};
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      gfx::RGBColor c = world_->GetPixel(left + x, y);
      size_t found = table.size();
      for (size_t k = 0; k < table.size(); ++k)
        if (table[k] == c) {
          found = k;
          break;
        }
      if (found == table.size()) {
        if (table.size() < 256) table.push_back(c);
        else found = 0;  // the table is full: transparent
      }
      indices[size_t(y) * r + size_t(x)] = uint8_t(found);
      if (found != 0) mask[size_t(y) * maskRow + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
    }
  size_t maskSize = mask.size();
  std::vector<uint8_t> icon;
  try {
    icon.assign(90 + 8 * table.size() + 2 * maskSize + indices.size(), 0);
  } catch (const std::bad_alloc&) {
    return {};
  }
  // Fields in host byte order.
  auto put16 = [&](size_t at, uint32_t v) {
    uint16_t x = uint16_t(v);
    std::memcpy(&icon[at], &x, 2);
  };
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&icon[at], &v, 4); };
  auto putBounds = [&](size_t at) {
    put16(at, 0);
    put16(at + 2, 0);
    put16(at + 4, uint32_t(h));
    put16(at + 6, uint32_t(w));
  };
  put32(0, 0);
  put16(4, r | 0x8000);
  putBounds(6);
  put16(14, 0);
  put16(16, 0);
  put32(18, 0);
  put32(22, 0x00480000);
  put32(26, 0x00480000);
  put16(30, 0);
  put16(32, 8);
  put16(34, 1);
  put16(36, 8);
  put32(38, 8);
  put32(42, 0);
  put32(46, 0);
  put32(50, 0);
  put16(54, maskRow);
  putBounds(56);
  put32(64, 0);
  put16(68, maskRow);
  putBounds(70);
  put32(78, 0);
  size_t at = 82;
  std::memcpy(&icon[at], mask.data(), maskSize);
  at += maskSize;
  std::memcpy(&icon[at], mask.data(), maskSize);  // the icon bits are the mask's
  at += maskSize;
  put32(at, 0);
  put16(at + 4, 0);
  put16(at + 6, uint32_t(table.size() - 1));
  at += 8;
  for (size_t k = 0; k < table.size(); ++k, at += 8) {
    put16(at, uint32_t(k));
    put16(at + 2, table[k].red);
    put16(at + 4, table[k].green);
    put16(at + 6, table[k].blue);
  }
  std::memcpy(&icon[at], indices.data(), indices.size());
  return icon;
}

}  // namespace Graphics

}  // namespace zelk
