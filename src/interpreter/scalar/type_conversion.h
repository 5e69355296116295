// Element-type conversion: moving runs of elements from an argument into the
// result under construction, converting each to the result's element type, and
// the small conversions between doubles, integers and packed booleans.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// Conversion codes, by (source type, result type) for the types 5 7 9 11 13 15,
// one table for array sources and one for a single element repeated.
namespace conv {
constexpr uint16_t kFloatToFloat = 2062, kFloatToFloatSingle = 2063;
constexpr uint16_t kNestedToNested = 2064, kNestedToNestedSingle = 2066;
constexpr uint16_t kIntegerToInteger = 2065, kIntegerToIntegerSingle = 2067;
constexpr uint16_t kFloatToInteger = 2068, kFloatToIntegerSingle = 2069;
constexpr uint16_t kFloatToBoolean = 2070, kFloatToBooleanSingle = 2071;
constexpr uint16_t kIntegerToFloat = 2072, kIntegerToFloatSingle = 2073;
constexpr uint16_t kIntegerToBoolean = 2074, kIntegerToBooleanSingle = 2075;
constexpr uint16_t kCharacterToCharacter = 2076, kCharacterToCharacterSingle = 2077;
constexpr uint16_t kBooleanToFloat = 2078;
constexpr uint16_t kBooleanToInteger = 2079;
constexpr uint16_t kBooleanToBoolean = 2080;
constexpr uint16_t kBooleanToNested = 2081;
constexpr uint16_t kIntegerToNested = 2082, kIntegerToNestedSingle = 2083;
constexpr uint16_t kFloatToNested = 2084, kFloatToNestedSingle = 2085;
constexpr uint16_t kCharacterToNested = 2086, kCharacterToNestedSingle = 2087;
constexpr uint16_t kImpossible = 2088;
}  // namespace conv

// The conversion code for a source of type `source` (with element step 0 when
// `single`) into a result of type `result`; kImpossible for any pair that
// cannot be converted, and for any type outside 5 7 9 11 13 15.
uint16_t ConversionCode(uint8_t source, uint8_t result, bool single);

// Moves the next n elements (n ≥ 1) of the argument under the descriptor at
// `source` (a header offset, or any descriptor the caller set up) into the
// result under the result descriptor, converting them.  Returns 4 when the
// result's remaining count reached 0 with this call, else 0.  The caller only
// asks for conversions the values allow; anything else is an inconsistency
// (SYSTEM ERROR).  WS FULL when a nested result has no room for an item.
int ConvertElementType(Workspace& ws, uint32_t n, int64_t source);

// The next up to 32 elements of a boolean, integer or float argument packed as
// one boolean word, first element in bit 31, the bits after the last element
// zero.  `stride` is the byte step (0: a single element standing for every
// position); `cursor` points at the next element and is advanced.  DOMAIN
// ERROR for an element other than exactly 0 and 1.  A boolean argument gives
// its next word (its bits after the last element are the caller's to mask).
uint32_t FetchBooleanWord(Workspace& ws, uint32_t stride, int64_t count, uint8_t type,
                          const uint8_t*& cursor);
uint32_t FetchRightBooleanWord(Workspace& ws, uint32_t stride, int64_t count,
                               const uint8_t*& cursor);
uint32_t FetchLeftBooleanWord(Workspace& ws, uint32_t stride, int64_t count,
                              const uint8_t*& cursor);

// 4 with the integer in `out` when the double is integral within the fixed
// integer tolerance (about 2^-44 relative; magnitudes below 2^-46 count as 0)
// and fits in 32 bits; 0 otherwise.  Raises nothing.
int DoubleToInteger(double value, int32_t& out);
// The same for a double given as its two 32-bit halves.
int DoubleToInteger(uint32_t high, uint32_t low, int32_t& out);

// The IEEE double of an integer: returns its high word and stores its low word.
uint32_t IntegerToDouble(int32_t value, uint32_t& low);

}  // namespace zelk
