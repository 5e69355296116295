// Typed UTF-8 lines of the terminal in the interpreter's internal character
// set: what ends a line, what a typed character reads as, and how a refused
// line is shown back.  The UTF-8 codec itself is the host's (host_text.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/exchange/host_text.h"

namespace zelk {

// Line feed, carriage return, and the line and paragraph separators
// U+2028 and U+2029 each end a typed line.
bool EndsTypedLine(uint32_t codePoint);

// The internal code of one typed character.  A tab reads as a blank.  Any
// other control character, a line or paragraph separator, the replacement
// character (a malformed sequence) and a character with no internal code
// are ch::kUnreadable: the line that holds one is refused, never run with a
// stand-in in its place.
uint8_t TypedCharToInternal(uint32_t codePoint);

// One typed line (without its line end) in internal characters.
std::string Utf8LineToInternal(std::string_view bytes);

// The same for a line of code points (the line editor hands wide characters).
std::string CodePointsToInternal(const uint32_t* codePoints, size_t count);

// A typed line as the session shows it back: each character as its
// internal code reads, an unreadable one as itself when it can be shown,
// else as U+FFFD, so that a caret under it finds its column.
std::string Utf8LineAsShown(std::string_view bytes);

// The characters of a typed line that read as ch::kUnreadable: for each, its
// index among the line's characters and its text as Utf8LineAsShown shows it.
struct UnreadableCharacter {
  size_t index;
  std::string shown;
};
std::vector<UnreadableCharacter> UnreadableCharacters(std::string_view bytes);

}  // namespace zelk
