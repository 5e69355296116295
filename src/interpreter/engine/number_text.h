// Numbers to text: every number the engine shows is first written into the
// number text buffer of the workspace header (length at 56, characters from
// 58, one blank stored after the last character and not counted), with ⎕PP
// significant digits or full precision.  Also the two helpers that step
// backwards over the tokens of a stored line.
#pragma once

#include <cstdint>
#include <string>

namespace zelk {

class Workspace;

// The characters of numbers in the internal character set.
namespace numchar {
constexpr uint8_t kZero = 48;      // digits are 48 to 57
constexpr uint8_t kHighMinus = 64; // ¯
constexpr uint8_t kPoint = 46;
constexpr uint8_t kExponent = 101; // shows as E
constexpr uint8_t kBlank = 32;
}  // namespace numchar

// Writes the decimal text of an integer (¯ for negatives).
void IntegerToText(Workspace& ws, int32_t value);

// Writes the text of an extended value.  Mode 0 is the display form: the
// integer form for values integral within the fixed tolerance, plain decimal
// for decimal exponents from ¯4 to P-1, else the E form.  Any other mode asks
// for the E form with exactly P significant digits.  Returns the decimal
// exponent written in the E form, 0 for the integer form and for zero, and
// the exponent of the first digit for the plain form.
//
// Under the full-precision execution flag (listings, transfer form, format by
// specification) mode 0 writes the shortest text that reads back to the same
// double, at most 17 significant digits, and uses the integer form only for
// exactly integral values: a listed constant must survive being fixed again.
int32_t ExtendedToText(Workspace& ws, uint16_t signExponent, uint32_t mantissaHigh,
                       uint32_t mantissaLow, int16_t mode);

// Converts an IEEE double to an extended value and writes it as above.
// Infinities and NaNs show as the largest finite double of their sign.
int32_t DoubleToText(Workspace& ws, double value, int16_t mode);

// The entry of the format functions: the same as ExtendedToText.
int32_t FormatExtendedDigits(Workspace& ws, uint16_t signExponent, uint32_t mantissaHigh,
                             uint32_t mantissaLow, int16_t mode);

// Stores word / divisor in the word and returns the remainder (divisor > 0).
uint32_t DivideInPlace(uint32_t& word, uint32_t divisor);

// The offset of the first data byte of the inline constant whose marker byte
// lies at markerOffset (the count field sits just before the marker).  A
// marker that is not a constant's returns markerOffset itself.
int64_t SkipInlineConstant(Workspace& ws, uint8_t marker, int64_t markerOffset);

// The read position before the token that ends at readPosition in a
// tokenized line read backwards.
int64_t StepBackOverToken(Workspace& ws, int64_t readPosition);

// The number text buffer as a string of internal characters (for callers
// that measure or copy it, and for tests).
std::string NumberTextOf(const Workspace& ws);

// Small writes into the number text buffer.  `position` is an offset into
// the workspace within that buffer.
// Stores a code, counts it and returns the position one further.
int64_t AppendTextChar(Workspace& ws, uint8_t code, int64_t position);
// Writes a signed value in decimal (¯ for negatives), counting each character;
// a blank follows uncounted.  Returns the position of that blank.
int64_t AppendIntegerText(Workspace& ws, int32_t value, int64_t position);
// Sets the buffer to "1" or "0" by bit 31 of the word; returns the word
// shifted left by one.
uint32_t BitToText(Workspace& ws, uint32_t word);

}  // namespace zelk
