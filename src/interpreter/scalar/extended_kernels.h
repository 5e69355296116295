// The extended-precision element kernels that are not plain arithmetic:
// times and divide with their error rules, the zero function, negate,
// magnitude, signum and the logical functions; the signed less-than test of
// two slots; and the moves of 10-byte values between the value slots and
// memory.
//
// A kernel reads the left and/or right value slot (header 514, 558) and
// writes the result slot (602); a monadic kernel reads the right slot only.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// Dyadic ×: left × right; DOMAIN ERROR when the product's exponent is out of
// range.  Answers 4, the multiply's answer.
int ExtendedTimesKernel(Workspace& ws);
// Dyadic ÷: 0÷0 is 1, any other value divided by 0 is DOMAIN ERROR; DOMAIN
// ERROR when the quotient's exponent is out of range.
void ExtendedDivideKernel(Workspace& ws);
// The zero function, dyadic and monadic: zero whatever the arguments.
void ExtendedZeroKernel(Workspace& ws);
// Monadic -: the right value with its sign inverted (zero stays positive
// zero); the right slot is changed the same way.
void ExtendedNegateKernel(Workspace& ws);
// Monadic |: the right value with its sign cleared (also in the right slot).
void ExtendedMagnitudeKernel(Workspace& ws);
// Monadic ×: 0 for zero, else 1 with the sign of the right value.
void ExtendedSignumKernel(Workspace& ws);

// The logical functions take exactly 0 or 1 (no tolerance), else DOMAIN
// ERROR; the dyadic ones test the left slot first.
void ExtendedNotKernel(Workspace& ws);
void ExtendedAndKernel(Workspace& ws);
void ExtendedOrKernel(Workspace& ws);
void ExtendedNandKernel(Workspace& ws);
void ExtendedNorKernel(Workspace& ws);

// 4 when the left slot's value is below the right slot's (exact signed
// order), else 0.  Changes nothing.
int ExtendedLessTest(Workspace& ws);

// Value moves.  Each moves 10 bytes in the slot layout (sign and exponent,
// high word, low word) between the image offset `at` and a slot and returns
// `at` + 10, so that a caller can walk a run of stored values.
int64_t LoadLeftValue(Workspace& ws, int64_t at);
int64_t LoadRightValue(Workspace& ws, int64_t at);
int64_t LoadResultValue(Workspace& ws, int64_t at);
int64_t StoreLeftValue(Workspace& ws, int64_t at);
int64_t StoreRightValue(Workspace& ws, int64_t at);
int64_t StoreResultValue(Workspace& ws, int64_t at);
int64_t StoreExtendedZero(Workspace& ws, int64_t at);
int64_t StoreExtendedOne(Workspace& ws, int64_t at);
// The right slot copied into the left slot.
void MoveRightValueToLeft(Workspace& ws);

}  // namespace zelk
