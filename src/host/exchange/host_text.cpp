// Host text in UTF-8 and the internal character set.
#include "host/exchange/host_text.h"

#include "base/charset.h"
#include "base/unicode_map.h"
#include "host/exchange/char_translation.h"

namespace zelk {

namespace {

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

uint32_t DecodeUtf8(std::string_view bytes, size_t& used) {
  used = bytes.empty() ? 0 : 1;
  if (bytes.empty()) return kReplacementCharacter;
  const uint8_t lead = uint8_t(bytes[0]);
  if (lead < 0x80) return lead;
  int length = 0;
  uint32_t codePoint = 0;
  uint32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, codePoint = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, codePoint = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, codePoint = lead & 0x07, minimum = 0x10000;
  } else {
    return kReplacementCharacter;  // a continuation byte or 0xF8-0xFF
  }
  if (bytes.size() < size_t(length)) return kReplacementCharacter;
  for (int i = 1; i < length; ++i) {
    const uint8_t b = uint8_t(bytes[size_t(i)]);
    if (!IsContinuation(b)) return kReplacementCharacter;
    codePoint = codePoint << 6 | (b & 0x3F);
  }
  if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    return kReplacementCharacter;
  used = size_t(length);
  return codePoint;
}

void AppendUtf8(std::string& out, uint32_t codePoint) {
  if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    codePoint = kReplacementCharacter;
  if (codePoint < 0x80) {
    out += char(codePoint);
  } else if (codePoint < 0x800) {
    out += char(0xC0 | codePoint >> 6);
    out += char(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += char(0xE0 | codePoint >> 12);
    out += char(0x80 | (codePoint >> 6 & 0x3F));
    out += char(0x80 | (codePoint & 0x3F));
  } else {
    out += char(0xF0 | codePoint >> 18);
    out += char(0x80 | (codePoint >> 12 & 0x3F));
    out += char(0x80 | (codePoint >> 6 & 0x3F));
    out += char(0x80 | (codePoint & 0x3F));
  }
}

std::string InternalToUtf8(std::string_view internal) {
  std::string out;
  out.reserve(internal.size() * 2);
  for (char c : internal) AppendUtf8(out, InternalCharToUnicode(uint8_t(c)));
  return out;
}

std::string MessageTextAsUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const uint8_t byte = uint8_t(text[at]);
    size_t used = 1;
    // A malformed sequence is taken one byte at a time.
    if (byte >= 0x80) DecodeUtf8(text.substr(at), used);
    if (byte < 0x80 || used > 1) {
      out.append(text.substr(at, used));
    } else {
      const uint16_t unicode = InternalCharToUnicode(ScreenToInternalChar(byte));
      AppendUtf8(out, unicode >= 0x20 ? unicode : uint32_t('?'));
      used = 1;
    }
    at += used;
  }
  return out;
}

std::string InternalToHostUtf8(std::string_view internal) {
  std::string out;
  out.reserve(internal.size() * 2);
  for (char c : internal) {
    const uint16_t u = HostTextCharacter(uint8_t(c));
    AppendUtf8(out, u == 0 ? uint16_t(' ') : u);
  }
  return out;
}

bool InternalToHostText(const uint8_t* text, size_t length, std::string& out) {
  out.clear();
  for (size_t i = 0; i < length; ++i) {
    const uint16_t u = HostTextCharacter(text[i]);
    if (u == 0) return false;
    AppendUtf8(out, u);
  }
  return true;
}

std::string HostTextToInternal(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    size_t used = 0;
    out += char(UnicodeToInternalChar(DecodeUtf8(text, used)));
    text.remove_prefix(used);
  }
  return out;
}

}  // namespace zelk
