// The token scanner of the APL text windows and the control-keyword steps.
#include "environment/editor/apl_text_scan.h"

#include <array>
#include <cctype>
#include <cstddef>
#include <string>

#include "base/unicode_map.h"
#include "host/exchange/char_translation.h"

namespace zelk {

namespace {

enum HostClass : uint8_t {
  kOther,
  kUpperLetter,  // A-Z ∆
  kLowerLetter,  // a-z ⍙
  kDigit,
  kUnderscore,
  kHighMinus,
  kQuad,
  kLamp,
  kLeftArrow,
  kRightArrow,
  kDiamondChar,
  kQuote,
  kDoubleQuote,
  kColon,
  kBlank,
};

const std::array<uint8_t, 256>& HostClasses() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
      uint16_t u = InternalCharToUnicode(ScreenToInternalChar(uint8_t(c)));
      uint8_t k = kOther;
      if ((u >= 'A' && u <= 'Z') || u == 0x2206) k = kUpperLetter;
      else if ((u >= 'a' && u <= 'z') || u == 0x2359) k = kLowerLetter;
      else if (u >= '0' && u <= '9') k = kDigit;
      else if (u == '_') k = kUnderscore;
      else if (u == 0x00AF) k = kHighMinus;
      else if (u == 0x2395) k = kQuad;
      else if (u == 0x235D) k = kLamp;
      else if (u == 0x2190) k = kLeftArrow;
      else if (u == 0x2192) k = kRightArrow;
      else if (u == 0x22C4) k = kDiamondChar;
      else if (u == '\'') k = kQuote;
      else if (u == '"') k = kDoubleQuote;
      else if (u == ':') k = kColon;
      else if (u == ' ' || u == '\t') k = kBlank;
      t[size_t(c)] = k;
    }
    return t;
  }();
  return table;
}

uint8_t ClassOf(uint8_t host) { return HostClasses()[host]; }

struct KeywordRow {
  const char* word;
  ControlSteps steps;
};

constexpr KeywordRow kControlKeywords[] = {
    {"if", {0, 1}},        {"else", {-1, 1}},     {"elseif", {-1, 1}},  {"andif", {-1, 1}},
    {"orif", {-1, 1}},     {"endif", {-1, 0}},    {"for", {0, 1}},      {"in", {0, 0}},
    {"endfor", {-1, 0}},   {"while", {0, 1}},     {"endwhile", {-1, 0}}, {"select", {0, 1}},
    {"case", {-1, 1}},     {"caselist", {-1, 1}}, {"endselect", {-1, 0}}, {"repeat", {0, 1}},
    {"until", {-1, 0}},    {"endrepeat", {-1, 0}}, {"end", {-1, 0}},    {"continue", {0, 0}},
    {"leave", {0, 0}},     {"return", {0, 0}},    {"goto", {0, 0}},
};

constexpr int32_t kLongestName = 30;

// The kind of a name from its class.
int NameKindOfClass(int nameClass) {
  if (nameClass < 0) return token_kind::kUndefined;
  bool localised = (nameClass & 0x80) != 0;
  int cls = nameClass & 0x7F;
  switch (cls) {
    case 0: case 1: case 2: case 11: case 12: case 13: case 14:
      return token_kind::kFunction;
    case 3: case 7:
      return localised ? token_kind::kLocal : token_kind::kGlobal;
    case 10:
      return localised ? token_kind::kLocal : token_kind::kFunction;
    default:
      return token_kind::kUndefined;
  }
}

