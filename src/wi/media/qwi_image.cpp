// The Image object's members: pixels in and out, sizes, the image list,
// colours, formats, the clipboard, files and the transforms.
#include "wi/media/qwi_image.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "base/name_text.h"
#include "components/dialogs/file_dialogs.h"
#include "host/exchange/exchange_arrays.h"
#include "host/exchange/host_error_text.h"
#include "host/files/file_identity.h"
#include "host/files/host_paths.h"
#include "host/files/whole_files.h"
#include "wi/drawing/qwi_draw.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_gate.h"
#include "wi/model/qwi_host_text.h"
#include "wi/model/qwi_members.h"

namespace zelk {
namespace {

namespace member {
inline constexpr int kStyle = 13, kFile = 18, kHandle = 29, kBitmap = 75, kBitmapSize = 76,
                     kImageSize = 104, kImageIndex = 129, kImageCount = 135, kColorBack = 145,
                     kFormat = 150, kFormats = 227, kQuality = 228, kCopy = 266, kPaste = 272,
                     kDraw = 318, kSave = 324, kLoad = 325, kTransform = 352;
}  // namespace member

using magick::Bool;

// The formats the save dialog's entries set when the name has no extension.
constexpr const char* kSaveFormats[] = {"JPEG", "BMP", "EPS", "GIF",  "ICO", "PDF",
                                        "PICT", "PNG", "PS",  "SVG", "XPM"};


constexpr uint32_t kLongestTransformName = 199;
constexpr int kNoEntryPoint = 44;  // the library lacks the transform

std::atomic<int32_t> nextHandleNumber{1};

bool SizeFits(double width, double height) {
  return width >= 1 && height >= 1 && width <= double(magick::kMaxSide) &&
         height <= double(magick::kMaxSide) && width * height <= double(magick::kMaxPixels);
}

// How a transform's arguments reach the library.
enum class Form {
  kAlone,      // the name alone
  kColour,     // (name, colour)
  kRotate,     // (name, angle ...)
  kShear,      // (name, x, y ...)
  kRoll,       // (name, x, y)
  kScale,      // (name, columns, rows ...)
  kCrop,       // (name, width, height, x, y)
  kOne,        // (name, n)
  kTwo,        // (name, n, n)
  kThree,      // (name, n, n, n)
  kFour,       // (name, n, n, n, n)
};

struct Transform {
  const char* name;  // as the library's entry point spells it
  Form form;
  bool kernel;  // its numbers are radii or deviations: they size a kernel
};

// The transforms, in the order their forms are tried.
constexpr Transform kTransforms[] = {
    {"Despeckle", Form::kAlone, false},     {"Enhance", Form::kAlone, false},
    {"Equalize", Form::kAlone, false},      {"Flip", Form::kAlone, false},
    {"Flop", Form::kAlone, false},          {"Magnify", Form::kAlone, false},
    {"Minify", Form::kAlone, false},        {"Normalize", Form::kAlone, false},
    {"BlackThreshold", Form::kColour, false}, {"WhiteThreshold", Form::kColour, false},
    {"Rotate", Form::kRotate, false},       {"Shear", Form::kShear, false},
    {"Roll", Form::kRoll, false},           {"Scale", Form::kScale, false},
    {"Crop", Form::kCrop, false},           {"Implode", Form::kOne, false},
    {"MedianFilter", Form::kOne, true},     {"Edge", Form::kOne, true},
    {"Gamma", Form::kOne, false},           {"OilPaint", Form::kOne, true},
    {"RadialBlur", Form::kOne, false},      {"ReduceNoise", Form::kOne, true},
    {"Spread", Form::kOne, true},           {"Swirl", Form::kOne, false},
    {"Threshold", Form::kOne, false},       {"Solarize", Form::kOne, false},
    {"Blur", Form::kTwo, true},             {"Charcoal", Form::kTwo, true},
    {"Emboss", Form::kTwo, true},           {"GaussianBlur", Form::kTwo, true},
    {"Sharpen", Form::kTwo, true},          {"Wave", Form::kTwo, false},
    {"MotionBlur", Form::kThree, true},     {"Level", Form::kThree, false},
    {"UnsharpMask", Form::kThree, true},    {"UnsharpMask", Form::kFour, true},
};

// The format an extension asks for; null for one no row has.
const QwiImageSaveFormat* FormatOfExtension(std::string_view extension) {
  for (const QwiImageSaveFormat& row : kQwiImageSaveFormats)
    for (const char* known : row.extensions)
      if (known != nullptr && EqualsIgnoringCase(extension, known)) return &row;
  return nullptr;
}

// Why the image library wrote no file of a format, in the user's words,
// from its own message (which names its source files and lines): its
// security policy, or no writer of the format; nothing for another cause.
std::string WhyNotWritten(std::string_view libraryText) {
  if (libraryText.find("security policy") != std::string_view::npos ||
      libraryText.find("not authorized") != std::string_view::npos)
    return " (the library's security policy forbids them)";
  if (libraryText.find("no encode delegate") != std::string_view::npos)
    return " (the library has no writer of them)";
  return {};
}

// "JPEG, BMP, ... and XPM".
std::string SaveFormatList() {
  std::string list;
  const size_t count = std::size(kQwiImageSaveFormats);
  for (size_t k = 0; k < count; ++k)
    list += (k == 0 ? "" : k + 1 == count ? " and " : ", ") + std::string(kQwiImageSaveFormats[k].format);
  return list;
}

// Whether the item count suits the form.
bool CountSuits(Form form, size_t items) {
  switch (form) {
    case Form::kAlone: return false;  // only a plain character vector
    case Form::kColour: return items == 2;
    case Form::kRotate: return items >= 2;
    case Form::kShear: return items >= 3;
    case Form::kRoll: return items == 3;
    case Form::kScale: return items >= 3;
    case Form::kCrop: return items == 5;
    case Form::kOne: return items == 2;
    case Form::kTwo: return items == 3;
    case Form::kThree: return items == 4;
    case Form::kFour: return items == 5;
  }
  return false;
}

}  // namespace

bool QwiImagePlainPath(std::string_view name, std::string& path) {
  std::string posix;
  if (!HostPathConvert(name, PathForm::kPosix, posix)) return false;
  // The library reads "xyz:rest" as the reader xyz on rest; a path that
  // begins with a letter or digit run and a colon is refused.  A relative
  // name is given "./", so that it never reads as a prefix either.
  size_t run = 0;
  while (run < posix.size() && std::isalnum(uint8_t(posix[run]))) ++run;
  if (run < posix.size() && posix[run] == ':') return false;
  path = posix.front() == '/' ? posix : "./" + posix;
  return true;
}

// ---------------------------------------------------------------------------
// Loading the library

int QwiLoadMagickWand(QwiTaskSite* task) {
  std::string message;
  if (MagickWandLibrary().Load(message)) return 0;
  if (!message.empty() && task != nullptr) task->ReportFailure(message);
  return 1;
}

QwiObj* QwiMakeImage(QwiTaskSite* task, std::string_view, QwiObj* parent) {
  if (QwiLoadMagickWand(task) != 0) throw 0;
  return new QwiImage(task, parent, MagickWandLibrary());
}

QwiImage::QwiImage(QwiTaskSite* task, QwiObj* parentObject, MagickWandLoader& library)
    : QwiObj(task, parentObject), library_(library) {
  classNumber = qwi_image::kClass;
  std::string message;
  if (!library_.Load(message)) throw 0;
  wand_ = M().NewMagickWand();
  if (wand_ == nullptr) throw 0;
  handleNumber_ = nextHandleNumber++;
  if (parentObject != nullptr && parentObject->classNumber == 18)
    viewer = dynamic_cast<QwiImageViewer*>(parentObject);
  if (viewer != nullptr) viewer->ImageAttached(this);
}

QwiImage::~QwiImage() {
  delete drawContext;  // it draws on the bitmap's canvas
  drawContext = nullptr;
  bitmap.reset();
  if (viewer != nullptr) viewer->ImageGone(this);
  if (wand_ != nullptr) M().DestroyMagickWand(wand_);
}

void QwiImage::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiObj::Describe(memberFlags, eventFlags);
  for (int m : {member::kStyle, member::kFile, member::kHandle, member::kBitmap,
                member::kBitmapSize, member::kImageSize, member::kImageIndex,
                member::kImageCount, member::kColorBack, member::kFormat, member::kFormats,
                member::kQuality, member::kCopy, member::kPaste, member::kDraw, member::kSave,
                member::kLoad, member::kTransform})
    memberFlags[m] = 1;
}

