// Conversion between colon paths and POSIX paths.
#include "host/files/host_paths.h"

#include <limits.h>

#include <vector>

namespace zelk {

namespace {

std::vector<std::string_view> Split(std::string_view path, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find(separator, start);
    parts.push_back(path.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Each empty component but a trailing one is a folder up; a trailing one
// marks a folder.
bool ColonToPosix(std::string_view path, std::string& out) {
  const bool relative = path.front() == ':';
  if (relative) path.remove_prefix(1);
  if (path.empty()) {
    out = ".";
    return true;
  }
  const std::vector<std::string_view> parts = Split(path, ':');
  out = relative ? "" : "/";
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    const bool last = i + 1 == parts.size();
    if (part.find('/') != std::string_view::npos) return false;
    if (i > 0) out += '/';
    if (!part.empty()) out += part;
    else if (!last) out += "..";
  }
  return true;
}

// The inverse: each ".." one more colon, "." and empty components nothing.
bool PosixToColon(std::string_view path, std::string& out) {
  const bool full = path.front() == '/';
  const std::vector<std::string_view> parts = Split(full ? path.substr(1) : path, '/');
  out = full ? "" : ":";
  for (const std::string_view part : parts) {
    if (part.empty() || part == ".") continue;
    if (part.find(':') != std::string_view::npos) return false;
    if (part == "..") {
      if (out.empty()) return false;  // above the root
      out += out.back() == ':' ? ":" : "::";
      continue;
    }
    if (!out.empty() && out.back() != ':') out += ':';
    out += part;
  }
  // The root has no colon path; a folder ends with ":".
  if (out.empty()) return false;
  if (path.back() == '/' && out.back() != ':') out += ':';
  return true;
}

}  // namespace

bool HostPathConvert(std::string_view path, PathForm to, std::string& out) {
  if (path.empty() || path.size() >= PATH_MAX || path.find('\0') != std::string_view::npos)
    return false;
  std::string repaired;
  if (const size_t pair = path.find("/:"); pair != std::string_view::npos) {
    repaired.assign(path.substr(0, pair + 1));
    repaired.append(path.substr(pair + 2));
    path = repaired;
    if (path.empty()) return false;
  }
  bool converted;
  if (to == PathForm::kPosix) {
    if (path.find('/') != std::string_view::npos || path.find(':') == std::string_view::npos) {
      out.assign(path);
      return true;
    }
    converted = ColonToPosix(path, out);
  } else {
    if (path.find('/') == std::string_view::npos && path != "." && path != "..") {
      out.assign(path);
      return true;
    }
    converted = PosixToColon(path, out);
  }
  return converted && out.size() < PATH_MAX;
}

}  // namespace zelk
