// Off-screen images of the component library.  TGraphic is an off-screen
// world (a gfx::Bitmap) with bounds and a depth; Graphics::TBitmap adds a
// canvas drawing into it, clipboard transfer as 'PICT', a cached fill
// pattern and colour icons cut from a strip; TPicture holds one graphic
// loaded from an image file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/graphics/canvas.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/picture.h"

namespace zelk {

// The clipboard store, by four-character flavour.  The application connects
// it to the platform's store; unset, a store of the process's own serves.
struct ClipboardAccess {
  std::function<void()> clear;
  std::function<void(uint32_t flavor, std::vector<uint8_t> data)> put;
  std::function<std::optional<std::vector<uint8_t>>(uint32_t flavor)> get;
};
void SetClipboardAccess(ClipboardAccess access);
const ClipboardAccess& Clipboard();

inline constexpr uint32_t kPictFlavor = 0x50494354;  // 'PICT'
inline constexpr int32_t kNoTypeError = -43;          // no such flavour
inline constexpr int32_t kMemoryFullError = -108;

class TGraphic : public TPersistent {
 public:
  explicit TGraphic(int depth);
  ~TGraphic() override = default;
  TGraphic(const TGraphic&) = delete;
  TGraphic& operator=(const TGraphic&) = delete;

  virtual int32_t GetHeight() const { return bounds_.bottom - bounds_.top; }
  virtual int32_t SetHeight(int32_t h);
  virtual int32_t GetWidth() const { return bounds_.right - bounds_.left; }
  virtual int32_t SetWidth(int32_t w);
  Property<TGraphic, int32_t, &TGraphic::GetHeight, &TGraphic::SetHeight> Height{this};
  Property<TGraphic, int32_t, &TGraphic::GetWidth, &TGraphic::SetWidth> Width{this};
  // Loads an image file (a POSIX path): 0, or the error of a path that
  // cannot be read.  An unreadable or unknown image leaves the placeholder.
  virtual int32_t LoadFromFile(const std::string& path);
  // Nothing here; bitmaps refuse (-1), metafiles write a picture file.
  virtual int32_t SaveToFile(const std::string& path) { return 0; }
  // Paints the placeholder: white, a black frame and both diagonals.
  virtual void Clear();
  virtual void SetBounds(const gfx::Rect& bounds);
  virtual void GetBounds(gfx::Rect& out) const { out = bounds_; }
  virtual gfx::Bitmap& GetGWorld() { return *world_; }
  int Depth() const { return depth_; }

 protected:
  std::unique_ptr<gfx::Bitmap> world_;
  gfx::Rect bounds_{0, 0, 128, 128};
  int depth_;
};

namespace Graphics {

class TBitmap;

class TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap* bitmap);
  void GetClipRect(gfx::Rect& r) override;
  bool FocusDraw() override;

 private:
  TBitmap* bitmap_;
  std::unique_ptr<gfx::Port> port_;
  gfx::Bitmap* portTarget_ = nullptr;
};

class TBitmap : public TGraphic {
 public:
  explicit TBitmap(int depth);
  explicit TBitmap(const TBitmap* other);
  ~TBitmap() override;

  void Assign(const TBitmap* source);
  int32_t SaveToFile(const std::string& path) override;  // throws -1: not supported
  void Clear() override;
  void SetBounds(const gfx::Rect& bounds) override;
  virtual void CopyToClipboard();
  virtual int32_t PasteFromClipboard();

  TBitmapCanvas* Canvas() const { return canvas_.get(); }
  // The bitmap as a picture: its pixels copied in, 72 dpi, version 2.
  std::unique_ptr<gfx::Picture> MakePicture();
  // The fill pattern of the bitmap: its top-left part of power-of-two
  // sides, made once and dropped when the pixels may change.
  const gfx::Bitmap* GetPixPat();
  // A colour icon ('cicn' layout, host byte order) of image `index` of a
  // horizontal strip of `count`; empty when memory runs out.
  std::vector<uint8_t> MakeColorIcon(int32_t index, int32_t count);
  // Drops the fill pattern; drawing on the canvas calls it.
  void PixelsChanged() { pixPat_.reset(); }

 private:
  std::unique_ptr<TBitmapCanvas> canvas_;
  std::unique_ptr<gfx::Bitmap> pixPat_;
};

}  // namespace Graphics

class TPicture : public TPersistent {
 public:
  TPicture() : graphic_(std::make_unique<Graphics::TBitmap>(16)) {}
  ~TPicture() override = default;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;
  virtual int32_t LoadFromFile(const std::string& path) { return graphic_->LoadFromFile(path); }
  int32_t GetHeight() const { return graphic_->GetHeight(); }
  int32_t SetHeight(int32_t h) { return graphic_->SetHeight(h); }
  int32_t GetWidth() const { return graphic_->GetWidth(); }
  int32_t SetWidth(int32_t w) { return graphic_->SetWidth(w); }
  Property<TPicture, int32_t, &TPicture::GetHeight, &TPicture::SetHeight> Height{this};
  Property<TPicture, int32_t, &TPicture::GetWidth, &TPicture::SetWidth> Width{this};
  TGraphic& Graphic() const { return *graphic_; }

 private:
  std::unique_ptr<TGraphic> graphic_;
};

}  // namespace zelk
