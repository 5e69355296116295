// The vocabulary rows of the scalar functions and matrix divide: their
// symbols with the property words that route them through the scalar
// functions, the routines behind ⌹, and the scalar application itself.
#pragma once

#include "interpreter/engine/executor.h"
#include "interpreter/engine/property_word.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/scalar/array_drivers.h"
#include "interpreter/scalar/matrix_divide.h"
#include "interpreter/scalar/scalar_application.h"

namespace zelk {

namespace scalar_rows {

using namespace prop;

// Both forms scalar functions of numbers.
constexpr uint32_t kNumeric = kMonadicScalar | kHasMonadic | kHasDyadic | kNumericRight |
                              kNumericLeft | kDyadicScalar;
// The same with a floating-point result (⍟ ÷ ○).
constexpr uint32_t kFloating = kNumeric | kFloatResult;
// The same with the operators' bits: | * - ! have the first, + × ⌊ ⌈ both.
constexpr uint32_t kOperatorArithmetic = kNumeric | kOperatorFlag08;
constexpr uint32_t kOperatorIdentity = kOperatorArithmetic | kOperatorFlag2000;
// Dyadic comparisons: a boolean result, no monadic form.
constexpr uint32_t kComparison =
    kMonadicScalar | kHasDyadic | kBooleanResult | kDyadicScalar | kSelectiveTarget;
constexpr uint32_t kOrderComparison = kComparison | kNumericRight | kNumericLeft;
constexpr uint32_t kBooleanLogic = kOrderComparison | kBooleanArguments;

inline constexpr SymbolRow kSymbols[] = {
    {"⍱", 14, syn::kPrimitive, kBooleanLogic, handler::kNoForm, handler::kNoForm},
    {"⍲", 15, syn::kPrimitive, kBooleanLogic, handler::kNoForm, handler::kNoForm},
    {"⍟", 21, syn::kPrimitive, kFloating},
    {"!", 30, syn::kPrimitive, kOperatorArithmetic},
    {"⌹", 31, syn::kPrimitive, kHasMonadic | kHasDyadic | kNumericRight | kNumericLeft | kFloatResult,
     handler::kMonadicDomino, handler::kDyadicDomino},
    // No token has this code; its word stays as the dispatch tables hold it.
    {"(code 32)", 32, syn::kForbidden,
     kMonadicScalar | kHasMonadic | kHasDyadic | kIntegerFromFloat | kDyadicScalar |
         kOperatorFlag08},
    {"<", 35, syn::kPrimitive, kOrderComparison},
    {"≤", 36, syn::kPrimitive, kOrderComparison},
    {"=", 37, syn::kPrimitive, kComparison | kSimplifyNested},
    {">", 38, syn::kPrimitive, kOrderComparison},
    {"∨", 40, syn::kPrimitive, kBooleanLogic | kOperatorFlag2000},
    {"^", 41, syn::kPrimitive, kBooleanLogic | kOperatorFlag2000},
    {"≠", 42, syn::kPrimitive, kComparison | kSimplifyNested},
    {"÷", 43, syn::kPrimitive, kFloating},
    {"+", 45, syn::kPrimitive, kOperatorIdentity},
    {"×", 61, syn::kPrimitive, kOperatorIdentity | kIntegerFromFloat},
    {"⌊", 68, syn::kPrimitive, kOperatorIdentity | kIntegerFromFloat},
    {"|", 77, syn::kPrimitive, kOperatorArithmetic},
    {"○", 79, syn::kPrimitive, kFloating},
    {"*", 80, syn::kPrimitive, kOperatorArithmetic},
    // Roll is scalar; deal (A?B) is the structural module's.
    {"?", 81, syn::kPrimitive,
     kMonadicScalar | kHasMonadic | kHasDyadic | kIntegerFromFloat | kNumericRight |
         kNumericLeft | kOperatorFlag08,
     handler::kNoForm, handler::kDeal},
    {"⌈", 83, syn::kPrimitive, kOperatorIdentity | kIntegerFromFloat},
    // Not is scalar; without (A~B) is the structural module's.
    {"~", 84, syn::kPrimitive,
     kMonadicScalar | kBooleanArguments | kBooleanResult | kHasMonadic | kHasDyadic |
         kSelectiveTarget,
     handler::kNoForm, handler::kWithout},
    {"≥", 94, syn::kPrimitive, kOrderComparison},
    {"-", 95, syn::kPrimitive, kOperatorArithmetic},
};

inline constexpr HandlerRow kHandlers[] = {
    {handler::kMonadicDomino, MonadicDomino},
    {handler::kDyadicDomino, DyadicDomino},
};

inline constexpr ScalarApplication kApplication[] = {{
    .monadic = ApplyScalarMonadic,
    .dyadic = ApplyScalarDyadic,
    .monadicNested = ApplyScalarMonadicNestedStart,
    .dyadicNested = ApplyScalarDyadicNestedStart,
    .withAxis = ApplyScalarFunction,
    .dyadicSingle = ApplyScalarDyadicSingles,
    .dyadicSingleQuiet = ApplyScalarDyadicSinglesQuietly,
}};

}  // namespace scalar_rows

inline constexpr ModuleRows kScalarRows{
    .name = "scalar",
    .symbols = scalar_rows::kSymbols,
    .handlers = scalar_rows::kHandlers,
    .scalarApplication = scalar_rows::kApplication,
};

}  // namespace zelk
