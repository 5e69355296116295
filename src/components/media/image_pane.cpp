// The image pane.
#include "components/media/image_pane.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "components/dialogs/file_dialogs.h"
#include "host/files/file_types.h"
#include "host/files/whole_files.h"
#include "host/resources/resource_store.h"
#include "platform/gfx/image_codecs.h"
#include "platform/gfx/pict_codec.h"
#include "platform/gfx/port.h"

namespace zelk {

namespace {

bool EndsWith(const std::string& name, const char* ending) {
  std::string e(ending);
  return name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0;
}

constexpr size_t kPictFileHeader = 512;

}  // namespace

ImageFileKind ImageKindOf(const std::string& name, const std::string& type, std::span<const uint8_t> head) {
  if (type == "PICT") return ImageFileKind::kPicture;
  if (type == "JPEG") return ImageFileKind::kJpeg;
  if (name.size() >= 5) {
    for (const char* ending : {".jpeg", ".JPEG", ".jpg", ".JPG"}) {
      if (EndsWith(name, ending)) return ImageFileKind::kJpeg;
    }
    for (const char* ending : {".pict", ".PICT"}) {
      if (EndsWith(name, ending)) return ImageFileKind::kPicture;
    }
  }
  return head.size() >= 2 && head[0] == 0xFF && head[1] == 0xD8 ? ImageFileKind::kJpeg : ImageFileKind::kPicture;
}

bool PictureBytesReversed(std::span<const uint8_t> d) {
  if (d.size() < 16) return false;
  bool normal = (d[10] == 0x11 && d[11] == 0x01) || (d[10] == 0x00 && d[11] == 0x11 && d[12] >= 2 && d[12] <= 5);
  if (normal) return false;
  return (d[9] == 0x11 && d[8] == 0x01) || (d[9] == 0x00 && d[8] == 0x11 && d[15] >= 2 && d[15] <= 5);
}

std::unique_ptr<gfx::Picture> JPEGToPicture(std::span<const uint8_t> data) {
  std::unique_ptr<gfx::Bitmap> bitmap;
  if (DecodeJpeg(data, bitmap) != 0 || !bitmap || bitmap->Width() <= 0 || bitmap->Height() <= 0) return nullptr;
  gfx::Rect frame{0, 0, bitmap->Height(), bitmap->Width()};
  auto picture = std::make_unique<gfx::Picture>(frame);
  gfx::Port recorder(*picture);
  recorder.CopyBits(*bitmap, frame, frame, gfx::srcCopy);
  return picture;
}

TImage::TImage(TComponent* owner) : TControl(this, owner) { SetFrameBinding({true, true, false, false}); }

TImage::TImage(LStream& stream) : LPane(stream), TControl(stream, this) {}

TImage::~TImage() = default;

int32_t TImage::GetPictureHeight() const {
  if (bitmap_) return bitmap_->Height();
  if (picture_) return picture_->Frame().Height();
  return 0;
}

int32_t TImage::GetPictureWidth() const {
  if (bitmap_) return bitmap_->Width();
  if (picture_) return picture_->Frame().Width();
  return 0;
}

// The largest picture file an image pane reads.
constexpr uint64_t kLargestImageFile = uint64_t(1) << 30;

int32_t TImage::LoadFromFile(const AnsiString& path_text) {
  std::string path = PosixFromColon(path_text.ToStdString());
  // Read whole without waiting: a named pipe would hold the read until
  // something wrote to it; what is no file cannot be opened as one.
  std::vector<uint8_t> bytes;
  if (const int error = ReadWholeFile(path, kLargestImageFile, &bytes); error != 0)
    return error == EFBIG || error == EIO ? image_error::kReadFailed : image_error::kCannotOpen;
  std::string name = path.substr(path.find_last_of('/') + 1);
  ImageFileKind kind = ImageKindOf(name, FileTypeOf(path), bytes);
  if (kind == ImageFileKind::kJpeg) {
    SetPicture(JPEGToPicture(bytes));
    return 0;
  }
  if (bytes.size() < kPictFileHeader) return image_error::kReadFailed;
  auto picture = std::make_unique<gfx::Picture>();
  if (gfx::ReadPict(std::span<const uint8_t>(bytes).subspan(kPictFileHeader), *picture) != 0) picture.reset();
  SetPicture(std::move(picture));
  return 0;
}

int32_t TImage::SetPictureData(const uint8_t* bytes, int32_t length) {
  if (length < 1 || !bytes) return image_error::kBadLength;
  std::span<const uint8_t> data(bytes, static_cast<size_t>(length));
  if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
    SetPicture(JPEGToPicture(data));
    return 0;
  }
  std::vector<uint8_t> copy(data.begin(), data.end());
  if (PictureBytesReversed(data)) {
    copy.resize((copy.size() + 3) / 4 * 4, 0);
    for (size_t i = 0; i < copy.size(); i += 4) std::reverse(copy.begin() + i, copy.begin() + i + 4);
  }
  auto picture = std::make_unique<gfx::Picture>();
  if (gfx::ReadPict(copy, *picture) != 0) picture.reset();
  SetPicture(std::move(picture));
  return 0;
}

