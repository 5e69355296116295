// The Unicode mapping of the internal character set in both directions.
#include "base/unicode_map.h"

#include <array>
#include <cstddef>

#include "base/charset.h"

namespace zelk {

namespace {

struct Alternative {
  uint16_t codePoint;
  uint8_t code;
};

// Look-alikes of characters that have a code of their own, tried after the
// table itself.
constexpr std::array<Alternative, 23> kAlternatives = {{
    {0x005E, ch::kCaret},         // circumflex accent: the and's ASCII spelling
    {0x00A6, ch::kStile},         // broken bar
    {0x03B1, ch::kAlpha},         // Greek alpha
    {0x03B2, 220},                // Greek beta as ß
    {0x03B5, 69},                 // Greek epsilon as ∊
    {0x03B9, ch::kIota},          // Greek iota
    {0x03C1, ch::kRho},           // Greek rho
    {0x03C9, ch::kOmega},         // Greek omega
    {0x2013, ch::kMinus},         // en dash
    {0x2019, ch::kQuote},         // right single quotation mark
    {0x201C, ch::kDoubleQuote},   // left double quotation mark
    {0x201D, ch::kDoubleQuote},   // right double quotation mark
    {0x2028, ch::kNewline},       // line separator
    {0x2029, ch::kNewline},       // paragraph separator
    {0x203E, ch::kHighMinus},     // overline
    {0x2044, ch::kSlash},         // fraction slash
    {0x2212, ch::kMinus},         // minus sign
    {0x2215, ch::kSlash},         // division slash
    {0x2223, ch::kStile},         // divides
    {0x223C, 84},                 // tilde operator as ~
    {0x22C6, 80},                 // star operator as *
    {0x25AF, ch::kQuad},          // white vertical rectangle
    {0x25CA, ch::kDiamond},       // lozenge
}};

constexpr uint32_t kQuestionMarkCodePoint = 0x3F;
constexpr uint16_t kCaretAsciiCodePoint = 0x5E;

}  // namespace

uint16_t InternalCharToUnicode(uint8_t code) {
  const uint16_t u = kInternalCharacterSet[code];
  return u == 0 ? uint16_t(0x0020) : u;
}

uint16_t HostTextCharacter(uint8_t code) {
  return code == ch::kCaret ? kCaretAsciiCodePoint : kInternalCharacterSet[code];
}

const std::array<uint8_t, 0x10000>& UnicodeToInternalTable() {
  // Built once and never changed: the question mark, over it the
  // look-alikes, over them the table itself from the highest code down, so
  // that a code point several codes share gives the lowest of them.
  static const std::array<uint8_t, 0x10000> kCodeOf = [] {
    std::array<uint8_t, 0x10000> codeOf;
    codeOf.fill(ch::kQuestionMark);
    for (const Alternative& a : kAlternatives) codeOf[a.codePoint] = a.code;
    for (int c = 255; c >= 0; --c) codeOf[kInternalCharacterSet[std::size_t(c)]] = uint8_t(c);
    return codeOf;
  }();
  return kCodeOf;
}

bool FindInternalChar(uint32_t codePoint, uint8_t& code) {
  if (codePoint > 0xFFFF) return false;
  code = UnicodeToInternalTable()[codePoint];
  // The question mark is the answer for none, and the character of U+003F.
  return code != ch::kQuestionMark || codePoint == kQuestionMarkCodePoint;
}

uint8_t UnicodeToInternalChar(uint32_t codePoint) {
  return codePoint > 0xFFFF ? ch::kQuestionMark : UnicodeToInternalTable()[codePoint];
}

}  // namespace zelk
