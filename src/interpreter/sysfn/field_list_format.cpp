// ⍺, the field-list format: widths and decimal counts, or field
// descriptions separated by ";" — small pictures of Z, |, 9, a point, fill,
// floating and sign characters, with quoted literals around them.
#include <cstring>
#include <vector>

#include "interpreter/engine/array_values.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/structural/axis.h"
#include "interpreter/sysfn/format_columns.h"
#include "interpreter/sysfn/format_primitive.h"

namespace zelk {

namespace {

constexpr uint8_t kBlank = 32;
constexpr uint8_t kQuote = 75;
constexpr uint8_t kSemicolon = 60;
constexpr uint8_t kLetterZ = 122;
constexpr uint8_t kStile = 77;     // |
constexpr uint8_t kNine = 57;
constexpr uint8_t kPoint = 46;
constexpr uint8_t kFloorPoint = 68;  // ⌊
constexpr uint8_t kPlus = 45;
constexpr uint8_t kStar = 80;
constexpr uint8_t kDigit0 = 48;

// Characters that show only beside a negative number.
bool IsNegativeMark(uint8_t c) {
  switch (c) {
    case 64:   // ¯
    case 95:   // -
    case 58:   // (
    case 59:   // [
    case 92:   // ⊢
    case 124:  // ⊣
    case 72:   // {
    case 127:  // }
      return true;
    default:
      return false;
  }
}
bool IsSignMark(uint8_t c) { return IsNegativeMark(c) || c == kPlus; }

bool IsDigitPosition(uint8_t c) { return c == kLetterZ || c == kStile || c == kNine; }
bool IsPointCharacter(uint8_t c) { return c == kPoint || c == kFloorPoint; }
bool IsPictureCharacter(uint8_t c) { return IsDigitPosition(c) || IsPointCharacter(c); }

enum class Place : uint8_t {
  kLeading,      // the first character: a sign mark or a constant decoration
  kFloat,        // the first place of a floating pair
  kDigit,        // Z, | or 9, or the second place of a floating pair
  kPoint,        // . (starts the decimals)
  kFloorPoint,   // ⌊ (a point among integer positions)
  kInner,        // a character among the digit positions
  kTrailing,     // a character after the last digit position
};

struct FieldPicture {
  std::vector<uint8_t> before, after;  // literals
  std::vector<uint8_t> chars;          // the picture, without a fill specification
  std::vector<Place> place;
  std::vector<int32_t> slot;           // digit places: integer slot from the left, or decimal
  std::vector<bool> decimal;
  uint8_t fill = kBlank;
  bool fillGiven = false;              // two places at the end stay blank
  int64_t integerPositions = 0;
  int64_t decimals = 0;
  int64_t signPlace = -1;              // a sign mark that may take one digit more
  int64_t floatPlace = -1;

