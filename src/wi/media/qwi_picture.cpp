// The Picture and Icon objects: construction, the members, loading files,
// pictures and pixel matrices, and the rebuild of the shown image from an
// Image object.
#include "wi/media/qwi_picture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "components/dialogs/file_dialogs.h"
#include "host/exchange/exchange_arrays.h"
#include "host/exchange/host_error_text.h"
#include "host/files/file_identity.h"
#include "host/files/host_paths.h"
#include "platform/gfx/image_codecs.h"
#include "platform/gfx/pict_codec.h"
#include "platform/gfx/port.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_gate.h"
#include "wi/model/qwi_host_text.h"
#include "wi/model/qwi_members.h"
#include "wi/model/qwi_object_tree.h"

namespace zelk {
namespace {

namespace member {
inline constexpr int kBorder = 12, kStyle = 13, kUpdate = 15, kFile = 18, kIcon = 34,
                     kPicture = 35, kBitmap = 75, kBitmapSize = 76, kImageSize = 104,
                     kDraw = 318, kRefresh = 326;
}  // namespace member

constexpr int32_t kClientAlign = 5;
// The largest image file the pane reads whole.
constexpr std::streamoff kLargestFile = std::streamoff(1) << 28;

// An integer matrix of a bitmap's colour values, red in the low byte.
int MatrixFromPixels(QwiObj* object, const gfx::Bitmap* pixels, uint8_t* result, int64_t room) {
  const int64_t height = pixels != nullptr ? pixels->Height() : 0;
  const int64_t width = pixels != nullptr ? pixels->Width() : 0;
  const int64_t bytes = 20 + 4 * height * width;
  if (bytes > 0x7FFFFFFF) return qwi_error::kFileIo;
  if (bytes > room) {
    if (object->ownerTask != nullptr) object->ownerTask->SetPendingResult(uint32_t(bytes));
    return qwi_error::kWsFull;
  }
  const uint32_t header[5] = {0, uint32_t(bytes), 0x80000u | xarray::kInteger, uint32_t(height),
                              uint32_t(width)};
  std::memcpy(result, header, sizeof header);
  uint8_t* at = result + sizeof header;
  for (int64_t y = 0; y < height; ++y)
    for (int64_t x = 0; x < width; ++x) {
      const gfx::Pixel32 p = pixels->ReadPixel32(int32_t(x), int32_t(y));
      const uint32_t colour = ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
      std::memcpy(at, &colour, 4);
      at += 4;
    }
  return 0;
}

// A bitmap of an integer or boolean matrix of colour values; 12 for any
// other array or a size beyond the drawing layer's bitmaps.
int PixelsFromMatrix(QwiArg argument, std::unique_ptr<gfx::Bitmap>& pixels) {
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape) || shape.rank != 2 ||
      (shape.type != xarray::kInteger && shape.type != xarray::kBoolean))
    return qwi_error::kDomain;
  const int64_t rows = shape.shape[0], columns = shape.shape[1];
  if (rows > gfx::kMaxBitmapSide || columns > gfx::kMaxBitmapSide ||
      rows * columns > gfx::kMaxBitmapPixels)
    return qwi_error::kDomain;
  try {
    pixels = std::make_unique<gfx::Bitmap>(int32_t(columns), int32_t(rows), 32);
  } catch (const std::bad_alloc&) {
    return qwi_error::kFileIo;
  }
  for (int64_t y = 0; y < rows; ++y)
    for (int64_t x = 0; x < columns; ++x) {
      bool failed = false;
      const uint32_t v = uint32_t(
          XArrayElementAsInt(uint64_t(y * columns + x), argument.array, argument.bytes, 7, failed));
      if (failed) return qwi_error::kDomain;
      pixels->WritePixel32(int32_t(x), int32_t(y),
                           0xFF000000u | ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF));
    }
  return 0;
}

