// The Image object: a list of raster images held by the image library (one
// of them current) that an APL program reads, makes, transforms, draws on
// and writes through ⎕WI.  Pixels cross as integer matrices of colour
// values, red in the low byte.  Drawing paints on an off-screen bitmap that
// is written back into the current image when the image is next needed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "components/graphics/graphic.h"
#include "wi/media/magick_wand.h"
#include "wi/model/qwi_object.h"

namespace zelk {

class QwiImage;

// What shows an Image object (the Picture object above it).
class QwiImageViewer {
 public:
  virtual ~QwiImageViewer() = default;
  // An image made below the viewer: it shows this one from now on.
  virtual void ImageAttached(QwiImage* image) = 0;
  // Whether the viewer takes the image's changes as they come.
  virtual bool ImageUpdating() const = 0;
  // The image changed: the viewer takes a fresh copy.
  virtual void ImageChanged() = 0;
  // The image object is going away.
  virtual void ImageGone(QwiImage* image) = 0;
};

namespace qwi_image {
inline constexpr int kClass = 54;
inline constexpr int32_t kWhite = 0x00FFFFFF;
// The longest file name a member takes.
inline constexpr uint32_t kLongestName = 999;
// The largest radius or deviation a filter takes: its kernel grows with it.
inline constexpr double kLargestKernel = 100;
// Filters of the load and save dialogs.
inline constexpr const char* kOpenFilter =
    "JPEG (*.jpeg,*.jpg)|*.jpeg;*.jpg|BMP (*.bmp)|*.bmp|GIF (*.gif)|*.gif|ICO (*.ico)|*.ico|"
    "PICT (*.pict)|*.pict|PNG (*.png)|*.png|SVG (*.svg)|*.svg|XPM (*.xpm)|*.xpm|All files|*.*";
inline constexpr const char* kSaveFilter =
    "JPEG (*.jpeg,*.jpg)|*.jpeg;*.jpg|BMP (*.bmp)|*.bmp|EPS (*.eps)|*.eps|GIF (*.gif)|*.gif|"
    "ICO (*.ico)|*.ico|PDF (*.pdf)|*.pdf|PICT (*.pict)|*.pict|PNG (*.png)|*.png|PS (*.ps)|*.ps|"
    "SVG (*.svg)|*.svg|XPM (*.xpm)|*.xpm|All files|*.*";
}  // namespace qwi_image

// The formats a save writes: the save dialog's, each with the extensions
// that ask for it (without regard to case) and the bytes its files hold
// at `at` (the library's own words say no more than whether it failed: a
// file without them is not the format asked for).  A name with another
// extension is refused; a name without one gets the image's own format.
// The policy file lets the library write the raster formats and the
// vector ones; whether the library installed writes each is its own
// (a coder missing, the system's policy stricter than ZELK's): a format
// it does not write is refused with its reason, and nothing is written.
struct QwiImageSaveFormat {
  const char* format;           // as the library names it
  const char* extensions[2];    // without the dot; a null one ends the list
  uint32_t at;                  // where the file's signature lies
  std::string_view signature;   // the bytes found there
  bool raster;                  // read too (the policy's read|write list)
  uint32_t largestSide = 0;     // the most pixels the format holds across or down (0: no limit of its own)
};
inline constexpr QwiImageSaveFormat kQwiImageSaveFormats[] = {
    {"JPEG", {"jpeg", "jpg"}, 0, "\xFF\xD8\xFF", true},
    {"BMP", {"bmp", nullptr}, 0, "BM", true},
    {"EPS", {"eps", nullptr}, 0, "%!PS-Adobe", false},
    {"GIF", {"gif", nullptr}, 0, "GIF8", true},
    {"ICO", {"ico", nullptr}, 0, std::string_view("\0\0\1\0", 4), true, 256},
    {"PDF", {"pdf", nullptr}, 0, "%PDF-", false},
    {"PICT", {"pict", "pct"}, 522, std::string_view("\0\x11\x02\xFF", 4), true},
    {"PNG", {"png", nullptr}, 0, "\x89PNG\r\n\x1A\n", true},
    {"PS", {"ps", nullptr}, 0, "%!PS", false},
    {"SVG", {"svg", nullptr}, 0, "<?xml", false},
    {"XPM", {"xpm", nullptr}, 0, "/* XPM */", true},
};

// The row of a format name (without regard to case); null for none.
const QwiImageSaveFormat* QwiImageSaveFormatNamed(std::string_view format);

// A file name as the image library may be given it: the POSIX form of the
// name (colon paths converted), a relative name with "./" in front.  False
// for a name that cannot be converted or that would make the library pick
// its own reader (a "format:" prefix).
bool QwiImagePlainPath(std::string_view name, std::string& path);

class QwiImage final : public QwiObj {
 public:
  // Throws the integer 0 when the library cannot be loaded or gives no
  // wand.
  QwiImage(QwiTaskSite* task, QwiObj* parent, MagickWandLoader& library);
  ~QwiImage() override;

  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;

