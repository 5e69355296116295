// The forms of a system-name row (flags, monadic and dyadic handler codes)
// for the dispatcher of system functions applied to arguments, which keeps
// its own handler-code constants.
#pragma once

#include <cstdint>

namespace zelk {

struct QuadForms {
  uint16_t flags = 0;
  uint32_t monadic = 0;
  uint32_t dyadic = 0;
};

// False past the last row.
bool QuadFormsOfRow(uint32_t row, QuadForms& forms);

}  // namespace zelk