int ReadFlag(QwiArg argument, bool& flag) {
  return XArrayGetBool(argument.array, argument.bytes, flag) != 0 ? qwi_error::kDomain : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The scroll box

void TPictureBox::Draw(const os::Rect* update_port_rect) {
  if (beforeDraw) beforeDraw();
  TScrollBox::Draw(update_port_rect);
}

// ---------------------------------------------------------------------------
// Picture

QwiPicture::QwiPicture(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiVisbase(task, objectName, parentObject) {
  classNumber = qwi_picture::kPictureClass;
  TComponent* owner = parentObject != nullptr ? parentObject->nativeControl : nullptr;
  try {
    box = new TPictureBox(owner);
    if (LView* view = QwiParentView(owner)) box->ParentControl.Set(view);
    box->SetBorderStyle(0);
    box->ScrollBars.Set(0);
    pane = new TImage(box);
    pane->ParentControl.Set(box);
  } catch (...) {
    delete pane;
    delete box;
    throw 0;
  }
  const os::Rect area = box->ScrollingArea();
  pane->ResizeFrameTo(area.Width(), area.Height(), false);
  pane->Center = true;
  pane->Stretch = false;
  nativeControl = box;
  font = box->Font.Get();
  box->beforeDraw = [this] {
    if (!updateSuspended) Rebuild(false);
  };
}

QwiPicture::~QwiPicture() {
  // Destroy deletes the box (the native control) before the object; only a
  // box that still lives has its hook taken back.
  if (nativeControl != nullptr && box != nullptr) box->beforeDraw = nullptr;
  if (shownImage != nullptr) shownImage->viewer = nullptr;
}

QwiObj* QwiMakePicture(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiPicture(task, name, parent);
}

void QwiPicture::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiVisbase::Describe(memberFlags, eventFlags);
  memberFlags[qwi::kMemberCaption] = 0;
  for (int m : {member::kFile, member::kPicture, member::kStyle, member::kBitmapSize,
                member::kBitmap, member::kImageSize, member::kBorder, member::kUpdate,
                member::kRefresh, member::kDraw})
    memberFlags[m] = 1;
}

void QwiPicture::HookEvent(int code) {
  // Events are taken from the image pane, which covers the box.
  TComponent* own = nativeControl;
  nativeControl = pane;
  QwiVisbase::HookEvent(code);
  nativeControl = own;
}

void QwiPicture::HookDefaultEvents() {
  TComponent* own = nativeControl;
  nativeControl = pane;
  QwiVisbase::HookDefaultEvents();
  nativeControl = own;
  QwiVisbase::HookDefaultEvents();
}

void QwiPicture::ImageChanged() {
  // The pane takes the image when it is next drawn.
  if (box != nullptr) box->Refresh();
}

void QwiPicture::ImageGone(QwiImage* image) {
  if (shownImage == image) shownImage = nullptr;
}

void QwiPicture::FitScrollArea(bool redraw) {
  const os::Rect area = box->ScrollingArea();
  if (pane->Align.Get() == kClientAlign) return;
  int32_t width = pane->GetPictureWidth(), height = pane->GetPictureHeight();
  if (!pane->Stretch) {
    // The graphic at its natural size: the pane holds it whole, and at
    // least fills the box so that a small graphic stays centred.
    width = std::max(width, area.Width());
    height = std::max(height, area.Height());
    pane->ResizeFrameTo(width, height, redraw);
  }
  box->ResizeImageTo(pane->GetPictureWidth(), pane->GetPictureHeight(), redraw);
}

void QwiPicture::Rebuild(bool redraw) {
  if (shownImage == nullptr || !shownImage->changed) return;
  shownImage->changed = false;
  try {
    Graphics::TBitmap copy(32);
    if (shownImage->CopyToBitmap(&copy) != 0) return;
    pane->SetBitmap(&copy.GetGWorld());
    FitScrollArea(redraw);
  } catch (const std::bad_alloc&) {
  }
}

int32_t QwiPicture::Style() const {
  int32_t style = 0;
  if (pane->Align.Get() == kClientAlign)
    style = qwi_picture::kFill;
  else if (pane->Stretch && !pane->Center)
    style = qwi_picture::kStretch;
  bool autoHorizontal = false, autoVertical = false;
  box->GetAutoHide(autoHorizontal, autoVertical);
  if (box->VerticalInUse()) style |= qwi_picture::kVertical;
  if (box->HorizontalInUse()) style |= qwi_picture::kHorizontal;
  if ((box->VerticalInUse() && autoVertical) || (box->HorizontalInUse() && autoHorizontal))
    style |= qwi_picture::kBarsWhenNeeded;
  return style;
}

int QwiPicture::SetStyle(QwiArg argument) {
  int32_t style = 0;
  if (XArrayGetInt(argument.array, argument.bytes, style) != 0) return qwi_error::kDomain;
  const int32_t kind = style & 15;
  if (kind != 0 && kind != qwi_picture::kStretch && kind != qwi_picture::kFill)
    return qwi_error::kDomain;
  if (kind == qwi_picture::kFill) {
    style &= ~(qwi_picture::kVertical | qwi_picture::kHorizontal);
    pane->Stretch = true;
    pane->Center = false;
    pane->Align.Set(kClientAlign);
  } else {
    pane->Align.Set(0);
    pane->Stretch = kind == qwi_picture::kStretch;
    pane->Center = kind == 0;
  }
  const bool needed = (style & qwi_picture::kBarsWhenNeeded) != 0;
  box->SetAutoHide(needed, needed);
  box->ScrollBars.Set(((style & qwi_picture::kHorizontal) ? 1 : 0) |
                      ((style & qwi_picture::kVertical) ? 2 : 0));
  FitScrollArea(false);
  pane->Refresh();
  return 0;
}

int QwiPicture::Load(QwiArg argument) {
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape) || shape.type != xarray::kCharacter) return qwi_error::kDomain;
  std::string name;
  if (int code = QwiReadHostText(ownerTask, argument, qwi_picture::kLongestName, HostTextUse::kPath, name);
      code != 0)
    return code;
  const bool named = !name.empty();
  if (!named) {
    TOpenDialog dialog;
    dialog.Filter = qwi_picture::kOpenFilter;
    dialog.FileName = "";
    AnsiString chosen;
    if (!dialog.Execute() || !dialog.GetFile(0, chosen) ||
        chosen.Length() >= int32_t(qwi_picture::kLongestName))
      return 0;
    name = chosen.c_str();
  }
  std::string path;
  if (!HostPathConvert(name, PathForm::kPosix, path)) return qwi_error::kFileIo;
  // A name the program gave (not the user's choice in the dialog).
  if (named)
    if (int code = QwiConfinePath(ownerTask, path); code != 0) return code;
  fileName = name;
  // A file that cannot be shown is the program's error, with the reason.
  auto refused = [&](const std::string& why) {
    return QwiRefusal(ownerTask, qwi_error::kFileIo, "Cannot read the picture file " + name + ": " + why);
  };
  if (const int why = NoFileToReadAt(path); why != 0) return refused(HostErrorText(why));
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return refused(std::strerror(errno));
  const std::streamoff size = in.tellg();
  if (size <= 0) return refused("the file is empty");
  if (size > kLargestFile) return refused("the file is larger than " + std::to_string(kLargestFile) + " bytes");
  in.seekg(0);
  std::vector<uint8_t> bytes;
  try {
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::bad_alloc&) {
    return refused("there is no memory to hold it");
  }
  // The drawing layer's readers first (PNG, GIF, BMP, ICO, JPEG), then the
  // pane's own (pictures).
  std::unique_ptr<gfx::Bitmap> decoded;
  if (gfx::DecodeImage(bytes, decoded) == 0 && decoded) {
    pane->SetBitmap(decoded.get());
  } else {
    pane->LoadFromFile(AnsiString(path));
    if (pane->GetPicture() == nullptr)
      return refused("it holds no image this system reads (PNG, GIF, BMP, ICO, JPEG or a picture)");
  }
  FitScrollArea(true);
  return 0;
}

