// Column specifications from a numeric left argument, and the result of a
// column format allocated and filled in place.
#include "interpreter/sysfn/format_columns.h"

#include <cstring>

#include "interpreter/engine/array_values.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/display.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/scalar/attention_poll.h"

namespace zelk {

namespace {

constexpr int64_t kLargestCount = 0x7FFFFFFF;

uint32_t DataOffset(const Workspace& ws, uint32_t object) {
  return object + obj::kShape + ws.u16(object + obj::kRankBytes);
}

int32_t LeftInteger(Workspace& ws, uint32_t left, uint64_t i) {
  if (ws.u8(left + obj::kType) == etype::kFloat) return FloatToInteger(ws, FloatElement(ws, left, i));
  return IntegerElement(ws, left, i);
}

// Writes a number given as an extended value: the exponent form for a
// negative precision, else the digits through the column's writer.
void WriteExtended(Workspace& ws, int mode, ExtendedValue v, const ColumnSpec& spec,
                   NumberFieldWriter& writer, FieldText& text, const FormatControls& fc,
                   uint8_t* field) {
  // A numeric ⍺ field narrower than 3 shows no sign.
  if (mode == fmtmode::kFieldWidths && spec.width < 3) v.signExponent &= ext::kExponentMask;
  if (spec.precision < 0) {
    text.Reset(spec.width);
    WriteExponentialField(ws, v, -spec.precision, text);
    text.Place(ws, mode, fc, field);
    return;
  }
  writer.Write(ws, ExtendedDigits(ws, v), spec, field);
}

void WriteInteger(Workspace& ws, int mode, int32_t v, const ColumnSpec& spec,
                  NumberFieldWriter& writer, uint8_t* field) {
  FormatDigits digits = IntegerDigits(v);
  if (mode == fmtmode::kFieldWidths && spec.width < 3) digits.negative = false;
  writer.Write(ws, digits, spec, field);
}

// A character item of a nested argument: left-justified when its whole
// column is text and it fits, else typed in like a number.
void WriteTextItem(Workspace& ws, int mode, uint32_t item, bool textColumn, const ColumnSpec& spec,
                   FieldText& text, const FormatControls& fc, uint8_t* field) {
  const uint32_t rank = ArrayRank(ws, item);
  if (rank > 1) RaiseDomainError(ws);
  const uint64_t length = rank == 0 ? 1 : ws.u32(item + obj::kShape);
  const uint8_t* chars = ws.at(DataOffset(ws, item), int64_t(length));
  std::memset(field, fmtchar::kBlank, size_t(spec.width));
  if (textColumn && int64_t(length) < spec.width) {
    std::memcpy(field, chars, length);
    return;
  }
  text.Reset(spec.width);
  for (uint64_t k = 0; k < length && !text.Overflowed(); ++k) text.Type(chars[k]);
  text.Place(ws, mode, fc, field);
}

bool ColumnIsText(const Workspace& ws, uint32_t right, uint64_t column, const ColumnShape& shape) {
  for (uint64_t r = 0; r < shape.rows; ++r)
    if (ws.u8(NestedItem(ws, right, r * shape.columns + column) + obj::kType) !=
        etype::kCharacter)
      return false;
  return true;
}

}  // namespace

void FixedFieldWriter::Write(Workspace& ws, const FormatDigits& digits, const ColumnSpec& spec,
                             uint8_t* field) {
  text_.Reset(spec.width);
  WriteFixedField(digits, spec.precision, mode_, fc_, text_);
  text_.Place(ws, mode_, fc_, field);
}

ColumnShape ColumnsOfRight(const Workspace& ws, uint32_t right) {
  ColumnShape shape;
  const uint32_t rank = ArrayRank(ws, right);
  if (rank == 0) return shape;
  shape.columns = ws.u32(right + obj::kShape + 4 * int64_t(rank - 1));
  for (uint32_t k = 0; k + 1 < rank; ++k) shape.rows *= ws.u32(right + obj::kShape + 4 * int64_t(k));
  return shape;
}

std::vector<ColumnSpec> ColumnSpecsFor(Workspace& /*ws*/, uint64_t /*columns*/,
                                       const ColumnSpec& each) {
  return {each};
}

std::vector<ColumnSpec> SpecsFromWidths(Workspace& ws, int mode) {
  const uint32_t left = DescribedObject(ws, hdr::kLeftDescriptor);
  const uint32_t right = DescribedObject(ws, hdr::kRightDescriptor);
  const uint64_t count = ElementCount(ws, left);
  if (count != 1 && ArrayRank(ws, left) > 1) RaiseRankError(ws);
  if (count != 1 && count % 2 != 0) RaiseLengthError(ws);
  const ColumnShape shape = ColumnsOfRight(ws, right);
  const bool numericForm = mode == fmtmode::kNumeric;

  // Width and precision of one pair, checked for the mode.
  auto pairAt = [&](uint64_t k) {
    ColumnSpec spec;
    spec.width = LeftInteger(ws, left, 2 * k);
    if (spec.width < 0) RaiseDomainError(ws);
    spec.precision = LeftInteger(ws, left, 2 * k + 1);
    if (!numericForm && (spec.precision < 0 || spec.precision > spec.width)) RaiseDomainError(ws);
    return spec;
  };

  std::vector<ColumnSpec> specs;
  if (count == 1 || count == 2) {
    ColumnSpec single;
    if (count == 2) {
      single = pairAt(0);
    } else if (numericForm) {
      single.precision = LeftInteger(ws, left, 0);
    } else {
      single.width = LeftInteger(ws, left, 0);
      if (single.width < 0) RaiseDomainError(ws);
    }
    const bool automatic = numericForm && single.width == 0;
    // Every element counts once towards the attention's tick, a column's
    // width is measured over its numbers.
    AttentionTicker ticker(ws);
    if (automatic && (CharacterSet(ws) & charset::kUniformColumns)) {
      single.width =
          AutomaticColumnWidth(ws, ticker, right, 0, 1, ElementCount(ws, right), single.precision);
      return ColumnSpecsFor(ws, shape.columns, single);
    }
    if (automatic && ElementCount(ws, right) == 0)
      single.width = AutomaticColumnWidth(ws, ticker, right, 0, shape.columns, shape.rows,
                                          single.precision);
    if (!automatic || ElementCount(ws, right) == 0)
      return ColumnSpecsFor(ws, shape.columns, single);
    // Each column its own width.
    specs.reserve(shape.columns);
    for (uint64_t c = 0; c < shape.columns; ++c) {
      ColumnSpec spec = single;
      spec.width = AutomaticColumnWidth(ws, ticker, right, c, shape.columns, shape.rows,
                                        single.precision);
      specs.push_back(spec);
    }
    return specs;
  }
  if (count / 2 != shape.columns) RaiseLengthError(ws);
  AttentionTicker ticker(ws);
  specs.reserve(shape.columns);
  for (uint64_t c = 0; c < shape.columns; ++c) {
    ticker.Done(1);
    ColumnSpec spec = pairAt(c);
    if (numericForm && spec.width == 0)
      spec.width =
          AutomaticColumnWidth(ws, ticker, right, c, shape.columns, shape.rows, spec.precision);
    specs.push_back(spec);
  }
  return specs;
}

void FormatColumns(Workspace& ws, int mode, const std::vector<ColumnSpec>& specs,
                   NumberFieldWriter& writer, const FormatControls& fc) {
  uint32_t right = DescribedObject(ws, hdr::kRightDescriptor);
  const ColumnShape shape = ColumnsOfRight(ws, right);
  // One specification for many columns serves them all.
  const bool uniform = specs.size() == 1 && shape.columns != 1;
  std::vector<int64_t> columnStart(uniform ? 0 : specs.size());
  int64_t rowLength = 0;
  if (uniform) {
    if (specs[0].width != 0 && shape.columns > uint64_t(kLargestCount / specs[0].width))
      RaiseDomainError(ws);
    rowLength = specs[0].width * int64_t(shape.columns);
  }
  for (size_t c = 0; c < columnStart.size(); ++c) {
    columnStart[c] = rowLength;
    rowLength += specs[c].width;
    if (rowLength > kLargestCount) RaiseDomainError(ws);
  }
  const int64_t total = rowLength * int64_t(shape.rows);
  if (shape.rows != 0 && (shape.rows > uint64_t(kLargestCount) || total / int64_t(shape.rows) != rowLength ||
                          total > kLargestCount))
    RaiseDomainError(ws);

  const uint32_t rank = ArrayRank(ws, right);
  const uint32_t resultRank = rank == 0 ? 1 : rank;
  const uint32_t shapeAt = AllocateArray(ws, total, 4 * resultRank, etype::kCharacter);
  // Where column c's fields start in a row.
  const auto startOf = [&](uint64_t c) {
    return uniform ? int64_t(c) * specs[0].width : columnStart[c];
  };
  // The allocation may have moved the argument: read it again.
  right = DescribedObject(ws, hdr::kRightDescriptor);
  for (uint32_t k = 0; k + 1 < resultRank; ++k)
    ws.setU32(shapeAt + 4 * int64_t(k), ws.u32(right + obj::kShape + 4 * int64_t(k)));
  ws.setU32(shapeAt + 4 * int64_t(resultRank - 1), uint32_t(rowLength));
  if (total == 0) return;

  uint8_t* data = ws.at(shapeAt + 4 * int64_t(resultRank), total);
  const uint8_t type = ws.u8(right + obj::kType);
  FieldText text;
  // Each field written counts towards the attention's tick.
  AttentionTicker ticker(ws);
  for (uint64_t c = 0; c < shape.columns; ++c) {
    const ColumnSpec& spec = specs[uniform ? 0 : c];
    const bool textColumn = type == etype::kNested && ColumnIsText(ws, right, c, shape);
    for (uint64_t r = 0; r < shape.rows; ++r) {
      const uint64_t i = r * shape.columns + c;
      uint8_t* field = data + int64_t(r) * rowLength + startOf(c);
      ticker.Done(1);
      switch (type) {
        case etype::kCharacter:
          if (spec.width == 0) break;
          std::memset(field, fmtchar::kBlank, size_t(spec.width));
          field[0] = ws.u8(DataOffset(ws, right) + i);
          break;
        case etype::kNested: {
          const uint32_t item = NestedItem(ws, right, i);
          const uint8_t itemType = ws.u8(item + obj::kType);
          if (itemType == etype::kCharacter) {
            WriteTextItem(ws, mode, item, textColumn, spec, text, fc, field);
            break;
          }
          if (itemType == etype::kNested || ArrayRank(ws, item) != 0) RaiseDomainError(ws);
          WriteExtended(ws, mode, SimpleElementAsExtended(ws, item, 0), spec, writer, text, fc,
                        field);
          break;
        }
        case etype::kFloat:
          WriteExtended(ws, mode, SimpleElementAsExtended(ws, right, i), spec, writer, text, fc,
                        field);
          break;
        default:
          if (spec.precision < 0)
            WriteExtended(ws, mode, SimpleElementAsExtended(ws, right, i), spec, writer, text, fc,
                          field);
          else
            WriteInteger(ws, mode, IntegerElement(ws, right, i), spec, writer, field);
          break;
      }
    }
  }
}

}  // namespace zelk
