// Objects and bytes for component-file tests: names in the internal
// character set, small array objects with distinct contents, access
// matrices, whole files and their big-endian words.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/unicode_map.h"
#include "interpreter/engine/header.h"
#include "interpreter/files/component_format.h"

namespace zelk::test {

using Bytes = std::vector<uint8_t>;

// "c12": a short distinct text for component i.
inline std::string Numbered(const char* prefix, int i) {
  std::string text(prefix);
  text += std::to_string(i);
  return text;
}

// A file name (host text, ASCII) in the internal character set.
inline Bytes InternalName(const std::string& text) {
  Bytes name;
  for (unsigned char c : text) name.push_back(UnicodeToInternalChar(c));
  return name;
}

// A character vector as a heap object: tag word, length word, type and rank
// word, its one shape word, the characters padded to a word.
inline Bytes CharacterVector(const std::string& text) {
  const uint32_t length = 16 + (uint32_t(text.size()) + 3) / 4 * 4;
  Bytes object(length, 0);
  std::memcpy(&object[obj::kSize], &length, 4);
  object[obj::kType] = etype::kCharacter;
  const uint16_t rankBytes = 4;
  std::memcpy(&object[obj::kRankBytes], &rankBytes, 2);
  const uint32_t count = uint32_t(text.size());
  std::memcpy(&object[obj::kShape], &count, 4);
  std::memcpy(&object[16], text.data(), text.size());
  return object;
}

// The characters of a character vector read back from a file.
inline std::string VectorText(const uint8_t* object) {
  uint32_t count;
  std::memcpy(&count, object + obj::kShape, 4);
  return std::string(reinterpret_cast<const char*>(object + 16), count);
}

// An integer matrix object of 2 or 3 columns, as an access matrix is given.
inline Bytes AccessMatrix(const std::vector<std::vector<uint32_t>>& rows, uint32_t columns) {
  const uint32_t length = 20 + 4 * columns * uint32_t(rows.size());
  Bytes object(length, 0);
  auto put = [&object](size_t at, uint32_t w) { std::memcpy(&object[at], &w, 4); };
  put(4, length);
  put(8, compfile::amat::kIntegerMatrixType);
  put(12, uint32_t(rows.size()));
  put(16, columns);
  size_t at = 20;
  for (const auto& row : rows)
    for (uint32_t c = 0; c < columns; ++c, at += 4) put(at, row[c]);
  return object;
}

inline Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  Bytes bytes(size_t(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  return bytes;
}

inline void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A big-endian word of a file's bytes.
inline uint32_t FileWord(const Bytes& bytes, uint64_t block, int word) {
  const uint64_t at = block * compfile::kBlockBytes + 4 * uint64_t(word);
  return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
         bytes[at + 3];
}

}  // namespace zelk::test