int64_t QwiImage::ImageCount() const { return int64_t(M().MagickGetNumberImages(wand_)); }

void QwiImage::ClearError() { M().MagickClearException(wand_); }

void QwiImage::RefreshViewer() {
  if (changed && viewer != nullptr && viewer->ImageUpdating()) viewer->ImageChanged();
}

PixelWandHandle* QwiImage::ColourWand(int32_t colour) {
  PixelWandHandle* pixel = M().NewPixelWand();
  if (pixel == nullptr) return nullptr;
  M().PixelSetRed(pixel, double(colour & 0xFF) / 255.0);
  M().PixelSetGreen(pixel, double((colour >> 8) & 0xFF) / 255.0);
  M().PixelSetBlue(pixel, double((colour >> 16) & 0xFF) / 255.0);
  return pixel;
}

// ---------------------------------------------------------------------------
// Pending drawing and the bitmap copies

int QwiImage::FlushDrawing() {
  if (!drawn) return 0;
  const int code = CopyFromBitmap(bitmap.get());
  drawn = false;
  if (bitmap) bitmap->SetBounds({0, 0, 0, 0});
  return code;
}

int QwiImage::SelectLastImage() {
  FlushDrawing();
  const int64_t count = ImageCount();
  if (count > 0) M().MagickSetImageIndex(wand_, ssize_t(count - 1));
  return 0;
}

int QwiImage::PrepareNewImage() {
  if (style == 0 && ImageCount() > 0) {
    M().MagickRemoveImage(wand_);
    drawn = false;
    if (bitmap) bitmap->SetBounds({0, 0, 0, 0});
    return 0;
  }
  return FlushDrawing();
}

int QwiImage::CopyToBitmap(Graphics::TBitmap* target) {
  if (target == nullptr) return qwi_error::kFileIo;
  FlushDrawing();
  const int64_t count = ImageCount();
  const int64_t width = count > 0 ? int64_t(M().MagickGetImageWidth(wand_)) : 0;
  const int64_t height = count > 0 ? int64_t(M().MagickGetImageHeight(wand_)) : 0;
  if (width > magick::kMaxSide || height > magick::kMaxSide) return qwi_error::kFileIo;
  target->SetBounds({0, 0, int32_t(height), int32_t(width)});
  gfx::Bitmap& world = target->GetGWorld();
  if (world.Width() != width || world.Height() != height) return qwi_error::kFileIo;
  std::vector<uint8_t> row;
  try {
    row.resize(size_t(3 * width));
  } catch (const std::bad_alloc&) {
    return qwi_error::kFileIo;
  }
  for (int64_t y = 0; y < height; ++y) {
    if (!M().MagickGetImagePixels(wand_, 0, ssize_t(y), size_t(width), 1, "RGB",
                                  magick::kCharPixel, row.data())) {
      ClearError();
      return qwi_error::kFileIo;
    }
    for (int64_t x = 0; x < width; ++x) {
      // Each 8-bit component widened to 16 bits (255 to 65535) and set.
      auto wide = [](uint8_t c) { return uint16_t(c == 255 ? 65535 : c * 256); };
      world.SetPixel(int32_t(x), int32_t(y),
                     gfx::RGBColor{wide(row[3 * x]), wide(row[3 * x + 1]), wide(row[3 * x + 2])});
    }
  }
  target->PixelsChanged();
  return 0;
}