int QwiPicture::SetPictureBytes(QwiArg argument) {
  fileName.clear();
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape) || shape.rank > 1 ||
      (shape.type != xarray::kInteger && shape.type != xarray::kBoolean))
    return qwi_error::kDomain;
  std::vector<int32_t> words;
  try {
    words.resize(size_t(shape.count));
  } catch (const std::bad_alloc&) {
    return qwi_error::kFileIo;
  }
  uint32_t count = 0;
  if (int code = XArrayGetIntVector(argument.array, argument.bytes, words.data(),
                                    uint32_t(words.size()), count);
      code != 0)
    return code;
  if (count != words.size()) return qwi_error::kLength;
  if (words.empty() || words.size() > 0x1FFFFFFF) return qwi_error::kFileIo;
  pane->SetPictureData(reinterpret_cast<const uint8_t*>(words.data()), int32_t(4 * words.size()));
  if (pane->GetPicture() == nullptr) return qwi_error::kFileIo;
  FitScrollArea(true);
  return 0;
}

int QwiPicture::PictureResult(uint8_t* result, int64_t room) {
  std::vector<uint8_t> bytes;
  if (const gfx::Picture* picture = pane->GetPicture()) bytes = gfx::WritePict(*picture);
  const uint64_t words = (bytes.size() + 3) / 4;
  const uint64_t length = 16 + 4 * words;
  if (length > 0x7FFFFFFF) return qwi_error::kFileIo;
  if (int64_t(length) > room) {
    if (ownerTask != nullptr) ownerTask->SetPendingResult(uint32_t(length));
    return qwi_error::kWsFull;
  }
  const uint32_t header[4] = {0, uint32_t(length), 0x40000u | xarray::kInteger, uint32_t(words)};
  std::memcpy(result, header, sizeof header);
  std::memset(result + 16, 0, 4 * words);
  if (!bytes.empty()) std::memcpy(result + 16, bytes.data(), bytes.size());
  return 0;
}

