// Extended-precision numbers: the 10-byte ExtendedValue (sign and 15-bit
// exponent biased by 16383, 64-bit mantissa with an explicit leading bit),
// its conversions to and from 32-bit integers and IEEE doubles, and the
// arithmetic on the three value slots of the argument descriptors: add,
// subtract, multiply, divide, floor, tolerant floor and ceiling, residue and
// the comparisons under ⎕CT.
//
// All arithmetic truncates; only the conversion to a double rounds (to the
// nearest double, a tie to the even one).  Results too small for
// the format (biased exponent 0 or below) become zero; results too large make
// the operation fail (the slot operations raise DOMAIN ERROR, the multiply and
// divide services answer 0).
#pragma once

#include <cstdint>

#include "interpreter/engine/header.h"

namespace zelk {

class Workspace;

struct ExtendedValue {
  uint16_t signExponent = 0;  // bit 15 the sign, bits 14-0 the biased exponent
  uint32_t high = 0;          // mantissa bits 63-32; bit 31 set in every nonzero value
  uint32_t low = 0;           // mantissa bits 31-0

  uint64_t mantissa() const { return uint64_t(high) << 32 | low; }
  uint16_t exponentField() const { return signExponent & 0x7FFF; }
  bool negative() const { return (signExponent & 0x8000) != 0; }
  // Addition's zero test: the whole sign-and-exponent word is 0.
  bool isZero() const { return signExponent == 0; }

