// The kernel of find on a vector of integers or characters compared exactly:
// the places where a pattern begins, 32 places to a word of the answer,
// compiled for every instruction-set level (scalar/cpu_levels.h).  It takes
// plain pointers into runs the caller checked and knows nothing of the
// workspace.
#pragma once

#include <cstdint>

#include "interpreter/scalar/cpu_levels.h"

namespace zelk {

// Words [first, first + words) of the answer for the pattern (`length`
// elements, at least 1) in the data: bit 31 of word w stands for the place
// 32·w, and each place's pattern ends within the data.  Answers the elements
// compared (the countdown of the attention counts them).
int64_t FindIntegerWords(const uint8_t* data, const int32_t* pattern, uint64_t length,
                         uint64_t first, uint64_t words, uint8_t* bits, CpuLevel level);
int64_t FindCharacterWords(const uint8_t* data, const uint8_t* pattern, uint64_t length,
                           uint64_t first, uint64_t words, uint8_t* bits, CpuLevel level);

}  // namespace zelk
