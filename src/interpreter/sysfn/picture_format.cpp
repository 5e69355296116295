// Pictures of format by example: splitting into fields, the roles of their
// characters and the writing of one number by a field.
#include "interpreter/sysfn/picture_format.h"

#include <algorithm>

#include "interpreter/engine/errors.h"

namespace zelk {

namespace {

constexpr uint8_t kBlank = 32;
constexpr uint8_t kPointChar = 46;
constexpr uint8_t kCommaChar = 44;
constexpr uint8_t kDigit0 = 48;
constexpr uint8_t kDigit6 = 54;

bool IsPictureDigit(uint8_t c) { return c >= kDigit0 && c <= kDigit0 + 9; }

// The end of the field that starts at `from`: after the first blank that
// follows a digit, after the character that follows a 6, or the end.
// Sets `hasDigit`.
uint64_t FieldEnd(const uint8_t* p, uint64_t length, uint64_t from, bool& hasDigit) {
  hasDigit = false;
  for (uint64_t i = from; i < length; ++i) {
    if (hasDigit && i > from && p[i - 1] == kBlank) return i;
    if (hasDigit && i >= from + 2 && p[i - 2] == kDigit6) return i;
    if (IsPictureDigit(p[i])) hasDigit = true;
  }
  return length;
}

void ApplyControlDigit(Workspace& ws, uint8_t digit, PictureField& f) {
  const bool first = !(f.flags & picflag::kSignDigitSeen);
  switch (digit) {
    case 0:
      f.flags |= picflag::kZeroShown;
      break;
    case 1:
      if (first)
        f.flags |= 0x3A;
      else
        f.flags = uint8_t((f.flags | picflag::kRightNegative) & ~picflag::kRightNonNegative);
      f.flags |= picflag::kNegativeAllowed;
      break;
    case 2:
      if (first)
        f.flags |= 0x35;
      else
        f.flags = uint8_t((f.flags | picflag::kRightNonNegative) & ~picflag::kRightNegative);
      f.flags |= picflag::kNegativeAllowed;
      break;
    case 3:
      f.flags |= first ? 0x1F : 0x0C;
      break;
    case 4:
      if (first)
        f.flags = uint8_t((f.flags & ~0x03) | picflag::kSignDigitSeen);
      else
        f.flags &= uint8_t(~0x0C);
      break;
    case 7:
      RaiseNonceError(ws);  // exponent pictures are not provided
    case 8:
      f.digitFill = true;
      break;
    default:
      break;
  }
}

// One field: the characters from `from` to `end` are its own (the digits and
// what surrounds them), those from `end` to `textEnd` trailing text.
PictureField BuildField(Workspace& ws, const uint8_t* p, uint64_t from, uint64_t end,
                        uint64_t textEnd) {
  PictureField f;
  const uint64_t n = textEnd - from;
  f.text.assign(p + from, p + textEnd);
  f.role.assign(n, PictureRole::kText);
  f.slot.assign(n, -1);
  int64_t lastBlank = -1, firstDigit = -1, lastDigit = -1, point = -1;
  for (uint64_t k = 0; k < end - from; ++k) {
    const uint8_t c = f.text[k];
    if (IsPictureDigit(c)) {
      if (firstDigit < 0) firstDigit = int64_t(k);
      lastDigit = int64_t(k);
      const bool decimal = point >= 0;
      const int64_t slot = decimal ? f.decimals++ : f.integerPositions++;
      f.role[k] = decimal ? PictureRole::kDecimalDigit : PictureRole::kIntegerDigit;
      f.slot[k] = int32_t(slot);
      const uint8_t digit = uint8_t(c - kDigit0);
      ApplyControlDigit(ws, digit, f);
      if (digit == 0 || digit == 9) {
        if (decimal)
          f.forcedDecimals = slot + 1;
        else if (f.zerosFromInteger < 0)
          f.zerosFromInteger = slot;
      }
    } else if (c == kPointChar && point < 0) {
      point = int64_t(k);
    } else if (c == kBlank && firstDigit < 0) {
      lastBlank = int64_t(k);
    }
  }
  if (firstDigit < 0) RaiseDomainError(ws);
  int64_t areaStart = firstDigit;
  if (point > lastBlank && point < firstDigit) areaStart = point;
  int64_t rightEnd = int64_t(end - from);
  for (int64_t k = lastDigit + 1; k < int64_t(end - from); ++k)
    if (f.text[size_t(k)] == kBlank) {
      rightEnd = k;
      break;
    }
  for (int64_t k = 0; k < int64_t(end - from); ++k) {
    PictureRole& r = f.role[size_t(k)];
    if (r == PictureRole::kIntegerDigit || r == PictureRole::kDecimalDigit) continue;
    if (k == point && point > lastBlank)
      r = PictureRole::kPoint;
    else if (k <= lastBlank || k >= rightEnd)
      r = PictureRole::kText;
    else if (k < areaStart)
      r = PictureRole::kLeftDecoration;
    else if (k <= lastDigit)
      r = PictureRole::kAreaCharacter;
    else
      r = PictureRole::kRightDecoration;
  }
  return f;
}

// Whether decorations governed by two flag bits (non-negative, negative) show.
bool DecorationShown(uint8_t bits, bool negative) {
  if (bits == 0) return true;
  if (bits & picflag::kLeftNonNegative) return (bits & picflag::kLeftNegative) || !negative;
  return negative;
}

uint8_t Shown(uint8_t c, uint8_t blankStandIn) { return c == blankStandIn ? kBlank : c; }

}  // namespace

uint64_t CountPictureFields(const uint8_t* picture, uint64_t length) {
  uint64_t count = 0;
  uint64_t i = 0;
  while (i < length) {
    while (i < length && !IsPictureDigit(picture[i])) ++i;
    if (i == length) break;
    ++count;
    bool hasDigit;
    i = FieldEnd(picture, length, i, hasDigit);
  }
  return count;
}

std::vector<PictureField> ParsePicture(Workspace& ws, const uint8_t* picture, uint64_t length,
                                       uint64_t fields, uint8_t blankStandIn) {
  std::vector<PictureField> result;
  uint64_t from = 0;
  for (uint64_t k = 0; k < fields; ++k) {
    bool hasDigit;
    const uint64_t end = FieldEnd(picture, length, from, hasDigit);
    if (!hasDigit) RaiseDomainError(ws);
    const bool last = k + 1 == fields;
    result.push_back(BuildField(ws, picture, from, end, last ? length : end));
    from = end;
  }
  for (PictureField& f : result)
    for (size_t k = 0; k < f.text.size(); ++k)
      if (f.role[k] == PictureRole::kText || f.role[k] == PictureRole::kLeftDecoration ||
          f.role[k] == PictureRole::kRightDecoration || f.role[k] == PictureRole::kAreaCharacter)
        if (f.text[k] != kCommaChar) f.text[k] = Shown(f.text[k], blankStandIn);
  return result;
}

void PictureWriter::Write(Workspace& ws, const FormatDigits& digits, const ColumnSpec& spec,
                          uint8_t* field) {
  const PictureField& f = fields_[size_t(spec.layout)];
  FormatDigits d = digits;
  const bool atLeastOne = RoundDigits(d, f.decimals);
  const int64_t x = d.exponent;
  const int64_t integerDigits = (atLeastOne && !d.IsZero()) ? x + 1 : 0;
  auto decimalDigit = [&](int64_t j) -> uint8_t {
    const int64_t at = x + 1 + j;
    return at < 0 ? 0 : d.Digit(at);
  };
  int64_t significantDecimals = 0;
  for (int64_t j = 0; j < f.decimals; ++j)
    if (decimalDigit(j) != 0) significantDecimals = j + 1;
  const bool noDigits = integerDigits == 0 && significantDecimals == 0;
  const bool negative = d.negative && !noDigits;
  const uint8_t fill = f.digitFill ? fc_.digitFill : kBlank;
  const size_t n = f.text.size();

  if (noDigits && !(f.flags & picflag::kZeroShown)) {
    for (size_t k = 0; k < n; ++k) {
      switch (f.role[k]) {
        case PictureRole::kText: field[k] = f.text[k]; break;
        case PictureRole::kLeftDecoration:
        case PictureRole::kRightDecoration: field[k] = kBlank; break;
        default: field[k] = fill; break;
      }
    }
    return;
  }
  if (negative && !(f.flags & picflag::kNegativeAllowed)) RaiseDomainError(ws);
  if (integerDigits > f.integerPositions) {
    const uint8_t overflow = OverflowFill(ws, fmtmode::kPicture, fc_);
    for (size_t k = 0; k < n; ++k)
      field[k] = f.role[k] == PictureRole::kText ? f.text[k] : overflow;
    return;
  }

  const int64_t shownDecimals = std::max(significantDecimals, f.forcedDecimals);
  const bool leftShown = DecorationShown(f.flags & 0x03, negative);
  const bool rightShown = DecorationShown(uint8_t((f.flags >> 2) & 0x03), negative);
  const int64_t leadingPositions = f.integerPositions - integerDigits;
  bool started = false;
  int64_t firstShown = -1, lastShown = -1;
  auto show = [&](size_t k, uint8_t c) {
    field[k] = c;
    started = true;
    if (firstShown < 0) firstShown = int64_t(k);
    lastShown = int64_t(k);
  };
  for (size_t k = 0; k < n; ++k) {
    const uint8_t c = f.text[k];
    switch (f.role[k]) {
      case PictureRole::kText:
        field[k] = c;
        break;
      case PictureRole::kLeftDecoration:
        field[k] = leftShown ? c : kBlank;
        break;
      case PictureRole::kRightDecoration:
        field[k] = rightShown ? c : kBlank;
        break;
      case PictureRole::kIntegerDigit: {
        const int64_t q = f.slot[k];
        if (q >= leadingPositions)
          show(k, uint8_t(kDigit0 + d.Digit(q - leadingPositions)));
        else if (f.zerosFromInteger >= 0 && q >= f.zerosFromInteger)
          show(k, kDigit0);
        else
          field[k] = fill;
        break;
      }
      case PictureRole::kDecimalDigit: {
        const int64_t j = f.slot[k];
        if (j < shownDecimals)
          show(k, uint8_t(kDigit0 + decimalDigit(j)));
        else
          field[k] = fill;
        break;
      }
      case PictureRole::kPoint:
        show(k, fc_.point);
        break;
      case PictureRole::kAreaCharacter:
        if (started)
          show(k, c == kCommaChar ? fc_.separator : c);
        else
          field[k] = fill;
        break;
    }
  }
  if (f.digitFill || firstShown < 0) return;
  // Floating decorations move to touch what is shown; their places go blank.
  if ((f.flags & 0x03) && leftShown) {
    std::vector<uint8_t> decorations;
    for (size_t k = 0; k < n; ++k)
      if (f.role[k] == PictureRole::kLeftDecoration) {
        decorations.push_back(field[k]);
        field[k] = kBlank;
      }
    const int64_t at = firstShown - int64_t(decorations.size());
    for (size_t k = 0; k < decorations.size(); ++k)
      if (at + int64_t(k) >= 0) field[size_t(at) + k] = decorations[k];
  }
  if ((f.flags & 0x0C) && rightShown) {
    std::vector<uint8_t> decorations;
    for (size_t k = 0; k < n; ++k)
      if (f.role[k] == PictureRole::kRightDecoration) {
        decorations.push_back(field[k]);
        field[k] = kBlank;
      }
    for (size_t k = 0; k < decorations.size(); ++k)
      if (size_t(lastShown) + 1 + k < n) field[size_t(lastShown) + 1 + k] = decorations[k];
  }
}

}  // namespace zelk