  friend bool operator==(const ExtendedValue&, const ExtendedValue&) = default;
};

namespace ext {
constexpr int kBias = 16383;
constexpr uint16_t kSignBit = 0x8000;
constexpr uint16_t kExponentMask = 0x7FFF;
constexpr int kLargestExponent = 32767;

// Layout of a stored value (10 bytes, native order).
constexpr int64_t kSignExponent = 0;  // u16
constexpr int64_t kHigh = 2;          // u32
constexpr int64_t kLow = 6;           // u32
constexpr int64_t kBytes = 10;

// The value slots of the left, right and result descriptors.
constexpr int64_t kLeftSlot = hdr::kLeftDescriptor + desc::kValueSlot;      // 514
constexpr int64_t kRightSlot = hdr::kRightDescriptor + desc::kValueSlot;    // 558
constexpr int64_t kResultSlot = hdr::kResultDescriptor + desc::kValueSlot;  // 602

constexpr ExtendedValue kZero{};
constexpr ExtendedValue kOne{0x3FFF, 0x80000000u, 0};
constexpr ExtendedValue kMinusOne{0xBFFF, 0x80000000u, 0};

// Status words of the operations that report instead of raising.
constexpr int kDone = 4;
constexpr int kFailed = 0;
}  // namespace ext

// --- storage ------------------------------------------------------------------

ExtendedValue ReadExtended(const Workspace& ws, int64_t offset);
void WriteExtended(Workspace& ws, int64_t offset, const ExtendedValue& value);

// --- conversions -------------------------------------------------------------

// Exact.
ExtendedValue IntegerToExtended(int32_t value);

// Exact for every double, subnormals included; both zeros give zero.  An
// infinity or NaN (which the scalar functions never make) converts as if its
// exponent field were an ordinary one.
ExtendedValue DoubleToExtendedValue(double value);
// The same on the double's two words: the words are replaced by the mantissa
// high and low words and the sign-and-exponent word is returned.
uint16_t DoubleToExtended(uint32_t* high, uint32_t* low);

// The IEEE double of a 32-bit integer as its two 32-bit words: returns the
// high word and stores the low word (0 gives both words 0).
uint32_t IntegerToDouble(int32_t value, uint32_t* low);

// 4 with the integer when the value lies within the fixed integral tolerance
// (about 2^-44 relative) of an integer in -2147483648..2147483647, else 0 (out
// then holds nothing meaningful).  Magnitudes below 2^-46 count as 0.
int ExtendedToInteger(const ExtendedValue& value, int32_t* out);
// The same for a value about to be stored into an integer result: the
// tolerance is relative only, so a nonzero value never becomes 0 (an
// application whose value is not an integer is redone with a float result).
int ExtendedToIntegerResult(const ExtendedValue& value, int32_t* out);

// The nearest double (a tie goes to the even one), so that a value the double
// holds exactly comes out exact; values below the double range become
// subnormals or +0.0.  4, or 0 when the value is too large for a double,
// rounding included (out unchanged).
int ExtendedToDoubleChecked(const ExtendedValue& value, double* out);
// The same, raising DOMAIN ERROR when the value is too large.
double ExtendedToDouble(Workspace& ws, const ExtendedValue& value);
// Whether a value lies exactly on a midpoint between two doubles, which its
// store would round to the even one.  A value rounded from a more exact one
// that does not lie there moves one place of its 64 bits towards it
// (MovedOnePlace, order 1 up and −1 down in magnitude; the move stays within
// the bits below the double), so that it is stored as the exact one's nearest.
bool OnDoubleMidpoint(const ExtendedValue& v);
ExtendedValue MovedOnePlace(const ExtendedValue& v, int order);

// --- arithmetic on values ----------------------------------------------------
// Each answers ext::kDone with the result in *out, or ext::kFailed when the
// result's exponent passes 32767 (out unchanged).

int ExtendedSum(const ExtendedValue& left, const ExtendedValue& right, ExtendedValue* out);
int ExtendedProduct(const ExtendedValue& left, const ExtendedValue& right, ExtendedValue* out);
// The divisor must not be zero (the callers test it); a zero divisor fails.
int ExtendedQuotient(const ExtendedValue& left, const ExtendedValue& right, ExtendedValue* out);
// ⌊x exactly; answers 1 when a nonzero fraction was dropped, else 0.
int ExtendedFloorOf(const ExtendedValue& x, ExtendedValue* out);

inline ExtendedValue ExtendedNegated(ExtendedValue v) {
  if (!v.isZero()) v.signExponent ^= ext::kSignBit;
  return v;
}
inline ExtendedValue ExtendedMagnitude(ExtendedValue v) {
  v.signExponent &= ext::kExponentMask;
  return v;
}

// Exact numeric order: -1, 0 or 1 as a is below, equal to or above b.
int CompareExtended(const ExtendedValue& a, const ExtendedValue& b);
// Order of magnitudes: exponent field first, then the mantissa.
bool MagnitudeBelow(const ExtendedValue& a, const ExtendedValue& b);

// --- slot arithmetic ---------------------------------------------------------
// Operands in the left (514) and right (558) slots, result in the result slot
// (602).  A kernel may leave the left and right slots changed unless stated.

// result := left + right; DOMAIN ERROR on overflow.
void ExtendedAdd(Workspace& ws);
// Negates the right slot in place (zero stays zero) and adds.
void ExtendedSubtract(Workspace& ws);
// result := left × right, left ÷ right; 4, or 0 when the exponent leaves the
// range (the result slot is then unchanged; the callers raise DOMAIN ERROR).
// The divisor must not be zero: the callers test the right slot first.  The
// operand slots are unchanged.
int ExtendedMultiply(Workspace& ws);
int ExtendedDivide(Workspace& ws);

// Reads the result slot and writes ⌊x exactly into the right slot; answers 1
// when a nonzero fraction was dropped.
int ExtendedFloor(Workspace& ws);
// Monadic ⌊ and ⌈ within ⎕CT: right slot to result slot.  Only a double
// argument (right descriptor type 9) is rounded; other types are integral.
void ExtendedTolerantFloor(Workspace& ws);
void ExtendedTolerantCeiling(Workspace& ws);
// Dyadic |: result := left | right, 0 when right ÷ left is integral within ⎕CT
// (⌊ or ⌈ of the quotient moves it to an integer, or it is one); otherwise
// within [0, left) for a positive left, (left, 0] for a negative one.
void ExtendedResidue(Workspace& ws);
// The same on values: a | b.
ExtendedValue ResidueOf(Workspace& ws, const ExtendedValue& a, const ExtendedValue& b);

// Tolerant comparisons of the left and right slots, by the element types of
// the left and right descriptors.  Both leave every slot as it was.
// TolerantEqual: 0 equal, 4 unequal.  A character equals only the same
// character; numbers compare within ⎕CT only when a double is involved.
int TolerantEqual(Workspace& ws);
// The same on two numbers given as values: 0 equal, 4 unequal.  Identical
// values are equal; otherwise they are equal only when `eitherFloat` (a
// double takes part) and they lie within ⎕CT of each other.
int NumbersTolerantlyEqual(Workspace& ws, const ExtendedValue& left, const ExtendedValue& right,
                           bool eitherFloat);
// TolerantAtLeast: 0 when left ≥ right (within ⎕CT when a double is involved),
// 4 when left < right.
int TolerantAtLeast(Workspace& ws);
// The same on two numbers given as values: 0 when left ≥ right, else 4.
int NumbersAtLeast(Workspace& ws, const ExtendedValue& left, const ExtendedValue& right,
                   bool eitherFloat);
// ⌊x and ⌈x within ⎕CT of a double's value x.
ExtendedValue TolerantFloorOf(Workspace& ws, const ExtendedValue& x);
ExtendedValue TolerantCeilingOf(Workspace& ws, const ExtendedValue& x);

// Comparison kernels: the result slot receives 1 or 0.
void ExtendedEqual(Workspace& ws);
void ExtendedNotEqual(Workspace& ws);
void ExtendedLess(Workspace& ws);
void ExtendedLessOrEqual(Workspace& ws);
void ExtendedGreater(Workspace& ws);
void ExtendedGreaterOrEqual(Workspace& ws);
// Dyadic ⌈ and ⌊: the exactly larger (smaller) operand, no tolerance.
void ExtendedMaximum(Workspace& ws);
void ExtendedMinimum(Workspace& ws);

}  // namespace zelk
