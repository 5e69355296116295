// Loop codes to the typed loops of the integer, comparison, floating-point and
// monadic families.
#include "interpreter/scalar/typed_loops.h"

#include "interpreter/scalar/typed_loops_compare.h"
#include "interpreter/scalar/typed_loops_float.h"
#include "interpreter/scalar/typed_loops_integer.h"
#include "interpreter/scalar/typed_loops_monadic.h"

namespace zelk {

TypedLoop TypedLoopFamilyForCode(uint16_t loopCode) {
  switch (loopCode) {
    case 2051: return BooleanPairLoop;
    case 2052: return BooleanIntegerLoop;
    case 2053: return IntegerPairLoop;
    case 2056: return IntegerBooleanLoop;
    case 2057: return IntegerCompareLoop;
    case 2094: return IntegerBitCompareLoop;
    case 2096: return FloatCompareLoop;
    case 2098: return BitIntegerCompareLoop;
    case 2100: return IntegerPairFloatLoop;
    case 2101: return FloatIntegerFloatLoop;
    case 2103: return IntegerFloatFloatLoop;
    case 2104: return FloatPairLoop;
    case 2105: return BooleanPairFloatLoop;
    case 2106: return IntegerBooleanFloatLoop;
    case 2107: return FloatBooleanFloatLoop;
    case 2108: return BooleanIntegerFloatLoop;
    case 2109: return BooleanFloatFloatLoop;
    case 2061: return MonadicIntegerLoop;
    case 2089: return MonadicBooleanFloatLoop;
    case 2090: return MonadicIntegerFloatLoop;
    case 2092: return MonadicFloatLoop;
    default: return nullptr;
  }
}

}  // namespace zelk
