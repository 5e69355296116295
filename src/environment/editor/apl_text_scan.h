// The APL token scanner of the text windows: what kind of token starts at a
// position of a line of host text (a name, a system name, a control keyword,
// a string, a number, a comment, blanks, a diamond, primitives), and the
// indentation steps of the structured-control keywords.  The editor's
// colouring, its indentation and the cursor context read lines through it.
// Characters are classified by their internal codes.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace zelk {

// Token kinds; the colour of each is a setting (syntax colouring).
namespace token_kind {
inline constexpr int kUnknown = 0;
inline constexpr int kPrimitive = 1;
inline constexpr int kFlow = 2;        // control keyword or branch arrow
inline constexpr int kSystemName = 3;
inline constexpr int kFunction = 4;
inline constexpr int kGlobal = 5;
inline constexpr int kLocal = 6;
inline constexpr int kLabel = 7;       // also ":word" that is no keyword
inline constexpr int kArgument = 8;    // argument or operand
inline constexpr int kResult = 9;
inline constexpr int kString = 10;
inline constexpr int kNumber = 11;
inline constexpr int kComment = 12;
inline constexpr int kBlanks = 13;
inline constexpr int kDiamond = 14;
inline constexpr int kUndefined = 15;
}  // namespace token_kind

// The indentation a structured-control keyword gives: `before` applies to
// its own line, `after` to the lines that follow (in levels).
struct ControlSteps {
  int before = 0;
  int after = 0;
  bool operator==(const ControlSteps&) const = default;
};

// The steps of a control keyword given without its colon, in any case;
// false for a word that is no control keyword.
bool FindControlKeyword(std::string_view word, ControlSteps& steps);

// The character classes of host text.
bool IsAplLetter(uint8_t host);      // A-Z a-z ∆ ⍙
bool IsAplNameChar(uint8_t host);    // letters, digits, _ and ¯
bool IsAplQuad(uint8_t host);
bool IsAplLamp(uint8_t host);        // ⍝
bool IsAplLeftArrow(uint8_t host);   // ←
bool IsAplBlank(uint8_t host);       // blank or tab

// A symbol's name class as the task answers it (low 7 bits the class, bit 7
// while localised), or -1 for a name the task does not know.
using NameClassLookup = std::function<int(std::string_view hostName)>;

struct AplToken {
  int32_t start = 0;
  int32_t end = 0;  // one past the token
  int kind = token_kind::kUnknown;
  int nameClass = 15;
  ControlSteps steps;
};

// The token that starts at `position` of the line.  Names take their kind
// from `lookup` (kUndefined without one).  A comment runs to the end.
AplToken ScanAplToken(std::string_view line, int32_t position, const NameClassLookup* lookup = nullptr);

// The steps of a line: those of its first token that has any; none when a
// second such token follows on the same line.
ControlSteps LineControlSteps(std::string_view line);

// Whether a line holds only blanks and tabs (or nothing).
bool IsBlankAplLine(std::string_view line);
// Its leading blanks and tabs.
int32_t LeadingBlanks(std::string_view line);

}  // namespace zelk
