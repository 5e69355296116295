// The image library behind the Image object, loaded at run time: its
// entry points looked up by name, and the security policy it runs under.
//
// No header of the library is included: the entries are declared here as
// the 6-series library exports them (the series Debian ships), and a few
// take the library's newer names where the old ones are kept only for
// compatibility (pixel export and import, the iterator index).  Before the
// library is opened the process's MAGICK_CONFIGURE_PATH names the folder
// of ZELK's own policy file ("magick/policy.xml" beside the program), so
// that the library never runs a delegate program, reads only the raster
// formats the object offers and refuses oversized images before it
// reserves their pixels.  Without that file the library is not loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <sys/types.h>

namespace zelk {

struct MagickWandHandle;  // the library's MagickWand
struct PixelWandHandle;   // the library's PixelWand

namespace magick {
using Bool = unsigned int;  // MagickBooleanType: 0 false, 1 true
// Storage types of pixel transfers.
inline constexpr int kCharPixel = 1;   // 8-bit components
inline constexpr int kShortPixel = 7;  // 16-bit components
// The largest side and pixel count an image may have: those of the drawing
// layer's bitmaps, and the policy file's limits.
inline constexpr int64_t kMaxSide = 32767;
inline constexpr int64_t kMaxPixels = int64_t(1) << 26;
}  // namespace magick

// The library's entries the Image object calls.  Every one is present once
// the library is loaded.
struct MagickWandEntries {
  MagickWandHandle* (*NewMagickWand)();
  magick::Bool (*MagickSetImagePixels)(MagickWandHandle*, ssize_t, ssize_t, size_t, size_t,
                                       const char*, int, const void*);
  magick::Bool (*MagickGetImagePixels)(MagickWandHandle*, ssize_t, ssize_t, size_t, size_t,
                                       const char*, int, void*);
  magick::Bool (*MagickReadImage)(MagickWandHandle*, const char*);
  magick::Bool (*MagickWriteImage)(MagickWandHandle*, const char*);
  MagickWandHandle* (*DestroyMagickWand)(MagickWandHandle*);
  char* (*MagickGetImageFormat)(MagickWandHandle*);
  char** (*MagickQueryFormats)(const char*, size_t*);
  void* (*MagickRelinquishMemory)(void*);
  magick::Bool (*MagickGetSize)(const MagickWandHandle*, size_t*, size_t*);
  magick::Bool (*MagickSetSize)(MagickWandHandle*, size_t, size_t);
  size_t (*MagickGetImageHeight)(MagickWandHandle*);
  size_t (*MagickGetImageWidth)(MagickWandHandle*);
  magick::Bool (*MagickScaleImage)(MagickWandHandle*, size_t, size_t);
  char* (*MagickGetFilename)(const MagickWandHandle*);
  magick::Bool (*MagickConstituteImage)(MagickWandHandle*, size_t, size_t, const char*, int,
                                        const void*);
  ssize_t (*MagickGetImageIndex)(MagickWandHandle*);
  magick::Bool (*MagickSetImageIndex)(MagickWandHandle*, ssize_t);
  size_t (*MagickGetNumberImages)(const MagickWandHandle*);
  magick::Bool (*MagickRemoveImage)(MagickWandHandle*);
  magick::Bool (*MagickSetImageBackgroundColor)(MagickWandHandle*, const PixelWandHandle*);
  magick::Bool (*MagickGetImageBackgroundColor)(MagickWandHandle*, PixelWandHandle*);
  size_t (*MagickGetImageCompressionQuality)(MagickWandHandle*);
  magick::Bool (*MagickSetImageCompressionQuality)(MagickWandHandle*, size_t);
  magick::Bool (*MagickSetImageFormat)(MagickWandHandle*, const char*);
  PixelWandHandle* (*NewPixelWand)();
  void (*PixelSetBlue)(PixelWandHandle*, double);
  void (*PixelSetGreen)(PixelWandHandle*, double);
  void (*PixelSetRed)(PixelWandHandle*, double);
  PixelWandHandle* (*DestroyPixelWand)(PixelWandHandle*);
  // Beyond the thirty: the image's own file name, reading only the header
  // of a file (to check its size first), the wand's error state, adding
  // the images of one wand to another.
  char* (*MagickGetImageFilename)(MagickWandHandle*);
  magick::Bool (*MagickPingImage)(MagickWandHandle*, const char*);
  magick::Bool (*MagickClearException)(MagickWandHandle*);
  // New images are read or made in a wand of their own and added to the
  // object's list only once they are whole.
  magick::Bool (*MagickAddImage)(MagickWandHandle*, const MagickWandHandle*);
  // A save hands the library an open file of its own and names the format
  // in the image's file name ("PNG:"), so that the library never opens a
  // file, never reads a pattern in a name and never picks a format by one.
  magick::Bool (*MagickWriteImageFile)(MagickWandHandle*, std::FILE*);
  magick::Bool (*MagickSetImageFilename)(MagickWandHandle*, const char*);
  // The library's words for its last failure (severity as its code).
  char* (*MagickGetException)(const MagickWandHandle*, int*);
};

// One loader; the process has one (MagickWandLibrary), tests make others.
class MagickWandLoader {
 public:
  // The file names tried in order; the first is the one messages name.
  explicit MagickWandLoader(std::vector<std::string> names,
                            std::string policyFolder = DefaultPolicyFolder());

  // Loads the library once: true when it is loaded.  A library that cannot
  // be opened (or a policy file that is missing) sets `message` to the text
  // to show; a library that lacks an entry point leaves it empty.
  bool Load(std::string& message);
  bool Loaded() const { return handle_ != nullptr; }
  const MagickWandEntries& Entries() const { return entries_; }
  // An entry point looked up by name when it is wanted (the transforms);
  // null when the library has none or is not loaded.
  void* Find(const std::string& name) const;

  // For tests: other names to try, and the loaded state forgotten (the
  // library itself stays mapped: it is never closed once initialised).
  void SetNames(std::vector<std::string> names);
  void Forget();
  const std::vector<std::string>& Names() const { return names_; }

  // "magick" in the program's folder.
  static std::string DefaultPolicyFolder();

 private:
  std::mutex mutex_;
  std::vector<std::string> names_;
  std::string policyFolder_;
  void* handle_ = nullptr;
  MagickWandEntries entries_{};
};

// The process's loader (the 6-series library of the Q16 and HDRI builds).
MagickWandLoader& MagickWandLibrary();

// The text shown when the library cannot be loaded.
std::string MagickLoadFailureText(const std::string& libraryName);

}  // namespace zelk
