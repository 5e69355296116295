// Library folders and the host paths of file names.
#include "host/files/workspace_paths.h"

#include <algorithm>
#include <new>
#include <string_view>

#include "host/exchange/host_text.h"

namespace zelk {

namespace {

constexpr size_t kLongestName = 255;

bool IsBlankOrTabText(char c) { return c == ' ' || c == '\t'; }

std::string Trimmed(const std::string& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && IsBlankOrTabText(text[first])) ++first;
  while (last > first && IsBlankOrTabText(text[last - 1])) --last;
  return text.substr(first, last - first);
}

std::string WithSeparator(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

// The folder part of a path, its "/" included (empty for a bare name).
std::string FolderPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string LibraryToPath(int64_t library, const LibraryFolders& folders) {
  if (library == 99) {
    if (folders.referencePath.empty()) return WithSeparator(folders.homeFolder);
    const std::string folder = FolderPart(folders.referencePath);
    return folder.empty() ? "./" : folder;
  }
  if (library < 0 || library > 9) return folders.library10;
  const std::string row = Trimmed(folders.rows[size_t(library)]);
  return WithSeparator(row.empty() ? folders.defaultFolder : row);
}

static bool NameToPath(const uint8_t* name, size_t length, const LibraryFolders& folders,
                       std::string& path) {
  if (length == 0 || length > kLongestName) return false;
  std::string text;
  if (!InternalToHostText(name, length, text)) return false;

  // A library number: digits, then blanks or tabs, then the file name.
  int64_t library = 0;
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    library = std::min<int64_t>(library * 10 + (text[digits] - '0'), int64_t(1) << 40);
    ++digits;
  }
  size_t rest = digits;
  while (rest < text.size() && IsBlankOrTabText(text[rest])) ++rest;
  const bool numbered = digits > 0 && rest > digits && rest < text.size();
  const std::string file = numbered ? text.substr(rest) : text;

  if (file.find('/') != std::string::npos) {
    path = file;
  } else {
    std::string folder = LibraryToPath(numbered ? library : 0, folders);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    path = folder + file;
  }
  return true;
}

bool WorkspaceNameToPath(const uint8_t* name, size_t length, const LibraryFolders& folders,
                         std::string& path) {
  // Memory the system refuses here is the caller's (std::bad_alloc): the
  // statement that names the file answers WS FULL, never that the name
  // names no file.
  return NameToPath(name, length, folders, path);
}

std::string ExpandTildeName(std::string_view name, const LibraryFolders& folders, bool& matched) {
  matched = false;
  std::string_view rest = name.substr(name.starts_with('~') ? 1 : 0);
  if (rest.starts_with('/')) return WithSeparator(folders.homeFolder) + std::string(rest.substr(1));
  const std::string& reference = folders.referencePath;
  if (!rest.empty() && !reference.empty()) {
    const std::string_view file = std::string_view(reference).substr(FolderPart(reference).size());
    static constexpr std::string_view kExtension = ".aws";
    const bool same = file == rest ||
                      (file.size() == rest.size() + kExtension.size() && file.starts_with(rest) &&
                       file.ends_with(kExtension)) ||
                      (rest.ends_with(kExtension) && file == rest.substr(0, rest.size() - 4));
    if (same) {
      matched = true;
      return reference;
    }
  }
  return LibraryToPath(99, folders) + std::string(rest);
}

std::string HostCallPath(const std::string& path) {
  static constexpr std::string_view kUpArrow = "\xE2\x86\x91";
  static constexpr std::string_view kDownArrow = "\xE2\x86\x93";
  const std::string_view text(path);
  if (text.starts_with(kUpArrow) || text.starts_with(kDownArrow)) return path.substr(3);
  return path;
}

}  // namespace zelk
