// Host-call family 8: the thirty function-key texts (F1 to F15, then the
// same keys with Shift) as one character vector, each text followed by a
// character 0.
#pragma once

#include <cstdint>

#include "host/function_key_texts.h"

namespace zelk {

int HostCallFunctionKeysRead(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t* name,
                             uint32_t nameLength, uint8_t* destination, int64_t room);
int HostCallFunctionKeysWrite(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t* name,
                              uint32_t nameLength, const uint8_t* value, uint64_t bytes);

// The texts of keys 1 to 30 (host characters), each translated to internal
// characters and followed by a 0: 4 when they do not fit.
int FunctionKeysRead(const FunctionKeyTexts& texts, uint8_t* destination, int64_t room, int pair);
// Sets keys 1 to 30 in order from a character vector of texts each ended
// by a 0; 12 unless a character vector, and 12 at the first text that has
// no 0 after it or is 500 characters or longer (the keys before it stay
// set).  Characters after the thirtieth 0 are ignored.
int FunctionKeysWrite(FunctionKeyTexts& texts, const uint8_t* value, uint64_t bytes, int pair);

}  // namespace zelk
