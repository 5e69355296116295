// Extended-precision numbers: conversions, truncating arithmetic and the
// tolerant comparisons on the descriptors' value slots.
#include "interpreter/engine/extended.h"

#include <bit>
#include <cstring>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/image.h"

namespace zelk {

namespace {

using u128 = unsigned __int128;

constexpr uint64_t kLeadingBit = uint64_t(1) << 63;
constexpr int kDoubleBias = 1023;
constexpr int kDoubleFractionBits = 52;
constexpr uint64_t kDoubleSignBit = uint64_t(1) << 63;
constexpr uint64_t kDoubleFractionMask = (uint64_t(1) << kDoubleFractionBits) - 1;
// The smallest subnormal double is 2^-1074.
constexpr int kSmallestDoublePower = -1074;
// Additions keep the larger operand's top 62 bits: a smaller operand more
// than 61 places down vanishes.
constexpr int kAddReach = 61;

constexpr uint8_t kFloatType = etype::kFloat;
constexpr uint8_t kCharacterType = etype::kCharacter;

ExtendedValue FromParts(uint16_t signExponent, uint64_t mantissa) {
  return ExtendedValue{signExponent, uint32_t(mantissa >> 32), uint32_t(mantissa)};
}

// Stores a normalised result.  A zero mantissa gives zero; a biased exponent
// of 0 or below cannot be held (an exponent word of 0 reads as zero) and
// flushes to zero; one above 32767 fails.
int Pack(bool negative, int64_t biased, uint64_t mantissa, ExtendedValue* out) {
  if (mantissa == 0) {
    *out = ext::kZero;
    return ext::kDone;
  }
  if (biased > ext::kLargestExponent) return ext::kFailed;
  if (biased <= 0) {
    *out = ext::kZero;
    return ext::kDone;
  }
  *out = FromParts(uint16_t(biased) | (negative ? ext::kSignBit : 0), mantissa);
  return ext::kDone;
}

// The unbiased exponent as multiplication and division count it: an operand
// whose whole sign-and-exponent word is 0 counts as exponent 0.
int ServiceExponent(const ExtendedValue& v) {
  return v.signExponent == 0 ? 0 : int(v.exponentField()) - ext::kBias;
}

// A 16-bit key and a 64-bit number that order like the values: zero and
// positive values above every negative one.
struct SignedKey {
  uint16_t key;
  uint64_t number;
};

SignedKey SignedOrderKey(const ExtendedValue& v) {
  if (!v.negative()) return {uint16_t(0x8000 + v.signExponent), v.mantissa()};
  return {uint16_t((0x8000 - v.exponentField()) & 0x7FFF), uint64_t(0) - v.mantissa()};
}

// A nonnegative integer as a value.
ExtendedValue FromUnsigned(uint64_t magnitude, bool negative) {
  if (magnitude == 0) return ext::kZero;
  const int shift = std::countl_zero(magnitude);
  const uint16_t exponent = uint16_t(ext::kBias + 63 - shift);
  return FromParts(exponent | (negative ? ext::kSignBit : 0), magnitude << shift);
}

ExtendedValue Slot(const Workspace& ws, int64_t slot) { return ReadExtended(ws, slot); }

ExtendedValue ComparisonToleranceValue(const Workspace& ws) {
  return ReadExtended(ws, hdr::kComparisonTolerance);
}

uint8_t LeftType(const Workspace& ws) { return ws.u8(hdr::kLeftDescriptor + desc::kType); }
uint8_t RightType(const Workspace& ws) { return ws.u8(hdr::kRightDescriptor + desc::kType); }

ExtendedValue SumOrDomainError(Workspace& ws, const ExtendedValue& a, const ExtendedValue& b) {
  ExtendedValue r;
  if (ExtendedSum(a, b, &r) != ext::kDone) RaiseDomainError(ws);
  return r;
}

ExtendedValue ProductOrDomainError(Workspace& ws, const ExtendedValue& a,
                                   const ExtendedValue& b) {
  ExtendedValue r;
  if (ExtendedProduct(a, b, &r) != ext::kDone) RaiseDomainError(ws);
  return r;
}

// ⎕CT × the larger of |a| and |b|.
ExtendedValue ToleranceFor(Workspace& ws, const ExtendedValue& a, const ExtendedValue& b) {
  const ExtendedValue larger = MagnitudeBelow(a, b) ? ExtendedMagnitude(b) : ExtendedMagnitude(a);
  return ProductOrDomainError(ws, ComparisonToleranceValue(ws), larger);
}

// Unequal pairs that the exponents and high words already settle: with ⎕CT
// below 2^-32 two values whose high words differ by 2 or more at a common
// exponent, and with ⎕CT below 0.5 two values two binary places apart.
constexpr uint16_t kToleranceBelowTwoToMinus32 = 16350;
constexpr uint16_t kToleranceBelowHalf = 16381;

bool ClearlyUnequal(const ExtendedValue& left, const ExtendedValue& right, uint16_t ctWord) {
  const int difference = int(left.exponentField()) - int(right.exponentField());
  if (difference >= 2 || difference <= -2) return ctWord <= kToleranceBelowHalf;
  uint32_t leftHigh = left.high;
  uint32_t rightHigh = right.high;
  if (difference == 1) rightHigh >>= 1;
  if (difference == -1) leftHigh >>= 1;
  const uint32_t apart = leftHigh > rightHigh ? leftHigh - rightHigh : rightHigh - leftHigh;
  return apart >= 2 && ctWord <= kToleranceBelowTwoToMinus32;
}

}  // namespace

int NumbersTolerantlyEqual(Workspace& ws, const ExtendedValue& left, const ExtendedValue& right,
                           bool eitherFloat) {
  if (left == right) return 0;
  if (!eitherFloat) return 4;
  if (left.negative() != right.negative()) return 4;
  if (ClearlyUnequal(left, right, ComparisonToleranceValue(ws).signExponent)) return 4;
  const ExtendedValue difference = SumOrDomainError(ws, left, ExtendedNegated(right));
  const ExtendedValue tolerance = ToleranceFor(ws, left, right);
  return MagnitudeBelow(tolerance, ExtendedMagnitude(difference)) ? 4 : 0;
}

int NumbersAtLeast(Workspace& ws, const ExtendedValue& left, const ExtendedValue& right,
                   bool eitherFloat) {
  if (!eitherFloat) return CompareExtended(left, right) >= 0 ? 0 : 4;
  const ExtendedValue difference = SumOrDomainError(ws, left, ExtendedNegated(right));
  const ExtendedValue tolerance = ToleranceFor(ws, left, right);
  return CompareExtended(difference, ExtendedNegated(tolerance)) >= 0 ? 0 : 4;
}

namespace {

bool EitherFloat(const Workspace& ws) {
  return LeftType(ws) == kFloatType || RightType(ws) == kFloatType;
}

// One tenth: the tolerant floor and ceiling move a value to the integer on
// the other side only when it lies nearer than this, as the double kernels
// do, so that ⌊ answers alike on every path however large ⎕CT × |x| is.
constexpr ExtendedValue kFloorNearness{0x3FFB, 0xCCCCCCCCu, 0xCCCCD000u};  // the double 0.1

// ⌊x or ⌈x within ⎕CT.  Integers and booleans are integral already.
ExtendedValue TolerantRound(Workspace& ws, const ExtendedValue& x, bool isFloat, bool floor) {
  if (!isFloat) return x;
  const ExtendedValue ct = ComparisonToleranceValue(ws);
  if (CompareExtended(ct, ExtendedMagnitude(x)) >= 0) return ext::kZero;
  ExtendedValue n;
  if (ExtendedFloorOf(x, &n) == 0) return x;
  const ExtendedValue nPlusOne = SumOrDomainError(ws, n, ext::kOne);
  if (floor) {
    const ExtendedValue margin = ProductOrDomainError(ws, ct, ExtendedMagnitude(nPlusOne));
    const ExtendedValue y = SumOrDomainError(ws, nPlusOne, ExtendedNegated(margin));
    const ExtendedValue gap = SumOrDomainError(ws, nPlusOne, ExtendedNegated(x));
    return CompareExtended(x, y) >= 0 && MagnitudeBelow(gap, kFloorNearness) ? nPlusOne : n;
  }
  const ExtendedValue margin = ProductOrDomainError(ws, ct, ExtendedMagnitude(n));
  const ExtendedValue y = SumOrDomainError(ws, n, margin);
  const ExtendedValue gap = SumOrDomainError(ws, x, ExtendedNegated(n));
  return CompareExtended(x, y) < 0 && MagnitudeBelow(gap, kFloorNearness) ? n : nPlusOne;
}

void SetResultBoolean(Workspace& ws, bool one) {
  WriteExtended(ws, ext::kResultSlot, one ? ext::kOne : ext::kZero);
}

// TolerantAtLeast with the two operand slots exchanged.
int AtMost(Workspace& ws) {
  const ExtendedValue left = Slot(ws, ext::kLeftSlot);
  const ExtendedValue right = Slot(ws, ext::kRightSlot);
  return NumbersAtLeast(ws, right, left, EitherFloat(ws));
}

}  // namespace

// --- storage ------------------------------------------------------------------

ExtendedValue ReadExtended(const Workspace& ws, int64_t offset) {
  return ExtendedValue{ws.u16(offset + ext::kSignExponent), ws.u32(offset + ext::kHigh),
                       ws.u32(offset + ext::kLow)};
}

void WriteExtended(Workspace& ws, int64_t offset, const ExtendedValue& value) {
  ws.setU16(offset + ext::kSignExponent, value.signExponent);
  ws.setU32(offset + ext::kHigh, value.high);
  ws.setU32(offset + ext::kLow, value.low);
}

// --- conversions -------------------------------------------------------------

ExtendedValue IntegerToExtended(int32_t value) {
  const bool negative = value < 0;
  const uint32_t magnitude = negative ? uint32_t(0) - uint32_t(value) : uint32_t(value);
  return FromUnsigned(magnitude, negative);
}

ExtendedValue DoubleToExtendedValue(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits & kDoubleSignBit) != 0;
  const uint64_t fraction = bits & kDoubleFractionMask;
  const int exponentField = int((bits >> kDoubleFractionBits) & 0x7FF);
  const uint16_t sign = negative ? ext::kSignBit : 0;
  if (exponentField == 0) {
    if (fraction == 0) return ext::kZero;
    // Subnormal: fraction × 2^-1074, normalised exactly.
    const int leading = 63 - std::countl_zero(fraction);
    const int biased = ext::kBias + kSmallestDoublePower + leading;
    return FromParts(uint16_t(biased) | sign, fraction << (63 - leading));
  }
  const int biased = exponentField + (ext::kBias - kDoubleBias);
  return FromParts(uint16_t(biased) | sign, kLeadingBit | fraction << 11);
}

