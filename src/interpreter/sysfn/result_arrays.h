// New simple arrays pushed as a system function's result: each is allocated
// at the heap top, owned by a new stack entry, and filled from values the
// caller collected in C++ memory (so nothing moves while they are written).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zelk {

class Workspace;

// A vector, or a scalar of the one value when `scalar` is set.
void PushIntegers(Workspace& ws, std::span<const int32_t> values, bool scalar = false);
void PushIntegerScalar(Workspace& ws, int32_t value);
// An array of the shape given (no dimensions: a scalar) holding the values
// as booleans (each 0 or 1), integers (each within 32 bits) or doubles.
void PushNumbers(Workspace& ws, uint8_t type, std::span<const uint32_t> shape,
                 std::span<const double> values);
void PushCharacters(Workspace& ws, std::span<const uint8_t> codes, bool scalar = false);
// An integer matrix of `rows` rows, the values row by row.
void PushIntegerMatrix(Workspace& ws, std::span<const int32_t> values, uint32_t rows, uint32_t columns);
// An empty integer vector the session does not show (a shy result).
void PushShyEmptyVector(Workspace& ws);
// A character matrix of `rows` rows, the codes row by row.
void PushCharacterMatrix(Workspace& ws, std::span<const uint8_t> codes, uint32_t rows, uint32_t columns);

}  // namespace zelk
