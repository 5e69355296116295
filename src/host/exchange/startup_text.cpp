#include "host/exchange/startup_text.h"

#include <cstdio>

namespace zelk {
namespace {

constexpr uint64_t kKilobyte = 1024;
constexpr uint64_t kLargestKilobyteSize = 1023;    // up to here the size is in KB
constexpr uint64_t kLargestFractionSize = 102399;  // up to here in MB with a fraction

}  // namespace

std::string WorkspaceSizeText(uint64_t bytes) {
  const uint64_t kb = bytes / kKilobyte;
  char text[64];
  if (kb <= kLargestKilobyteSize)
    std::snprintf(text, sizeof text, "WS Size = %lluKB", static_cast<unsigned long long>(kb));
  else if (kb <= kLargestFractionSize)
    std::snprintf(text, sizeof text, "WS Size = %1.1fMB", double(kb) / 1024.0);
  else
    std::snprintf(text, sizeof text, "WS Size = %lluMB", static_cast<unsigned long long>(kb >> 10));
  return text;
}

std::string SizeAndVersionLine(uint64_t bytes, const char* version) {
  int numbers[3] = {0, 0, 0};
  std::sscanf(version, "%d.%d.%d", &numbers[0], &numbers[1], &numbers[2]);
  char text[64];
  std::snprintf(text, sizeof text, ", Version = %d.%d.%d", numbers[0], numbers[1], numbers[2]);
  return WorkspaceSizeText(bytes) + text;
}

}  // namespace zelk
