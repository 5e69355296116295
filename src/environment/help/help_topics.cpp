// Finding the help topic of an APL token.  The first character of the
// token chooses one table; no other table is tried.
#include "environment/help/help_topics.h"

#include <cstdint>
#include <string>

#include "base/unicode_map.h"
#include "host/exchange/host_text.h"

namespace zelk {

namespace {

constexpr size_t kLongestToken = 30;
constexpr std::string_view kQuad = "\u2395";

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = UpperAscii(c);
  return u;
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool FindExact(std::span<const HelpTopicRow> rows, std::string_view key, HelpTopic* found) {
  for (const HelpTopicRow& row : rows) {
    if (key == row.key) {
      *found = {row.description, row.topic};
      return true;
    }
  }
  return false;
}

bool FindIgnoringCase(std::span<const HelpTopicRow> rows, std::string_view key, HelpTopic* found) {
  std::string upper = Upper(key);
  for (const HelpTopicRow& row : rows) {
    if (upper == Upper(row.key)) {
      *found = {row.description, row.topic};
      return true;
    }
  }
  return false;
}

// The one code point `w` holds, or false when it holds more or is malformed.
bool SingleCodePoint(std::string_view w, uint32_t* cp) {
  size_t used = 0;
  *cp = DecodeUtf8(w, used);
  return used == w.size() && *cp != kReplacementCharacter;
}

bool IsInternalLetter(uint8_t code) {
  return (code >= 0x61 && code <= 0x7B) || (code >= 0xE1 && code <= 0xFB);
}

bool FindSymbol(std::string_view w, HelpTopic* found) {
  uint32_t cp = 0;
  uint8_t code = 0;
  if (!SingleCodePoint(w, &cp) || !FindInternalChar(cp, code) || IsInternalLetter(code))
    return false;
  for (const HelpSymbolRow& row : HelpTables().symbols) {
    uint8_t rowCode = 0;
    if (FindInternalChar(row.symbol, rowCode) && rowCode == code) {
      *found = {row.description, row.topic};
      return true;
    }
  }
  return false;
}

}  // namespace

bool FindHelpTopic(std::string_view text, HelpTopic* found) {
  size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  std::string_view w = text.substr(start);
  w = w.substr(0, std::min(w.find(' '), w.size()));
  // A NUL ends the token as it ends the text.
  w = w.substr(0, std::min(w.find('\0'), w.size()));
  w = w.substr(0, std::min(w.size(), kLongestToken));
  if (w.empty()) return false;
  const HelpTopicTables& tables = HelpTables();
  if (w.size() > kQuad.size() && w.substr(0, kQuad.size()) == kQuad) {
    std::string_view rest = w.substr(kQuad.size());
    if (rest == "a" || rest == "A") return FindExact(tables.systemNames, rest, found);
    return FindExact(tables.systemNames, Upper(rest), found);
  }
  if (w.size() > 1 && w[0] == ')') return FindExact(tables.commands, Upper(w.substr(1)), found);
  if (w.size() > 1 && w[0] == ':') return FindExact(tables.controlKeywords, Upper(w.substr(1)), found);
  if (w.size() > 1 && w[0] == '\'' && IsAsciiLetter(w[1])) {
    std::string_view name = w.substr(1);
    if (name.back() == '\'') name.remove_suffix(1);
    return FindIgnoringCase(tables.windowingNames, name, found);
  }
  return FindSymbol(w, found);
}

}  // namespace zelk
