// The installed font families as an exchange array for the host-call
// services: a nested vector of character vectors.
#pragma once

#include <cstdint>

namespace zelk {

// Writes the names of the installed families (those whose name begins with
// "." left out) into the buffer as a nested vector exchange array.  0; 4
// when the room is too small (for the header, or for one of the names).
int FontFamilyNames(uint8_t* buffer, int64_t room);

}  // namespace zelk
