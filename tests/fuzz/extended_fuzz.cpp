// Extended arithmetic on arbitrary bit patterns, normalised or not: every
// operation must return without a fault, and a result made from normalised
// operands must be normalised (zero, or a leading mantissa bit with an
// exponent field above 0).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "interpreter/engine/extended.h"
#include "support/fuzz_values.h"

namespace {

using zelk::ExtendedValue;

bool Normalised(const ExtendedValue& v) {
  if (v == zelk::ext::kZero) return true;
  return (v.high & 0x80000000u) != 0 && v.exponentField() != 0;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ExtendedValue a = zelk::test::TakeExtendedBytes(data, size);
  const ExtendedValue b = zelk::test::TakeExtendedBytes(data, size);
  const bool normal = Normalised(a) && Normalised(b);
  ExtendedValue r;

  if (zelk::ExtendedSum(a, b, &r) == zelk::ext::kDone && normal) Check(Normalised(r));
  if (zelk::ExtendedProduct(a, b, &r) == zelk::ext::kDone && normal) Check(Normalised(r));
  if (zelk::ExtendedQuotient(a, b, &r) == zelk::ext::kDone && normal) Check(Normalised(r));
  if (zelk::ExtendedFloorOf(a, &r) >= 0 && normal) Check(Normalised(r));

  int32_t n;
  zelk::ExtendedToInteger(a, &n);
  double d;
  if (zelk::ExtendedToDoubleChecked(a, &d) == zelk::ext::kDone && Normalised(a)) {
    // The double is the nearest one: converting it back and forth keeps it,
    // and the neighbour on the far side of the value is no closer.
    const ExtendedValue back = zelk::DoubleToExtendedValue(d);
    double again;
    Check(zelk::ExtendedToDoubleChecked(back, &again) == zelk::ext::kDone && again == d);
    const int side = zelk::CompareExtended(a, back);
    if (side != 0) {
      const double neighbour = std::nextafter(d, side > 0 ? HUGE_VAL : -HUGE_VAL);
      ExtendedValue toValue, toNeighbour;
      if (std::isfinite(neighbour) &&
          zelk::ExtendedSum(a, zelk::ExtendedNegated(back), &toValue) == zelk::ext::kDone &&
          zelk::ExtendedSum(a, zelk::ExtendedNegated(zelk::DoubleToExtendedValue(neighbour)),
                            &toNeighbour) == zelk::ext::kDone) {
        Check(!zelk::MagnitudeBelow(zelk::ExtendedMagnitude(toNeighbour),
                                    zelk::ExtendedMagnitude(toValue)));
      }
    }
  }
  const int order = zelk::CompareExtended(a, b);
  Check(order == -zelk::CompareExtended(b, a));
  return 0;
}
