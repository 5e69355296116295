// The kernel of find on a vector of integers or characters compared exactly:
// the places where a pattern begins, 32 places to a word of the answer,
// compiled for every instruction-set level (scalar/cpu_levels.h).  It takes
// plain pointers into runs the caller checked and knows nothing of the
// workspace.
#pragma once

#include <cstdint>

#include "interpreter/scalar/cpu_levels.h"

namespace zelk {

// The work one call does: the words done and the elements compared (the
// countdown of the attention counts them).
struct FoundWords {
  uint64_t words;
  int64_t compared;
};

// Words from `first` on of the answer for the pattern (`length` elements, at
// least 1) in the data: bit 31 of word w stands for the place 32·w, and each
// place's pattern ends within the data.  Does at most `words` words, and
// stops after the one in which the elements compared reach `budget`: a word
// costs up to 32 compares for each element of the pattern, so that the
// caller, which ticks the attention between calls, keeps long patterns to
// the narrowing below.
FoundWords FindIntegerWords(const uint8_t* data, const int32_t* pattern, uint64_t length,
                            uint64_t first, uint64_t words, int64_t budget, uint8_t* bits,
                            CpuLevel level);
FoundWords FindCharacterWords(const uint8_t* data, const uint8_t* pattern, uint64_t length,
                              uint64_t first, uint64_t words, int64_t budget, uint8_t* bits,
                              CpuLevel level);

// The places of one word of the answer, w, a slice of a long pattern at a
// time: `places` has bit j set for each place 32·w + j still matching
// (every bit before the first slice), and comes back narrowed by the
// pattern's elements [from, from + count), the compares stopping once none
// is left.  `compared` counts the elements compared.
uint32_t NarrowIntegerPlaces(const uint8_t* data, const int32_t* pattern, uint64_t from,
                             uint64_t count, uint64_t w, uint32_t places, int64_t& compared,
                             CpuLevel level);
uint32_t NarrowCharacterPlaces(const uint8_t* data, const uint8_t* pattern, uint64_t from,
                               uint64_t count, uint64_t w, uint32_t places, int64_t& compared,
                               CpuLevel level);

// Stores the places of word w, as the narrowing gives them, in the answer.
void StoreFoundPlaces(uint8_t* bits, uint64_t w, uint32_t places);

}  // namespace zelk
