// Loading the image library: the policy folder set before the library
// first starts, the file opened, the entry points looked up.
#include "wi/media/magick_wand.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace zelk {
namespace {

// An entry and the names it goes by, the current one first.
struct EntryName {
  void* MagickWandEntries::*slot;
  const char* names[2];
};

// Reinterprets the member pointers of the entry table as pointers to
// void* slots: every member is a function pointer of the same size.
template <typename F>
void* MagickWandEntries::*Slot(F MagickWandEntries::*member) {
  return reinterpret_cast<void* MagickWandEntries::*>(member);
}

// The entries in the order they are looked up.
const std::vector<EntryName>& EntryNames() {
  using E = MagickWandEntries;
  static const std::vector<EntryName> names = {
      {Slot(&E::NewMagickWand), {"NewMagickWand", nullptr}},
      {Slot(&E::MagickSetImagePixels), {"MagickImportImagePixels", "MagickSetImagePixels"}},
      {Slot(&E::MagickGetImagePixels), {"MagickExportImagePixels", "MagickGetImagePixels"}},
      {Slot(&E::MagickReadImage), {"MagickReadImage", nullptr}},
      {Slot(&E::MagickWriteImage), {"MagickWriteImage", nullptr}},
      {Slot(&E::DestroyMagickWand), {"DestroyMagickWand", nullptr}},
      {Slot(&E::MagickGetImageFormat), {"MagickGetImageFormat", nullptr}},
      {Slot(&E::MagickQueryFormats), {"MagickQueryFormats", nullptr}},
      {Slot(&E::MagickRelinquishMemory), {"MagickRelinquishMemory", nullptr}},
      {Slot(&E::MagickGetSize), {"MagickGetSize", nullptr}},
      {Slot(&E::MagickSetSize), {"MagickSetSize", nullptr}},
      {Slot(&E::MagickGetImageHeight), {"MagickGetImageHeight", nullptr}},
      {Slot(&E::MagickGetImageWidth), {"MagickGetImageWidth", nullptr}},
      {Slot(&E::MagickScaleImage), {"MagickScaleImage", nullptr}},
      {Slot(&E::MagickGetFilename), {"MagickGetFilename", nullptr}},
      {Slot(&E::MagickConstituteImage), {"MagickConstituteImage", nullptr}},
      {Slot(&E::MagickGetImageIndex), {"MagickGetIteratorIndex", "MagickGetImageIndex"}},
      {Slot(&E::MagickSetImageIndex), {"MagickSetIteratorIndex", "MagickSetImageIndex"}},
      {Slot(&E::MagickGetNumberImages), {"MagickGetNumberImages", nullptr}},
      {Slot(&E::MagickRemoveImage), {"MagickRemoveImage", nullptr}},
      {Slot(&E::MagickSetImageBackgroundColor), {"MagickSetImageBackgroundColor", nullptr}},
      {Slot(&E::MagickGetImageBackgroundColor), {"MagickGetImageBackgroundColor", nullptr}},
      {Slot(&E::MagickGetImageCompressionQuality), {"MagickGetImageCompressionQuality", nullptr}},
      {Slot(&E::MagickSetImageCompressionQuality), {"MagickSetImageCompressionQuality", nullptr}},
      {Slot(&E::MagickSetImageFormat), {"MagickSetImageFormat", nullptr}},
      {Slot(&E::NewPixelWand), {"NewPixelWand", nullptr}},
      {Slot(&E::PixelSetBlue), {"PixelSetBlue", nullptr}},
      {Slot(&E::PixelSetGreen), {"PixelSetGreen", nullptr}},
      {Slot(&E::PixelSetRed), {"PixelSetRed", nullptr}},
      {Slot(&E::DestroyPixelWand), {"DestroyPixelWand", nullptr}},
      {Slot(&E::MagickGetImageFilename), {"MagickGetImageFilename", nullptr}},
      {Slot(&E::MagickPingImage), {"MagickPingImage", nullptr}},
      {Slot(&E::MagickClearException), {"MagickClearException", nullptr}},
      {Slot(&E::MagickAddImage), {"MagickAddImage", nullptr}},
      {Slot(&E::MagickWriteImageFile), {"MagickWriteImageFile", nullptr}},
      {Slot(&E::MagickSetImageFilename), {"MagickSetImageFilename", nullptr}},
      {Slot(&E::MagickGetException), {"MagickGetException", nullptr}},
  };
  return names;
}

// The library reads its configuration folders when it first starts, once
// for the process: the policy folder must be in place before that.
bool policyFolderSet = false;

}  // namespace

std::string MagickLoadFailureText(const std::string& libraryName) {
  return "Could not load the ImageMagick library (" + libraryName +
         ") - check ImageMagick is properly installed";
}

MagickWandLoader::MagickWandLoader(std::vector<std::string> names, std::string policyFolder)
    : names_(std::move(names)), policyFolder_(std::move(policyFolder)) {}

std::string MagickWandLoader::DefaultPolicyFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "magick";
  return (program.parent_path() / "magick").string();
}

bool MagickWandLoader::Load(std::string& message) {
  std::lock_guard lock(mutex_);
  message.clear();
  if (handle_ != nullptr) return true;
  const std::string shownName = names_.empty() ? std::string("libMagickWand") : names_.front();

  // Without ZELK's policy the library is not started at all.
  static std::mutex policyMutex;
  {
    std::lock_guard policyLock(policyMutex);
    if (!policyFolderSet) {
      if (access((policyFolder_ + "/policy.xml").c_str(), R_OK) != 0) {
        message = MagickLoadFailureText(shownName + ", no " + policyFolder_ + "/policy.xml");
        return false;
      }
      setenv("MAGICK_CONFIGURE_PATH", policyFolder_.c_str(), 1);
      policyFolderSet = true;
    }
  }

  void* handle = nullptr;
  for (const std::string& name : names_) {
    handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr) break;
  }
  if (handle == nullptr) {
    message = MagickLoadFailureText(shownName);
    return false;
  }
  MagickWandEntries entries{};
  for (const EntryName& entry : EntryNames()) {
    void* found = nullptr;
    for (const char* name : entry.names)
      if (name != nullptr && found == nullptr) found = dlsym(handle, name);
    if (found == nullptr) {
      dlclose(handle);
      return false;
    }
    entries.*entry.slot = found;
  }
  if (auto genesis = reinterpret_cast<void (*)()>(dlsym(handle, "MagickWandGenesis")))
    genesis();
  entries_ = entries;
  handle_ = handle;
  return true;
}

void* MagickWandLoader::Find(const std::string& name) const {
  return handle_ != nullptr ? dlsym(handle_, name.c_str()) : nullptr;
}

void MagickWandLoader::SetNames(std::vector<std::string> names) {
  std::lock_guard lock(mutex_);
  names_ = std::move(names);
}

void MagickWandLoader::Forget() {
  std::lock_guard lock(mutex_);
  handle_ = nullptr;
  entries_ = {};
}

MagickWandLoader& MagickWandLibrary() {
  static MagickWandLoader loader({"libMagickWand-6.Q16.so.6", "libMagickWand-6.Q16HDRI.so.6"});
  return loader;
}

}  // namespace zelk
