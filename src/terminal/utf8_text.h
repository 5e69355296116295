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

// One typed line in internal characters: tabs become blanks, other control
// characters (and a final carriage return) are dropped, any other code point
// is translated; one with no internal equivalent becomes the question mark.
std::string Utf8LineToInternal(std::string_view bytes);

// The same for a line of code points (the line editor hands wide characters).
std::string CodePointsToInternal(const uint32_t* codePoints, size_t count);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, uint32_t codePoint);

// Internal characters as UTF-8, each through its Unicode equivalent.
std::string InternalToUtf8(std::string_view internal);

}  // namespace zelk