uint16_t DoubleToExtended(uint32_t* high, uint32_t* low) {
  const uint64_t bits = uint64_t(*high) << 32 | *low;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  const ExtendedValue v = DoubleToExtendedValue(value);
  *high = v.high;
  *low = v.low;
  return v.signExponent;
}

uint32_t IntegerToDouble(int32_t value, uint32_t* low) {
  const double d = double(value);  // exact: every 32-bit integer is a double
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  *low = uint32_t(bits);
  return uint32_t(bits >> 32);
}

int ExtendedToInteger(const ExtendedValue& value, int32_t* out) {
  int unbiased = int(value.exponentField()) - ext::kBias;
  if (unbiased <= -47) {
    *out = 0;
    return ext::kDone;
  }
  // Round: the low word within 2^19 units of a whole high word moves into it.
  u128 rounded = u128(value.mantissa()) + 0x7FFFF;
  if (rounded >> 64) {
    rounded >>= 1;
    unbiased += 1;
  }
  const uint32_t high = uint32_t(uint64_t(rounded) >> 32);
  const uint32_t low = uint32_t(rounded);
  if (low >= 0x100000) return ext::kFailed;
  if (unbiased < 0 || unbiased > 31) return ext::kFailed;
  const bool negative = value.negative();
  if (unbiased == 31 && !negative) return ext::kFailed;
  const uint32_t fractionMask = unbiased == 31 ? 0 : (uint32_t(1) << (31 - unbiased)) - 1;
  if (high & fractionMask) return ext::kFailed;
  const uint32_t magnitude = high >> (31 - unbiased);
  if (!negative) {
    *out = int32_t(magnitude);
    return ext::kDone;
  }
  // Only 2^31 itself has a negative counterpart at the top of the range.
  if (magnitude > 0x80000000u) return ext::kFailed;
  *out = int32_t(-int64_t(magnitude));
  return ext::kDone;
}

