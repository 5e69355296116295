// The rule of each dyadic scalar function with an integer kernel on two
// 32-bit integers, as the typed loops apply it: + - × ⌈ ⌊ inline (an
// instruction and an overflow test), the others through their element
// kernel.  Chosen once outside a loop.
#pragma once

#include <cstdint>

#include "interpreter/scalar/array_drivers.h"
#include "interpreter/scalar/integer_kernels.h"
#include "interpreter/scalar/scalar_tables.h"
#include "interpreter/scalar/typed_loops_integer.h"

namespace zelk {

// Each rule takes the accumulator holding the left argument a and the right
// argument b, leaves a f b there and answers intk::kDone, or intk::kOverflow
// when the result does not fit (the accumulator then holds nothing
// meaningful).
namespace intrule {
struct Add {
  int operator()(int32_t* a, int32_t b) const {
    return __builtin_add_overflow(*a, b, a) ? intk::kOverflow : intk::kDone;
  }
};
struct Subtract {
  int operator()(int32_t* a, int32_t b) const {
    return __builtin_sub_overflow(*a, b, a) ? intk::kOverflow : intk::kDone;
  }
};
struct Times {
  int operator()(int32_t* a, int32_t b) const {
    return __builtin_mul_overflow(*a, b, a) ? intk::kOverflow : intk::kDone;
  }
};
struct Maximum {
  int operator()(int32_t* a, int32_t b) const {
    if (b > *a) *a = b;
    return intk::kDone;
  }
};
struct Minimum {
  int operator()(int32_t* a, int32_t b) const {
    if (b < *a) *a = b;
    return intk::kDone;
  }
};
// | * ! and the zero function, through their element kernel.  The kernels of
// | * and ! also answer "does not fit" for some results that would fit (a
// residue by −2147483648, 1 to a negative power, binomials past the kernel's
// factor limit): a caller that must decide as the element loop does looks at
// such an answer again (`exact` says the kernel's answer is final).
struct Called {
  IntegerElementKernel kernel;
  bool exact;
  int operator()(int32_t* a, int32_t b) const { return kernel(a, b); }
};
}  // namespace intrule

// Calls body with the rule of the symbol and answers what body answers, or
// answers −1 (typedloop::kNotHandled) for a symbol without an integer kernel.
template <typename Body>
int WithIntegerRule(uint32_t symbol, Body body) {
  switch (IntegerKernelTable[symbol & 0x7F]) {
    case 0x1109: return body(intrule::Times{});
    case 0x110A: return body(intrule::Add{});
    case 0x110B: return body(intrule::Subtract{});
    case 0x110C: return body(intrule::Maximum{});
    case 0x110D: return body(intrule::Minimum{});
    default: break;
  }
  const IntegerElementKernel kernel = IntegerKernelForSymbol(symbol);
  if (kernel == nullptr) return typedloop::kNotHandled;
  return body(intrule::Called{kernel, kernel == IntegerZeroKernel});
}

}  // namespace zelk
