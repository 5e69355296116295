// Numbers into fixed-width fields for the format functions (dyadic ⍕, the
// field-list format ⍺ and ⎕FMT): the six format control characters of ⎕FC,
// the fifteen-digit strings of a number, rounding with its carry, the
// fixed-point and exponent writers with the overflow rule, and the automatic
// width of a column.
#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/engine/extended.h"

namespace zelk {

class AttentionTicker;
class Workspace;

// Which format is writing: it decides the overflow rule, the zero before the
// point of a number below 1 and the sign in a narrow field.
namespace fmtmode {
constexpr int kNumeric = 0;       // ⍕ with a precision or width-precision pairs
constexpr int kFieldWidths = 1;   // ⍺ with widths and decimal counts
constexpr int kFieldList = -1;    // ⍺ with field descriptions
constexpr int kPicture = -2;      // ⍕ with a picture
}  // namespace fmtmode

// Internal codes of the characters the format functions write or read.
namespace fmtchar {
constexpr uint8_t kBlank = 32;
constexpr uint8_t kZero = 48;
constexpr uint8_t kPoint = 46;
constexpr uint8_t kComma = 44;
constexpr uint8_t kHighMinus = 64;
constexpr uint8_t kStar = 80;
constexpr uint8_t kLetterE = 101;
}  // namespace fmtchar

// ⎕FC: the point, the thousands separator, the fill of the picture digit 8,
// the overflow fill, the stand-in for a blank inside a picture and the
// negative sign.  Positions that ⎕FC does not cover keep their defaults.
struct FormatControls {
  uint8_t point = 46;         // .
  uint8_t separator = 44;     // ,
  uint8_t digitFill = 80;     // *
  uint8_t overflowFill = 48;  // 0: DOMAIN ERROR in ⍕, stars in ⍺
  uint8_t blankStandIn = 70;  // _
  uint8_t negativeSign = 64;  // ¯
};
FormatControls ReadFormatControls(const Workspace& ws);

// The decimal digits of a number: a carry place and fifteen significant
// digits, with the decimal exponent of the first digit shown.
struct FormatDigits {
  uint8_t place[16] = {};  // digit values; place 0 is the carry place
  int start = 1;           // 0 once rounding carried into the carry place
  int32_t exponent = 0;    // the power of ten of the digit at `start`
  bool negative = false;

  // Digit i of the string (from 0); no more than fifteen significant digits
  // are ever shown, so any digit past them reads 0.
  uint8_t Digit(int64_t i) const {
    return (i >= 0 && i < 15 && start + i < 16) ? place[start + i] : 0;
  }
  bool IsZero() const { return place[start] == 0; }
};

// The fifteen-digit string of an extended value (the engine's converter with
// the fifteen-digit flag) and the exact digits of an integer.
FormatDigits ExtendedDigits(Workspace& ws, const ExtendedValue& value);
FormatDigits IntegerDigits(int32_t value);
// The digits of an extended value with `significant` digits (1 to 15) by the
// converter's own rounding, ⎕PP set for the call.
FormatDigits ConverterDigits(Workspace& ws, const ExtendedValue& value, int significant);

// Rounds half away from zero at `precision` decimals (digit places past the
// fifteenth are not rounded); a carry out of the first digit moves the string
// to the carry place and raises the exponent.  True when the rounded
// magnitude is at least 1.
bool RoundDigits(FormatDigits& digits, int64_t precision);

// The characters of one field, typed left to right and kept right-justified
// in a field of `width` places.  A character typed while the leftmost place
// holds anything but a blank overflows the field, which then shows only the
// overflow fill.  Typing stops mattering once the overflow is certain, so a
// huge precision costs no more than the field is wide.
class FieldText {
 public:
  void Reset(int64_t width) {
    text_.clear();
    width_ = width;
    overflow_ = false;
    firstNonBlank_ = -1;
  }
  void Type(uint8_t c) {
    if (overflow_) return;
    if (c != fmtchar::kBlank && firstNonBlank_ < 0) firstNonBlank_ = int64_t(text_.size());
    text_.push_back(c);
    // The character that would be pushed out of the field on the left.
    if (firstNonBlank_ >= 0 && int64_t(text_.size()) - width_ > firstNonBlank_) overflow_ = true;
  }
  bool Overflowed() const { return overflow_; }
  const std::vector<uint8_t>& Text() const { return text_; }

  // Writes the field: blanks, then the text right-justified; on overflow the
  // fill character in every place (mode 0 and -2 raise DOMAIN ERROR when the
  // fill is "0"; the ⍺ formats show stars then).
  void Place(Workspace& ws, int mode, const FormatControls& fc, uint8_t* field) const;

 private:
  std::vector<uint8_t> text_;
  int64_t width_ = 0;
  bool overflow_ = false;
  int64_t firstNonBlank_ = -1;
};

// The overflow fill of a mode; DOMAIN ERROR where the fill "0" is refused.
uint8_t OverflowFill(Workspace& ws, int mode, const FormatControls& fc);

// Fixed-point form of a number with `precision` decimals (0 or more); the
// digits are rounded here.
void WriteFixedField(FormatDigits digits, int64_t precision, int mode, const FormatControls& fc,
                     FieldText& out);

// Exponent form with `significant` digits: mantissa, E, a three-digit
// exponent (with ¯ when negative, else a blank after it).
void WriteExponentialField(Workspace& ws, const ExtendedValue& value, int64_t significant,
                           FieldText& out);

// The element of a simple or nested numeric array as an extended value.
ExtendedValue SimpleElementAsExtended(const Workspace& ws, uint32_t array, uint64_t i);

// The automatic width of one column of numeric ⍕: one blank, then room for
// the widest of the column's largest negative and largest non-negative
// number and its longest text item.  Elements `first`, `first + step`, ...
// (`count` of them) of the right argument form the column.  DOMAIN ERROR for
// an item that is neither a simple scalar nor a character scalar or vector,
// and for a width beyond 32 bits.  Each element counts towards the ticker.
int64_t AutomaticColumnWidth(Workspace& ws, AttentionTicker& ticker, uint32_t right, uint64_t first,
                             uint64_t step, uint64_t count, int64_t precision);

}  // namespace zelk
