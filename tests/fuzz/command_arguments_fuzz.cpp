// Random command lines read by every argument form: the reader must never
// read past the line, and what it accepts must keep its limits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "interpreter/engine/command_entry.h"

namespace {

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "command arguments fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zelk;
  if (size < 2) return 0;
  const uint16_t flags = uint16_t(data[0] | (data[1] << 8));
  // The line in a buffer of its own size, so that a read past it is caught.
  const std::vector<uint8_t> line(data + 2, data + size);
  CommandArguments a;
  const CommandForm form = ReadCommandArguments(flags, line.data(), uint32_t(line.size()), a);
  if (form == CommandForm::kMalformed || form == CommandForm::kBare) return 0;
  Require(a.number >= 0 && a.library >= 0, "a negative number accepted");
  Require(a.size <= kLargestClearSize, "a size above the cap");
  Require(a.name.size() <= size_t(kMaxCommandName), "a name longer than 30");
  Require(a.path.size() <= size_t(kMaxCommandPath), "a path longer than 254");
  Require((a.key[kWorkspaceKeyBytes - 1] & kKeyMarkerBit) == 0, "a key with its marker bit");
  Require(a.list.size() <= line.size(), "a list longer than the line");
  return 0;
}