int ExtendedToIntegerResult(const ExtendedValue& value, int32_t* out) {
  if (value.exponentField() == 0) {
    *out = 0;
    return ext::kDone;
  }
  // Below one half nothing is within the relative tolerance of an integer.
  if (int(value.exponentField()) - ext::kBias < -1) return ext::kFailed;
  return ExtendedToInteger(value, out);
}

int ExtendedToDoubleChecked(const ExtendedValue& value, double* out) {
  if (value.exponentField() == 0) {
    *out = 0.0;
    return ext::kDone;
  }
  const int unbiased = int(value.exponentField()) - ext::kBias;
  if (unbiased > kDoubleBias) return ext::kFailed;
  const uint64_t mantissa = value.mantissa();
  // Bits of the mantissa below the double's last place: 11 for a normal
  // double, more for a subnormal one (its last place is 2^-1074).
  const bool normal = unbiased >= 1 - kDoubleBias;
  const int dropped = normal ? 11 : (63 + kSmallestDoublePower) - unbiased;
  uint64_t bits;
  if (dropped >= 65) {
    bits = 0;  // below half the smallest subnormal
  } else {
    uint64_t kept = dropped == 64 ? 0 : mantissa >> dropped;
    const uint64_t rest = dropped == 64 ? mantissa : mantissa & ((uint64_t(1) << dropped) - 1);
    const uint64_t half = uint64_t(1) << (dropped - 1);
    // Round to nearest, a tie to the even neighbour.
    if (rest > half || (rest == half && (kept & 1))) ++kept;
    // A normal double: the leading bit of `kept` lands in the exponent field,
    // so the exponent stored is one less; a carry out of the top (all ones
    // rounded up) moves into the exponent by the same addition.
    bits = normal ? (uint64_t(unbiased + kDoubleBias - 1) << kDoubleFractionBits) + kept
                  : kept;  // subnormal; rounding up to 2^-1022 gives the smallest normal
    if (bits >= uint64_t(0x7FF) << kDoubleFractionBits) return ext::kFailed;
  }
  if (bits != 0 && value.negative()) bits |= kDoubleSignBit;
  std::memcpy(out, &bits, sizeof bits);
  return ext::kDone;
}