int QwiImage::CopyFromBitmap(Graphics::TBitmap* source) {
  if (source == nullptr || ImageCount() == 0) return qwi_error::kFileIo;
  const gfx::Bitmap& world = source->GetGWorld();
  const int64_t width = std::min<int64_t>(world.Width(), int64_t(M().MagickGetImageWidth(wand_)));
  const int64_t height =
      std::min<int64_t>(world.Height(), int64_t(M().MagickGetImageHeight(wand_)));
  std::vector<uint16_t> row;
  try {
    row.resize(size_t(3 * std::max<int64_t>(width, 0)));
  } catch (const std::bad_alloc&) {
    return qwi_error::kFileIo;
  }
  for (int64_t y = 0; y < height; ++y) {
    for (int64_t x = 0; x < width; ++x) {
      const gfx::RGBColor c = world.GetPixel(int32_t(x), int32_t(y));
      row[3 * x] = c.red;
      row[3 * x + 1] = c.green;
      row[3 * x + 2] = c.blue;
    }
    if (!M().MagickSetImagePixels(wand_, 0, ssize_t(y), size_t(width), 1, "RGB",
                                  magick::kShortPixel, row.data())) {
      ClearError();
      return qwi_error::kFileIo;
    }
  }
  return 0;
}

Graphics::TBitmap* QwiImage::BeginDrawing(int& code) {
  code = 0;
  if (!bitmap) {
    try {
      bitmap = std::make_unique<Graphics::TBitmap>(32);
    } catch (const std::bad_alloc&) {
      code = qwi_error::kFileIo;
      return nullptr;
    }
  }
  if (!drawn) {
    if ((code = CopyToBitmap(bitmap.get())) != 0) return nullptr;
    drawn = true;
  }
  return bitmap.get();
}

// ---------------------------------------------------------------------------
// New images

MagickWandHandle* QwiImage::BlankImage(size_t width, size_t height, int& code) {
  code = qwi_error::kFileIo;
  MagickWandHandle* blank = M().NewMagickWand();
  if (blank == nullptr) return nullptr;
  const uint32_t pixel = uint32_t(backgroundColour) & 0x00FFFFFF;
  if (!M().MagickConstituteImage(blank, 1, 1, "RGBP", magick::kCharPixel, &pixel)) {
    M().DestroyMagickWand(blank);
    return nullptr;
  }
  if ((width != 1 || height != 1) && !M().MagickScaleImage(blank, width, height)) {
    M().DestroyMagickWand(blank);
    code = qwi_error::kDomain;
    return nullptr;
  }
  code = 0;
  return blank;
}

int QwiImage::TakeImages(MagickWandHandle* images) {
  PrepareNewImage();
  const Bool added = M().MagickAddImage(wand_, images);
  M().DestroyMagickWand(images);
  if (!added) {
    ClearError();
    return qwi_error::kFileIo;
  }
  SelectLastImage();
  Changed();
  RefreshViewer();
  return 0;
}

int QwiImage::AssignBitmap(QwiArg argument) {
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape) || shape.rank != 2 ||
      (shape.type != xarray::kInteger && shape.type != xarray::kBoolean))
    return qwi_error::kDomain;
  const int64_t rows = shape.shape[0], columns = shape.shape[1];
  if (!SizeFits(double(columns), double(rows))) return qwi_error::kDomain;
  std::vector<uint32_t> pixels;
  try {
    pixels.resize(size_t(rows * columns));
  } catch (const std::bad_alloc&) {
    return qwi_error::kWsFull;
  }
  if (shape.type == xarray::kInteger) {
    const uint64_t start = xarray::kHeaderBytes + 4 * 2;
    if (start + 4 * pixels.size() > argument.bytes) return qwi_error::kDomain;
    std::memcpy(pixels.data(), argument.array + start, 4 * pixels.size());
  } else {
    for (size_t k = 0; k < pixels.size(); ++k) {
      bool failed = false;
      pixels[k] = uint32_t(XArrayElementAsInt(k, argument.array, argument.bytes, 7, failed));
      if (failed) return qwi_error::kDomain;
    }
  }
  // Each element's bytes are red, green, blue and opacity.
  MagickWandHandle* image = M().NewMagickWand();
  if (image == nullptr) return qwi_error::kFileIo;
  if (!M().MagickConstituteImage(image, size_t(columns), size_t(rows), "RGBO",
                                 magick::kCharPixel, pixels.data())) {
    M().DestroyMagickWand(image);
    return qwi_error::kFileIo;
  }
  return TakeImages(image);
}

