// Rotate (dyadic ⌽ and ⊖): every line of the right argument along one axis
// turns by an amount from the left argument, a single amount for all lines or
// one per line (the left argument then has the right argument's shape
// without that axis).  ⌽ defaults to the last axis, ⊖ to the first.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

void Rotate(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
            uint32_t propertyWord);

// The amount `amount` turns a line of `length` elements by, from 0 to
// length - 1: result position i of the line takes source position
// (i + shift) mod length.
uint64_t RotationShift(int64_t amount, uint64_t length);

}  // namespace zelk
