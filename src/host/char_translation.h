// The host's one-byte character sets and their translation to and from the
// internal character set: three pairs of 256-entry tables (code page 850,
// Windows 1252 and Mac OS Roman for the characters those sets have, with
// host codes of their own for the APL symbols).  Pair 3 is the one in force
// unless the charset setting chooses another.  Host text in Unicode (paths,
// system messages) goes through the internal set's Unicode equivalents
// instead (host_text.h).
#pragma once

#include <cstdint>

namespace zelk {

constexpr int kDefaultTranslationPair = 3;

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

// The legacy seven-bit code of the serial port and the channel's name
// buffer: an internal code's seven-bit code, and a seven-bit code's (its
// low seven bits') internal code.
uint8_t InternalToSevenBit(uint8_t c);
uint8_t SevenBitToInternal(uint8_t c);

}  // namespace zelk
