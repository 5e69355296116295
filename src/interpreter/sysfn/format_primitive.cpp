// ⍕: the session display captured as a character array (monadic), and
// numbers formatted column by column by numbers or by a picture (dyadic).
#include "interpreter/sysfn/format_primitive.h"

#include <cstring>
#include <vector>

#include "interpreter/engine/array_values.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/display.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/format_matrix.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/structural/axis.h"
#include "interpreter/structural/shared_operations.h"
#include "interpreter/sysfn/format_columns.h"
#include "interpreter/sysfn/picture_format.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;
constexpr uint16_t kNestingBudget = 100;

uint32_t DataOffset(const Workspace& ws, uint32_t object) {
  return object + obj::kShape + ws.u16(object + obj::kRankBytes);
}

// While the display is captured: characters go to the capture pointer, and
// the session's output column and line count are given back afterwards,
// however the capture ends.
class DisplayCapture {
 public:
  DisplayCapture(Workspace& ws, uint32_t at)
      : ws_(ws), column_(ws.u16(hdr::kOutputColumn)), lines_(ws.u32(hdr::kOutputLineCounter)) {
    ws_.setU32(hdr::kCapturePointer, at);
    ws_.orU16(hdr::kExecFlags, exec::kFormattingCapture);
    ws_.setU16(hdr::kOutputColumn, 0);
    ws_.setU32(hdr::kOutputLineCounter, 1);
  }
  ~DisplayCapture() {
    ws_.clearU16(hdr::kExecFlags, exec::kFormattingCapture);
    ws_.clearU8(hdr::kModeFlags, mode::kScratchAllocation);
    ws_.setU16(hdr::kOutputColumn, column_);
    ws_.setU32(hdr::kOutputLineCounter, lines_);
  }
  DisplayCapture(const DisplayCapture&) = delete;
  DisplayCapture& operator=(const DisplayCapture&) = delete;

 private:
  Workspace& ws_;
  uint16_t column_;
  uint32_t lines_;
};

bool NeedsMatrixWithin(Workspace& ws, uint32_t value, int budget) {
  if (budget <= 0) RaiseDepthLimit(ws);
  const uint64_t n = ElementCount(ws, value);
  for (uint64_t i = 0; i < n; ++i) {
    const uint32_t item = NestedItem(ws, value, i);
    if (ArrayRank(ws, item) >= 2) return true;
    if (ws.u8(item + obj::kType) == etype::kNested && NeedsMatrixWithin(ws, item, budget - 1))
      return true;
  }
  return false;
}

// Makes the captured text (from `text`, `count` characters) the result,
// shaped by `shape` (rank words); the text moves down into the new object.
void AdoptCapturedText(Workspace& ws, uint32_t text, uint64_t count,
                       const std::vector<uint32_t>& shape) {
  const uint32_t rank = uint32_t(shape.size());
  const uint32_t shapeAt = AllocateArray(ws, int64_t(count), 4 * rank, etype::kCharacter);
  for (uint32_t k = 0; k < rank; ++k) ws.setU32(shapeAt + 4 * int64_t(k), shape[k]);
  if (count != 0)
    std::memmove(ws.at(shapeAt + 4 * int64_t(rank), int64_t(count)), ws.at(text, int64_t(count)),
                 count);
}

void FormatNestedMonadic(Workspace& ws) {
  const uint32_t value = DescribedObject(ws, kRight);
  const bool matrix = ArrayRank(ws, value) >= 2 || NeedsMatrixWithin(ws, value, kNestingBudget);
  const uint32_t resultRank = matrix ? 2 : 1;
  uint32_t text;
  uint64_t count;
  uint32_t lines;
  {
    DisplayCapture capture(ws, ws.u32(hdr::kHeapTop) + obj::kShape + 4 * resultRank);
    ws.orU8(hdr::kModeFlags, mode::kScratchAllocation);
    ws.setU16(hdr::kNestingBudget, kNestingBudget);
    const uint32_t node = ws.u32(hdr::kCapturePointer);
    FormatNestedCells(ws, DescribedObject(ws, kRight));
    ws.clearU8(hdr::kModeFlags, mode::kScratchAllocation);
    text = ws.u32(hdr::kCapturePointer);
    ws.setU16(hdr::kOutputColumn, 0);
    ws.setU32(hdr::kOutputLineCounter, 1);
    RenderCellTree(ws, node);
    count = ws.u32(hdr::kCapturePointer) - text;
    lines = ws.u32(hdr::kOutputLineCounter);
  }
  if (!matrix) {
    AdoptCapturedText(ws, text, count, {uint32_t(count)});
    return;
  }
  const uint32_t width = uint32_t(count / lines);
  AdoptCapturedText(ws, text, uint64_t(lines) * width, {lines, width});
}

