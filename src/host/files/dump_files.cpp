// Dump files created exclusively under the first free number.
#include "host/files/dump_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace zelk {

namespace {

// Numbers tried before giving up: a folder full of dumps is no reason to
// search for ever.
constexpr int kMostDumps = 10000;

bool WriteWhole(int descriptor, std::span<const uint8_t> part, const DumpWriter& write) {
  size_t done = 0;
  while (done < part.size()) {
    const ssize_t n = write ? write(descriptor, part.data() + done, part.size() - done)
                            : ::write(descriptor, part.data() + done, part.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

std::optional<std::string> WriteDumpFile(const std::string& folder,
                                         std::span<const std::span<const uint8_t>> parts,
                                         const DumpWriter& write) {
  for (int number = 0; number < kMostDumps; ++number) {
    const std::string path = folder + "ravarud" + std::to_string(number) + ".dmp";
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) {
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    bool whole = true;
    for (std::span<const uint8_t> part : parts) whole = whole && WriteWhole(descriptor, part, write);
    whole = fsync(descriptor) == 0 && whole;
    whole = close(descriptor) == 0 && whole;
    if (!whole) {
      unlink(path.c_str());
      return std::nullopt;
    }
    return path;
  }
  return std::nullopt;
}

}  // namespace zelk