double ExtendedToDouble(Workspace& ws, const ExtendedValue& value) {
  double result;
  if (ExtendedToDoubleChecked(value, &result) != ext::kDone) RaiseDomainError(ws);
  return result;
}

namespace {

// Bits of a nonzero value's mantissa below the last place of the double it
// rounds to: 11, more below the normal range; outside 1..63 it is no double.
int BitsBelowDouble(const ExtendedValue& v) {
  const int unbiased = int(v.exponentField()) - ext::kBias;
  return unbiased >= 1 - kDoubleBias ? 11 : (63 + kSmallestDoublePower) - unbiased;
}

}  // namespace

bool OnDoubleMidpoint(const ExtendedValue& v) {
  if (v.isZero()) return false;
  const int dropped = BitsBelowDouble(v);
  if (dropped < 1 || dropped > 63) return false;
  const uint64_t half = uint64_t(1) << (dropped - 1);
  return (v.mantissa() & ((half << 1) - 1)) == half;
}

ExtendedValue MovedOnePlace(const ExtendedValue& v, int order) {
  const uint64_t m = order > 0 ? v.mantissa() + 1 : v.mantissa() - 1;
  return FromParts(v.signExponent, m);
}

// --- arithmetic on values ----------------------------------------------------

int ExtendedSum(const ExtendedValue& left, const ExtendedValue& right, ExtendedValue* out) {
  // X is the operand of larger magnitude, the left one on a tie.
  const bool rightLarger = MagnitudeBelow(left, right);
  const ExtendedValue& x = rightLarger ? right : left;
  const ExtendedValue& y = rightLarger ? left : right;
  if (y.isZero()) {
    *out = x;
    return ext::kDone;
  }
  const int distance = int(x.exponentField()) - int(y.exponentField());
  if (distance > kAddReach) {
    *out = x;
    return ext::kDone;
  }
  // Two bits of headroom take the carry and the sign; Y's bits shifted out
  // are lost, so Y rounds toward minus infinity at X's scale.
  int64_t xs = int64_t(x.mantissa() >> 2);
  int64_t ys = int64_t(y.mantissa() >> 2);
  if (x.negative()) xs = -xs;
  if (y.negative()) ys = -ys;
  const int64_t sum = xs + (ys >> distance);
  if (sum == 0) {
    *out = ext::kZero;
    return ext::kDone;
  }
  const bool negative = sum < 0;
  const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(sum) : uint64_t(sum);
  const int leading = 63 - std::countl_zero(magnitude);
  const int64_t biased = int64_t(x.exponentField()) + leading - kAddReach;
  return Pack(negative, biased, magnitude << (63 - leading), out);
}