int QwiPicture::BitmapResult(uint8_t* result, int64_t room) {
  if (!updateSuspended) Rebuild(false);
  if (const gfx::Picture* picture = pane->GetPicture()) {
    const gfx::Rect frame = picture->Frame();
    std::unique_ptr<gfx::Bitmap> drawn;
    try {
      drawn = std::make_unique<gfx::Bitmap>(frame.Width(), frame.Height(), 32);
    } catch (const std::bad_alloc&) {
      return qwi_error::kFileIo;
    }
    gfx::Port port(*drawn);
    port.DrawPicture(*picture, drawn->Bounds());
    return MatrixFromPixels(this, drawn.get(), result, room);
  }
  return MatrixFromPixels(this, pane->GetBitmap(), result, room);
}

int QwiPicture::SetBitmapMatrix(QwiArg argument) {
  std::unique_ptr<gfx::Bitmap> pixels;
  if (int code = PixelsFromMatrix(argument, pixels); code != 0) return code;
  fileName.clear();
  pane->SetBitmap(pixels.get());
  FitScrollArea(true);
  return 0;
}

int QwiPicture::Get(int m, uint8_t* result, int64_t room) {
  switch (m) {
    case member::kBorder:
      if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
      return XArrayMakeBool(result, box->GetBorderStyle() != 0);
    case member::kStyle:
      if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
      return XArrayMakeInt(result, Style());
    case member::kUpdate:
      if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
      return XArrayMakeBool(result, !updateSuspended);
    case member::kFile: return QwiStringResult(result, fileName, room);
    case member::kPicture: return PictureResult(result, room);
    case member::kBitmap: return BitmapResult(result, room);
    case member::kBitmapSize:
    case member::kImageSize: {
      if (!updateSuspended) Rebuild(false);
      double horizontal = 1, vertical = 1;
      QwiScaleUnits(this, horizontal, vertical, false);
      double size[2];
      if (m == member::kBitmapSize) {
        size[0] = pane->GetPictureHeight() / vertical;
        size[1] = pane->GetPictureWidth() / horizontal;
      } else {
        const os::Rect frame = pane->CalcLocalFrameRect();
        size[0] = frame.Height() / vertical;
        size[1] = frame.Width() / horizontal;
      }
      return XArrayMakeFloatVector(result, size, 2, room);
    }
    case member::kRefresh:
      if (room < int64_t(xarray::kEmptyMatrixBytes)) return qwi_error::kWsFull;
      if (shownImage != nullptr) {
        shownImage->changed = true;
        Rebuild(true);
      }
      return XArrayMakeEmptyMatrix(result);
    default: return QwiVisbase::Get(m, result, room);
  }
}

