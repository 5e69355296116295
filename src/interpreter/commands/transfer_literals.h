// Values read back from transfer text without running it: the expressions
// the transfer form writes (numbers, quoted strings, ⍬, parentheses,
// reshape ⍴, enclose ⊂, ravel , and ⍳0) are parsed and the array they
// stand for is built directly.  Nothing else is accepted, so a crafted file
// can describe a value but never run code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelk {

class Workspace;

// Builds the array that text[0..length) (internal characters) describes.
// Returns false, with nothing built, for text outside the literal forms or
// an array of more than `maxElements` elements; else the array is owned by
// a new top stack entry.  WS FULL when it does not fit the workspace.
bool BuildLiteralValue(Workspace& ws, const uint8_t* text, size_t length, uint64_t maxElements);

}  // namespace zelk
