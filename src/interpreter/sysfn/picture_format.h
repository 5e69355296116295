// Format by example: the picture left argument of ⍕.  A field of a picture
// begins at its first digit and ends after the first blank that follows a
// digit, after the one character that follows a digit 6, or at the end; the
// digits 0 to 9 are digit positions whose values steer zeros, signs, fill and
// floating decorations; every other character is text or decoration.
#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/sysfn/format_columns.h"

namespace zelk {

class Workspace;

// What each character of a picture field does.
enum class PictureRole : uint8_t {
  kText,          // copied (the stand-in for a blank shows as a blank)
  kLeftDecoration,
  kIntegerDigit,
  kDecimalDigit,
  kPoint,
  kAreaCharacter,  // a separator or other character among the digit positions
  kRightDecoration,
};

// Flags of the control digits 1 to 4, 0 and 8.
namespace picflag {
constexpr uint8_t kLeftNonNegative = 0x01;   // with kLeftNegative: always; floating
constexpr uint8_t kLeftNegative = 0x02;
constexpr uint8_t kRightNonNegative = 0x04;
constexpr uint8_t kRightNegative = 0x08;
constexpr uint8_t kSignDigitSeen = 0x10;     // one of 1 to 4
constexpr uint8_t kNegativeAllowed = 0x20;   // 1 or 2
constexpr uint8_t kZeroShown = 0x40;         // 0: a number without digits shows zeros
}  // namespace picflag

struct PictureField {
  std::vector<uint8_t> text;        // every character the column writes
  std::vector<PictureRole> role;
  std::vector<int32_t> slot;        // integer positions from the left, decimals from the point
  int64_t integerPositions = 0;
  int64_t decimals = 0;
  int64_t forcedDecimals = 0;       // decimals shown even when zero (0 or 9 among them)
  int64_t zerosFromInteger = -1;    // first integer position shown as 0 (0 or 9), -1 none
  uint8_t flags = 0;
  bool digitFill = false;           // an 8: suppressed places show ⎕FC position 3
};

// Counts the fields of a picture; DOMAIN ERROR for a field without digits.
uint64_t CountPictureFields(const uint8_t* picture, uint64_t length);

// Splits a picture into `fields` fields (the trailing text going to the
// last one) or, for a picture of one field, one field that is the whole
// picture.  NONCE ERROR for the digit 7.
std::vector<PictureField> ParsePicture(Workspace& ws, const uint8_t* picture, uint64_t length,
                                       uint64_t fields, uint8_t blankStandIn);

class PictureWriter : public NumberFieldWriter {
 public:
  PictureWriter(const std::vector<PictureField>& fields, const FormatControls& fc)
      : fields_(fields), fc_(fc) {}
  void Write(Workspace& ws, const FormatDigits& digits, const ColumnSpec& spec,
             uint8_t* field) override;

 private:
  const std::vector<PictureField>& fields_;
  FormatControls fc_;
};

}  // namespace zelk
