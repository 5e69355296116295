// Web text into internal characters.
#include "wi/net/web_text.h"

#include <iconv.h>

#include <array>
#include <cerrno>

#include "base/unicode_map.h"
#include "host/exchange/host_text.h"

namespace zelk {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

// Windows-1252 at 0x80 to 0x9F (0: no character); the rest is Latin-1.
constexpr std::array<uint16_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

enum class Decoding { kUtf8, kWindows1252, kConverter };

Decoding DecodingOf(const std::string& label) {
  static constexpr std::string_view kUtf8Labels[] = {"utf-8", "utf8", "unicode-1-1-utf-8"};
  static constexpr std::string_view kLatinLabels[] = {
      "iso-8859-1", "iso8859-1", "iso_8859-1", "iso-ir-100", "latin1", "l1",      "us-ascii",
      "ascii",      "ansi_x3.4-1968", "windows-1252", "cp1252", "x-cp1252", "cp819", "ibm819"};
  for (std::string_view l : kUtf8Labels)
    if (label == l) return Decoding::kUtf8;
  for (std::string_view l : kLatinLabels)
    if (label == l) return Decoding::kWindows1252;
  return Decoding::kConverter;
}

uint8_t InternalOf(uint32_t codePoint) {
  return codePoint <= 0xFFFF ? UnicodeToInternalTable()[codePoint] : kWebTextSubstitute;
}

void AppendUtf8Text(std::string& out, std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  out.reserve(out.size() + bytes.size());
  while (!bytes.empty()) {
    if (uint8_t(bytes[0]) < 0x80) {
      out += char(InternalOf(uint8_t(bytes[0])));
      bytes.remove_prefix(1);
      continue;
    }
    size_t used = 1;
    const uint32_t codePoint = DecodeUtf8(bytes, used);
    out += char(codePoint == kReplacementCharacter ? kWebTextSubstitute : InternalOf(codePoint));
    bytes.remove_prefix(used);
  }
}

void AppendWindows1252Text(std::string& out, std::string_view bytes) {
  out.reserve(out.size() + bytes.size());
  for (char c : bytes) {
    const uint8_t b = uint8_t(c);
    const uint32_t codePoint = b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : b;
    out += char(codePoint == 0 ? kWebTextSubstitute : InternalOf(codePoint));
  }
}

// Through the system's converter into UTF-8; false when it does not know
// the label.  A byte sequence it cannot read becomes U+FFFD and the reading
// goes on after it.
bool ConvertToUtf8(std::string_view bytes, const std::string& label, std::string& utf8) {
  // Only what a charset label is made of reaches the converter.
  if (label.empty() || label.size() > 40) return false;
  for (char c : label)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
          c == ':'))
      return false;
  iconv_t converter = iconv_open("UTF-8", label.c_str());
  if (converter == iconv_t(-1)) return false;
  utf8.clear();
  char buffer[4096];
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* at = buffer;
    size_t room = sizeof buffer;
    const size_t done = iconv(converter, &in, &inLeft, &at, &room);
    utf8.append(buffer, size_t(at - buffer));
    if (done != size_t(-1)) break;
    if (errno == E2BIG) continue;
    // An invalid or cut-off sequence: one byte of it goes.
    utf8 += "\xEF\xBF\xBD";
    ++in;
    --inLeft;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
  }
  // A state to close (a shift sequence) writes its last bytes.
  char* at = buffer;
  size_t room = sizeof buffer;
  iconv(converter, nullptr, nullptr, &at, &room);
  utf8.append(buffer, size_t(at - buffer));
  iconv_close(converter);
  return true;
}

bool AppendConvertedText(std::string& out, std::string_view bytes, const std::string& label) {
  std::string utf8;
  if (!ConvertToUtf8(bytes, label, utf8)) return false;
  AppendUtf8Text(out, utf8);
  return true;
}

void AppendWindows1252Utf8(std::string& out, std::string_view bytes) {
  for (const char c : bytes) {
    const uint8_t b = uint8_t(c);
    const uint32_t codePoint = b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : b;
    AppendUtf8(out, codePoint == 0 ? kReplacementCharacter : codePoint);
  }
}

}  // namespace

std::string ContentTypeCharset(std::string_view contentType) {
  size_t at = contentType.find(';');
  while (at != std::string_view::npos) {
    std::string_view parameter = contentType.substr(at + 1);
    const size_t next = parameter.find(';');
    parameter = parameter.substr(0, next);
    at = next == std::string_view::npos ? next : at + 1 + next;
    while (!parameter.empty() && (parameter.front() == ' ' || parameter.front() == '\t'))
      parameter.remove_prefix(1);
    const size_t equals = parameter.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view name = parameter.substr(0, equals);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    if (Lowered(name) != "charset") continue;
    std::string_view value = parameter.substr(equals + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    return Lowered(value);
  }
  return {};
}

bool IsWellFormedUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    if (uint8_t(bytes[0]) < 0x80) {
      bytes.remove_prefix(1);
      continue;
    }
    size_t used = 1;
    if (DecodeUtf8(bytes, used) == kReplacementCharacter &&
        bytes.substr(0, 3) != "\xEF\xBF\xBD")
      return false;
    bytes.remove_prefix(used);
  }
  return true;
}

std::string WebTextToInternal(std::string_view bytes, std::string_view charset) {
  const std::string label = Lowered(charset);
  std::string out;
  switch (DecodingOf(label)) {
    case Decoding::kUtf8:
      AppendUtf8Text(out, bytes);
      return out;
    case Decoding::kWindows1252:
      AppendWindows1252Text(out, bytes);
      return out;
    case Decoding::kConverter:
      if (AppendConvertedText(out, bytes, label)) return out;
      break;
  }
  // Undeclared, or a label nobody knows.
  if (IsWellFormedUtf8(bytes))
    AppendUtf8Text(out, bytes);
  else
    AppendWindows1252Text(out, bytes);
  return out;
}

std::optional<std::string> CharsetTextToUtf8(std::string_view bytes, std::string_view charset) {
  const std::string label = Lowered(charset);
  std::string utf8;
  switch (DecodingOf(label)) {
    case Decoding::kUtf8: return std::string(bytes);
    case Decoding::kWindows1252: AppendWindows1252Utf8(utf8, bytes); return utf8;
    case Decoding::kConverter:
      if (ConvertToUtf8(bytes, label, utf8)) return utf8;
      break;
  }
  return std::nullopt;
}

std::string CrLfToCr(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t k = 0; k < text.size(); ++k) {
    out += text[k];
    if (text[k] == char(ch::kNewline) && k + 1 < text.size() && text[k + 1] == char(ch::kLineFeed))
      ++k;
  }
  return out;
}

}  // namespace zelk