  int64_t Width() const {
    return int64_t(before.size() + chars.size() + after.size()) + (fillGiven ? 2 : 0);
  }
};

// Reads a quoted literal at `pos` (on its opening quote); DOMAIN ERROR when
// it is empty or not closed.
void ReadLiteral(Workspace& ws, const std::vector<uint8_t>& item, size_t& pos,
                 std::vector<uint8_t>& into) {
  const size_t start = ++pos;
  while (pos < item.size() && item[pos] != kQuote) ++pos;
  if (pos == item.size() || pos == start) RaiseDomainError(ws);
  into.insert(into.end(), item.begin() + int64_t(start), item.begin() + int64_t(pos));
  ++pos;
}

FieldPicture ParsePictureItem(Workspace& ws, const std::vector<uint8_t>& item) {
  FieldPicture f;
  size_t pos = 0;
  while (pos < item.size() && item[pos] == kQuote) ReadLiteral(ws, item, pos, f.before);
  size_t end = pos;
  while (end < item.size() && item[end] != kQuote) ++end;
  // A fill character c| and a floating pair cc open the picture.
  auto plain = [&](size_t k) { return k < end && !IsPictureCharacter(item[k]); };
  if (plain(pos) && pos + 1 < end && item[pos + 1] == kStile) {
    f.fill = item[pos];
    f.fillGiven = true;
    pos += 2;
    if (plain(pos) && pos + 1 < end && item[pos + 1] == kStile) RaiseDomainError(ws);
  }
  const size_t pictureStart = pos;
  bool decimals = false, pointSeen = false, digitSeen = false;
  int nines = 0;
  bool zAfterNine = false;
  auto addDigit = [&](Place kind, uint8_t c) {
    f.chars.push_back(c);
    f.place.push_back(kind);
    f.decimal.push_back(decimals);
    f.slot.push_back(int32_t(decimals ? f.decimals++ : f.integerPositions++));
    digitSeen = true;
  };
  auto addOther = [&](Place kind, uint8_t c) {
    f.chars.push_back(c);
    f.place.push_back(kind);
    f.decimal.push_back(decimals);
    f.slot.push_back(-1);
  };
  if (plain(pos) && pos + 1 < end && item[pos + 1] == item[pos]) {
    f.floatPlace = int64_t(f.chars.size());
    if (IsSignMark(item[pos])) f.signPlace = f.floatPlace;
    addOther(Place::kFloat, item[pos]);
    addDigit(Place::kDigit, item[pos]);
    pos += 2;
  }
  for (; pos < end; ++pos) {
    const uint8_t c = item[pos];
    if (IsDigitPosition(c)) {
      if (c == kStile && pos > pictureStart && item[pos - 1] == kStile) RaiseDomainError(ws);
      if (c == kNine) {
        if (zAfterNine) RaiseDomainError(ws);
        ++nines;
      } else {
        if (nines >= 2) RaiseDomainError(ws);
        if (nines >= 1) zAfterNine = true;
      }
      addDigit(Place::kDigit, c);
      continue;
    }
    if (IsPointCharacter(c)) {
      if (pointSeen) RaiseDomainError(ws);
      pointSeen = true;
      addOther(c == kPoint ? Place::kPoint : Place::kFloorPoint, c);
      if (c == kPoint) {
        decimals = true;
        nines = 0;
        zAfterNine = false;
      }
      continue;
    }
    // A single decoration is followed by a digit position or a point, or
    // ends the picture.
    if (pos + 1 < end && !IsPictureCharacter(item[pos + 1])) RaiseDomainError(ws);
    const bool first = pos == pictureStart;
    if (first && IsSignMark(c)) f.signPlace = int64_t(f.chars.size());
    addOther(first ? Place::kLeading : Place::kInner, c);
  }
  if (!digitSeen) RaiseDomainError(ws);
  // Decorations after the last digit position are trailing marks.
  for (size_t k = f.chars.size(); k-- > 0;) {
    if (f.place[k] == Place::kDigit) break;
    if (f.place[k] == Place::kInner) f.place[k] = Place::kTrailing;
  }
  pos = end;
  while (pos < item.size() && item[pos] == kQuote) ReadLiteral(ws, item, pos, f.after);
  if (pos != item.size()) RaiseDomainError(ws);
  return f;
}

// Copies a literal into the field (an empty one may have no storage).
void CopyText(uint8_t* to, const std::vector<uint8_t>& text) {
  if (!text.empty()) std::memcpy(to, text.data(), text.size());
}

bool OnlyLiterals(Workspace& ws, const std::vector<uint8_t>& item, std::vector<uint8_t>& text) {
  size_t pos = 0;
  std::vector<uint8_t> collected;
  while (pos < item.size() && item[pos] == kQuote) ReadLiteral(ws, item, pos, collected);
  if (pos != item.size()) return false;
  text.insert(text.end(), collected.begin(), collected.end());
  return true;
}

// The columns a field list describes.
std::vector<FieldPicture> ParseFieldList(Workspace& ws, const std::vector<uint8_t>& list) {
  if (list.empty() || list[0] == kSemicolon) RaiseDomainError(ws);
  std::vector<FieldPicture> columns;
  std::vector<uint8_t> pendingBefore;
  size_t from = 0;
  for (;;) {
    size_t to = from;
    while (to < list.size() && list[to] != kSemicolon) ++to;
    const std::vector<uint8_t> item(list.begin() + int64_t(from), list.begin() + int64_t(to));
    if (item.empty()) {
      if (columns.empty()) RaiseDomainError(ws);
      columns.push_back(columns.back());
    } else if (item[0] == kQuote && OnlyLiterals(ws, item, columns.empty() ? pendingBefore
                                                                       : columns.back().after)) {
      // A literal field belongs to the picture before it.
    } else {
      FieldPicture f = ParsePictureItem(ws, item);
      if (columns.empty()) f.before.insert(f.before.begin(), pendingBefore.begin(), pendingBefore.end());
      columns.push_back(std::move(f));
    }
    if (to == list.size()) break;
    from = to + 1;
    if (from == list.size()) {
      // A final ";" repeats the last description once more.
      if (columns.empty()) RaiseDomainError(ws);
      columns.push_back(columns.back());
      break;
    }
  }
  if (columns.empty()) RaiseDomainError(ws);
  return columns;
}

class FieldListWriter : public NumberFieldWriter {
 public:
  explicit FieldListWriter(const std::vector<FieldPicture>& columns) : columns_(columns) {}
  void Write(Workspace& ws, const FormatDigits& digits, const ColumnSpec& spec,
             uint8_t* field) override;

