// The token scanner: each character is classified by its internal code.
#include "environment/apl_token_scanner.h"

#include <array>
#include <cctype>

#include "host/char_translation.h"
#include "interpreter/engine/charset.h"

namespace zelk {

namespace {

constexpr size_t kLongestName = 30;

struct Keyword {
  const char* name;
  int before, after;
};
constexpr std::array<Keyword, 23> kKeywords = {{
    {"if", 0, 1},        {"else", -1, 1},    {"elseif", -1, 1},    {"andif", -1, 1},  {"orif", -1, 1},
    {"endif", -1, 0},    {"for", 0, 1},      {"in", 0, 0},         {"endfor", -1, 0}, {"while", 0, 1},
    {"endwhile", -1, 0}, {"select", 0, 1},   {"case", -1, 1},      {"caselist", -1, 1}, {"endselect", -1, 0},
    {"repeat", 0, 1},    {"until", -1, 0},   {"endrepeat", -1, 0}, {"end", -1, 0},    {"continue", 0, 0},
    {"leave", 0, 0},     {"return", 0, 0},   {"goto", 0, 0},
}};

uint8_t Code(std::string_view text, size_t i) { return HostToInternalChar(static_cast<uint8_t>(text[i])); }

bool IsAsciiLetterCode(uint8_t code) {
  const uint8_t c = code & 0x7F;
  return c >= ch::kCapitalA && c <= ch::kCapitalZ;
}

// Where a run of symbols ends: at a letter, digit, ¯, →, ⋄, ⎕, quote,
// double quote or ⍝.
bool EndsSymbolRun(uint8_t code) {
  return IsNameLetter(code) || IsDigit(code) || code == ch::kHighMinus || code == ch::kRightArrow ||
         code == ch::kDiamond || code == ch::kQuad || code == ch::kQuote || code == ch::kDoubleQuote ||
         code == ch::kLamp || IsBlankOrTab(code);
}

int KindOfName(int kindByte) {
  const int nameClass = kindByte & 0x7F;
  const bool localised = (kindByte & 0x80) != 0;
  switch (nameClass) {
    case 0: case 1: case 2: case 11: case 12: case 13: case 14:
      return apl_token::kFunction;
    case 3: case 7:
      return localised ? apl_token::kLocal : apl_token::kGlobal;
    case 10:
      return localised ? apl_token::kLocal : apl_token::kUnknownName;
    default:
      return apl_token::kUnknownName;
  }
}

}  // namespace

std::optional<ScannedToken> ScanAPLToken(std::string_view text, size_t start, const NameClassLookup& lookup,
                                         bool runtime, ScannedToken* comment) {
  if (runtime || start >= text.size()) return std::nullopt;
  ScannedToken token;
  token.kind = 0;
  size_t i = start;
  const uint8_t first = Code(text, i);
  if (IsNameLetter(first)) {
    std::string name;
    while (i < text.size() && ContinuesName(Code(text, i))) {
      if (name.size() < kLongestName) name += static_cast<char>(Code(text, i));
      ++i;
    }
    token.kind = apl_token::kUnknownName;
    if (lookup) {
      if (std::optional<int> kindByte = lookup(name)) {
        token.nameClass = *kindByte & 0x7F;
        token.kind = KindOfName(*kindByte);
      }
    }
  } else if (first == ch::kQuad && i + 1 < text.size() && IsAsciiLetterCode(Code(text, i + 1))) {
    std::string name(1, static_cast<char>(first));
    ++i;
    while (i < text.size() && IsAsciiLetterCode(Code(text, i))) {
      if (name.size() < kLongestName) name += static_cast<char>(Code(text, i));
      ++i;
    }
    token.kind = apl_token::kSystemName;
    if (lookup) {
      if (std::optional<int> kindByte = lookup(name)) token.nameClass = *kindByte & 0x7F;
    }
  } else if (first == ch::kColon) {
    ++i;
    std::string word;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) {
      if (word.size() < kLongestName) word += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
      ++i;
    }
    token.kind = apl_token::kKeyword;
    for (const Keyword& keyword : kKeywords) {
      if (word == keyword.name) {
        token.kind = apl_token::kFlow;
        token.indentBefore = keyword.before;
        token.indentAfter = keyword.after;
        break;
      }
    }
  } else if (first == ch::kLamp) {
    if (comment) {
      comment->kind = apl_token::kComment;
      comment->end = text.size();
    }
    return std::nullopt;
  } else if (first == ch::kQuote || first == ch::kDoubleQuote) {
    ++i;
    while (i < text.size()) {
      if (Code(text, i) == first) {
        if (i + 1 < text.size() && Code(text, i + 1) == first) {
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      ++i;
    }
    token.kind = apl_token::kString;
  } else if (IsDigit(first) || first == ch::kHighMinus) {
    ++i;
    while (i < text.size()) {
      const uint8_t c = Code(text, i);
      if (IsDigit(c) || c == ch::kFullStop || c == ch::kHighMinus) {
        ++i;
      } else if ((c & 0x7F) == ch::kCapitalE && i + 1 < text.size() &&
                 (IsDigit(Code(text, i + 1)) || Code(text, i + 1) == ch::kHighMinus)) {
        i += 2;
      } else {
        break;
      }
    }
    token.kind = apl_token::kNumber;
  } else if (first == ch::kRightArrow) {
    ++i;
    token.kind = apl_token::kFlow;
  } else if (first == ch::kDiamond) {
    ++i;
    token.kind = apl_token::kDiamond;
  } else if (IsBlankOrTab(first)) {
    while (i < text.size() && IsBlankOrTab(Code(text, i))) ++i;
    token.kind = apl_token::kBlanks;
  } else {
    ++i;
    while (i < text.size() && !EndsSymbolRun(Code(text, i))) ++i;
    token.kind = apl_token::kOther;
  }
  token.end = i;
  return token;
}

}  // namespace zelk