  // The current image copied into a bitmap of its size (the Picture shows
  // it so): 0, or 68.
  int CopyToBitmap(Graphics::TBitmap* bitmap);
  // The bitmap's pixels written into the current image: 0, or 68.
  int CopyFromBitmap(Graphics::TBitmap* bitmap);
  // Before a new image comes in: with style 0 the current image goes and
  // pending drawing is dropped, otherwise the drawing is written back.
  int PrepareNewImage();
  // Pending drawing written back into the current image.
  int FlushDrawing();
  // The last image of the list made current (after pending drawing).
  int SelectLastImage();
  int ApplyTransform(QwiArg argument);
  // The bitmap draw commands paint on, with the current image in it: the
  // first call after the image was last written back copies it in.  Null,
  // with the code, when no bitmap can be had.
  Graphics::TBitmap* BeginDrawing(int& code);
  // Tells the viewer that the image changed (when it takes changes).
  void RefreshViewer();

  // The library handle of the image list, as the handle member names it.
  int32_t HandleNumber() const { return handleNumber_; }
  int64_t ImageCount() const;

  QwiImageViewer* viewer = nullptr;  // the Picture that shows the image
  bool changed = true;
  uint8_t style = 0;
  int32_t backgroundColour = qwi_image::kWhite;
  std::unique_ptr<Graphics::TBitmap> bitmap;  // what draw commands paint on
  bool drawn = false;

 private:
  const MagickWandEntries& M() const { return library_.Entries(); }
  int Load(std::string name);
  // A file the program named that gives no image: DOMAIN ERROR, with the
  // reason told to the task.
  int Refused(const std::string& reason);
  // The same for a file chosen in a dialog whose name is longer than the
  // object takes (it is not cut to another name).
  int RefusedLongChoice(const std::string& name);
  int Save(std::string name);
  // Writes the current image whole in the format to the file at `path`
  // (refused with the reason after `cannot` when it cannot be).
  int WriteImageFile(const std::string& path, const QwiImageSaveFormat& row, const std::string& cannot);
  int ReadBitmap(uint8_t* result, int64_t room);
  int AssignBitmap(QwiArg argument);
  int AssignSize(QwiArg argument);
  int AssignBackground(QwiArg argument);
  int Copy();
  int Paste();
  // Replaces or adds the images of another wand (which it destroys).
  int TakeImages(MagickWandHandle* images);
  // A new wand holding one image of the background colour, of that size.
  MagickWandHandle* BlankImage(size_t width, size_t height, int& code);
  // A pixel wand of a colour value (red in the low byte); null when none.
  PixelWandHandle* ColourWand(int32_t colour);
  void Changed() { changed = true; }
  void ClearError();

  MagickWandLoader& library_;
  MagickWandHandle* wand_ = nullptr;
  int32_t handleNumber_ = 0;
};

// Loads the process's image library: 0 loaded, 1 not (the task is told
// why: the reason goes with the program's error).
int QwiLoadMagickWand(QwiTaskSite* task);
// The factory's maker for the class.
QwiObj* QwiMakeImage(QwiTaskSite* task, std::string_view name, QwiObj* parent);

}  // namespace zelk