int QwiImage::ReadBitmap(uint8_t* result, int64_t room) {
  FlushDrawing();
  const int64_t height = ImageCount() > 0 ? int64_t(M().MagickGetImageHeight(wand_)) : 0;
  const int64_t width = ImageCount() > 0 ? int64_t(M().MagickGetImageWidth(wand_)) : 0;
  if (height == 0 || width == 0) {
    if (room < int64_t(xarray::kEmptyMatrixBytes)) return qwi_error::kWsFull;
    const uint32_t header[5] = {0, 20, 0x80000u | xarray::kInteger, uint32_t(height),
                                uint32_t(width)};
    std::memcpy(result, header, sizeof header);
    return 0;
  }
  const int64_t bytes = 20 + 4 * height * width;
  if (bytes > 0x7FFFFFFF) return qwi_error::kWsFull;
  if (bytes > room) {
    if (ownerTask != nullptr) ownerTask->SetPendingResult(uint32_t(bytes));
    return qwi_error::kWsFull;
  }
  const uint32_t header[5] = {0, uint32_t(bytes), 0x80000u | xarray::kInteger, uint32_t(height),
                              uint32_t(width)};
  std::memcpy(result, header, sizeof header);
  // Red, green, blue and a zero byte: red in the low byte of each element.
  if (!M().MagickGetImagePixels(wand_, 0, 0, size_t(width), size_t(height), "RGBP",
                                magick::kCharPixel, result + 20)) {
    ClearError();
    XArrayMakeEmptyMatrix(result);
    return qwi_error::kFileIo;
  }
  return 0;
}

int QwiImage::AssignSize(QwiArg argument) {
  double values[2] = {0, 0};
  uint32_t count = 0;
  if (QwiReadNumbers(argument, values, 2, count) != 0 || count != 2) return qwi_error::kLength;
  double horizontal = 1, vertical = 1;
  QwiScaleUnits(this, horizontal, vertical, false);
  const double height = std::trunc(values[0] * vertical);
  const double width = std::trunc(values[1] * horizontal);
  if (!SizeFits(width, height)) return qwi_error::kDomain;
  if (ImageCount() == 0) {
    int code = 0;
    MagickWandHandle* blank = BlankImage(size_t(width), size_t(height), code);
    if (blank == nullptr) return code == qwi_error::kDomain ? code : qwi_error::kFileIo;
    const Bool added = M().MagickAddImage(wand_, blank);
    M().DestroyMagickWand(blank);
    if (!added) return qwi_error::kFileIo;
    SelectLastImage();
  } else {
    FlushDrawing();
    if (!M().MagickScaleImage(wand_, size_t(width), size_t(height))) {
      ClearError();
      return qwi_error::kDomain;
    }
  }
  Changed();
  RefreshViewer();
  return 0;
}

int QwiImage::AssignBackground(QwiArg argument) {
  FlushDrawing();
  int32_t first = 0, second = 0;
  if (int code = QwiParseColours(argument, first, second); code != 0) return code;
  if (first == qwi::kColourNotGiven) return qwi_error::kDomain;
  if (first == qwi::kColourFromParent || first == qwi::kColourDefault) first = qwi_image::kWhite;
  backgroundColour = first;
  PixelWandHandle* pixel = ColourWand(first);
  if (pixel == nullptr) return qwi_error::kFileIo;
  if (ImageCount() > 0 && !M().MagickSetImageBackgroundColor(wand_, pixel)) ClearError();
  M().DestroyPixelWand(pixel);
  return 0;
}

// ---------------------------------------------------------------------------
// The clipboard

int QwiImage::Copy() {
  if (int code = QwiMayUseClipboard(ownerTask, ClipboardUse::kReplace); code != 0) return code;
  FlushDrawing();
  std::unique_ptr<Graphics::TBitmap> copy;
  try {
    copy = std::make_unique<Graphics::TBitmap>(32);
  } catch (const std::bad_alloc&) {
    return qwi_error::kFileIo;
  }
  if (int code = CopyToBitmap(copy.get()); code != 0) return code;
  copy->CopyToClipboard();
  return 0;
}

int QwiImage::Paste() {
  if (int code = QwiMayUseClipboard(ownerTask, ClipboardUse::kRead); code != 0) return code;
  std::unique_ptr<Graphics::TBitmap> pasted;
  try {
    pasted = std::make_unique<Graphics::TBitmap>(32);
  } catch (const std::bad_alloc&) {
    return qwi_error::kFileIo;
  }
  const int32_t outcome = pasted->PasteFromClipboard();
  if (outcome == kNoTypeError) return 0;
  if (outcome != 0) return qwi_error::kFileIo;
  const int32_t width = pasted->GetWidth(), height = pasted->GetHeight();
  if (!SizeFits(width, height)) return qwi_error::kFileIo;
  int code = 0;
  MagickWandHandle* image = BlankImage(size_t(width), size_t(height), code);
  if (image == nullptr) return qwi_error::kFileIo;
  // The pasted pixels go into the new image before it joins the list, so
  // that a failure leaves the list as it was.
  MagickWandHandle* own = wand_;
  wand_ = image;
  code = CopyFromBitmap(pasted.get());
  wand_ = own;
  if (code != 0) {
    M().DestroyMagickWand(image);
    return code;
  }
  return TakeImages(image);
}

// ---------------------------------------------------------------------------
// Files

