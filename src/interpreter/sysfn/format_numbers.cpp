// Numbers into fields: ⎕FC, digit strings, rounding, the fixed and exponent
// writers and the automatic column width.
#include "interpreter/sysfn/format_numbers.h"

#include <algorithm>
#include <cstring>

#include "interpreter/engine/array_values.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/number_text.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/scalar/attention_poll.h"

namespace zelk {

namespace {

constexpr int kSignificantDigits = 15;
constexpr int64_t kLargestWidth = 0x7FFFFFFF;

uint32_t DataOffset(const Workspace& ws, uint32_t object) {
  return object + obj::kShape + ws.u16(object + obj::kRankBytes);
}

// Clears the fifteen-digit flag however the conversion ends.
class FifteenDigits {
 public:
  explicit FifteenDigits(Workspace& ws) : ws_(ws), was_(ws.u16(hdr::kExecFlags) & exec::kFullPrecision) {
    ws_.orU16(hdr::kExecFlags, exec::kFullPrecision);
  }
  ~FifteenDigits() {
    if (!was_) ws_.clearU16(hdr::kExecFlags, exec::kFullPrecision);
  }
  FifteenDigits(const FifteenDigits&) = delete;
  FifteenDigits& operator=(const FifteenDigits&) = delete;

 private:
  Workspace& ws_;
  bool was_;
};

// ⎕PP set for one conversion, the fifteen-digit flag clear; both restored.
class PrecisionForCall {
 public:
  PrecisionForCall(Workspace& ws, uint16_t pp)
      : ws_(ws), pp_(PrintPrecision(ws)), flags_(ws.u16(hdr::kExecFlags)) {
    SetPrintPrecision(ws_, pp);
    ws_.clearU16(hdr::kExecFlags, exec::kFullPrecision);
  }
  ~PrecisionForCall() {
    SetPrintPrecision(ws_, pp_);
    if (flags_ & exec::kFullPrecision) ws_.orU16(hdr::kExecFlags, exec::kFullPrecision);
  }
  PrecisionForCall(const PrecisionForCall&) = delete;
  PrecisionForCall& operator=(const PrecisionForCall&) = delete;

