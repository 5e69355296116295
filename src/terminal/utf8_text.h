// UTF-8 text of the terminal and the interpreter's internal character set:
// decoding typed bytes (malformed sequences never stop the decoder) and
// encoding output characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelk {

// The code point that stands for a malformed or truncated sequence.
constexpr uint32_t kReplacementCharacter = 0xFFFD;

// Decodes one UTF-8 sequence from the front of `bytes`: returns the code
// point and sets `used` to the bytes taken (at least 1 for non-empty input).
// Overlong forms, surrogates, values above U+10FFFF, stray continuation bytes
// and truncated sequences give kReplacementCharacter, taking one byte.
uint32_t DecodeUtf8(std::string_view bytes, size_t& used);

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

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, uint32_t codePoint);

// Internal characters as UTF-8, each through its Unicode equivalent.
std::string InternalToUtf8(std::string_view internal);

}  // namespace zelk