void FormatSimpleMonadic(Workspace& ws) {
  const uint32_t value = DescribedObject(ws, kRight);
  const uint32_t rank = ArrayRank(ws, value);
  const uint32_t resultRank = rank == 0 ? 1 : rank;
  std::vector<uint32_t> shape(resultRank);
  uint64_t rows = 1;
  for (uint32_t k = 0; k + 1 < rank; ++k) {
    shape[k] = ws.u32(value + obj::kShape + 4 * int64_t(k));
    rows *= shape[k];
  }
  const uint32_t text = ws.u32(hdr::kHeapTop) + obj::kShape + 4 * resultRank;
  uint64_t count;
  {
    DisplayCapture capture(ws, text);
    PrintValue(ws, value);
    count = ws.u32(hdr::kCapturePointer) - text;
  }
  const uint64_t width = rank < 2 ? count : (ElementCount(ws, value) == 0 ? 0 : count / rows);
  shape[resultRank - 1] = uint32_t(width);
  AdoptCapturedText(ws, text, rank < 2 ? count : width * rows, shape);
}

void FormatByPicture(Workspace& ws, const FormatControls& fc) {
  uint32_t left = DescribedObject(ws, kLeft);
  const uint32_t right = DescribedObject(ws, kRight);
  const uint8_t rightType = ws.u8(right + obj::kType);
  if (rightType == etype::kNested) RaiseDomainError(ws);
  if (rightType == etype::kCharacter && ElementCount(ws, right) != 0) RaiseDomainError(ws);
  const uint64_t length = ElementCount(ws, left);
  if (length != 1 && ArrayRank(ws, left) != 1) RaiseRankError(ws);
  if (length == 0) RaiseDomainError(ws);
  const std::vector<uint8_t> picture(ws.at(DataOffset(ws, left), int64_t(length)),
                                     ws.at(DataOffset(ws, left), int64_t(length)) + length);
  const uint64_t fieldCount = CountPictureFields(picture.data(), length);
  if (fieldCount == 0) RaiseDomainError(ws);
  const ColumnShape shape = ColumnsOfRight(ws, right);
  if (fieldCount != 1 && (ArrayRank(ws, right) == 0 || shape.columns != fieldCount))
    RaiseLengthError(ws);
  const std::vector<PictureField> fields =
      ParsePicture(ws, picture.data(), length, fieldCount, fc.blankStandIn);
  // One field serves every column; otherwise there are as many as columns.
  std::vector<ColumnSpec> specs = fieldCount == 1 ? ColumnSpecsFor(ws, shape.columns, ColumnSpec{})
                                                  : std::vector<ColumnSpec>(shape.columns);
  for (uint64_t c = 0; c < specs.size(); ++c) {
    const int32_t layout = fieldCount == 1 ? 0 : int32_t(c);
    specs[c].layout = layout;
    specs[c].width = int64_t(fields[size_t(layout)].text.size());
  }
  PictureWriter writer(fields, fc);
  FormatColumns(ws, fmtmode::kPicture, specs, writer, fc);
}

}  // namespace

bool NeedsMatrixDisplay(Workspace& ws, uint32_t value) {
  return NeedsMatrixWithin(ws, value, kNestingBudget);
}

void FormatValueMonadic(Workspace& ws, uint32_t /*leftObject*/, uint32_t /*rightObject*/,
                        uint32_t functionEntry, uint32_t propertyWord) {
  if (CallHasAxis(ws, functionEntry, propertyWord)) RaiseAxisError(ws);
  const uint8_t type = ws.u8(DescribedObject(ws, kRight) + obj::kType);
  if (type == etype::kCharacter) {
    uint8_t resultType;
    uint32_t result;
    DuplicateRightArgument(ws, resultType, result);
    return;
  }
  // The text is collected in the free space above the heap, in one piece.
  ForceCompaction(ws);
  if (type == etype::kNested)
    FormatNestedMonadic(ws);
  else
    FormatSimpleMonadic(ws);
}

void FormatDyadic(Workspace& ws, uint32_t /*leftObject*/, uint32_t /*rightObject*/,
                  uint32_t functionEntry, uint32_t propertyWord) {
  if (CallHasAxis(ws, functionEntry, propertyWord)) RaiseAxisError(ws);
  const uint8_t leftType = ws.u8(DescribedObject(ws, kLeft) + obj::kType);
  if (leftType == etype::kNested) RaiseDomainError(ws);
  const FormatControls fc = ReadFormatControls(ws);
  if (leftType == etype::kCharacter) {
    FormatByPicture(ws, fc);
    return;
  }
  const std::vector<ColumnSpec> specs = SpecsFromWidths(ws, fmtmode::kNumeric);
  FixedFieldWriter writer(fmtmode::kNumeric, fc);
  FormatColumns(ws, fmtmode::kNumeric, specs, writer, fc);
}

}  // namespace zelk
