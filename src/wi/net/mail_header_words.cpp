// Encoded words in mail headers, both ways.
#include "wi/net/mail_header_words.h"

#include "base/charset.h"
#include "host/exchange/host_text.h"
#include "wi/net/mail_base64.h"
#include "wi/net/web_text.h"

namespace zelk {
namespace {

constexpr size_t kLongestEncodedWord = 75;

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (uint8_t(c) >= 0x80) return false;
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool OnlyBlanks(std::string_view text) {
  for (char c : text)
    if (!IsBlank(c)) return false;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes of a Q-encoded text: "_" is a blank, "=" and two hex digits a
// byte; false for an "=" without them.
bool QDecode(std::string_view text, std::string& bytes) {
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '_') {
      bytes += ' ';
    } else if (text[k] != '=') {
      bytes += text[k];
    } else if (k + 2 < text.size() && HexDigit(text[k + 1]) >= 0 && HexDigit(text[k + 2]) >= 0) {
      bytes += char(HexDigit(text[k + 1]) * 16 + HexDigit(text[k + 2]));
      k += 2;
    } else {
      return false;
    }
  }
  return true;
}

// An encoded word at `at` of the value: its length and its text in internal
// characters, or 0 when what begins there is not one.
size_t ReadEncodedWord(std::string_view value, size_t at, std::string& text) {
  if (value.substr(at, 2) != "=?") return 0;
  const size_t charsetEnd = value.find('?', at + 2);
  if (charsetEnd == std::string_view::npos || charsetEnd + 3 > value.size() ||
      value[charsetEnd + 2] != '?')
    return 0;
  const size_t textEnd = value.find("?=", charsetEnd + 3);
  if (textEnd == std::string_view::npos) return 0;
  std::string_view charset = value.substr(at + 2, charsetEnd - at - 2);
  // A language after "*" (RFC 2231) names no charset.
  charset = charset.substr(0, charset.find('*'));
  const char encoding = value[charsetEnd + 1];
  const std::string_view encoded = value.substr(charsetEnd + 3, textEnd - charsetEnd - 3);
  if (charset.empty()) return 0;
  for (char c : encoded)
    if (IsBlank(c) || uint8_t(c) < 0x21 || uint8_t(c) > 0x7E) return 0;
  std::string bytes;
  if (encoding == 'B' || encoding == 'b') {
    bytes = Base64Decode(encoded);
  } else if (encoding == 'Q' || encoding == 'q') {
    if (!QDecode(encoded, bytes)) return 0;
  } else {
    return 0;
  }
  text = WebTextToInternal(bytes, charset);
  return textEnd + 2 - at;
}

// The longest front of the UTF-8 text whose encoded word fits, a
// character never split; at least one character.
size_t FrontThatFits(std::string_view utf8, size_t room) {
  size_t end = 0;
  while (end < utf8.size()) {
    size_t used = 1;
    DecodeUtf8(utf8.substr(end), used);
    const size_t next = end + used;
    if (end > 0 && (next + 2) / 3 * 4 > room) break;
    end = next;
  }
  return end;
}

}  // namespace

std::string DecodeMailHeaderWords(std::string_view value) {
  std::string out;
  std::string_view pending;  // raw text not read yet
  size_t rawFrom = 0;
  bool afterWord = false;
  for (size_t at = 0; at < value.size();) {
    std::string word;
    const size_t length = value[at] == '=' ? ReadEncodedWord(value, at, word) : 0;
    if (length == 0) {
      ++at;
      continue;
    }
    pending = value.substr(rawFrom, at - rawFrom);
    // Blanks between two encoded words are only where a line was folded.
    if (!(afterWord && OnlyBlanks(pending))) out += WebTextToInternal(pending, {});
    out += word;
    at += length;
    rawFrom = at;
    afterWord = true;
  }
  out += WebTextToInternal(value.substr(rawFrom), {});
  return out;
}

std::string DecodeMailHeaderText(std::string_view value) {
  std::string text = DecodeMailHeaderWords(value);
  for (char& c : text) {
    const uint16_t u = kInternalCharacterSet[uint8_t(c)];
    if (u < 0x20 || (u >= 0x7F && u < 0xA0)) c = char(ch::kBlank);
  }
  return text;
}

std::string EncodeMailHeaderWords(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  static constexpr std::string_view kOpen = "=?utf-8?B?", kClose = "?=";
  const size_t room = kLongestEncodedWord - kOpen.size() - kClose.size();
  std::string out;
  while (!utf8.empty()) {
    const size_t take = FrontThatFits(utf8, room);
    if (!out.empty()) out += "\r\n ";
    out += kOpen;
    out += Base64Encode(utf8.substr(0, take), false, false);
    out += kClose;
    utf8.remove_prefix(take);
  }
  return out;
}

std::string EncodeMailAddressList(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  std::string out;
  while (true) {
    const size_t comma = utf8.find(',');
    std::string_view address = utf8.substr(0, comma);
    // The display name before the address in angle brackets; an address
    // without brackets has none.
    const size_t open = address.find('<');
    if (open != std::string_view::npos && !IsAscii(address.substr(0, open))) {
      std::string_view name = address.substr(0, open);
      size_t lead = 0;
      while (lead < name.size() && IsBlank(name[lead])) ++lead;
      size_t end = name.size();
      while (end > lead && IsBlank(name[end - 1])) --end;
      std::string_view inner = name.substr(lead, end - lead);
      if (inner.size() >= 2 && inner.front() == '"' && inner.back() == '"')
        inner = inner.substr(1, inner.size() - 2);
      out += std::string(name.substr(0, lead)) + EncodeMailHeaderWords(inner) + " " +
             std::string(address.substr(open));
    } else {
      out += address;
    }
    if (comma == std::string_view::npos) break;
    out += ',';
    utf8.remove_prefix(comma + 1);
  }
  return out;
}

}  // namespace zelk