 private:
  const std::vector<FieldPicture>& columns_;
};

void FieldListWriter::Write(Workspace& /*ws*/, const FormatDigits& digits, const ColumnSpec& spec,
                            uint8_t* field) {
  const FieldPicture& f = columns_[size_t(spec.layout)];
  FormatDigits d = digits;
  const bool atLeastOne = RoundDigits(d, f.decimals);
  const int64_t x = d.exponent;
  const int64_t integerDigits = (atLeastOne && !d.IsZero()) ? x + 1 : 0;
  auto decimalDigit = [&](int64_t j) -> uint8_t {
    const int64_t at = x + 1 + j;
    return at < 0 ? 0 : d.Digit(at);
  };
  bool zero = integerDigits == 0;
  for (int64_t j = 0; j < f.decimals && zero; ++j) zero = decimalDigit(j) == 0;
  const bool negative = d.negative && !zero;
  const bool positive = !negative && !zero;
  auto signShown = [&](uint8_t c) {
    if (IsNegativeMark(c)) return negative;
    if (c == kPlus) return positive;
    return true;
  };

  std::memset(field, kBlank, size_t(spec.width));
  uint8_t* out = field;
  CopyText(out, f.before);
  out += f.before.size();
  const size_t n = f.chars.size();

  bool extraDigit = false;
  if (integerDigits > f.integerPositions) {
    extraDigit = !negative && integerDigits == f.integerPositions + 1 && f.signPlace >= 0;
    if (!extraDigit) {
      std::memset(out, kStar, n);
      CopyText(out + n, f.after);
      return;
    }
  }
  // With one digit more, the sign mark's place is the first integer position.
  const int64_t positions = f.integerPositions + (extraDigit ? 1 : 0);
  const int64_t leading = positions - integerDigits;
  bool shown = false, zeros = false;
  int64_t firstShown = -1, tail = -1;
  for (size_t k = 0; k < n; ++k) {
    const uint8_t c = f.chars[k];
    uint8_t o = f.fill;
    Place kind = f.place[k];
    int64_t slot = f.slot[k];
    if (extraDigit && int64_t(k) == f.signPlace) {
      kind = Place::kDigit;
      slot = -1;
    }
    switch (kind) {
      case Place::kLeading:
        o = signShown(c) ? c : f.fill;
        break;
      case Place::kFloat:
        break;
      case Place::kDigit: {
        if (f.decimal[k]) {
          const uint8_t v = decimalDigit(slot);
          if (shown || v != 0 || c == kNine) {
            o = uint8_t(kDigit0 + v);
            shown = true;
          }
          if (v != 0)
            tail = -1;
          else if (c == kStile && tail < 0)
            tail = int64_t(k);
          break;
        }
        const int64_t q = slot + (extraDigit ? 1 : 0);
        if (q < leading) {
          if (c == kNine && int64_t(k) != f.floatPlace + 1) zeros = true;
          if (zeros) {
            o = kDigit0;
            shown = true;
          }
          break;
        }
        const uint8_t v = d.Digit(q - leading);
        if (shown || zeros || v != 0 || c == kNine) {
          o = uint8_t(kDigit0 + v);
          shown = true;
        }
        break;
      }
      case Place::kPoint:
      case Place::kFloorPoint:
        if (shown) o = kPoint;
        break;
      case Place::kInner:
        if (shown) o = c;
        break;
      case Place::kTrailing:
        if (negative) o = c;
        break;
    }
    if (shown && firstShown < 0) firstShown = int64_t(k);
    out[k] = o;
  }
  if (f.floatPlace >= 0 && !extraDigit && firstShown > 0 && signShown(f.chars[size_t(f.floatPlace)]))
    out[firstShown - 1] = f.chars[size_t(f.floatPlace)];
  if (tail >= 0)
    for (size_t k = size_t(tail); k < n; ++k) out[k] = f.fill;
  CopyText(out + n, f.after);
}

}  // namespace

void FormatByFieldList(Workspace& ws, uint32_t /*leftObject*/, uint32_t /*rightObject*/,
                       uint32_t functionEntry, uint32_t propertyWord) {
  const uint32_t left = DescribedObject(ws, hdr::kLeftDescriptor);
  const uint32_t right = DescribedObject(ws, hdr::kRightDescriptor);
  const uint8_t leftType = ws.u8(left + obj::kType);
  const uint8_t rightType = ws.u8(right + obj::kType);
  if (leftType == etype::kNested || rightType == etype::kNested) RaiseDomainError(ws);
  if (CallHasAxis(ws, functionEntry, propertyWord)) RaiseAxisError(ws);
  if (rightType == etype::kCharacter && ElementCount(ws, right) != 0) RaiseDomainError(ws);
  const uint64_t count = ElementCount(ws, left);
  if (count != 1 && ArrayRank(ws, left) != 1) RaiseRankError(ws);
  if (count == 0) RaiseDomainError(ws);
  const FormatControls fc = ReadFormatControls(ws);
  if (leftType != etype::kCharacter) {
    const std::vector<ColumnSpec> specs = SpecsFromWidths(ws, fmtmode::kFieldWidths);
    FixedFieldWriter writer(fmtmode::kFieldWidths, fc);
    FormatColumns(ws, fmtmode::kFieldWidths, specs, writer, fc);
    return;
  }
  const uint8_t* text = ws.at(left + obj::kShape + ws.u16(left + obj::kRankBytes), int64_t(count));
  const std::vector<uint8_t> list(text, text + count);
  const std::vector<FieldPicture> columns = ParseFieldList(ws, list);
  const ColumnShape shape = ColumnsOfRight(ws, right);
  if (columns.size() != 1 && (ArrayRank(ws, right) == 0 || shape.columns != columns.size()))
    RaiseLengthError(ws);
  // One description serves every column; otherwise there are as many as columns.
  std::vector<ColumnSpec> specs = columns.size() == 1
                                      ? ColumnSpecsFor(ws, shape.columns, ColumnSpec{})
                                      : std::vector<ColumnSpec>(shape.columns);
  for (uint64_t c = 0; c < specs.size(); ++c) {
    const int32_t layout = columns.size() == 1 ? 0 : int32_t(c);
    specs[c].layout = layout;
    specs[c].width = columns[size_t(layout)].Width();
    specs[c].precision = columns[size_t(layout)].decimals;
  }
  FieldListWriter writer(columns);
  FormatColumns(ws, fmtmode::kFieldList, specs, writer, fc);
}

}  // namespace zelk
