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

// Where a text of the interpreter goes when it leaves for the host or the
// window system.  Every road out (file and folder names, commands, process
// arguments, the network, mail, the clipboard, window titles) takes its text
// through InternalToHostText with its use, and every text coming back
// through HostTextToInternal: no other conversion of the interpreter's
// characters to Unicode text is made on the way out.  Each use holds some
// characters and not others, and writes the and its own way.
enum class HostTextUse {
  kText,       // sent whole (a body, a socket's data, a URL): every character
               // with a Unicode equivalent, NUL too
  kLine,       // one line of a header or a command: no control character but tab
  kPath,       // a file or folder name: no NUL
  kCommand,    // a shell command, a process's argument or environment: no NUL
  kClipboard,  // text on the clipboard, for other programs: no NUL; the and
               // as the APL glyph
  kTitle,      // a window's title: no NUL; the and as the APL glyph
};

// The internal characters as UTF-8 for the use: each character through its
// Unicode equivalent (the and as ^, which shells and the programs that read
// host text expect, except on the clipboard and in titles, where text is
// shown as APL).  False when a character cannot go whole (one with no
// Unicode equivalent, or one the use holds none of): `why`, when given,
// tells which character it is and why, and `utf8` is left as it was.
bool InternalToHostText(std::string_view internal, HostTextUse use, std::string& utf8,
                        std::string* why = nullptr);

// The same for a text the application itself sends out whatever it holds
// (the title of one of its windows): a character that cannot go whole goes
// as U+FFFD, which marks it, and nothing is cut.
std::string InternalToHostTextMarked(std::string_view internal, HostTextUse use);

// A file or folder name as UTF-8 host text (kPath); false when it cannot go
// whole.
bool InternalToHostText(const uint8_t* text, size_t length, std::string& out);

// A message for standard error or a log, whole in UTF-8: text that is
// UTF-8 passes as it stands; a byte outside a well-formed sequence is a
// character of the screen's one-byte set (text the windows hold: a name
// or a line of an editor) and becomes its Unicode character.
std::string MessageTextAsUtf8(std::string_view text);

// The inverse, for every text that comes back from the host or the window
// system: UTF-8 in internal characters, each code point through its
// internal code (^ and ∧ both the and); a malformed sequence, or a character
// with no internal code, gives the question mark.
std::string HostTextToInternal(std::string_view text);

}  // namespace zelk
