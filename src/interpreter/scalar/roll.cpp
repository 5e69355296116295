// Roll of an extended value: integers by the generator's roll, whole numbers
// of 2^31 and more by a scaled 63-bit random fraction.
#include "interpreter/scalar/roll.h"

#include "interpreter/engine/errors.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/random.h"
#include "interpreter/engine/system_variables.h"

namespace zelk {

namespace {


// Roll of a large whole number: the exponent word of 2^31, and the lowest
// mantissa bit a fraction may not reach (bits below it lie within the fixed
// integral tolerance of about 2^−44 relative).
constexpr uint16_t kExponentOfTwoTo31 = 0x401E;
constexpr int kLowestCheckedFractionBit = 20;

// The whole number that a positive v of 2^31 or more stands for: v itself
// when no mantissa bit between its units bit and the tolerance is set, the
// next whole number up when all of them are set, and none otherwise
// (?4294967296.5 must not roll 4294967296).
bool WholeNumberWithinTolerance(const ExtendedValue& v, ExtendedValue* whole) {
  ExtendedFloorOf(v, whole);
  const int unitsBit = 63 - (int(v.exponentField()) - ext::kBias);
  if (unitsBit <= kLowestCheckedFractionBit) return true;
  const uint64_t fractionBits =
      (uint64_t(1) << unitsBit) - (uint64_t(1) << kLowestCheckedFractionBit);
  const uint64_t fraction = v.mantissa() & fractionBits;
  if (fraction == 0) return true;
  if (fraction != fractionBits) return false;
  return ExtendedSum(*whole, ext::kOne, whole) == ext::kDone;
}

}  // namespace

void RollExtended(Workspace& ws) {
  const ExtendedValue v = ReadExtended(ws, ext::kRightSlot);
  if (int16_t(v.signExponent) < 1) RaiseDomainError(ws);
  int32_t n;
  if (ExtendedToInteger(v, &n) == ext::kDone) {
    RollRandom(ws, n);
    WriteExtended(ws, ext::kResultSlot, IntegerToExtended(n));
    return;
  }
  // A whole number of 2^31 or more: scale a 63-bit random fraction to it.
  if (v.signExponent < kExponentOfTwoTo31) RaiseDomainError(ws);
  ExtendedValue whole;
  if (!WholeNumberWithinTolerance(v, &whole)) RaiseDomainError(ws);
  const uint32_t first = RandomStep(ws);
  const uint32_t second = RandomStep(ws);
  // F = second + 2·first / 2^32, normalised so the mantissa's top bit is set.
  uint64_t mantissa = uint64_t(second) << 32 | uint64_t(first) * 2u;
  uint16_t exponent = kExponentOfTwoTo31;
  const int shift = __builtin_clzll(mantissa);  // second ≥ 1: mantissa is not 0
  mantissa <<= shift;
  exponent = uint16_t(exponent - shift);
  const ExtendedValue fraction{exponent, uint32_t(mantissa >> 32), uint32_t(mantissa)};
  ExtendedValue scaled, product, result;
  if (ExtendedQuotient(fraction, IntegerToExtended(int32_t(kRandomModulus)), &scaled) != ext::kDone)
    RaiseDomainError(ws);
  if (ExtendedProduct(whole, scaled, &product) != ext::kDone) RaiseDomainError(ws);
  ExtendedFloorOf(product, &result);
  if (IndexOrigin(ws) == 1 && ExtendedSum(result, ext::kOne, &result) != ext::kDone)
    RaiseDomainError(ws);
  WriteExtended(ws, ext::kResultSlot, result);
}

}  // namespace zelk
