// The scalar-function vocabulary: per-symbol kernel codes (128 entries indexed
// by symbol code), the element kernel each code names, and the loop codes that
// pick a typed loop for a combination of element types.
#pragma once

#include <array>
#include <cstdint>

#include "interpreter/engine/handler_codes.h"
#include "interpreter/engine/property_word.h"

namespace zelk {

class Workspace;

// Symbol codes of the scalar functions (the internal character code of the
// glyph; the blank is the internal zero function).
namespace scalarsym {
constexpr uint8_t kNor = 14, kNand = 15, kLog = 21, kBinomial = 30, kZero = 32, kLess = 35,
                  kLessEqual = 36, kEqual = 37, kGreater = 38, kOr = 40, kAnd = 41,
                  kNotEqual = 42, kDivide = 43, kPlus = 45, kTimes = 61, kFloor = 68,
                  kResidue = 77, kCircle = 79, kPower = 80, kRoll = 81, kCeiling = 83,
                  kNot = 84, kGreaterEqual = 94, kMinus = 95;
}  // namespace scalarsym

// Kernel codes: 0x11xx scalar module, 0x10xx entries that live with the mixed
// functions; handler::kNoForm where the symbol has no such form.

using ScalarCodeTable = std::array<uint16_t, 128>;
extern const ScalarCodeTable DyadicScalarTable;
extern const ScalarCodeTable MonadicScalarTable;
extern const ScalarCodeTable IntegerKernelTable;
extern const ScalarCodeTable MonadicIntegerKernelTable;
extern const ScalarCodeTable VectorKernelTable;
extern const ScalarCodeTable DyadicDoubleKernelTable;
extern const ScalarCodeTable MonadicDoubleKernelTable;
extern const ScalarCodeTable DoubleVectorKernelTable;
extern const ScalarCodeTable BooleanKernelTable;
extern const ScalarCodeTable IntegerComparisonTable;
extern const ScalarCodeTable DoubleComparisonTable;
extern const ScalarCodeTable CharacterComparisonTable;

// The codes of BooleanKernelTable: each names one boolean word kernel.
namespace boolcode {
constexpr uint16_t kOr = 0x110F, kNand = 0x1110, kAnd = 0x1111, kNor = 0x1112, kEqual = 0x1113,
                   kNotEqual = 0x1114, kGreaterEqual = 0x1115, kLess = 0x1116,
                   kGreater = 0x1117, kLessEqual = 0x1118;
}  // namespace boolcode

// An extended-precision element kernel: reads the left and/or right value
// slots of the argument descriptors and writes the result slot.
using ElementKernel = void (*)(Workspace& ws);

// The element kernel of a code from DyadicScalarTable or MonadicScalarTable;
// null for a code without one here (roll, whose kernel is not in yet): the
// caller raises NONCE ERROR.
ElementKernel ElementKernelForCode(uint16_t code);

// The element kernel for the current symbol (header 936 holds four times its
// code); NONCE ERROR when it has none, VALENCE ERROR when the form is absent.
ElementKernel DyadicElementKernel(Workspace& ws);
ElementKernel MonadicElementKernel(Workspace& ws);

// Loop codes: 2050 to 2109 name a typed loop for one combination of element
// types; 0 the element loop.
constexpr int kLoopCodeEntries = 80;
extern const std::array<uint16_t, kLoopCodeEntries> LoopCodeTable;
// The dyadic loop code for (right, left, result) types and the monadic one for
// (argument, result); 0 for any type outside 5 7 9 11.
uint16_t DyadicLoopCode(uint8_t right, uint8_t left, uint8_t result);
uint16_t MonadicLoopCode(uint8_t argument, uint8_t result);

namespace loopcode {
constexpr uint16_t kBooleanWords = 2050;
constexpr uint16_t kCharacterWithNumber = 2054;
constexpr uint16_t kCharacterEquality = 2055;
constexpr uint16_t kNotBoolean = 2058;
constexpr uint16_t kBooleanToInteger = 2059;
constexpr uint16_t kNotNumber = 2060;
constexpr uint16_t kFloatToInteger = 2091;
constexpr uint16_t kFirst = 2050;
constexpr uint16_t kLast = 2109;
}  // namespace loopcode

}  // namespace zelk