int QwiImage::Load(std::string name) {
  const bool named = !name.empty();
  if (!named) {
    TOpenDialog dialog;
    dialog.Filter = qwi_image::kOpenFilter;
    dialog.FileName = "";
    if (!dialog.Execute()) return 0;
    AnsiString chosen;
    if (!dialog.GetFile(0, chosen)) return 0;
    name = chosen.c_str();
    if (HostTextToInternal(name).size() >= qwi_image::kLongestName) return RefusedLongChoice(name);
  }
  std::string path;
  if (!QwiImagePlainPath(name, path)) return qwi_error::kDomain;
  // A name the program gave (not the user's choice in the dialog).
  if (named)
    if (int code = QwiConfinePath(ownerTask, path); code != 0) return code;
  // The name as the program gave it, or the path the user chose in the
  // dialog as this system writes paths.
  const std::string shown = named ? name : path;

  // A file that cannot be read is the program's error, with the reason; a
  // name that holds no file (a named pipe, which an open would wait on
  // until something wrote to it) says what it holds.
  if (const int why = NoFileToReadAt(path); why != 0)
    return Refused("Cannot read the image file " + shown + ": " + HostErrorText(why));
  // The file's images are measured before any pixel is read, and read into
  // a wand of their own: a file that fails leaves the list as it was.
  MagickWandHandle* images = M().NewMagickWand();
  if (images == nullptr) return qwi_error::kFileIo;
  const bool readable = M().MagickPingImage(images, path.c_str()) != 0;
  bool fits = readable;
  const int64_t count = fits ? int64_t(M().MagickGetNumberImages(images)) : 0;
  for (int64_t k = 0; fits && k < count; ++k) {
    M().MagickSetImageIndex(images, ssize_t(k));
    fits = SizeFits(double(M().MagickGetImageWidth(images)),
                    double(M().MagickGetImageHeight(images)));
  }
  M().DestroyMagickWand(images);
  if (!readable) return Refused("The file " + shown + " holds no image the image library reads");
  if (!fits) return Refused("The image in " + shown + " is larger than an Image object holds");
  images = M().NewMagickWand();
  if (images == nullptr) return qwi_error::kFileIo;
  if (!M().MagickReadImage(images, path.c_str()) || M().MagickGetNumberImages(images) == 0) {
    M().DestroyMagickWand(images);
    return Refused("The file " + shown + " holds no image the image library reads");
  }
  // A server session's images keep the name it gave: the path read is its
  // gate's, which the session is not told.
  if (named && QwiIsServerSession(ownerTask)) {
    for (size_t k = 0, n = M().MagickGetNumberImages(images); k < n; ++k) {
      M().MagickSetImageIndex(images, ssize_t(k));
      M().MagickSetImageFilename(images, name.c_str());
    }
  }
  return TakeImages(images);
}

int QwiImage::Refused(const std::string& reason) {
  if (ownerTask != nullptr) ownerTask->ReportFailure(reason);
  return qwi_error::kDomain;
}

int QwiImage::RefusedLongChoice(const std::string& name) {
  // The dialog answers a colon path; the user is shown the system's form.
  std::string shown;
  if (!HostPathConvert(name, PathForm::kPosix, shown)) shown = name;
  return Refused("The file chosen, " + shown + ", has a name longer than the " +
                 std::to_string(qwi_image::kLongestName - 1) + " characters an Image object takes");
}

int QwiImage::Save(std::string name) {
  FlushDrawing();
  const char* format = nullptr;
  int32_t entry = 0;
  const bool chosenByUser = name.empty();
  if (chosenByUser) {
    TSaveDialog dialog;
    dialog.Filter = qwi_image::kSaveFilter;
    dialog.FileName = "";
    if (!dialog.Execute()) return 0;
    name = dialog.FileName.c_str();
    if (HostTextToInternal(name).size() >= qwi_image::kLongestName) return RefusedLongChoice(name);
    entry = dialog.FilterIndex;
  }
  std::string path;
  if (!QwiImagePlainPath(name, path)) return qwi_error::kDomain;
  // The entry chosen in the dialog names the format of a name without an
  // extension of its own (the last part of the path; a dot in a folder's
  // name is none).
  if (chosenByUser && ExtensionOf(path).empty() && entry >= 1 && entry <= 11) format = kSaveFormats[entry - 1];
  QwiWrittenFiles written(ownerTask);
  if (!chosenByUser)
    if (int code = written.Confine(path); code != 0) return code;
  if (ImageCount() == 0) return Refused("Image save: the Image holds no picture to save.");
  // The name as the program gave it, or the path the user chose in the
  // dialog as this system writes paths.
  const std::string cannot = "Cannot write the image file " + (chosenByUser ? path : name) + ": ";

  // The format the name asks for, or (without an extension) the one the
  // dialog's entry set, else the image's own.
  const QwiImageSaveFormat* row = nullptr;
  const std::string_view extension = ExtensionOf(path);
  if (!extension.empty()) {
    row = FormatOfExtension(extension);
    if (row == nullptr)
      return Refused(cannot + "an Image object writes " + SaveFormatList() + " files, and ." +
                     std::string(extension) + " names none of them");
  } else {
    std::string own;
    if (format == nullptr) {
      char* current = M().MagickGetImageFormat(wand_);
      if (current != nullptr) own = current;
      if (current != nullptr) M().MagickRelinquishMemory(current);
      format = own.c_str();
    }
    row = QwiImageSaveFormatNamed(format);
    if (row == nullptr)
      return Refused(cannot + "the name has no extension to tell its format, and the image's own (" +
                     (*format != 0 ? std::string(format) : std::string("none")) + ") is none of " +
                     SaveFormatList());
  }
  return WriteImageFile(path, *row, cannot);
}