bool EndsPrimitiveRun(uint8_t c) {
  switch (ClassOf(c)) {
    case kUpperLetter: case kLowerLetter: case kDigit: case kHighMinus: case kRightArrow:
    case kDiamondChar: case kQuad: case kQuote: case kDoubleQuote: case kLamp:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool FindControlKeyword(std::string_view word, ControlSteps& steps) {
  if (word.empty() || word.size() > size_t(kLongestName)) return false;
  std::string lower(word);
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const KeywordRow& row : kControlKeywords) {
    if (lower == row.word) {
      steps = row.steps;
      return true;
    }
  }
  return false;
}

bool IsAplLetter(uint8_t host) {
  uint8_t k = ClassOf(host);
  return k == kUpperLetter || k == kLowerLetter;
}
bool IsAplNameChar(uint8_t host) {
  uint8_t k = ClassOf(host);
  return k == kUpperLetter || k == kLowerLetter || k == kDigit || k == kUnderscore || k == kHighMinus;
}
bool IsAplQuad(uint8_t host) { return ClassOf(host) == kQuad; }
bool IsAplLamp(uint8_t host) { return ClassOf(host) == kLamp; }
bool IsAplLeftArrow(uint8_t host) { return ClassOf(host) == kLeftArrow; }
bool IsAplBlank(uint8_t host) { return ClassOf(host) == kBlank; }

AplToken ScanAplToken(std::string_view line, int32_t position, const NameClassLookup* lookup) {
  AplToken token;
  const int32_t length = int32_t(line.size());
  if (position < 0) position = 0;
  token.start = position;
  token.end = position;
  if (position >= length) return token;
  auto at = [&](int32_t i) { return uint8_t(line[size_t(i)]); };
  int32_t i = position;
  uint8_t first = at(i);
  switch (ClassOf(first)) {
    case kUpperLetter:
    case kLowerLetter: {
      while (i < length && IsAplNameChar(at(i))) ++i;
      token.end = i;
      std::string_view name = line.substr(size_t(position), size_t(i - position));
      int nameClass = -1;
      if (name.size() <= size_t(kLongestName) && lookup && *lookup) nameClass = (*lookup)(name);
      token.nameClass = nameClass < 0 ? 15 : nameClass & 0x7F;
      token.kind = NameKindOfClass(nameClass);
      return token;
    }
    case kQuad: {
      ++i;
      if (i < length && (ClassOf(at(i)) == kUpperLetter || ClassOf(at(i)) == kLowerLetter)) {
        while (i < length && (ClassOf(at(i)) == kUpperLetter || ClassOf(at(i)) == kLowerLetter)) ++i;
        token.kind = token_kind::kSystemName;
        token.nameClass = 9;
      } else {
        token.kind = token_kind::kPrimitive;
      }
      token.end = i;
      return token;
    }
    case kColon: {
      ++i;
      int32_t wordStart = i;
      while (i < length && IsAplLetter(at(i))) ++i;
      ControlSteps steps;
      if (FindControlKeyword(line.substr(size_t(wordStart), size_t(i - wordStart)), steps)) {
        token.kind = token_kind::kFlow;
        token.steps = steps;
        token.end = i;
      } else {
        // The colon of a label (L1:X): the name after it is a token of its own.
        token.kind = token_kind::kLabel;
        token.end = wordStart;
      }
      return token;
    }
    case kLamp:
      token.kind = token_kind::kComment;
      token.end = length;
      return token;
    case kQuote:
    case kDoubleQuote: {
      // Two quotes in a row stay inside the constant.
      ++i;
      while (i < length) {
        if (at(i) == first) {
          if (i + 1 < length && at(i + 1) == first) {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      token.kind = token_kind::kString;
      token.end = i;
      return token;
    }
    case kDigit:
    case kHighMinus: {
      ++i;
      while (i < length) {
        uint8_t c = at(i);
        if (ClassOf(c) == kDigit) {
          ++i;
        } else if ((c == 'E' || c == 'e') && i + 1 < length &&
                   (ClassOf(at(i + 1)) == kDigit || ClassOf(at(i + 1)) == kHighMinus)) {
          i += 2;
        } else {
          break;
        }
      }
      token.kind = token_kind::kNumber;
      token.end = i;
      return token;
    }
    case kRightArrow:
      token.kind = token_kind::kFlow;
      token.end = i + 1;
      return token;
    case kDiamondChar:
      token.kind = token_kind::kDiamond;
      token.end = i + 1;
      return token;
    case kBlank:
      while (i < length && IsAplBlank(at(i))) ++i;
      token.kind = token_kind::kBlanks;
      token.end = i;
      return token;
    default:
      ++i;
      while (i < length && !EndsPrimitiveRun(at(i))) ++i;
      token.kind = token_kind::kPrimitive;
      token.end = i;
      return token;
  }
}

ControlSteps LineControlSteps(std::string_view line) {
  ControlSteps found;
  bool have = false;
  int32_t position = 0;
  while (position < int32_t(line.size())) {
    AplToken token = ScanAplToken(line, position);
    if (token.steps.before != 0 || token.steps.after != 0) {
      if (have) return {};
      found = token.steps;
      have = true;
    }
    position = token.end > position ? token.end : position + 1;
  }
  return found;
}

bool IsBlankAplLine(std::string_view line) {
  for (char c : line) {
    if (!IsAplBlank(uint8_t(c))) return false;
  }
  return true;
}

int32_t LeadingBlanks(std::string_view line) {
  int32_t n = 0;
  while (n < int32_t(line.size()) && IsAplBlank(uint8_t(line[size_t(n)]))) ++n;
  return n;
}

}  // namespace zelk
