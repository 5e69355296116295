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

// The word swaps of the header fields that persist, and of one symbol
// record's words (a fixed record holding a 16-bit value swaps it as such).
// They read nothing, so they turn an image either way.
void SwapHeaderWords(uint8_t* image);
void SwapRecordWords(uint8_t* image, int64_t record);

}  // namespace zelk