int QwiImage::WriteImageFile(const std::string& path, const QwiImageSaveFormat& row, const std::string& cannot) {
  // A format that holds images up to a size of its own is refused an image
  // larger, with the size it holds.
  const size_t width = M().MagickGetImageWidth(wand_), height = M().MagickGetImageHeight(wand_);
  if (row.largestSide != 0 && (width > row.largestSide || height > row.largestSide))
    return Refused(cannot + "an " + row.format + " file holds an image of at most " + std::to_string(row.largestSide) +
                   " by " + std::to_string(row.largestSide) + " pixels, and this one is " + std::to_string(width) +
                   " by " + std::to_string(height));
  // The library writes the current image to the open temporary, told the
  // format by the image's file name ("PNG:"): it opens no file and reads no
  // name.  The image's own name and format are put back after.  What it
  // wrote must be the format asked for (a library without a writer of the
  // format writes another in its place, or nothing).
  WholeFileWriter writer(path);
  writer.ExpectContent(row.signature, row.at);
  std::FILE* stream = writer.Begin() == 0 ? writer.Stream() : nullptr;
  if (stream == nullptr) return Refused(cannot + HostErrorText(writer.Error()));
  char* ownName = M().MagickGetImageFilename(wand_);
  char* ownFormat = M().MagickGetImageFormat(wand_);
  const std::string prefix = std::string(row.format) + ":";
  const bool written = M().MagickSetImageFormat(wand_, row.format) != 0 &&
                       M().MagickSetImageFilename(wand_, prefix.c_str()) != 0 &&
                       M().MagickWriteImageFile(wand_, stream) != 0;
  std::string why;
  if (!written) {
    int severity = 0;
    char* text = M().MagickGetException(wand_, &severity);
    if (text != nullptr && *text != 0) why = text;
    if (text != nullptr) M().MagickRelinquishMemory(text);
    ClearError();
  }
  M().MagickSetImageFilename(wand_, ownName != nullptr ? ownName : "");
  M().MagickSetImageFormat(wand_, ownFormat != nullptr ? ownFormat : "");
  ClearError();
  if (ownName != nullptr) M().MagickRelinquishMemory(ownName);
  if (ownFormat != nullptr) M().MagickRelinquishMemory(ownFormat);
  // A write the disc refused is the disc's failure, told with its cause.
  errno = 0;
  if (std::fflush(stream) != 0 || std::ferror(stream) != 0) {
    struct statvfs disc {};
    const int error = errno != 0                                                         ? errno
                      : fstatvfs(writer.Descriptor(), &disc) == 0 && disc.f_bavail == 0 ? ENOSPC
                                                                                        : EIO;
    return Refused(cannot + std::strerror(error));
  }
  const std::string notWritten = "the image library here does not write " + std::string(row.format) + " files";
  if (!written) return Refused(cannot + notWritten + WhyNotWritten(why));
  if (const int error = writer.Commit(); error != 0)
    return Refused(cannot + (error == own_error::kNotTheFormatAsked || error == own_error::kNothingWritten
                                 ? notWritten
                                 : HostErrorText(error)));
  return 0;
}

