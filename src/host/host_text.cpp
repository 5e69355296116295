// Host text in UTF-8 and the internal character set.
#include "host/host_text.h"

#include "interpreter/engine/charset.h"
#include "interpreter/sysfn/unicode_map.h"

namespace zelk {

namespace {

void AppendCodePoint(std::string& out, uint32_t u) {
  if (u < 0x80) {
    out += char(u);
  } else if (u < 0x800) {
    out += char(0xC0 | u >> 6);
    out += char(0x80 | (u & 0x3F));
  } else {
    out += char(0xE0 | u >> 12);
    out += char(0x80 | (u >> 6 & 0x3F));
    out += char(0x80 | (u & 0x3F));
  }
}

// One character from the front of `text`; `used` bytes taken.  Anything
// but a well-formed sequence of a scalar value takes one byte and gives a
// code point with no internal character.
uint32_t NextCodePoint(std::string_view text, size_t& used) {
  constexpr uint32_t kNone = 0xFFFD;
  used = 1;
  const uint8_t lead = uint8_t(text[0]);
  if (lead < 0x80) return lead;
  const int length = lead >= 0xF5 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || text.size() < size_t(length)) return kNone;
  uint32_t u = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    const uint8_t b = uint8_t(text[size_t(i)]);
    if ((b & 0xC0) != 0x80) return kNone;
    u = u << 6 | (b & 0x3F);
  }
  const uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (u < least || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return kNone;
  used = size_t(length);
  return u;
}

}  // namespace

bool InternalToHostText(const uint8_t* text, size_t length, std::string& out) {
  out.clear();
  for (size_t i = 0; i < length; ++i) {
    const uint16_t u = kInternalCharacterSet[text[i]];
    if (u == 0) return false;
    AppendCodePoint(out, u);
  }
  return true;
}

std::string HostTextToInternal(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    size_t used = 0;
    out += char(UnicodeToInternalChar(NextCodePoint(text, used)));
    text.remove_prefix(used);
  }
  return out;
}

}  // namespace zelk