int QwiPicture::Set(int m, QwiArg argument) {
  switch (m) {
    case member::kBorder: {
      bool flag = false;
      if (int code = ReadFlag(argument, flag); code != 0) return code;
      box->SetBorderStyle(flag ? 1 : 0);
      return 0;
    }
    case member::kStyle: return SetStyle(argument);
    case member::kUpdate: {
      bool flag = false;
      if (int code = ReadFlag(argument, flag); code != 0) return code;
      updateSuspended = !flag;
      if (flag) Rebuild(true);
      return 0;
    }
    case member::kFile: return Load(argument);
    case member::kPicture: return SetPictureBytes(argument);
    case member::kBitmap: {
      QwiArrayShape shape;
      if (QwiReadShape(argument, shape) && shape.type == xarray::kCharacter) return Load(argument);
      return SetBitmapMatrix(argument);
    }
    case member::kImageSize: {
      double values[2] = {0, 0};
      uint32_t count = 0;
      if (QwiReadNumbers(argument, values, 2, count) != 0 || count != 2) return qwi_error::kLength;
      if (pane->Align.Get() == kClientAlign) return 0;
      double horizontal = 1, vertical = 1;
      QwiScaleUnits(this, horizontal, vertical, false);
      const double limit = double(gfx::kMaxBitmapSide);
      const int32_t height = int32_t(std::clamp(std::trunc(values[0] * vertical), 0.0, limit));
      const int32_t width = int32_t(std::clamp(std::trunc(values[1] * horizontal), 0.0, limit));
      pane->ResizeFrameTo(width, height, true);
      box->ResizeImageTo(width, height, true);
      return 0;
    }
    case member::kRefresh: return qwi_error::kDomain;
    default: return QwiVisbase::Set(m, argument);
  }
}

// ---------------------------------------------------------------------------
// Icon

int32_t QwiIconResource(int32_t number) {
  switch (number) {
    case 1: return 2;
    case 2: return 1;
    default: return number;
  }
}

QwiIcon::QwiIcon(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiVisbase(task, objectName, parentObject) {
  classNumber = qwi_picture::kIconClass;
  TComponent* owner = parentObject != nullptr ? parentObject->nativeControl : nullptr;
  TImage* image = nullptr;
  try {
    image = new TImage(owner);
  } catch (...) {
    throw 0;
  }
  if (LView* view = QwiParentView(owner)) image->ParentControl.Set(view);
  nativeControl = image;
  font = image->Font.Get();
}

QwiObj* QwiMakeIcon(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiIcon(task, name, parent);
}

void QwiIcon::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiVisbase::Describe(memberFlags, eventFlags);
  memberFlags[qwi::kMemberCaption] = 0;
  memberFlags[member::kIcon] = 1;
}

int QwiIcon::Get(int m, uint8_t* result, int64_t room) {
  if (m != member::kIcon) return QwiVisbase::Get(m, result, room);
  if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
  return XArrayMakeInt(result, iconNumber);
}

int QwiIcon::Set(int m, QwiArg argument) {
  if (m != member::kIcon) return QwiVisbase::Set(m, argument);
  int32_t number = 0;
  if (XArrayGetInt(argument.array, argument.bytes, number) != 0) return qwi_error::kDomain;
  const int32_t resource = QwiIconResource(number);
  if (resource < INT16_MIN || resource > INT16_MAX) return qwi_error::kDomain;
  iconNumber = number;
  if (auto* image = dynamic_cast<TImage*>(nativeControl)) image->SetIconID(int16_t(resource));
  return 0;
}

}  // namespace zelk
