// Numbers to text.  Integers convert exactly.  ExtendedValue values are scaled by
// powers of ten into a 64-bit integer N (value = N x 10^D) with the same
// truncating multiply and divide as the extended kernels; then they are
// rounded to P digits (an exact half rounds down, and a decision close to a
// half is taken on the exact value, so the last digit shown is right) and
// laid out in plain or E form.
#include "interpreter/engine/number_text.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/charset.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/system_variables.h"

namespace zelk {
namespace {

constexpr int kMaxPrecision = 15;

// Markers of inline constants in a tokenized line.
constexpr uint8_t kMarkerComment = 3;
constexpr uint8_t kMarkerBooleans = 5;
constexpr uint8_t kMarkerIntegers = 7;
constexpr uint8_t kMarkerFloats = 9;
constexpr uint8_t kMarkerQuoted = 11;
constexpr uint8_t kMarkerDoubleQuoted = 17;
constexpr uint16_t kLongCount = 0xFFFF;

// One record of the powers-of-ten table: the decimal power and 10^power as an
// extended value rounded to 64 bits.
struct PowerOfTen {
  int16_t power;
  ExtendedValue value;
};

// 10^power rounded to a 64-bit mantissa, computed with a small big integer
// (little-endian 32-bit limbs).
ExtendedValue ComputePowerOfTen(int power) {
  std::array<uint32_t, 24> limbs{};
  limbs[0] = 1;
  size_t used = 1;
  for (int i = 0; i < power; ++i) {
    uint64_t carry = 0;
    for (size_t k = 0; k < used; ++k) {
      const uint64_t v = uint64_t(limbs[k]) * 10 + carry;
      limbs[k] = uint32_t(v);
      carry = v >> 32;
    }
    if (carry) limbs[used++] = uint32_t(carry);
  }
  const int topBits = int(32 * (used - 1)) + (32 - std::countl_zero(limbs[used - 1]));
  auto bitAt = [&](int i) { return i < 0 ? 0u : (limbs[size_t(i) / 32] >> (i % 32)) & 1u; };
  uint64_t mantissa = 0;
  for (int i = topBits - 1; i >= topBits - 64; --i) mantissa = mantissa << 1 | bitAt(i);
  int exponent = topBits - 1;
  // Round to nearest: the bit below the last kept one, ties to even.
  const int below = topBits - 65;
  if (below >= 0 && bitAt(below)) {
    bool sticky = false;
    for (int i = below - 1; i >= 0 && !sticky; --i) sticky = bitAt(i);
    if (sticky || (mantissa & 1)) {
      if (++mantissa == 0) {
        mantissa = uint64_t(1) << 63;
        ++exponent;
      }
    }
  }
  return ExtendedValue{uint16_t(exponent + ext::kBias), uint32_t(mantissa >> 32), uint32_t(mantissa)};
}

const std::array<PowerOfTen, 8>& PowersOfTen() {
  static const std::array<PowerOfTen, 8> table = [] {
    std::array<PowerOfTen, 8> t{};
    const int16_t powers[8] = {200, 100, 50, 25, 10, 5, 2, 1};
    for (int i = 0; i < 8; ++i) t[i] = PowerOfTen{powers[i], ComputePowerOfTen(powers[i])};
    return t;
  }();
  return table;
}

// The first record, in table order, whose biased exponent is below the limit
// (signed 16-bit comparison); 10^1 when none of the others qualifies.
const PowerOfTen& FirstPowerBelow(int limit) {
  const auto& table = PowersOfTen();
  const int16_t limit16 = int16_t(limit);
  for (int i = 0; i < 7; ++i)
    if (int16_t(table[i].value.signExponent) < limit16) return table[i];
  return table[7];
}

// The number text buffer being built.
class NumberText {
 public:
  explicit NumberText(Workspace& ws) : ws_(ws) {}
  void Put(uint8_t c) { text_[length_++] = c; }
  void PutDigits(const uint8_t* digits, int count) {
    for (int i = 0; i < count; ++i) Put(uint8_t(numchar::kZero + digits[i]));
  }
  void PutUnsigned(uint32_t v) {
    uint8_t digits[10];
    int n = 0;
    do {
      digits[n++] = uint8_t(v % 10);
      v /= 10;
    } while (v != 0);
    while (n > 0) Put(uint8_t(numchar::kZero + digits[--n]));
  }
  // Stores the text, its length and the trailing blank in the header.
  void Store() {
    text_[length_] = numchar::kBlank;
    std::memcpy(ws_.at(hdr::kNumberText, length_ + 1), text_, size_t(length_) + 1);
    ws_.setU16(hdr::kNumberTextLength, uint16_t(length_));
  }

