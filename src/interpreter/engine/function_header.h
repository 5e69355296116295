// The names a function header binds, as read from its header line: what a
// call of the function needs to know of it.
#pragma once

#include <cstdint>

namespace zelk {

// The names a function header binds, as name tokens (2 × the symbol index);
// 0 where the header has none.  Locals follow the function part as
// ";" and a name, three bytes each, from `firstLocal` (an offset into the
// function object).
struct FunctionHeader {
  uint16_t result = 0;
  uint16_t left = 0;
  uint16_t leftOperand = 0;
  uint16_t function = 0;
  uint16_t rightOperand = 0;
  uint16_t right = 0;
  uint16_t localCount = 0;
  uint32_t firstLocal = 0;
  uint8_t argumentCount = 0;
  uint8_t operandCount = 0;
};

}  // namespace zelk