int ExtendedProduct(const ExtendedValue& left, const ExtendedValue& right, ExtendedValue* out) {
  const u128 product = u128(left.mantissa()) * right.mantissa();
  uint64_t top = uint64_t(product >> 64);
  int64_t exponent = int64_t(ServiceExponent(left)) + ServiceExponent(right);
  if (top & kLeadingBit) {
    exponent += 1;
  } else {
    top <<= 1;  // truncated: the bit below the top 64 is not brought in
  }
  const bool negative = left.negative() != right.negative();
  return Pack(negative, exponent + ext::kBias, top, out);
}

int ExtendedQuotient(const ExtendedValue& left, const ExtendedValue& right, ExtendedValue* out) {
  // Halved mantissas keep the restoring division's remainder within 64 bits;
  // the quotient floor(A × 2^63 / B) is what 64 restoring steps give.
  const uint64_t dividend = left.mantissa() >> 1;
  const uint64_t divisor = right.mantissa() >> 1;
  if (divisor == 0) return ext::kFailed;
  uint64_t quotient = uint64_t((u128(dividend) << 63) / divisor);
  int64_t exponent = int64_t(ServiceExponent(left)) - ServiceExponent(right);
  if (!(quotient & kLeadingBit)) {
    quotient <<= 1;
    exponent -= 1;
  }
  const bool negative = left.negative() != right.negative();
  return Pack(negative, exponent + ext::kBias, quotient, out);
}

int ExtendedFloorOf(const ExtendedValue& x, ExtendedValue* out) {
  if (x.exponentField() == 0) {
    *out = ext::kZero;
    return 0;
  }
  const int unbiased = int(x.exponentField()) - ext::kBias;
  if (unbiased < 0) {
    *out = x.negative() ? ext::kMinusOne : ext::kZero;
    return 1;
  }
  if (unbiased >= 63) {
    *out = x;
    return 0;
  }
  const uint64_t fractionMask = (uint64_t(1) << (63 - unbiased)) - 1;
  const uint64_t mantissa = x.mantissa();
  if ((mantissa & fractionMask) == 0) {
    *out = x;
    return 0;
  }
  if (!x.negative()) {
    *out = FromParts(x.signExponent, mantissa & ~fractionMask);
    return 1;
  }
  // A negative value with a fraction: one more than its truncated magnitude,
  // counted exactly as an integer.
  const uint64_t wholePart = mantissa >> (63 - unbiased);
  *out = FromUnsigned(wholePart + 1, true);
  return 1;
}

