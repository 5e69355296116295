// The marker bytes of a tokenized line: the statement start, and the last
// byte of each inline constant's token (comment, numbers, strings), whose
// count field precedes it.
#pragma once

#include <cstdint>

namespace zelk {

namespace marker {
constexpr uint8_t kLineStart = 1;
constexpr uint8_t kComment = 3;
constexpr uint8_t kBoolean = 5;
constexpr uint8_t kInteger = 7;
constexpr uint8_t kFloat = 9;
constexpr uint8_t kString = 11;
constexpr uint8_t kDoubleQuoted = 17;
constexpr uint16_t kLongCount = 0xFFFF;  // the 16-bit count field when a u32 precedes it
constexpr uint32_t kShortCountLimit = 0xFFFF;

// Whether a token's last byte marks an inline constant (the statement's
// start marker does not).
constexpr bool IsConstant(uint8_t byte) {
  return byte == kComment || byte == kBoolean || byte == kInteger || byte == kFloat ||
         byte == kString || byte == kDoubleQuoted;
}
}  // namespace marker

}  // namespace zelk
