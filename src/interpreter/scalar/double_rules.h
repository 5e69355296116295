// The rule of each dyadic scalar function on two doubles, as the typed loops
// apply it: one function object per rule, chosen once outside a loop, so that
// the scalar functions and the reduction and scan loops compute every pair
// alike.
#pragma once

#include <cstdint>

#include "interpreter/engine/errors.h"
#include "interpreter/scalar/array_drivers.h"
#include "interpreter/scalar/double_kernels.h"
#include "interpreter/scalar/log_power.h"
#include "interpreter/scalar/scalar_tables.h"

namespace zelk {

// Calls body with the rule of the symbol (a function of the left and right
// doubles that may raise DOMAIN ERROR itself and may answer a value the
// caller's checks then refuse) and answers what body answers, or answers −1
// (typedloop::kNotHandled) for a symbol without a double kernel.
template <typename Body>
int WithDoubleRule(Workspace& ws, uint32_t symbol, Body body) {
  switch (DyadicDoubleKernelTable[symbol & 0x7F]) {
    case 0x1173: return body([](double, double) { return 0.0; });
    case 0x1175: return body([](double a, double b) { return a * b; });
    case 0x1177: return body([](double a, double b) { return a + b; });
    case 0x1179: return body([](double a, double b) { return a - b; });
    case 0x1181: return body([](double a, double b) { return a <= b ? a : b; });
    case 0x1183: return body([](double a, double b) { return b <= a ? a : b; });
    // The mathematical functions give the element loop's extended answers
    // rounded, so that every path gives the same doubles and errors (the
    // scalar loops run ⍟ * ○ by blocks instead, double_math.h).
    case 0x1185: return body([&ws](double a, double b) { return DoubleLogBase(ws, a, b); });
    case 0x1187: return body([&ws](double a, double b) { return DoublePower(ws, a, b); });
    case 0x1189: return body([&ws](double a, double b) { return DoubleResidue(ws, a, b); });
    case 0x118B: return body([&ws](double a, double b) { return DoubleCircle(ws, a, b); });
    case 0x1195:
      return body([&ws](double a, double b) {
        if (b == 0.0) {
          if (a != 0.0) RaiseDomainError(ws);
          return 1.0;
        }
        return a / b;
      });
    default: return typedloop::kNotHandled;
  }
}

// A rule's answer as a result element: an infinite or NaN value is DOMAIN
// ERROR, and a negative zero becomes +0.0.
inline double CheckedDoubleResult(Workspace& ws, double value) {
  if (!IsFiniteDouble(value)) RaiseDomainError(ws);
  return value + 0.0;
}

}  // namespace zelk