 private:
  Workspace& ws_;
  uint16_t pp_;
  uint16_t flags_;
};

void TypeDigits(FieldText& out, const FormatDigits& d, int64_t from, int64_t count) {
  for (int64_t i = 0; i < count && !out.Overflowed(); ++i)
    out.Type(uint8_t(fmtchar::kZero + d.Digit(from + i)));
}

void TypeZeros(FieldText& out, int64_t count) {
  for (int64_t i = 0; i < count && !out.Overflowed(); ++i) out.Type(fmtchar::kZero);
}

// Magnitude order of two extended values (exponent field, then mantissa).
bool MagnitudeAtLeast(const ExtendedValue& a, const ExtendedValue& b) {
  if (a.exponentField() != b.exponentField()) return a.exponentField() > b.exponentField();
  return a.mantissa() >= b.mantissa();
}

int64_t CheckedWidth(Workspace& ws, int64_t width) {
  if (width > kLargestWidth) RaiseDomainError(ws);
  return width;
}

// The width one extreme of a column needs at a precision.
int64_t ExtremeWidth(Workspace& ws, const ExtendedValue& value, int64_t p) {
  const bool negative = value.negative();
  if (p < 0) {
    const int64_t n = -p;
    return CheckedWidth(ws, n + (n != 1 ? 1 : 0) + (negative ? 1 : 0) + 5);
  }
  FormatDigits d = ExtendedDigits(ws, value);
  if (RoundDigits(d, p)) {
    const int64_t x = d.exponent;
    if (d.IsZero()) return CheckedWidth(ws, p + x + 1);
    return CheckedWidth(ws, p + x + 2 + (negative ? 1 : 0));
  }
  return CheckedWidth(ws, p + 1 + (negative ? 1 : 0));
}

}  // namespace

FormatControls ReadFormatControls(const Workspace& ws) {
  FormatControls fc;
  const uint32_t value = ws.u32(sysvar::RecordOffset(sysvar::kFormatControl) + symrec::kValue);
  if (value == 0 || ws.u8(value + obj::kType) != etype::kCharacter) return fc;
  const uint32_t rank = ArrayRank(ws, value);
  if (rank == 0) {
    fc.point = ws.u8(DataOffset(ws, value));
    return fc;
  }
  if (rank != 1) return fc;
  const uint32_t length = ws.u32(value + obj::kShape);
  uint8_t* positions[6] = {&fc.point,        &fc.separator,    &fc.digitFill,
                           &fc.overflowFill, &fc.blankStandIn, &fc.negativeSign};
  const uint32_t data = DataOffset(ws, value);
  for (uint32_t k = 0; k < 6 && k < length; ++k) *positions[k] = ws.u8(data + k);
  return fc;
}

FormatDigits ExtendedDigits(Workspace& ws, const ExtendedValue& value) {
  FormatDigits d;
  int32_t exponent;
  {
    FifteenDigits flag(ws);
    exponent = FormatExtendedDigits(ws, value.signExponent, value.high, value.low, 1);
  }
  const uint16_t length = ws.u16(hdr::kNumberTextLength);
  const uint8_t* text = ws.at(hdr::kNumberText, length);
  uint16_t i = 0;
  if (i < length && text[i] == numchar::kHighMinus) {
    d.negative = true;
    ++i;
  }
  int place = 1;
  for (; i < length && text[i] != numchar::kExponent; ++i) {
    const uint8_t c = text[i];
    if (c >= numchar::kZero && c <= numchar::kZero + 9 && place <= kSignificantDigits)
      d.place[place++] = uint8_t(c - numchar::kZero);
  }
  d.exponent = exponent;
  return d;
}

FormatDigits ConverterDigits(Workspace& ws, const ExtendedValue& v, int significant) {
  FormatDigits d;
  int32_t exponent;
  {
    PrecisionForCall pp(ws, uint16_t(significant));
    exponent = FormatExtendedDigits(ws, v.signExponent, v.high, v.low, 1);
  }
  const uint16_t length = ws.u16(hdr::kNumberTextLength);
  const uint8_t* text = ws.at(hdr::kNumberText, length);
  int place = 1;
  for (uint16_t i = 0; i < length && text[i] != numchar::kExponent; ++i) {
    if (text[i] == numchar::kHighMinus) d.negative = true;
    if (text[i] >= numchar::kZero && text[i] <= numchar::kZero + 9 && place <= kSignificantDigits)
      d.place[place++] = uint8_t(text[i] - numchar::kZero);
  }
  d.exponent = exponent;
  return d;
}

FormatDigits IntegerDigits(int32_t value) {
  FormatDigits d;
  d.negative = value < 0;
  uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
  uint8_t reversed[10];
  int count = 0;
  do {
    reversed[count++] = uint8_t(magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  for (int i = 0; i < count; ++i) d.place[1 + i] = reversed[count - 1 - i];
  d.exponent = count - 1;
  return d;
}

bool RoundDigits(FormatDigits& d, int64_t precision) {
  // The place of the first digit not shown, the carry place counting as 0.
  const int64_t k = int64_t(d.exponent) + precision + 2;
  if (k > 0 && k < 16 && d.start == 1) {
    int carry = 5;
    for (int64_t i = k; i >= 0 && carry != 0; --i) {
      const int v = d.place[i] + carry;
      d.place[i] = uint8_t(v % 10);
      carry = v / 10;
    }
    if (d.place[0] != 0) {
      d.start = 0;
      ++d.exponent;
    }
  }
  return d.exponent >= 0;
}

uint8_t OverflowFill(Workspace& ws, int mode, const FormatControls& fc) {
  if (fc.overflowFill != fmtchar::kZero) return fc.overflowFill;
  if (mode == fmtmode::kNumeric || mode == fmtmode::kPicture) RaiseDomainError(ws);
  return fmtchar::kStar;
}

void FieldText::Place(Workspace& ws, int mode, const FormatControls& fc, uint8_t* field) const {
  if (overflow_) {
    std::memset(field, OverflowFill(ws, mode, fc), size_t(width_));
    return;
  }
  const int64_t n = int64_t(text_.size());
  if (n <= width_) {
    std::memset(field, fmtchar::kBlank, size_t(width_ - n));
    if (n > 0) std::memcpy(field + (width_ - n), text_.data(), size_t(n));
  } else {
    // Only blanks were pushed out on the left.
    std::memcpy(field, text_.data() + (n - width_), size_t(width_));
  }
}

void WriteFixedField(FormatDigits d, int64_t p, int mode, const FormatControls& fc,
                     FieldText& out) {
  const bool atLeastOne = RoundDigits(d, p);
  const int64_t x = d.exponent;
  if (d.negative && (atLeastOne || -x <= p)) out.Type(fc.negativeSign);
  if (x >= 0) {
    if (d.IsZero() && x == 0) {
      if (p == 0) {
        out.Type(fmtchar::kZero);
        return;
      }
      out.Type(fc.point);
      TypeZeros(out, p);
      return;
    }
    TypeDigits(out, d, 0, std::min<int64_t>(x + 1, kSignificantDigits));
    if (x > 13) TypeZeros(out, x - 14);
    if (p > 0) {
      out.Type(fc.point);
      TypeDigits(out, d, x + 1, p);
    }
    return;
  }
  if (p == 0) {
    out.Type(fmtchar::kZero);
    return;
  }
  if (mode != fmtmode::kNumeric) out.Type(fmtchar::kZero);
  out.Type(fc.point);
  const int64_t leading = std::min(-x - 1, p);
  TypeZeros(out, leading);
  TypeDigits(out, d, 0, p - leading);
}

void WriteExponentialField(Workspace& ws, const ExtendedValue& value, int64_t significant,
                           FieldText& out) {
  int32_t exponent;
  {
    PrecisionForCall pp(ws, uint16_t(std::min<int64_t>(significant, kSignificantDigits)));
    exponent = FormatExtendedDigits(ws, value.signExponent, value.high, value.low, 1);
  }
  const uint16_t length = ws.u16(hdr::kNumberTextLength);
  const uint8_t* text = ws.at(hdr::kNumberText, length);
  for (uint16_t i = 0; i < length && text[i] != numchar::kExponent; ++i) out.Type(text[i]);
  if (significant > kSignificantDigits) TypeZeros(out, significant - kSignificantDigits);
  out.Type(fmtchar::kLetterE);
  if (exponent < 0) out.Type(fmtchar::kHighMinus);
  const uint32_t magnitude = exponent < 0 ? 0u - uint32_t(exponent) : uint32_t(exponent);
  uint8_t digits[10];
  int count = 0;
  uint32_t m = magnitude;
  do {
    digits[count++] = uint8_t(m % 10);
    m /= 10;
  } while (m != 0);
  for (int i = count; i < 3; ++i) out.Type(fmtchar::kZero);
  while (count > 0) out.Type(uint8_t(fmtchar::kZero + digits[--count]));
  // Every number of a column ends in the same place, signed exponent or not.
  if (exponent >= 0) out.Type(fmtchar::kBlank);
}

ExtendedValue SimpleElementAsExtended(const Workspace& ws, uint32_t array, uint64_t i) {
  if (ws.u8(array + obj::kType) == etype::kFloat) return DoubleToExtendedValue(FloatElement(ws, array, i));
  return IntegerToExtended(IntegerElement(ws, array, i));
}

int64_t AutomaticColumnWidth(Workspace& ws, AttentionTicker& ticker, uint32_t right, uint64_t first,
                             uint64_t step, uint64_t count, int64_t precision) {
  const uint8_t type = ws.u8(right + obj::kType);
  if (count == 0 || type == etype::kCharacter) return 1;
  ExtendedValue negative, positive;
  int64_t textWidth = 0;
  for (uint64_t r = 0; r < count; ++r) {
    ticker.Done(1);
    const uint64_t i = first + r * step;
    ExtendedValue v;
    if (type == etype::kNested) {
      const uint32_t item = NestedItem(ws, right, i);
      const uint8_t itemType = ws.u8(item + obj::kType);
      const uint32_t rank = ArrayRank(ws, item);
      if (itemType == etype::kCharacter) {
        if (rank > 1) RaiseDomainError(ws);
        textWidth = std::max<int64_t>(textWidth, rank == 0 ? 1 : ws.u32(item + obj::kShape));
        continue;
      }
      if (itemType == etype::kNested || rank != 0) RaiseDomainError(ws);
      v = SimpleElementAsExtended(ws, item, 0);
    } else {
      v = SimpleElementAsExtended(ws, right, i);
    }
    if (v.negative()) {
      if (MagnitudeAtLeast(v, negative)) negative = v;
    } else if (MagnitudeAtLeast(v, positive)) {
      positive = v;
    }
  }
  const int64_t widest = std::max({ExtremeWidth(ws, negative, precision),
                                   ExtremeWidth(ws, positive, precision), textWidth});
  return CheckedWidth(ws, widest + 1);
}

}  // namespace zelk