int CompareExtended(const ExtendedValue& a, const ExtendedValue& b) {
  const SignedKey ka = SignedOrderKey(a);
  const SignedKey kb = SignedOrderKey(b);
  if (ka.key != kb.key) return ka.key < kb.key ? -1 : 1;
  if (ka.number != kb.number) return ka.number < kb.number ? -1 : 1;
  return 0;
}

bool MagnitudeBelow(const ExtendedValue& a, const ExtendedValue& b) {
  if (a.exponentField() != b.exponentField()) return a.exponentField() < b.exponentField();
  return a.mantissa() < b.mantissa();
}

// --- slot arithmetic ---------------------------------------------------------

void ExtendedAdd(Workspace& ws) {
  WriteExtended(ws, ext::kResultSlot,
                SumOrDomainError(ws, Slot(ws, ext::kLeftSlot), Slot(ws, ext::kRightSlot)));
}

void ExtendedSubtract(Workspace& ws) {
  WriteExtended(ws, ext::kRightSlot, ExtendedNegated(Slot(ws, ext::kRightSlot)));
  ExtendedAdd(ws);
}

int ExtendedMultiply(Workspace& ws) {
  ExtendedValue result;
  if (ExtendedProduct(Slot(ws, ext::kLeftSlot), Slot(ws, ext::kRightSlot), &result) !=
      ext::kDone)
    return ext::kFailed;
  WriteExtended(ws, ext::kResultSlot, result);
  return ext::kDone;
}

int ExtendedDivide(Workspace& ws) {
  ExtendedValue result;
  if (ExtendedQuotient(Slot(ws, ext::kLeftSlot), Slot(ws, ext::kRightSlot), &result) !=
      ext::kDone)
    return ext::kFailed;
  WriteExtended(ws, ext::kResultSlot, result);
  return ext::kDone;
}

int ExtendedFloor(Workspace& ws) {
  ExtendedValue floor;
  const int fractionDropped = ExtendedFloorOf(Slot(ws, ext::kResultSlot), &floor);
  WriteExtended(ws, ext::kRightSlot, floor);
  return fractionDropped;
}

ExtendedValue TolerantFloorOf(Workspace& ws, const ExtendedValue& x) {
  return TolerantRound(ws, x, true, /*floor=*/true);
}

ExtendedValue TolerantCeilingOf(Workspace& ws, const ExtendedValue& x) {
  return TolerantRound(ws, x, true, /*floor=*/false);
}

void ExtendedTolerantFloor(Workspace& ws) {
  const bool isFloat = RightType(ws) == kFloatType;
  WriteExtended(ws, ext::kResultSlot,
                TolerantRound(ws, Slot(ws, ext::kRightSlot), isFloat, /*floor=*/true));
}

void ExtendedTolerantCeiling(Workspace& ws) {
  const bool isFloat = RightType(ws) == kFloatType;
  WriteExtended(ws, ext::kResultSlot,
                TolerantRound(ws, Slot(ws, ext::kRightSlot), isFloat, /*floor=*/false));
}

