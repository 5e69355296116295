// Host text in Unicode (UTF-8: typed lines, paths, system messages) and the
// internal character set, each character through its Unicode equivalent.
#pragma once

#include <cstddef>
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

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, uint32_t codePoint);

// Internal characters as UTF-8 for the screen, each through its Unicode
// equivalent.
std::string InternalToUtf8(std::string_view internal);

// Internal characters as UTF-8 for the host (a shell command): each as
// HostTextCharacter has it, so the and is ^; a code with no character is a
// blank.
std::string InternalToHostUtf8(std::string_view internal);

// Internal characters as UTF-8 host text, as HostTextCharacter has them;
// false when one of them has no character of its own (the codes whose
// Unicode equivalent is none), which no file name may hold.
bool InternalToHostText(const uint8_t* text, size_t length, std::string& out);

// A message for standard error or a log, whole in UTF-8: text that is
// UTF-8 passes as it stands; a byte outside a well-formed sequence is a
// character of the screen's one-byte set (text the windows hold: a name
// or a line of an editor) and becomes its Unicode character.
std::string MessageTextAsUtf8(std::string_view text);

// UTF-8 host text in internal characters: a malformed sequence, or a
// character with no internal code, gives the question mark.
std::string HostTextToInternal(std::string_view text);

}  // namespace zelk
