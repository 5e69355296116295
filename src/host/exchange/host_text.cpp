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

namespace {

bool IsControl(uint32_t codePoint) {
  return (codePoint < 0x20 && codePoint != '\t') || (codePoint >= 0x7F && codePoint < 0xA0);
}

// The code point an internal code leaves as for the use; false for a code
// with no character (NUL, which codes 0 and 128 both stand for, has one).
bool OutgoingCodePoint(uint8_t code, HostTextUse use, uint32_t& codePoint) {
  const bool shown = use == HostTextUse::kClipboard || use == HostTextUse::kTitle;
  codePoint = shown ? kInternalCharacterSet[code] : HostTextCharacter(code);
  return codePoint != 0 || (code & 0x7F) == 0;
}

// What a use holds no NUL of, as its reason names it.
const char* HolderOfNoNul(HostTextUse use) {
  switch (use) {
    case HostTextUse::kPath: return "no file or folder name";
    case HostTextUse::kCommand: return "no command, argument or environment of a process";
    case HostTextUse::kClipboard: return "no text on the clipboard";
    case HostTextUse::kTitle: return "no window title";
    default: return nullptr;
  }
}

// Why the character at `index` (from 0) cannot go for the use; empty when
// it can.
std::string Refusal(uint8_t code, size_t index, HostTextUse use, uint32_t& codePoint) {
  const std::string which = "its character " + std::to_string(index + 1);
  if (!OutgoingCodePoint(code, use, codePoint))
    return "The text cannot go whole: " + which + " (⎕AV[⎕IO+" + std::to_string(code) +
           "]) has no Unicode equivalent.";
  if (use == HostTextUse::kLine && IsControl(codePoint))
    return "The text goes on one line of a header or a command, which " + which +
           " (the control character ⎕UCS " + std::to_string(codePoint) + ") would break.";
  if (codePoint == 0)
    if (const char* holder = HolderOfNoNul(use))
      return std::string("The text cannot go whole: ") + holder + " holds the NUL that is " +
             which + ".";
  return {};
}

}  // namespace

bool InternalToHostText(std::string_view internal, HostTextUse use, std::string& utf8,
                        std::string* why) {
  std::string out;
  out.reserve(internal.size() + internal.size() / 2);
  for (size_t k = 0; k < internal.size(); ++k) {
    uint32_t codePoint = 0;
    std::string refusal = Refusal(uint8_t(internal[k]), k, use, codePoint);
    if (!refusal.empty()) {
      if (why != nullptr) *why = std::move(refusal);
      return false;
    }
    AppendUtf8(out, codePoint);
  }
  utf8 = std::move(out);
  return true;
}

std::string InternalToHostTextMarked(std::string_view internal, HostTextUse use) {
  std::string out;
  out.reserve(internal.size() + internal.size() / 2);
  for (size_t k = 0; k < internal.size(); ++k) {
    uint32_t codePoint = 0;
    AppendUtf8(out, Refusal(uint8_t(internal[k]), k, use, codePoint).empty()
                        ? codePoint
                        : kReplacementCharacter);
  }
  return out;
}

bool InternalToHostText(const uint8_t* text, size_t length, std::string& out) {
  return InternalToHostText(std::string_view(reinterpret_cast<const char*>(text), length),
                            HostTextUse::kPath, out);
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
