// The property word the dispatcher hands a primitive, as the vocabulary
// holds it: tests and benchmarks that call a function directly take it from
// there rather than keep a copy.
#pragma once

#include <cstdint>

#include "interpreter/vocabulary/vocabulary.h"

namespace zelk::test {

inline uint32_t PropertyOf(uint8_t symbol) {
  return InterpreterVocabulary().primitives[symbol & 0x7F].property;
}

}  // namespace zelk::test
