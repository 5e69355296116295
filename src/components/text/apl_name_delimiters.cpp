// The character classes of APL names, through the internal character set.
#include "components/text/apl_name_delimiters.h"

#include <array>
#include <cstddef>

#include "base/unicode_map.h"
#include "host/exchange/char_translation.h"

namespace zelk {

namespace {

enum Class : uint8_t { kOther, kLetter, kDigit, kMark, kQuad };

const std::array<uint8_t, 256>& Classes() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
      uint16_t u = InternalCharToUnicode(ScreenToInternalChar(uint8_t(c)));
      if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == 0x2206 || u == 0x2359) {
        t[size_t(c)] = kLetter;
      } else if (u >= '0' && u <= '9') {
        t[size_t(c)] = kDigit;
      } else if (u == '_' || u == 0x00AF) {
        t[size_t(c)] = kMark;
      } else if (u == 0x2395) {
        t[size_t(c)] = kQuad;
      }
    }
    return t;
  }();
  return table;
}

}  // namespace

bool IsHostNameLetter(uint8_t host) { return Classes()[host] == kLetter; }
bool IsHostNameDigit(uint8_t host) { return Classes()[host] == kDigit; }
bool IsHostNameMark(uint8_t host) { return Classes()[host] == kMark; }
bool IsHostQuad(uint8_t host) { return Classes()[host] == kQuad; }

bool IsNameDelimiter(const uint8_t* text, int32_t position, int32_t length) {
  return IsNameDelimiterAt([text](int32_t i) { return text[i]; }, position, length);
}

}  // namespace zelk
