// Names read as text: a path's extension, and letters compared without
// their case (the ASCII letters; every other byte only as itself).
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>

namespace zelk {

// Whether `a` and `b` are the same text but for the case of their letters.
inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y));
         });
}

// The extension of the last part of a path: what follows its last dot,
// empty when it has none (or ends with one).
inline std::string_view ExtensionOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

}  // namespace zelk