void TImage::SetPicture(std::unique_ptr<gfx::Picture> picture) {
  bitmap_.reset();
  icon_.reset();
  if (picture && picture.get() == picture_.get()) return;
  picture_ = std::move(picture);
  if (picture_) ResizeFrameTo(picture_->Frame().Width(), picture_->Frame().Height(), true);
  Refresh();
}

void TImage::SetBitmap(const gfx::Bitmap* source) {
  picture_.reset();
  icon_.reset();
  if (!source) {
    bitmap_.reset();
    Refresh();
    return;
  }
  bitmap_ = std::make_unique<gfx::Bitmap>(source->Width(), source->Height(), 16);
  gfx::Port port(*bitmap_);
  gfx::Rect all{0, 0, source->Height(), source->Width()};
  port.CopyBits(*source, all, all, gfx::srcCopy);
  ResizeFrameTo(bitmap_->Width(), bitmap_->Height(), true);
  Refresh();
}

bool TImage::SetIconID(int16_t id) {
  bitmap_.reset();
  picture_.reset();
  if (id == icon_id_ && icon_) return true;
  icon_id_ = id;
  icon_.reset();
  if (auto data = ResourceStore::Application().Find(OSType("cicn"), id)) {
    std::unique_ptr<gfx::Bitmap> decoded;
    if (gfx::DecodeImage(*data, decoded) == 0) icon_ = std::move(decoded);
  }
  ResizeFrameTo(32, 32, true);
  Refresh();
  return icon_ != nullptr;
}

void TImage::Draw(const os::Rect* update_port_rect) {
  LPane::Draw(update_port_rect);
  if (IsVisible()) FirePaint();
}

void TImage::DrawSelf(gfx::Port& port) {
  os::Rect f = CalcLocalFrameRect();
  int32_t W = f.Width(), H = f.Height();
  int32_t w = GetPictureWidth(), h = GetPictureHeight();
  gfx::Rect s{0, 0, h, w}, d;
  gfx::Rect frame{f.top, f.left, f.bottom, f.right};
  if (Stretch) {
    d = {0, 0, H, W};
  } else if (Center) {
    port.EraseRect(frame);
    int32_t top = (H - h) / 2, left = (W - w) / 2;
    d = {top, left, top + h, left + w};
  } else {
    s = d = {0, 0, std::min(h, H), std::min(w, W)};
    if ((h < H || w < W) && !icon_) port.EraseRect(frame);
  }
  d = d.Offset(f.left, f.top);
  if (bitmap_) {
    gfx::RGBColor fore = port.ForeColor(), back = port.BackColor();
    port.RGBForeColor(gfx::kBlack);
    port.RGBBackColor({0xFFFF, 0xFFFF, 0xFFFF});
    port.CopyBits(*bitmap_, s, d, gfx::srcCopy);
    port.RGBForeColor(fore);
    port.RGBBackColor(back);
  } else if (picture_) {
    // A picture is drawn scaled into the destination.
    picture_->Draw(port, d);
  } else if (icon_) {
    gfx::Rect all{0, 0, icon_->Height(), icon_->Width()};
    port.CopyBits(*icon_, all, {f.top, f.left, f.top + 32, f.left + 32}, gfx::srcCopy);
    if (!IsEnabled() || !IsActive()) {
      // Dimmed: a light wash over the icon.
      gfx::RGBColor fore = port.ForeColor();
      port.RGBForeColor({0xFFFF, 0xFFFF, 0xFFFF});
      port.PenMode(gfx::patOr);
      port.PenPat(gfx::kGrayPattern);
      port.PaintRect({f.top, f.left, f.top + 32, f.left + 32});
      port.PenNormal();
      port.RGBForeColor(fore);
    }
  }
}

}  // namespace zelk
