// The APL token scanner of the text windows' cursor context: one token of
// a line of host text at a time, with its kind (the syntax colouring's
// token kinds), a name's class from the task, and for a control keyword
// the indentation it takes away before its line and gives the lines after.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zelk {

namespace apl_token {
inline constexpr int kOther = 1;        // a run of symbols
inline constexpr int kFlow = 2;         // → and the known control keywords
inline constexpr int kSystemName = 3;   // ⎕ and letters
inline constexpr int kFunction = 4;     // a function or operator
inline constexpr int kGlobal = 5;       // a global variable (or a class 7 name)
inline constexpr int kLocal = 6;        // a localised variable
inline constexpr int kKeyword = 7;      // ":" and letters that are no keyword
inline constexpr int kString = 10;
inline constexpr int kNumber = 11;
inline constexpr int kComment = 12;
inline constexpr int kBlanks = 13;
inline constexpr int kDiamond = 14;
inline constexpr int kUnknownName = 15;
}  // namespace apl_token

// The class of a name (internal characters) in the task: its kind byte, the
// localised bit 0x80 included; none when the task has no such name.
using NameClassLookup = std::function<std::optional<int>(std::string_view internalName)>;

struct ScannedToken {
  size_t end = 0;         // the position after the token
  int kind = 0;
  int nameClass = 15;     // the kind byte without the localised bit; 15 unknown
  int indentBefore = 0;   // a control keyword's indentation change
  int indentAfter = 0;
};

// Scans the token that starts at `start` of the host text.  None at the
// end of the text, for a comment (the rest of the line is the token, kind
// 12, given in `comment` when asked), and in runtime mode.
std::optional<ScannedToken> ScanAPLToken(std::string_view hostText, size_t start, const NameClassLookup& lookup,
                                         bool runtime, ScannedToken* comment = nullptr);

}  // namespace zelk
