// The interpreter's own character set: 256 one-byte codes, the Unicode
// character of each, named codes for the characters the engine tests, and
// the character classes of the tokenizer and the system commands.
#pragma once

#include <array>
#include <cstdint>

namespace zelk {

// Internal codes of the characters the engine names.  Blank and the digits
// have their ASCII codes; capitals are 97-122 and small letters are their
// capitals plus 128.
namespace ch {
constexpr uint8_t kNull = 0;
constexpr uint8_t kBackspace = 8;     // output: one column back
constexpr uint8_t kLineFeed = 10;     // output: next line, same column
constexpr uint8_t kNewline = 13;
constexpr uint8_t kNorGlyph = 14;     // ⍱
constexpr uint8_t kDelTilde = 23;     // ⍫
constexpr uint8_t kExecute = 24;      // ⍎
constexpr uint8_t kFormat = 25;       // ⍕
constexpr uint8_t kLamp = 28;         // ⍝
constexpr uint8_t kQuoteQuad = 29;    // ⍞
constexpr uint8_t kBlank = 32;
constexpr uint8_t kDieresis = 33;     // ¨
constexpr uint8_t kRightParen = 34;   // )
constexpr uint8_t kRightBracket = 39; // ]
constexpr uint8_t kCaret = 41;        // ∧ (and), typed ^ too; the error caret
constexpr uint8_t kComma = 44;
constexpr uint8_t kPlus = 45;
constexpr uint8_t kFullStop = 46;
constexpr uint8_t kSlash = 47;
constexpr uint8_t kDigitZero = 48;
constexpr uint8_t kDigitOne = 49;
constexpr uint8_t kDigitNine = 57;
constexpr uint8_t kLeftParen = 58;    // (
constexpr uint8_t kLeftBracket = 59;  // [
constexpr uint8_t kSemicolon = 60;
constexpr uint8_t kTimes = 61;        // ×
constexpr uint8_t kColon = 62;
constexpr uint8_t kBackslash = 63;
constexpr uint8_t kHighMinus = 64;    // ¯
constexpr uint8_t kAlpha = 65;        // ⍺
constexpr uint8_t kUnderscore = 70;
constexpr uint8_t kDel = 71;          // ∇
constexpr uint8_t kIota = 73;         // ⍳
constexpr uint8_t kJot = 74;          // ∘
constexpr uint8_t kQuote = 75;        // '
constexpr uint8_t kQuad = 76;         // ⎕
constexpr uint8_t kStile = 77;        // |
constexpr uint8_t kQuestionMark = 81;
constexpr uint8_t kRho = 82;          // ⍴
constexpr uint8_t kOmega = 87;        // ⍵
constexpr uint8_t kLeftArrow = 91;    // ←
constexpr uint8_t kRightArrow = 93;   // →
constexpr uint8_t kMinus = 95;
constexpr uint8_t kDiamond = 96;      // ⋄
constexpr uint8_t kCapitalA = 97;
constexpr uint8_t kCapitalE = 101;
constexpr uint8_t kCapitalZ = 122;
constexpr uint8_t kDelta = 123;       // ∆
constexpr uint8_t kUnknownGlyph = 126;  // symbol code of glyphs the executor does not know
constexpr uint8_t kSmallBit = 0x80;   // small letter = capital | kSmallBit
constexpr uint8_t kTab = 137;
constexpr uint8_t kDoubleQuote = 160;
constexpr uint8_t kFirstExtendedGlyph = 167;  // ≡ ≢ ⍷ ⍸ ⌻ ⍂ ⍤ ⍥ ⌷ are 167-175
constexpr uint8_t kLastExtendedGlyph = 175;
constexpr uint8_t kExtendedGlyphFold = 64;    // their symbol codes are 103-111
constexpr uint8_t kSmallA = 225;
constexpr uint8_t kSmallE = 229;
constexpr uint8_t kSmallZ = 250;
constexpr uint8_t kDeltaUnderbar = 251;  // ⍙
// ⍬: the tokenizer writes it as an empty numeric constant.
constexpr uint8_t kZilde = 215;
// A code with no character of its own.  A front end puts it in a typed line
// where it met what it could not read (a malformed byte, a control
// character, a character with no internal code); the tokenizer refuses the
// typed line there, so that nothing else is run in its place.  In the text
// of a value (⍎, ⎕FX) it is ⎕AV's character like any other.
constexpr uint8_t kUnreadable = 254;
}  // namespace ch

// The Unicode character of each internal code; 0 where a code has none.
extern const std::array<uint16_t, 256> kInternalCharacterSet;

constexpr bool IsNameLetter(uint8_t code) {
  const uint8_t c = code & 0x7F;
  return c >= ch::kCapitalA && c <= ch::kDelta;
}
constexpr bool IsDigit(uint8_t code) { return code >= ch::kDigitZero && code <= ch::kDigitNine; }
constexpr bool IsBlankOrTab(uint8_t code) { return code == ch::kBlank || code == ch::kTab; }
// Letters, digits, ¯ and _ continue a name.
constexpr bool ContinuesName(uint8_t code) {
  return IsNameLetter(code) || IsDigit(code) || code == ch::kHighMinus ||
         code == ch::kUnderscore;
}
// The capital of a letter (and ∆ of ⍙); other codes lose their top bit too.
constexpr uint8_t FoldToCapital(uint8_t code) { return code & 0x7F; }

// The name word of a short name: first<<24 | p[0]<<16 | p[1]<<8 | p[2].
constexpr uint32_t PackNameWord(uint8_t first, const uint8_t* p) {
  return uint32_t(first) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// Advances over blanks and tabs.  Returns 1 when the count is 0 on entry or
// reaches 0, else 0 with the cursor on a character that is neither.
int SkipBlanks(uint32_t& remaining, const uint8_t*& cursor);
// Returns 0 when nothing remains; else stores the next code, advances and
// returns 4.
int NextInputChar(uint8_t& out, uint32_t& remaining, const uint8_t*& cursor);

}  // namespace zelk