const QwiImageSaveFormat* QwiImageSaveFormatNamed(std::string_view format) {
  for (const QwiImageSaveFormat& row : kQwiImageSaveFormats)
    if (EqualsIgnoringCase(format, row.format)) return &row;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Transforms

int QwiImage::ApplyTransform(QwiArg argument) {
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape)) return qwi_error::kDomain;
  std::vector<QwiArg> items;
  std::string name;
  if (shape.type == xarray::kCharacter) {
    if (int code = QwiReadHostText(ownerTask, argument, kLongestTransformName, HostTextUse::kLine, name);
        code != 0)
      return code;
  } else {
    if (shape.type != xarray::kNested || shape.rank != 1 || !QwiNestedItems(argument, items) ||
        items.empty())
      return qwi_error::kDomain;
    if (int code = QwiReadHostText(ownerTask, items[0], kLongestTransformName, HostTextUse::kLine, name);
        code != 0)
      return code;
  }
  const Transform* chosen = nullptr;
  for (const Transform& t : kTransforms) {
    if (!EqualsIgnoringCase(name, t.name)) continue;
    if (items.empty() ? t.form == Form::kAlone : CountSuits(t.form, items.size())) {
      chosen = &t;
      break;
    }
  }
  if (chosen == nullptr) {
    bool known = false;
    for (const Transform& t : kTransforms) known = known || EqualsIgnoringCase(name, t.name);
    if (!known) return Refused("There is no transform named " + name + ".");
    return Refused("The transform " + name + " does not take " +
                   (items.empty() ? std::string("its name alone") : std::to_string(items.size() - 1) + " numbers") +
                   ".");
  }

  // The numbers after the name: finite, and within what each form takes.
  double n[4] = {0, 0, 0, 0};
  const size_t numbers = std::min<size_t>(items.size() > 0 ? items.size() - 1 : 0, 4);
  for (size_t k = 0; k < numbers; ++k) {
    bool failed = false;
    n[k] = XArrayElementAsFloat(k + 1, argument.array, argument.bytes, failed);
    if (failed || !std::isfinite(n[k]))
      return Refused("The transform " + std::string(chosen->name) + " takes numbers after its name: item " +
                     std::to_string(k + 2) + " is none.");
  }
  const int64_t count = ImageCount();
  const double width = count > 0 ? double(M().MagickGetImageWidth(wand_)) : 0;
  const double height = count > 0 ? double(M().MagickGetImageHeight(wand_)) : 0;
  const double limit = double(magick::kMaxSide);
  const std::string transform = "The transform " + std::string(chosen->name);
  const std::string side = std::to_string(magick::kMaxSide);
  const std::string tooLarge = transform + " would make an image larger than one may be (at most " + side +
                               " pixels a side and " + std::to_string(magick::kMaxPixels) + " in all).";
  switch (chosen->form) {
    case Form::kRoll:
      if (std::fabs(n[0]) > limit || std::fabs(n[1]) > limit)
        return Refused(transform + " moves the image at most " + side + " pixels each way.");
      break;
    case Form::kScale:
      if (!SizeFits(std::trunc(n[0]), std::trunc(n[1]))) return Refused(tooLarge);
      break;
    case Form::kCrop:
      if (!SizeFits(std::trunc(n[0]), std::trunc(n[1])) || std::fabs(n[2]) > limit || std::fabs(n[3]) > limit)
        return Refused(transform + " takes a width and a height from 1 to " + side + " and a place at most " +
                       side + " pixels off each way.");
      break;
    case Form::kColour:
      if (std::fabs(n[0]) > 2147483647.0) return Refused(transform + " takes a colour value.");
      break;
    default: break;
  }
  if (chosen->kernel)
    for (size_t k = 0; k < std::min<size_t>(numbers, 2); ++k)
      if (std::fabs(n[k]) > qwi_image::kLargestKernel)
        return Refused(transform + " takes a radius and a deviation of at most " +
                       std::to_string(int(qwi_image::kLargestKernel)) + ".");
  if (EqualsIgnoringCase(chosen->name, "Magnify") && count > 0 && !SizeFits(2 * width, 2 * height)) return Refused(tooLarge);
  if (EqualsIgnoringCase(chosen->name, "Spread") && std::fabs(n[0]) > limit)
    return Refused(transform + " spreads pixels at most " + side + " pixels.");
  if (EqualsIgnoringCase(chosen->name, "Wave") &&
      (std::fabs(n[0]) > limit || !SizeFits(width, height + 2 * std::ceil(std::fabs(n[0])))))
    return Refused(tooLarge);

  void* entry = library_.Find(std::string("Magick") + chosen->name + "Image");
  if (entry == nullptr) return kNoEntryPoint;
  FlushDrawing();

  MagickWandHandle* w = wand_;
  Bool done = 0;
  PixelWandHandle* pixel = nullptr;
  switch (chosen->form) {
    case Form::kAlone:
      done = reinterpret_cast<Bool (*)(MagickWandHandle*)>(entry)(w);
      break;
    case Form::kColour:
      if ((pixel = ColourWand(int32_t(int64_t(n[0])))) == nullptr) return qwi_error::kFileIo;
      done = reinterpret_cast<Bool (*)(MagickWandHandle*, const PixelWandHandle*)>(entry)(w, pixel);
      break;
    case Form::kRotate:
      if ((pixel = ColourWand(backgroundColour)) == nullptr) return qwi_error::kFileIo;
      done = reinterpret_cast<Bool (*)(MagickWandHandle*, const PixelWandHandle*, double)>(entry)(
          w, pixel, n[0]);
      break;
    case Form::kShear:
      if ((pixel = ColourWand(backgroundColour)) == nullptr) return qwi_error::kFileIo;
      done = reinterpret_cast<Bool (*)(MagickWandHandle*, const PixelWandHandle*, double, double)>(
          entry)(w, pixel, n[0], n[1]);
      break;
    case Form::kRoll:
      done = reinterpret_cast<Bool (*)(MagickWandHandle*, ssize_t, ssize_t)>(entry)(
          w, ssize_t(n[0]), ssize_t(n[1]));
      break;
    case Form::kScale:
      done = reinterpret_cast<Bool (*)(MagickWandHandle*, size_t, size_t)>(entry)(
          w, size_t(n[0]), size_t(n[1]));
      break;
    case Form::kCrop:
      done = reinterpret_cast<Bool (*)(MagickWandHandle*, size_t, size_t, ssize_t, ssize_t)>(
          entry)(w, size_t(n[0]), size_t(n[1]), ssize_t(n[2]), ssize_t(n[3]));
      break;
    case Form::kOne:
      done = reinterpret_cast<Bool (*)(MagickWandHandle*, double)>(entry)(w, n[0]);
      break;
    case Form::kTwo:
      done = reinterpret_cast<Bool (*)(MagickWandHandle*, double, double)>(entry)(w, n[0], n[1]);
      break;
    case Form::kThree:
      if (EqualsIgnoringCase(chosen->name, "UnsharpMask"))  // the threshold not given: none
        done = reinterpret_cast<Bool (*)(MagickWandHandle*, double, double, double, double)>(
            entry)(w, n[0], n[1], n[2], 0.0);
      else
        done = reinterpret_cast<Bool (*)(MagickWandHandle*, double, double, double)>(entry)(
            w, n[0], n[1], n[2]);
      break;
    case Form::kFour:
      done = reinterpret_cast<Bool (*)(MagickWandHandle*, double, double, double, double)>(entry)(
          w, n[0], n[1], n[2], n[3]);
      break;
  }
  if (pixel != nullptr) M().DestroyPixelWand(pixel);
  if (!done) {
    ClearError();
    return qwi_error::kDomain;
  }
  Changed();
  RefreshViewer();
  return 0;
}

// ---------------------------------------------------------------------------
// Members

