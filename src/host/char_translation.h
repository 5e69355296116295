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

}  // namespace zelk