 private:
  Workspace& ws_;
  uint8_t text_[64];
  int length_ = 0;
};

// Significant decimal digits (values 0 to 9) and the decimal exponent of the
// first one: the value is d.ddd x 10^exponent.
struct Digits {
  uint8_t d[24]{};
  int count = 0;
  int exponent = 0;
};

int LastNonZero(const Digits& digits, int limit) {
  int last = -1;
  for (int i = 0; i < limit && i < digits.count; ++i)
    if (digits.d[i] != 0) last = i;
  return last;
}

void WriteExponent(NumberText& out, int exponent) {
  out.Put(numchar::kExponent);
  if (exponent < 0) out.Put(numchar::kHighMinus);
  out.PutUnsigned(uint32_t(exponent < 0 ? -exponent : exponent));
}

// Lays out `precision` digits (trailing zeros already part of the count)
// as mode asks; plainLimit is the exponent from which mode 0 switches to the
// E form.
int32_t LayOutDigits(NumberText& out, const Digits& digits, int precision, int16_t mode,
                     int plainLimit) {
  const int x = digits.exponent;
  if (mode == 0 && x > -5 && x < plainLimit) {
    const int last = LastNonZero(digits, precision);
    if (x < 0) {
      out.Put(numchar::kZero);
      out.Put(numchar::kPoint);
      for (int i = 0; i < -x - 1; ++i) out.Put(numchar::kZero);
      out.PutDigits(digits.d, last + 1);
    } else {
      out.PutDigits(digits.d, x + 1);
      if (last > x) {
        out.Put(numchar::kPoint);
        out.PutDigits(digits.d + x + 1, last - x);
      }
    }
    return x;
  }
  out.PutDigits(digits.d, 1);
  const int shown = mode == 0 ? LastNonZero(digits, precision) + 1 : precision;
  if (shown > 1) {
    out.Put(numchar::kPoint);
    out.PutDigits(digits.d + 1, shown - 1);
  }
  WriteExponent(out, x);
  return x;
}

// Scales a nonzero magnitude into [2^57, 2^64) by powers of ten: returns N
// and D with magnitude = N x 10^D (up to the truncation of the steps).
uint64_t ScaleToInteger(ExtendedValue value, int& decimalPower) {
  decimalPower = 0;
  for (;;) {
    // Every step keeps the value nonzero; a zero here could never be scaled.
    if (value.high == 0) throw SystemErrorSignal{};
    const int e = value.signExponent & ext::kExponentMask;
    if (e <= 16439) {
      const PowerOfTen& p = FirstPowerBelow(32829 - e);
      if (ExtendedProduct(value, p.value, &value) != ext::kDone) throw SystemErrorSignal{};
      decimalPower -= p.power;
    } else if (e >= 16447) {
      const PowerOfTen& p = FirstPowerBelow(e - 63);
      if (ExtendedQuotient(value, p.value, &value) != ext::kDone) throw SystemErrorSignal{};
      decimalPower += p.power;
    } else {
      return value.mantissa() >> (16446 - e);
    }
  }
}

// A nonnegative big integer of 32-bit limbs, least significant first: just
// enough arithmetic to compare two exact products.
class BigInteger {
 public:
  explicit BigInteger(uint64_t v) {
    limbs_.push_back(uint32_t(v));
    limbs_.push_back(uint32_t(v >> 32));
    Trim();
  }
  void ShiftLeft(int bits) {
    const size_t words = size_t(bits) / 32;
    const int rest = bits % 32;
    if (rest != 0) {
      uint32_t carry = 0;
      for (uint32_t& limb : limbs_) {
        const uint32_t next = limb >> (32 - rest);
        limb = limb << rest | carry;
        carry = next;
      }
      if (carry != 0) limbs_.push_back(carry);
    }
    limbs_.insert(limbs_.begin(), words, 0u);
  }
  void Multiply(uint32_t factor) {
    uint64_t carry = 0;
    for (uint32_t& limb : limbs_) {
      const uint64_t v = uint64_t(limb) * factor + carry;
      limb = uint32_t(v);
      carry = v >> 32;
    }
    if (carry != 0) limbs_.push_back(uint32_t(carry));
  }
  void MultiplyByPowerOfFive(int power) {
    constexpr uint32_t kFiveTo13 = 1220703125u;
    for (; power >= 13; power -= 13) Multiply(kFiveTo13);
    uint32_t rest = 1;
    for (; power > 0; --power) rest *= 5;
    Multiply(rest);
  }
  friend int Compare(const BigInteger& a, const BigInteger& b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (size_t i = a.limbs_.size(); i-- > 0;)
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    return 0;
  }

