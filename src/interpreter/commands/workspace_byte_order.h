// Converting a whole saved workspace from the other byte order: the header
// words, the symbol records and every object the records reach, each word
// read only after it has been turned and checked against the image.
#pragma once

#include <cstdint>

namespace zelk {

// Converts `length` bytes of a saved image (heap part, then stack) in
// place.  Returns the message of a refusal (a state indicator that is not
// empty, or anything the conversion cannot follow), or null.
const char* SwapWorkspaceImage(uint8_t* image, uint32_t length);

}  // namespace zelk