int QwiImage::Get(int m, uint8_t* result, int64_t room) {
  switch (m) {
    case member::kStyle:
    case member::kHandle:
    case member::kImageIndex:
    case member::kImageCount:
    case member::kColorBack:
    case member::kQuality: {
      if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
      int64_t value = 0;
      switch (m) {
        case member::kStyle: value = style; break;
        case member::kHandle: value = handleNumber_; break;
        case member::kImageIndex:
          value = ImageCount() > 0 ? int64_t(M().MagickGetImageIndex(wand_)) + 1 : 0;
          break;
        case member::kImageCount: value = ImageCount(); break;
        case member::kColorBack: value = backgroundColour; break;
        default:
          value = ImageCount() > 0 ? int64_t(M().MagickGetImageCompressionQuality(wand_)) : 0;
          break;
      }
      return XArrayMakeInt(result, int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)));
    }
    case member::kFile: {
      char* text = M().MagickGetImageFilename(wand_);
      if (text == nullptr || *text == '\0') {
        if (text != nullptr) M().MagickRelinquishMemory(text);
        text = M().MagickGetFilename(wand_);
      }
      const std::string name = text != nullptr ? text : "";
      if (text != nullptr) M().MagickRelinquishMemory(text);
      ClearError();
      return QwiStringResult(result, name, room);
    }
    case member::kFormat: {
      char* text = ImageCount() > 0 ? M().MagickGetImageFormat(wand_) : nullptr;
      const std::string name = text != nullptr ? text : "";
      if (text != nullptr) M().MagickRelinquishMemory(text);
      ClearError();
      return QwiStringResult(result, name, room);
    }
    case member::kFormats: {
      size_t n = 0;
      char** list = M().MagickQueryFormats("*", &n);
      if (list == nullptr) return qwi_error::kFileIo;
      std::vector<std::string> names;
      for (size_t k = 0; k < n; ++k) {
        names.emplace_back(list[k] != nullptr ? list[k] : "");
        if (list[k] != nullptr) M().MagickRelinquishMemory(list[k]);
      }
      M().MagickRelinquishMemory(list);
      const int code = QwiStringListResult(&names, result, room);
      if (code == qwi_error::kWsFull && ownerTask != nullptr) {
        // The nested vector's length at most: its header and offsets, and
        // each item's header and characters in whole words.
        uint64_t bytes = 16 + 4 * uint64_t(names.size());
        for (const std::string& text : names) bytes += 20 + (text.size() + 3) / 4 * 4;
        ownerTask->SetPendingResult(uint32_t(std::min<uint64_t>(bytes, 0x7FFFFFFF)));
      }
      return code;
    }
    case member::kBitmap: return ReadBitmap(result, room);
    case member::kBitmapSize:
    case member::kImageSize: {
      double horizontal = 1, vertical = 1;
      QwiScaleUnits(this, horizontal, vertical, false);
      const bool any = ImageCount() > 0;
      const double size[2] = {any ? double(M().MagickGetImageHeight(wand_)) / vertical : 0.0,
                              any ? double(M().MagickGetImageWidth(wand_)) / horizontal : 0.0};
      return XArrayMakeFloatVector(result, size, 2, room);
    }
    case member::kCopy:
    case member::kPaste:
    case member::kLoad:
    case member::kSave: {
      if (room < int64_t(xarray::kEmptyMatrixBytes)) return qwi_error::kWsFull;
      const int code = m == member::kCopy    ? Copy()
                       : m == member::kPaste ? Paste()
                       : m == member::kLoad  ? Load({})
                                             : Save({});
      if (code != 0) return code;
      return XArrayMakeEmptyMatrix(result);
    }
    case member::kDraw:
    case member::kTransform: return qwi_error::kDomain;
    default: return QwiObj::Get(m, result, room);
  }
}

int QwiImage::Set(int m, QwiArg argument) {
  switch (m) {
    case member::kStyle: {
      int32_t value = 0;
      if (XArrayGetInt(argument.array, argument.bytes, value) != 0) return qwi_error::kDomain;
      style = uint8_t(value & 1);
      return 0;
    }
    case member::kFile:
    case member::kLoad:
    case member::kSave: {
      std::string name;
      if (int code = QwiReadHostText(ownerTask, argument, qwi_image::kLongestName, HostTextUse::kPath, name);
          code != 0)
        return code;
      return m == member::kSave ? Save(name) : Load(name);
    }
    case member::kBitmap: return AssignBitmap(argument);
    case member::kBitmapSize:
    case member::kImageSize: return AssignSize(argument);
    case member::kImageIndex: {
      FlushDrawing();
      int32_t index = 0;
      if (XArrayGetInt(argument.array, argument.bytes, index) != 0) return qwi_error::kDomain;
      if (index < 1 || index > ImageCount()) return qwi_error::kIndex;
      M().MagickSetImageIndex(wand_, ssize_t(index - 1));
      Changed();
      RefreshViewer();
      return 0;
    }
    case member::kColorBack: return AssignBackground(argument);
    case member::kFormat: {
      FlushDrawing();
      std::string name;
      if (int code = QwiReadHostText(ownerTask, argument, qwi_image::kLongestName, HostTextUse::kLine, name);
          code != 0)
        return code;
      if (ImageCount() == 0)
        return QwiRefusal(ownerTask, qwi_error::kFileIo, "Image format: the Image holds no picture to give a format.");
      if (!M().MagickSetImageFormat(wand_, name.c_str())) {
        ClearError();
        return QwiRefusal(ownerTask, qwi_error::kFileIo,
                          "Image format: " + name + " is not a format the image library knows (formats lists them).");
      }
      return 0;
    }
    case member::kQuality: {
      int32_t value = 0;
      if (XArrayGetInt(argument.array, argument.bytes, value) != 0 || value < 0 || value > 100)
        return qwi_error::kDomain;
      FlushDrawing();
      if (ImageCount() > 0 && !M().MagickSetImageCompressionQuality(wand_, size_t(value)))
        ClearError();
      Changed();
      RefreshViewer();
      return 0;
    }
    case member::kTransform:
      FlushDrawing();
      return ApplyTransform(argument);
    case member::kDraw: {
      // Draw commands paint on the off-screen bitmap, which holds the
      // current image until it is next needed (then written back).
      int code = 0;
      Graphics::TBitmap* target = BeginDrawing(code);
      if (target == nullptr) return code;
      if (drawContext == nullptr) {
        try {
          drawContext = new DrawContext(this, target->Canvas());
        } catch (...) {
          return qwi_error::kFileIo;
        }
      }
      code = drawContext->Draw(argument);
      Changed();
      RefreshViewer();
      return code;
    }
    case member::kHandle:
    case member::kImageCount:
    case member::kFormats:
    case member::kCopy:
    case member::kPaste: return qwi_error::kDomain;
    default: return QwiObj::Set(m, argument);
  }
}

}  // namespace zelk
