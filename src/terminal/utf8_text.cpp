// UTF-8 decoding and encoding for the terminal.
#include "terminal/utf8_text.h"

#include "interpreter/engine/charset.h"
#include "interpreter/sysfn/unicode_map.h"

namespace zelk {
namespace {

constexpr uint32_t kTab = 9;
constexpr uint32_t kLineFeed = 10;
constexpr uint32_t kCarriageReturn = 13;
constexpr uint32_t kFirstPrintable = 32;
constexpr uint32_t kDelete = 127;
constexpr uint32_t kLastControl = 0x9F;  // the C1 controls end here
constexpr uint32_t kLineSeparator = 0x2028;
constexpr uint32_t kParagraphSeparator = 0x2029;
constexpr uint8_t kBlank = 32;

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

bool IsControl(uint32_t codePoint) {
  return codePoint < kFirstPrintable || (codePoint >= kDelete && codePoint <= kLastControl);
}

// Runs `each` on every code point of the bytes, malformed ones as the
// replacement character.
template <typename Each>
void ForEachCodePoint(std::string_view bytes, Each each) {
  while (!bytes.empty()) {
    size_t used = 0;
    each(DecodeUtf8(bytes, used));
    bytes.remove_prefix(used);
  }
}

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

bool EndsTypedLine(uint32_t codePoint) {
  return codePoint == kLineFeed || codePoint == kCarriageReturn || codePoint == kLineSeparator ||
         codePoint == kParagraphSeparator;
}

uint8_t TypedCharToInternal(uint32_t codePoint) {
  if (codePoint == kTab) return kBlank;
  if (IsControl(codePoint) || codePoint == kLineSeparator || codePoint == kParagraphSeparator ||
      codePoint == kReplacementCharacter)
    return ch::kUnreadable;
  uint8_t code = 0;
  return FindInternalChar(codePoint, code) ? code : ch::kUnreadable;
}

std::string Utf8LineToInternal(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  ForEachCodePoint(bytes, [&](uint32_t codePoint) { out += char(TypedCharToInternal(codePoint)); });
  return out;
}

std::string CodePointsToInternal(const uint32_t* codePoints, size_t count) {
  std::string out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) out += char(TypedCharToInternal(codePoints[i]));
  return out;
}

std::string Utf8LineAsShown(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  ForEachCodePoint(bytes, [&](uint32_t codePoint) {
    const uint8_t code = TypedCharToInternal(codePoint);
    if (code != ch::kUnreadable)
      AppendUtf8(out, InternalCharToUnicode(code));
    else
      AppendUtf8(out, IsControl(codePoint) || EndsTypedLine(codePoint) ? kReplacementCharacter
                                                                        : codePoint);
  });
  return out;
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

}  // namespace zelk
