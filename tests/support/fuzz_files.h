// The file a fuzz target writes each input to before a command reads it:
// private to the process (made once by mkstemp) and written afresh.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zelk::test {

// A new empty file from a template ending in XXXXXX; the run stops when none
// can be made.
inline std::string MakePrivateFuzzFile(std::string pathTemplate) {
  const int fd = mkstemp(pathTemplate.data());
  if (fd < 0) std::abort();
  close(fd);
  return pathTemplate;
}

inline void WriteFuzzFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) std::abort();
  if (size != 0 && std::fwrite(data, 1, size, out) != size) std::abort();
  std::fclose(out);
}

}  // namespace zelk::test
