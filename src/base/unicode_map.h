// Single characters between the internal character set and Unicode, for the
// front ends (terminal UTF-8, clipboard) and ⎕UCS.
#pragma once

#include <array>
#include <cstdint>

namespace zelk {

// The Unicode code point of an internal code, as the session shows it and
// ⎕UCS gives it; U+0020 for codes that have none.
uint16_t InternalCharToUnicode(uint8_t code);

// The code point an internal code is written as in text for the host: file
// and folder names, shell commands, native and transfer files.  The same as
// InternalCharToUnicode, except that the and (∧ on the screen) is written as
// its ASCII spelling ^, which shells and the programs and files that read
// such text expect, as they always had it; 0 for codes that have none.
uint16_t HostTextCharacter(uint8_t code);

// The internal code of a code point: the lowest code whose character it is,
// else a code of a look-alike (U+2212 minus, U+005E circumflex, the Greek
// letters of the APL glyphs, ...).  False when there is none; code points
// beyond U+FFFF have none.
bool FindInternalChar(uint32_t codePoint, uint8_t& code);

// The same for conversions that must give a character (⎕UCS, files): a code
// point with no internal code gives the question mark (81).
uint8_t UnicodeToInternalChar(uint32_t codePoint);

// UnicodeToInternalChar of every code point below U+10000, for whole runs.
const std::array<uint8_t, 0x10000>& UnicodeToInternalTable();

}  // namespace zelk