namespace {

// |b| mod |a| for nonzero normalised a and b, exactly: |b| itself when it is
// below |a|; otherwise b's exponent is at least a's and the remainder of the
// mantissas is carried down 63 places at a time, a multiple of a's last place
// below |a|, which 64 bits hold.
ExtendedValue RemainderOfMagnitudes(const ExtendedValue& a, const ExtendedValue& b) {
  if (MagnitudeBelow(b, a)) return ExtendedMagnitude(b);
  const uint64_t m = a.mantissa();
  uint64_t r = b.mantissa() % m;
  for (int d = int(b.exponentField()) - int(a.exponentField()); d > 0 && r != 0;) {
    const int step = d < 63 ? d : 63;
    r = uint64_t((u128(r) << step) % m);
    d -= step;
  }
  ExtendedValue out = ext::kZero;
  if (r != 0) {
    const int shift = std::countl_zero(r);
    Pack(false, int64_t(a.exponentField()) - shift, r << shift, &out);
  }
  return out;
}

// x × 2^(exponent − bias − 63), x a nonzero 128-bit integer, rounded to the
// nearest 64 bits (a tie to the even one), keeping x's nearest double.
int NearestOfExact(u128 x, int64_t exponent, bool negative, ExtendedValue* out) {
  const int bits = 128 - (uint64_t(x >> 64) != 0 ? std::countl_zero(uint64_t(x >> 64))
                                                 : 64 + std::countl_zero(uint64_t(x)));
  if (bits <= 64) return Pack(negative, exponent - (64 - bits), uint64_t(x) << (64 - bits), out);
  const int drop = bits - 64;
  uint64_t kept = uint64_t(x >> drop);
  const u128 rest = x & ((u128(1) << drop) - 1), half = u128(1) << (drop - 1);
  int order = rest == 0 ? 0 : 1;  // the exact value above the kept bits
  if (rest > half || (rest == half && (kept & 1))) {
    order = -1;
    if (++kept == 0) return Pack(negative, exponent + drop + 1, kLeadingBit, out);
  }
  if (Pack(negative, exponent + drop, kept, out) != ext::kDone) return ext::kFailed;
  if (order != 0 && OnDoubleMidpoint(*out)) *out = MovedOnePlace(*out, order);
  return ext::kDone;
}

// b − a × ⌊b ÷ a⌋ with the exact quotient, rounded once: |b| mod |a| when a
// and b have one sign, else |a| less it, with a's sign.  a and b nonzero and
// normalised.
ExtendedValue ExactResidueValue(Workspace& ws, const ExtendedValue& a, const ExtendedValue& b) {
  const ExtendedValue r = RemainderOfMagnitudes(a, b);
  if (r.isZero() || a.negative() == b.negative()) return a.negative() ? ExtendedNegated(r) : r;
  const int places = int(a.exponentField()) - int(r.exponentField());
  // r below 2^-63 of |a|: |a| is within one place of the difference.
  if (places > 63) return a;
  const u128 x = (u128(a.mantissa()) << places) - r.mantissa();
  ExtendedValue out;
  if (NearestOfExact(x, r.exponentField(), a.negative(), &out) != ext::kDone) RaiseDomainError(ws);
  return out;
}

bool Normalised(const ExtendedValue& v) { return (v.high & 0x80000000u) != 0; }

// A residue lies in [0, A) for positive A and in (A, 0] for negative A: one
// that lies so close to A that it rounds to A's double (⎕CT←0 ⋄ 1|¯1E¯30,
// whose exact residue is 1 − 1E¯30) is 0, the integer next to the quotient
// being that much nearer than the double can tell.
ExtendedValue InsideModulus(const ExtendedValue& r, const ExtendedValue& a) {
  double residue;
  double modulus;
  if (ExtendedToDoubleChecked(r, &residue) == ext::kDone &&
      ExtendedToDoubleChecked(a, &modulus) == ext::kDone && residue == modulus)
    return ext::kZero;
  return r;
}

}  // namespace

