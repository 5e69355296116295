// ⎕1421: the heap image of an array in hexadecimal.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// ⎕1421 R: every 32-bit word of R's heap object from its tag byte to its
// end (its size word), each byte as two hexadecimal digits in memory order,
// each word followed by a blank, or by a line end after every eighth word.
// Bytes past the data (the padding of the last word, of the object and of
// its items) show as 00: they hold nothing of the value.
void QuadHexDump(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);

}  // namespace zelk
