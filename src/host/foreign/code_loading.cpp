// The platform's dynamic loader behind the loading operations, and bundle
// folders.
#include "host/foreign/code_loading.h"

#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>

#include <memory>

namespace zelk {

namespace {

constexpr char kLibrarySuffix[] = ".so";

bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

bool NamesNoLibraryFile(const std::string& path) {
  // A name without a folder is looked for by the loader in its own
  // folders, where only libraries are.
  if (path.find('/') == std::string::npos) return false;
  struct stat info;
  return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

void* DlOpen(const std::string& path) {
  // A path the system cannot take is refused, never cut; so is one that
  // holds no file (a named pipe would hold the loader, and the session,
  // until something wrote to it).
  if (path.empty() || path.size() >= PATH_MAX || NamesNoLibraryFile(path)) return nullptr;
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindLibrarySymbol(void* handle, const char* name) {
  if (handle == nullptr || name == nullptr) return nullptr;
  return dlsym(handle, name);
}

int DlClose(void* handle) {
  if (handle != nullptr) dlclose(handle);
  return 0;
}

std::string BundleLibraryPath(const std::string& folder) {
  if (folder.empty() || folder.size() >= PATH_MAX || !IsFolder(folder)) return {};
  std::string trimmed = folder;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  std::string stem = trimmed.substr(trimmed.find_last_of('/') + 1);
  if (const size_t dot = stem.find_last_of('.'); dot != std::string::npos && dot > 0)
    stem.erase(dot);
  const std::string named = trimmed + "/" + stem + kLibrarySuffix;
  if (IsRegularFile(named)) return named;
  // Closed however the listing ends: memory refused to a path leaves here.
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(trimmed.c_str()), &closedir);
  if (dir == nullptr) return {};
  std::string found;
  int count = 0;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (!EndsWith(name, kLibrarySuffix)) continue;
    const std::string path = trimmed + "/" + name;
    if (!IsRegularFile(path)) continue;
    found = path;
    ++count;
  }
  return count == 1 ? found : std::string();
}

void* LoadCodeBundle(const std::string& path) {
  if (path.find(".framework") != std::string::npos) return nullptr;
  const std::string library = BundleLibraryPath(path);
  return library.empty() ? nullptr : DlOpen(library);
}

void* BundleFunction(void* bundle, const char* name) { return FindLibrarySymbol(bundle, name); }

int UnloadBundle(void* bundle) { return DlClose(bundle); }

}  // namespace zelk
