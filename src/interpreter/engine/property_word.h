// The bits of a primitive's property word (header 280), which the
// dispatcher hands to the function it applies.  Shared by the dispatch, the
// scalar functions and the operators.
#pragma once

#include <cstdint>

namespace zelk {

namespace prop {
constexpr uint32_t kMonadicScalar = 0x00001;
constexpr uint32_t kBooleanArguments = 0x00002;
constexpr uint32_t kBooleanResult = 0x00004;
constexpr uint32_t kOperatorFlag08 = 0x00008;   // read by the operators
constexpr uint32_t kFloatResult = 0x00010;     // also set while redoing after integer overflow
constexpr uint32_t kHasMonadic = 0x00020;
constexpr uint32_t kHasDyadic = 0x00040;
constexpr uint32_t kIntegerFromFloat = 0x00080; // monadic scalar path: integer result for a float
constexpr uint32_t kNumericRight = 0x00100;
constexpr uint32_t kNumericLeft = 0x00200;
constexpr uint32_t kOperatorFlag2000 = 0x02000; // read by the operators (+ × ⌈ ⌊ ∨ ∧)
constexpr uint32_t kFirstAxis = 0x08000;
constexpr uint32_t kDyadicScalar = 0x10000;
constexpr uint32_t kSimplifyNested = 0x20000;
constexpr uint32_t kAsOperand = 0x40000;
constexpr uint32_t kSelectiveTarget = 0x80000;
}  // namespace prop

}  // namespace zelk
