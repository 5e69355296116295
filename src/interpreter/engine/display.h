// Display of values in the session: a scalar or vector on one line, an array
// of rank 2 or more as aligned rows with planes separated by blank lines.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// Shows the value whose object offset the word at `holderSlot` holds and,
// unless told otherwise (output flag 0x20, display flag 0x80), ends the line.
void DisplayResult(Workspace& ws, uint32_t holderSlot);

// Writes a simple value without the final line end; returns 0, or 4 when an
// array of rank 2 or more has no elements (nothing written).
uint32_t PrintValue(Workspace& ws, uint32_t object);

// Writes characters as PrintValue writes a character vector of them.
void PrintCharacters(Workspace& ws, const uint8_t* text, uint64_t count);

}  // namespace zelk
