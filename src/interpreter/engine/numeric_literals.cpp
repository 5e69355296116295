// Scanning numeric literals: the syntax of one number, the strand, the
// choice of element type and the repacking of the constant in place.
#include "interpreter/engine/numeric_literals.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/charset.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"

namespace zelk {

namespace {

// Enough significant digits to round any decimal correctly: a double halfway
// case needs at most 767; beyond the cap only a sticky digit is kept.
constexpr uint32_t kMaxSignificantDigits = 800;
// Exponent digits saturate here: far past the double range either way.
constexpr int64_t kExponentCap = 100000;
constexpr int kFloatBytes = 8;

bool IsExponentLetter(uint8_t c) { return c == ch::kCapitalE || c == ch::kSmallE; }

// One number as read: its digits and exponent, and what it means for the type.
struct DecimalNumber {
  char digits[kMaxSignificantDigits + 2];
  uint32_t digitCount = 0;
  int64_t exponent10 = 0;
  bool negative = false;
  bool sticky = false;       // a nonzero digit was dropped past the cap
  bool sawDigit = false;
  bool sawPoint = false;
  bool sawExponent = false;
  bool begun = false;
  bool noNumber = false;     // what was read is not a number: hand the character back
  uint32_t noNumberIndex = 0;
};

// Reads one number from text[i].  On return i is the index of the first
// character not taken.
void ScanDecimalNumber(const uint8_t* text, uint32_t length, uint32_t& i, DecimalNumber& n) {
  auto at = [&](uint32_t k) -> int { return k < length ? text[k] : -1; };
  if (at(i) == ch::kHighMinus) {
    const int a = at(i + 1);
    const bool follows = (a >= 0 && IsDigit(uint8_t(a))) ||
                         (a == ch::kFullStop && at(i + 2) >= 0 && IsDigit(uint8_t(at(i + 2))));
    if (!follows) {
      n.noNumber = true;
      n.noNumberIndex = i;
      return;
    }
    n.negative = true;
    n.begun = true;
    ++i;
  }
  for (;;) {
    const int c = at(i);
    if (c < 0) return;
    if (IsDigit(uint8_t(c))) {
      n.sawDigit = true;
      n.begun = true;
      const char digit = char('0' + (c - ch::kDigitZero));
      if (digit == '0' && n.digitCount == 0) {
        if (n.sawPoint) --n.exponent10;  // leading zeros after the point scale the value
      } else if (n.digitCount < kMaxSignificantDigits) {
        n.digits[n.digitCount++] = digit;
        if (n.sawPoint) --n.exponent10;
      } else {
        if (!n.sawPoint) ++n.exponent10;
        if (digit != '0') n.sticky = true;
      }
      ++i;
      continue;
    }
    if (c == ch::kFullStop) {
      const int a = at(i + 1);
      const bool digitAfter = a >= 0 && IsDigit(uint8_t(a));
      if (n.sawPoint || (!n.sawDigit && !digitAfter)) {
        n.noNumber = true;
        n.noNumberIndex = i;
        return;
      }
      n.sawPoint = true;
      n.begun = true;
      ++i;
      continue;
    }
    if (IsExponentLetter(uint8_t(c)) && n.sawDigit) {
      uint32_t k = i + 1;
      bool negativeExponent = false;
      if (at(k) == ch::kHighMinus) {
        negativeExponent = true;
        ++k;
      }
      if (!(at(k) >= 0 && IsDigit(uint8_t(at(k))))) return;  // the E is handed back
      int64_t e = 0;
      while (at(k) >= 0 && IsDigit(uint8_t(at(k)))) {
        if (e < kExponentCap) e = e * 10 + (at(k) - ch::kDigitZero);
        ++k;
      }
      n.exponent10 += negativeExponent ? -e : e;
      n.sawExponent = true;
      i = k;
      // A full stop or ¯ straight after the exponent is no part of a number.
      const int after = at(i);
      if (after == ch::kFullStop || after == ch::kHighMinus) {
        n.noNumber = true;
        n.noNumberIndex = i;
      }
      return;
    }
    if (c == ch::kHighMinus) {
      n.noNumber = true;
      n.noNumberIndex = i;
    }
    return;
  }
}

void StoreBigEndian32(Workspace& ws, int64_t at, uint32_t v) {
  ws.setU8(at, uint8_t(v >> 24));
  ws.setU8(at + 1, uint8_t(v >> 16));
  ws.setU8(at + 2, uint8_t(v >> 8));
  ws.setU8(at + 3, uint8_t(v));
}

void StoreBigEndianDouble(Workspace& ws, int64_t at, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  StoreBigEndian32(ws, at, uint32_t(bits >> 32));
  StoreBigEndian32(ws, at + 4, uint32_t(bits));
}

double LoadBigEndianDouble(const Workspace& ws, int64_t at) {
  uint64_t bits = 0;
  for (int k = 0; k < kFloatBytes; ++k) bits = bits << 8 | ws.u8(at + k);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// The strand being built: elements written as big-endian doubles from the
// data start, repacked by FinishNumericConstant.
struct Strand {
  int64_t dataStart;
  uint32_t count = 0;
  bool notBoolean = false;
  bool needsFloat = false;
};

// Writes the constant: repacks the elements for the chosen type and, unless
// scanning only, appends the count and marker.  Returns the bytes written.
uint32_t FinishNumericConstant(Workspace& ws, const Strand& s, bool scanOnly) {
  ws.setU32(numhdr::kElementCount, s.count);
  ws.setU32(numhdr::kDataStart, uint32_t(s.dataStart));
  if (s.count == 0) return 0;
  uint8_t type;
  uint64_t dataBytes;
  if (s.needsFloat) {
    type = marker::kFloat;
    dataBytes = uint64_t(s.count) * kFloatBytes;
  } else if (s.notBoolean) {
    type = marker::kInteger;
    // Each 4-byte integer lands at or below its own 8-byte double: read first.
    for (uint32_t k = 0; k < s.count; ++k) {
      const double d = LoadBigEndianDouble(ws, s.dataStart + int64_t(k) * kFloatBytes);
      StoreBigEndian32(ws, s.dataStart + int64_t(k) * 4, uint32_t(int32_t(d)));
    }
    dataBytes = uint64_t(s.count) * 4;
  } else {
    type = marker::kBoolean;
    const uint32_t words = (s.count - 1) / 32 + 1;
    for (uint32_t w = 0; w < words; ++w) {
      uint32_t word = 0;
      for (uint32_t b = 0; b < 32; ++b) {
        const uint64_t k = uint64_t(w) * 32 + b;
        if (k < s.count && LoadBigEndianDouble(ws, s.dataStart + int64_t(k) * kFloatBytes) != 0)
          word |= 0x80000000u >> b;
      }
      StoreBigEndian32(ws, s.dataStart + int64_t(w) * 4, word);
    }
    dataBytes = uint64_t(words) * 4;
  }
  ws.setU8(numhdr::kElementType, type);
  if (scanOnly) return uint32_t(dataBytes);
  int64_t at = s.dataStart + int64_t(dataBytes);
  if (s.count < marker::kShortCountLimit) {
    ws.setU16(at, uint16_t(s.count));
    at += 2;
  } else {
    ws.setU32(at, s.count);
    ws.setU16(at + 4, marker::kLongCount);
    at += 6;
  }
  ws.setU8(at, type);
  return uint32_t(at + 1 - s.dataStart);
}

}  // namespace

double DecimalToNearestDouble(const char* digits, uint32_t digitCount, int64_t exponent10,
                              bool negative, bool& overflow) {
  overflow = false;
  if (digitCount == 0) return 0.0;
  // The leading digit is nonzero: the value lies in [10^m, 10^(m+1)) with
  // m = digitCount - 1 + exponent10.  Settle the far ranges without strtod.
  const int64_t magnitude = int64_t(digitCount) - 1 + exponent10;
  if (magnitude > 310) {
    overflow = true;
    return 0.0;
  }
  if (magnitude < -400) return 0.0;
  // strtod rounds correctly; a form without a decimal point reads the same
  // in every locale.
  char buffer[kMaxSignificantDigits + 32];
  std::memcpy(buffer, digits, digitCount);
  std::snprintf(buffer + digitCount, sizeof buffer - digitCount, "e%lld",
                static_cast<long long>(exponent10));
  errno = 0;
  double value = std::strtod(buffer, nullptr);
  if (std::isinf(value)) {
    overflow = true;
    return 0.0;
  }
  // Below the smallest normal double strtod gives the nearest subnormal (or
  // 0 below half the smallest one): the same double a computation reaching
  // that value holds, so a shown subnormal reads back as itself.
  return negative && value != 0.0 ? -value : value;
}

NumberScanResult ScanNumber(Workspace& ws, const uint8_t* text, uint32_t length, uint32_t start,
                            int64_t writePosition, bool longForm) {
  const bool scanOnly = (ws.u8(hdr::kModeFlags) & mode::kSystemFunctionNumber) != 0;
  NumberScanResult result;
  Strand s{writePosition};
  uint32_t i = start;
  auto finish = [&](NumberFault fault, uint32_t faultIndex) {
    result.bytesWritten = FinishNumericConstant(ws, s, scanOnly);
    result.fault = fault;
    result.faultIndex = faultIndex;
    return result;
  };
  for (;;) {
    DecimalNumber n;
    ScanDecimalNumber(text, length, i, n);
    if (n.begun) {
      bool overflow = false;
      if (n.sticky) {
        n.digits[n.digitCount++] = '1';
        --n.exponent10;
      }
      const double value =
          DecimalToNearestDouble(n.digits, n.digitCount, n.exponent10, n.negative, overflow);
      if (overflow) return finish(NumberFault::Overflow, i);
      if (n.sawPoint || n.sawExponent) s.needsFloat = true;
      if (value < INT32_MIN || value > INT32_MAX) s.needsFloat = true;
      if (n.negative || (value != 0.0 && value != 1.0)) s.notBoolean = true;
      const int64_t at = s.dataStart + int64_t(s.count) * kFloatBytes;
      // Room for this element and the count and marker after it.
      if (!(uint64_t(ws.u32(hdr::kNameAllocation)) > uint64_t(at) + kFloatBytes + kStackMargin))
        return finish(NumberFault::WsFull, i);
      if (!scanOnly && !longForm && s.count + 1 >= marker::kShortCountLimit)
        return finish(NumberFault::SystemLimit, i);
      StoreBigEndianDouble(ws, at, value);
      ++s.count;
    }
    if (n.noNumber) {
      result.end = NumberEnd::NotANumber;
      result.next = text[n.noNumberIndex];
      result.nextIndex = n.noNumberIndex + 1;
      return finish(NumberFault::None, 0);
    }
    if (i >= length) {
      result.end = NumberEnd::EndOfText;
      result.nextIndex = length;
      return finish(NumberFault::None, 0);
    }
    if (!IsBlankOrTab(text[i])) {
      result.end = NumberEnd::BeforeChar;
      result.next = text[i];
      result.nextIndex = i + 1;
      return finish(NumberFault::None, 0);
    }
    while (i < length && IsBlankOrTab(text[i])) ++i;
    if (i >= length) {
      result.end = NumberEnd::EndOfText;
      result.nextIndex = length;
      return finish(NumberFault::None, 0);
    }
    const uint8_t c = text[i];
    if (!(IsDigit(c) || c == ch::kHighMinus || c == ch::kFullStop)) {
      result.end = NumberEnd::BeforeChar;
      result.next = c;
      result.nextIndex = i + 1;
      return finish(NumberFault::None, 0);
    }
  }
}

uint32_t DivideU64ByU32(uint32_t* low, uint32_t high, uint32_t divisor) {
  const uint64_t dividend = uint64_t(high) << 32 | *low;
  *low = uint32_t(dividend / divisor);
  return uint32_t(dividend % divisor);
}

}  // namespace zelk
