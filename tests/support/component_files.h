// Component files for tests: a temporary folder, the host services, a tie
// table and an engine over them (with a fault-injecting layer between), names
// in the internal character set, small array objects with distinct contents,
// and helpers that run the tied-file entry points.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/host_files.h"
#include "interpreter/engine/header.h"
#include "interpreter/files/component_format.h"
#include "interpreter/files/tied_file_entries.h"
#include "interpreter/sysfn/unicode_map.h"
#include "support/component_file_checker.h"
#include "support/faulty_host_files.h"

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

inline Bytes ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteWholeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A task's component-file layer over a temporary folder.
class ComponentFileHarness {
 public:
  ComponentFileHarness()
      : real_(nullptr, HostFileTiming{2, 1, 1}), faulty_(real_), ties_(faulty_, nullptr),
        engine_(ties_) {
    char pattern[] = "/tmp/zelk-compfile-XXXXXX";
    folder_ = mkdtemp(pattern);
    engine_.SetClock(FixedClock);
  }
  ~ComponentFileHarness() {
    ties_.UntieAllComponentFiles();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Date 3 February 2024 and time 10:11:12, so that files come out the same.
  static uint32_t FixedClock(uint32_t& time) {
    time = 101112;
    return 20324;
  }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  Bytes Name(const std::string& name) const { return InternalName(Path(name)); }

  FileEngine& engine() { return engine_; }
  ComponentTieTable& ties() { return ties_; }
  FaultyHostFiles& faults() { return faulty_; }
  PosixHostFiles& host() { return real_; }

  int Create(const std::string& name, int32_t tie) {
    const Bytes n = Name(name);
    return FileEngineCreate(engine_, user, n.data(), uint32_t(n.size()), tie);
  }
  int Tie(const std::string& name, int32_t tie, bool shared = false, int32_t passnumber = 0) {
    const Bytes n = Name(name);
    return FileEngineTie(engine_, user, n.data(), uint32_t(n.size()), tie, shared, passnumber);
  }
  TiedCall Call(int32_t tie, int32_t passnumber = 0) const { return TiedCall{user, tie, passnumber}; }

  // Writes component `component` (0 appends); answers the error code.
  int Write(int32_t tie, int32_t component, const std::string& text, int32_t passnumber = 0) {
    const Bytes object = CharacterVector(text);
    int32_t last = 0;
    return FileEngineWriteTied(engine_, Call(tie, passnumber), component, object.data(),
                               uint32_t(object.size()), last);
  }
  int Append(int32_t tie, const std::string& text) { return Write(tie, 0, text); }

  // The text of a component, or "#" and the error code.
  std::string Read(int32_t tie, int32_t component, int32_t passnumber = 0) {
    Bytes area(1 << 20);
    ComponentRead read;
    const int code = FileEngineReadTied(engine_, Call(tie, passnumber), component, area.data(),
                                        area.size(), read);
    if (code != 0) return Numbered("#", code);
    return VectorText(area.data());
  }

  // The file-information words (FileEngineFileInfo).
  std::vector<uint32_t> Info(int32_t tie) {
    uint32_t words[16] = {};
    const int code = FileEngineFileInfo(engine_, Call(tie), 0, reinterpret_cast<uint8_t*>(words), 512);
    EXPECT_EQ(code, 0);
    return std::vector<uint32_t>(words, words + 16);
  }
  // First visible component number and one past the last.
  std::pair<uint32_t, uint32_t> Range(int32_t tie) {
    const auto info = Info(tie);
    return {info[12] + 1, info[12] + 1 + info[3]};
  }
  // Every visible component's text in order.
  std::vector<std::string> Contents(int32_t tie) {
    std::vector<std::string> texts;
    const auto [first, end] = Range(tie);
    for (uint32_t k = first; k < end; ++k) texts.push_back(Read(tie, int32_t(k)));
    return texts;
  }

  Bytes FileBytes(const std::string& name) const { return ReadWholeFile(Path(name)); }

  uint32_t user = compfile::kTiedFileUser;

 private:
  std::string folder_;
  PosixHostFiles real_;
  FaultyHostFiles faulty_;
  ComponentTieTable ties_;
  FileEngine engine_;
};

// A big-endian word of a file's bytes.
inline uint32_t FileWord(const Bytes& bytes, uint64_t block, int word) {
  const uint64_t at = block * compfile::kBlockBytes + 4 * uint64_t(word);
  return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
         bytes[at + 3];
}

}  // namespace zelk::test
