// The Unicode mapping of the internal character set in both directions.
#include "interpreter/sysfn/unicode_map.h"

#include <array>
#include <cstddef>

#include "interpreter/engine/charset.h"

namespace zelk {

namespace {

struct Alternative {
  uint16_t codePoint;
  uint8_t code;
};

// Look-alikes of characters that have a code of their own, tried after the
// table itself.
constexpr std::array<Alternative, 23> kAlternatives = {{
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
    {0x2227, ch::kCaret},         // logical and
    {0x223C, 84},                 // tilde operator as ~
    {0x22C6, 80},                 // star operator as *
    {0x25AF, ch::kQuad},          // white vertical rectangle
    {0x25CA, ch::kDiamond},       // lozenge
}};

// Marks a code point without an internal code in the lookup table.
constexpr uint16_t kNoCode = 0x100;

}  // namespace

uint16_t InternalCharToUnicode(uint8_t code) {
  const uint16_t u = kInternalCharacterSet[code];
  return u == 0 ? uint16_t(0x0020) : u;
}

bool FindInternalChar(uint32_t codePoint, uint8_t& code) {
  if (codePoint > 0xFFFF) return false;
  // Built once and never changed: over "none", the look-alikes, over them
  // the table itself from the highest code down, so that a code point
  // several codes share gives the lowest of them.
  static const std::array<uint16_t, 0x10000> kCodeOf = [] {
    std::array<uint16_t, 0x10000> codeOf;
    codeOf.fill(kNoCode);
    for (const Alternative& a : kAlternatives) codeOf[a.codePoint] = a.code;
    for (int c = 255; c >= 0; --c) codeOf[kInternalCharacterSet[std::size_t(c)]] = uint16_t(c);
    return codeOf;
  }();
  if (kCodeOf[codePoint] == kNoCode) return false;
  code = uint8_t(kCodeOf[codePoint]);
  return true;
}

uint8_t UnicodeToInternalChar(uint32_t codePoint) {
  uint8_t code = ch::kQuestionMark;
  return FindInternalChar(codePoint, code) ? code : ch::kQuestionMark;
}

}  // namespace zelk
