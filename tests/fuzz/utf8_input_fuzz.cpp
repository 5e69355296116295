// Feeds arbitrary bytes to the terminal's UTF-8 line reader: it must take
// every byte, never read past the input, and produce only characters that
// translate back to well-formed UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "terminal/utf8_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  size_t position = 0;
  while (position < bytes.size()) {
    size_t used = 0;
    const uint32_t codePoint = zelk::DecodeUtf8(bytes.substr(position), used);
    if (used == 0 || used > 4 || codePoint > 0x10FFFF) std::abort();
    position += used;
  }
  const std::string internal = zelk::Utf8LineToInternal(bytes);
  if (internal.size() > size) std::abort();
  const std::string shown = zelk::InternalToUtf8(internal);
  // What is shown must decode without a single replacement.
  for (size_t p = 0; p < shown.size();) {
    size_t used = 0;
    if (zelk::DecodeUtf8(std::string_view(shown).substr(p), used) == zelk::kReplacementCharacter &&
        used == 1 && uint8_t(shown[p]) >= 0x80 && shown.compare(p, 3, "\xEF\xBF\xBD") != 0)
      std::abort();
    p += used;
  }
  return 0;
}