 private:
  void Trim() {
    while (limbs_.size() > 1 && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<uint32_t> limbs_;
};

// The exact order of a magnitude m × 2^k and the midpoint (q + 1/2) × 10^s
// between q × 10^s and (q + 1) × 10^s: −1, 0 or 1.  Compares m × 2^(k+1−s)
// with (2q + 1) × 5^s, each side made an integer.
int CompareWithMidpoint(uint64_t m, int k, uint64_t q, int s) {
  BigInteger left(m), right(2 * q + 1);
  const int twos = k + 1 - s;
  if (twos >= 0) {
    left.ShiftLeft(twos);
  } else {
    right.ShiftLeft(-twos);
  }
  if (s >= 0) {
    right.MultiplyByPowerOfFive(s);
  } else {
    left.MultiplyByPowerOfFive(-s);
  }
  return Compare(left, right);
}

// The scaling of N loses a few units of its last place (a few truncating
// steps of 2^-63 each, and the final shift): a rounding decision whose
// dropped digits lie this close to a half is taken on the exact value.
constexpr uint64_t kScalingMargin = 64;

// The digits of N rounded to `precision` places: an exact half rounds down,
// a carry out of the first digit makes 1 followed by zeros.  N is the scaled
// magnitude m × 2^k; near a half the exact magnitude decides, so the digits
// are those of the value itself to the last one shown.
Digits RoundedDigits(uint64_t n, int decimalPower, int precision, uint64_t m, int k) {
  uint8_t all[24];
  int count = 0;
  for (uint64_t rest = n; count == 0 || rest != 0; rest /= 10) all[count++] = uint8_t(rest % 10);
  Digits digits;
  digits.count = precision;
  for (int i = 0; i < precision; ++i) digits.d[i] = i < count ? all[count - 1 - i] : 0;
  digits.exponent = decimalPower + count - 1;
  if (count <= precision) return digits;
  // The dropped digits against half a unit of the last kept place.
  const int dropped = count - precision;
  uint64_t unit = 1;
  for (int i = 0; i < dropped; ++i) unit *= 10;
  const uint64_t rest = n % unit, half = unit / 2;
  bool above = rest > half;
  if ((rest > half ? rest - half : half - rest) <= kScalingMargin)
    above = CompareWithMidpoint(m, k, n / unit, digits.exponent - precision + 1) > 0;
  if (above) {
    int i = precision - 1;
    while (i >= 0 && digits.d[i] == 9) digits.d[i--] = 0;
    if (i >= 0) {
      ++digits.d[i];
    } else {
      digits.d[0] = 1;
      ++digits.exponent;
    }
  }
  return digits;
}

// The double nearest to an extended value, or false outside the double range.
bool ExtendedToNearestDouble(const ExtendedValue& x, double& out) {
  const int u = int(x.signExponent & ext::kExponentMask) - ext::kBias;
  if (u > 1023 || u < -1100) return false;
  const double magnitude = std::ldexp(double(x.mantissa()), u - 63);
  if (!std::isfinite(magnitude) || magnitude == 0) return false;
  out = (x.signExponent & ext::kSignBit) ? -magnitude : magnitude;
  return true;
}

// The shortest digits that read back to the double (at most 17).
Digits ShortestDigits(double magnitude) {
  char buffer[40];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                    std::chars_format::scientific);
  Digits digits;
  const char* p = buffer;
  for (; p < result.ptr && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits.d[digits.count++] = uint8_t(*p - '0');
  int exponent = 0;
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), result.ptr, exponent);
  digits.exponent = exponent;
  return digits;
}

// The digits numbers are shown with: ⎕PP, or all of them in full precision.
int DisplayPrecision(const Workspace& ws) {
  if (ws.u16(hdr::kExecFlags) & exec::kFullPrecision) return kMaxPrecision;
  const int pp = PrintPrecision(ws);
  return pp < 1 ? 1 : pp > kMaxPrecision ? kMaxPrecision : pp;
}

// Full-precision display form: exact integers as integers, anything else as
// the shortest text that reads back to the same double.
bool FullPrecisionText(NumberText& out, const ExtendedValue& value, int32_t& result) {
  double d = 0;
  if (!ExtendedToNearestDouble(value, d)) return false;
  const double magnitude = std::fabs(d);
  if (magnitude == std::floor(magnitude) && magnitude <= 2147483648.0 &&
      (d < 0 || magnitude < 2147483648.0)) {
    const int64_t n = int64_t(d);
    if (n < 0) out.Put(numchar::kHighMinus);
    out.PutUnsigned(uint32_t(n < 0 ? -n : n));
    result = 0;
    return true;
  }
  if (d < 0) out.Put(numchar::kHighMinus);
  const Digits digits = ShortestDigits(magnitude);
  result = LayOutDigits(out, digits, digits.count, 0, kMaxPrecision);
  return true;
}

}  // namespace

void IntegerToText(Workspace& ws, int32_t value) {
  NumberText out(ws);
  if (value < 0) out.Put(numchar::kHighMinus);
  out.PutUnsigned(value < 0 ? 0u - uint32_t(value) : uint32_t(value));
  out.Store();
}

int32_t ExtendedToText(Workspace& ws, uint16_t signExponent, uint32_t mantissaHigh,
                       uint32_t mantissaLow, int16_t mode) {
  NumberText out(ws);
  const int precision = DisplayPrecision(ws);
  const bool fullPrecision = ws.u16(hdr::kExecFlags) & exec::kFullPrecision;
  ExtendedValue value{signExponent, mantissaHigh, mantissaLow};

  if (mantissaHigh == 0) {
    out.Put(numchar::kZero);
    if (mode != 0) {
      if (precision > 1) {
        out.Put(numchar::kPoint);
        for (int i = 1; i < precision; ++i) out.Put(numchar::kZero);
      }
      out.Put(numchar::kExponent);
      out.Put(numchar::kZero);
    }
    out.Store();
    return 0;
  }

  int32_t result = 0;
  if (mode == 0 && fullPrecision && FullPrecisionText(out, value, result)) {
    out.Store();
    return result;
  }

  int32_t integer = 0;
  if (mode == 0 && ExtendedToInteger(value, &integer) == ext::kDone && integer != 0) {
    if (integer < 0) out.Put(numchar::kHighMinus);
    out.PutUnsigned(integer < 0 ? 0u - uint32_t(integer) : uint32_t(integer));
    out.Store();
    return 0;
  }

  if (value.signExponent & ext::kSignBit) {
    out.Put(numchar::kHighMinus);
    value.signExponent &= ext::kExponentMask;
  }
  // A mantissa without its leading bit (never made by the arithmetic, but
  // possible in data from outside) is normalised first.
  while (!(value.high & 0x80000000u) && value.signExponent > 1) {
    value.high = value.high << 1 | value.low >> 31;
    value.low <<= 1;
    --value.signExponent;
  }
  int decimalPower = 0;
  const uint64_t n = ScaleToInteger(value, decimalPower);
  const Digits digits =
      RoundedDigits(n, decimalPower, precision, value.mantissa(),
                    int(value.signExponent & ext::kExponentMask) - ext::kBias - 63);
  result = LayOutDigits(out, digits, precision, mode, precision);
  out.Store();
  return result;
}

int32_t DoubleToText(Workspace& ws, double value, int16_t mode) {
  if (!std::isfinite(value))
    value = std::signbit(value) ? -std::numeric_limits<double>::max()
                                : std::numeric_limits<double>::max();
  // Every nonzero double shows as nonzero, the smallest subnormals too.
  const ExtendedValue x = DoubleToExtendedValue(value);
  return ExtendedToText(ws, x.signExponent, x.high, x.low, mode);
}

int32_t FormatExtendedDigits(Workspace& ws, uint16_t signExponent, uint32_t mantissaHigh,
                             uint32_t mantissaLow, int16_t mode) {
  return ExtendedToText(ws, signExponent, mantissaHigh, mantissaLow, mode);
}

uint32_t DivideInPlace(uint32_t& word, uint32_t divisor) {
  const uint32_t remainder = word % divisor;
  word /= divisor;
  return remainder;
}

int64_t SkipInlineConstant(Workspace& ws, uint8_t marker, int64_t markerOffset) {
  switch (marker) {
    case kMarkerComment:
    case kMarkerQuoted:
    case kMarkerDoubleQuoted:
    case kMarkerBooleans:
    case kMarkerIntegers:
    case kMarkerFloats:
      break;
    default:
      return markerOffset;
  }
  int64_t countFieldStart = markerOffset - 2;
  int64_t count = ws.u16(countFieldStart);
  if (count == kLongCount) {
    countFieldStart = markerOffset - 6;
    count = ws.u32(countFieldStart);
  }
  int64_t dataBytes = count;
  if (marker == kMarkerBooleans) dataBytes = 4 * ((count - 1) / 32 + 1);
  if (marker == kMarkerIntegers) dataBytes = 4 * count;
  if (marker == kMarkerFloats) dataBytes = 8 * count;
  return countFieldStart - dataBytes;
}

int64_t StepBackOverToken(Workspace& ws, int64_t readPosition) {
  const uint8_t before = ws.u8(readPosition - 1);
  if (before & 1) return SkipInlineConstant(ws, before, readPosition - 1);
  return readPosition - 2;
}

std::string NumberTextOf(const Workspace& ws) {
  const uint16_t length = ws.u16(hdr::kNumberTextLength);
  const uint8_t* text = ws.at(hdr::kNumberText, length);
  return std::string(reinterpret_cast<const char*>(text), length);
}

int64_t AppendTextChar(Workspace& ws, uint8_t code, int64_t position) {
  ws.setU8(position, code);
  ws.setU16(hdr::kNumberTextLength, uint16_t(ws.u16(hdr::kNumberTextLength) + 1));
  return position + 1;
}

int64_t AppendIntegerText(Workspace& ws, int32_t value, int64_t position) {
  // Widen first: the most negative value has no positive 32-bit twin.
  int64_t magnitude = value;
  if (magnitude < 0) {
    position = AppendTextChar(ws, ch::kHighMinus, position);
    magnitude = -magnitude;
  }
  uint8_t digits[10];
  int n = 0;
  do {
    digits[n++] = uint8_t(ch::kDigitZero + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (n > 0) position = AppendTextChar(ws, digits[--n], position);
  ws.setU8(position, ch::kBlank);
  return position;
}

uint32_t BitToText(Workspace& ws, uint32_t word) {
  ws.setU16(hdr::kNumberTextLength, 1);
  ws.setU8(hdr::kNumberText, (word & 0x80000000u) ? ch::kDigitOne : ch::kDigitZero);
  ws.setU8(hdr::kNumberText + 1, ch::kBlank);
  return word << 1;
}

}  // namespace zelk
