// The host's one-byte character sets and their translation to and from the
// internal character set: three pairs of 256-entry tables (code page 850,
// Windows 1252 and Mac OS Roman for the characters those sets have, with
// host codes of their own for the APL symbols).  Pair 3 is the one in force
// unless the charset setting chooses another.  Host text in Unicode (paths,
// system messages) goes through the internal set's Unicode equivalents
// instead (host_text.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/exchange/host_text.h"

namespace zelk {

constexpr int kDefaultTranslationPair = 3;

// The pair a charset setting names by its first letter, in either case: L
// or A pair 1, W pair 2, M pair 3; an empty setting the default pair.  0
// for any other letter.
int TranslationPairOfCharset(std::string_view charset);

// The 256-byte tables of a pair, for plug-ins that translate by table.
const uint8_t* InternalToHostTable(int pair);
const uint8_t* HostToInternalTable(int pair);

// One character through the tables of a pair (1 to 3; any other number is
// taken as the default pair).
uint8_t InternalToHostChar(uint8_t c, int pair = kDefaultTranslationPair);
uint8_t HostToInternalChar(uint8_t c, int pair = kDefaultTranslationPair);

// Translates count bytes (none when count is 0 or less): direction 1 from
// host to internal codes, -1 from internal to host codes.  Answers 0, or 12
// (DOMAIN ERROR) for any other direction, having written nothing.
constexpr int kTranslateHostToInternal = 1;
constexpr int kTranslateInternalToHost = -1;
int TranslateBuffer(const uint8_t* source, uint8_t* destination, int64_t count, int direction,
                    int pair = kDefaultTranslationPair);

// Strings through a pair's tables, a NUL ending the source: the host
// string of internal characters, and the internal string of host ones.
std::string InternalToHostString(std::string_view internal, int pair = kDefaultTranslationPair);
std::string HostToInternalString(std::string_view host, int pair = kDefaultTranslationPair);

// The character set of the text on the screen (the environment's windows,
// the session, the editors, the debugger and the others that show APL text,
// and the windows and controls of a program's own): the host set of
// a pair, and beside it every character of the internal set the host set
// lacks (⍬, the line-drawing characters), each at a host code that holds no
// character of its own.  On every code the host set gives a character the
// two agree, so host text is screen text; but text of the interpreter goes
// to the screen and back without loss.  The APL font draws it.
//
// A program's text goes to a control through InternalToScreenText, which
// refuses a character the set would give back as another (a control
// character it codes twice, as the backspace, and the codes with no
// character): `why`, when given, names the first such character, and
// `screen` is left as it was.
bool InternalToScreenText(std::string_view internal, std::string& screen, std::string* why = nullptr,
                          int pair = kDefaultTranslationPair);
uint8_t InternalToScreenChar(uint8_t c, int pair = kDefaultTranslationPair);
uint8_t ScreenToInternalChar(uint8_t c, int pair = kDefaultTranslationPair);
std::string InternalToScreenString(std::string_view internal, int pair = kDefaultTranslationPair);
std::string ScreenToInternalString(std::string_view screen, int pair = kDefaultTranslationPair);
// Host text (UTF-8: a name from the disc) as a control shows it: each
// character through the inverse of the one conversion (HostTextToInternal),
// one the interpreter has no code for as the question mark.
std::string HostTextToScreenText(std::string_view utf8, int pair = kDefaultTranslationPair);
// The other way: what a control holds (a name typed in a field, a window's
// title) as host text for its use, through the interpreter's characters
// and the one conversion (InternalToHostText), so that the disc or the
// other program gets the name the field shows.  False, with `why`, when a
// character cannot go whole; `utf8` is then left as it was.
bool ScreenToHostText(std::string_view screen, HostTextUse use, std::string& utf8, std::string* why = nullptr,
                      int pair = kDefaultTranslationPair);
// The same for a text that goes out whatever it holds (a message, a log
// line): a character that cannot go whole goes as U+FFFD.
std::string ScreenToHostTextMarked(std::string_view screen, HostTextUse use, int pair = kDefaultTranslationPair);
// A message for a box, as its label shows it: the application's own texts
// are UTF-8 (its words, a path from the disc) with, at times, screen text
// in them (a name from a window); each well-formed UTF-8 sequence is taken
// as host text, any other byte as the screen's own (MessageTextAsUtf8).
std::string MessageTextToScreenText(std::string_view text, int pair = kDefaultTranslationPair);

// The legacy seven-bit code of the serial port and the channel's name
// buffer: an internal code's seven-bit code, and a seven-bit code's (its
// low seven bits') internal code.
uint8_t InternalToSevenBit(uint8_t c);
uint8_t SevenBitToInternal(uint8_t c);

// Overstrikes: two characters typed over each other make one APL
// character, and an APL character is printed as two.  Decomposing gives the
// two parts of a composed character (its first part and 0 when it has
// none); only the first 61 pairs of the table decompose.  Composing gives
// the character two parts make, in either order: a blank gives the other
// part, two equal parts that part, and parts that make nothing 0.
struct Overstrike {
  uint8_t first;
  uint8_t second;
};
Overstrike DecomposeOverstrike(uint8_t c);
uint8_t ComposeOverstrike(uint8_t a, uint8_t b);

}  // namespace zelk