ExtendedValue ResidueOf(Workspace& ws, const ExtendedValue& a, const ExtendedValue& b) {
  if (a.isZero() || b.isZero()) return b;
  ExtendedValue q;
  if (ExtendedQuotient(b, a, &q) != ext::kDone) RaiseDomainError(ws);
  // The quotient is rounded as a double whatever the argument types.  It is
  // tolerantly integral, and the residue 0, when it is an integer or when
  // the tolerant floor or ceiling moved it to the integer on the other side
  // (as ⌊ does at the tolerance edge); with a large ⎕CT both may move.
  ExtendedValue floor;
  const bool fraction = ExtendedFloorOf(q, &floor) != 0;
  if (!fraction) {
    // No fraction in the quotient's 64 bits: it is an integer, or within
    // 2^-63 of one, which every ⎕CT but 0 calls integral.
    if (ComparisonToleranceValue(ws).isZero() && Normalised(a) && Normalised(b))
      return InsideModulus(ExactResidueValue(ws, a, b), a);
    return ext::kZero;
  }
  const ExtendedValue f = TolerantRound(ws, q, true, /*floor=*/true);
  const ExtendedValue c = TolerantRound(ws, q, true, /*floor=*/false);
  if (CompareExtended(f, floor) != 0 ||
      CompareExtended(c, SumOrDomainError(ws, floor, ext::kOne)) != 0)
    return ext::kZero;
  // B − A × ⌊B÷A with the exact floor: within [0, A) for positive A, (A, 0]
  // for negative A.  Computed exactly and rounded once, so that a large
  // quotient loses no digits of the residue.
  if (Normalised(a) && Normalised(b)) return InsideModulus(ExactResidueValue(ws, a, b), a);
  const ExtendedValue multiple = ProductOrDomainError(ws, a, floor);
  return InsideModulus(SumOrDomainError(ws, b, ExtendedNegated(multiple)), a);
}

void ExtendedResidue(Workspace& ws) {
  WriteExtended(ws, ext::kResultSlot,
                ResidueOf(ws, Slot(ws, ext::kLeftSlot), Slot(ws, ext::kRightSlot)));
}

int TolerantEqual(Workspace& ws) {
  const uint8_t leftType = LeftType(ws);
  const uint8_t rightType = RightType(ws);
  if (leftType == kCharacterType || rightType == kCharacterType) {
    // A character equals only the same character, never a number.
    if (leftType != rightType) return 4;
    return ws.u8(ext::kLeftSlot) == ws.u8(ext::kRightSlot) ? 0 : 4;
  }
  return NumbersTolerantlyEqual(ws, Slot(ws, ext::kLeftSlot), Slot(ws, ext::kRightSlot),
                                EitherFloat(ws));
}

int TolerantAtLeast(Workspace& ws) {
  return NumbersAtLeast(ws, Slot(ws, ext::kLeftSlot), Slot(ws, ext::kRightSlot), EitherFloat(ws));
}

void ExtendedEqual(Workspace& ws) { SetResultBoolean(ws, TolerantEqual(ws) == 0); }
void ExtendedNotEqual(Workspace& ws) { SetResultBoolean(ws, TolerantEqual(ws) != 0); }
void ExtendedGreaterOrEqual(Workspace& ws) { SetResultBoolean(ws, TolerantAtLeast(ws) == 0); }
void ExtendedLess(Workspace& ws) { SetResultBoolean(ws, TolerantAtLeast(ws) != 0); }
void ExtendedLessOrEqual(Workspace& ws) { SetResultBoolean(ws, AtMost(ws) == 0); }
void ExtendedGreater(Workspace& ws) { SetResultBoolean(ws, AtMost(ws) != 0); }

void ExtendedMaximum(Workspace& ws) {
  const ExtendedValue left = Slot(ws, ext::kLeftSlot);
  const ExtendedValue right = Slot(ws, ext::kRightSlot);
  WriteExtended(ws, ext::kResultSlot, CompareExtended(left, right) >= 0 ? left : right);
}

void ExtendedMinimum(Workspace& ws) {
  const ExtendedValue left = Slot(ws, ext::kLeftSlot);
  const ExtendedValue right = Slot(ws, ext::kRightSlot);
  WriteExtended(ws, ext::kResultSlot, CompareExtended(left, right) <= 0 ? left : right);
}

}  // namespace zelk
