// Display cells: formatting a value into blocks and nodes in the free space
// above the heap top (formatting capture), and writing a node's blocks side
// by side, row by row, either to the session or into one character block.
#include "interpreter/engine/format_matrix.h"

#include <algorithm>
#include <cstring>

#include "base/charset.h"
#include "interpreter/engine/array_values.h"
#include "interpreter/engine/display.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/number_text.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/session_output.h"

namespace zelk {

namespace {

constexpr int16_t kEFormMode = 137;  // E form with ⎕PP digits
constexpr uint16_t kLeafRankBytes = 8;

uint32_t CapturePointer(const Workspace& ws) { return ws.u32(hdr::kCapturePointer); }
void SetCapturePointer(Workspace& ws, uint64_t p) { ws.setU32(hdr::kCapturePointer, uint32_t(p)); }

uint32_t RoundUpTo4(uint64_t n) { return uint32_t((n + 3) & ~uint64_t(3)); }

// WS FULL unless more than `margin` bytes lie between `end` and the stack.
void RequireRoom(Workspace& ws, uint64_t end, uint32_t margin) {
  if (uint64_t(ws.u32(hdr::kStackPointer)) <= end + margin) RaiseWsFull(ws);
}

bool IsNumericType(uint8_t type) {
  return type == etype::kBoolean || type == etype::kInteger || type == etype::kFloat ||
         type == etype::kIndexVector;
}

uint32_t ValueRank(const Workspace& ws, uint32_t value) {
  return ws.u16(value + obj::kRankBytes) / 4;
}

bool IsSimpleScalar(const Workspace& ws, uint32_t value) {
  return ValueRank(ws, value) == 0 && ws.u8(value + obj::kType) != etype::kNested;
}

bool IsNumericScalar(const Workspace& ws, uint32_t value) {
  return ValueRank(ws, value) == 0 && IsNumericType(ws.u8(value + obj::kType));
}

bool IsControlCharacter(uint8_t c) {
  return c < 7 || c == 8 || c == 10 || c == 13 || (c >= 128 && c <= 143);
}

void OutputCellChar(Workspace& ws, uint8_t c) {
  if ((ws.u8(hdr::kStatusFlags) & status::kControlsAsBlanks) && IsControlCharacter(c)) c = ch::kBlank;
  OutputChar(ws, c);
}

void OutputBlanks(Workspace& ws, uint64_t n) {
  for (uint64_t i = 0; i < n; ++i) OutputChar(ws, ch::kBlank);
}

// --- nodes --------------------------------------------------------------------------

uint32_t NodeRank(const Workspace& ws, uint32_t node) { return ws.u16(node + cell::kRankBytes) / 4; }

uint32_t NodeShapeWord(const Workspace& ws, uint32_t node, uint32_t axis) {
  return ws.u32(node + cell::kShape + 4 * axis);
}

uint64_t NodeItemCount(const Workspace& ws, uint32_t node) {
  uint64_t n = 1;
  for (uint32_t axis = 0; axis < NodeRank(ws, node); ++axis) n *= NodeShapeWord(ws, node, axis);
  return n;
}

uint32_t NodeTable(const Workspace& ws, uint32_t node) {
  return node + cell::kShape + ws.u16(node + cell::kRankBytes);
}

uint32_t BlockOfItem(const Workspace& ws, uint32_t node, uint64_t i) {
  return node + ws.u32(NodeTable(ws, node) + 4 * i);
}

// --- leaf blocks -------------------------------------------------------------------

// Lays out a block header at the capture pointer; the text follows it.
uint32_t BeginBlock(Workspace& ws, uint16_t rank, bool nonCharacter, bool numericScalar) {
  const uint32_t block = CapturePointer(ws);
  RequireRoom(ws, uint64_t(block) + cell::kText, cell::kNodeRoom);
  ws.setU16(block + cell::kRank, rank);
  ws.setU8(block + cell::kNonCharacter, nonCharacter ? 1 : 0);
  ws.setU8(block + cell::kNumericScalar, numericScalar ? 1 : 0);
  SetCapturePointer(ws, uint64_t(block) + cell::kText);
  return block;
}

// Completes a block whose text (`lines` lines of equal width) was captured
// after its header, and moves the capture pointer to its end.
void FinishBlock(Workspace& ws, uint32_t block, uint32_t lines) {
  const uint64_t bytes = CapturePointer(ws) - (uint64_t(block) + cell::kText);
  const uint32_t h = lines == 0 ? 1 : lines;
  const uint32_t w = uint32_t(bytes / h);
  const uint32_t size = RoundUpTo4(uint64_t(cell::kText) + uint64_t(h) * w);
  ws.setU32(block + cell::kSize, size);
  ws.setU8(block + cell::kType, etype::kCharacter);
  ws.setU8(block + cell::kValueByte9, 0);
  ws.setU16(block + cell::kRankBytes, kLeafRankBytes);
  ws.setU32(block + cell::kLines, h);
  ws.setU32(block + cell::kWidth, w);
  SetCapturePointer(ws, uint64_t(block) + size);
}

// While a block's text is captured, the column and the line counter measure
// it: they start at 0 and 1.  Afterwards they are given back, so that outside
// these stretches the column stays the session's, which an error raised
// while formatting (WS FULL, SYSTEM LIMIT) is reported after.
class BlockMeasure {
 public:
  explicit BlockMeasure(Workspace& ws)
      : ws_(ws), column_(ws.u16(hdr::kOutputColumn)), lines_(ws.u32(hdr::kOutputLineCounter)) {
    ws_.setU16(hdr::kOutputColumn, 0);
    ws_.setU32(hdr::kOutputLineCounter, 1);
  }
  uint32_t Lines() const { return ws_.u32(hdr::kOutputLineCounter); }
  void GiveBack() {
    ws_.setU16(hdr::kOutputColumn, column_);
    ws_.setU32(hdr::kOutputLineCounter, lines_);
  }

 private:
  Workspace& ws_;
  uint16_t column_;
  uint32_t lines_;
};

// A simple value as one block holding exactly what PrintValue writes.
void FormatSimpleValue(Workspace& ws, uint32_t value) {
  const uint8_t type = ws.u8(value + obj::kType);
  const uint32_t block = BeginBlock(ws, uint16_t(ValueRank(ws, value)),
                                    type != etype::kCharacter, IsNumericScalar(ws, value));
  BlockMeasure measure(ws);
  PrintValue(ws, value);
  FinishBlock(ws, block, measure.Lines());
  measure.GiveBack();
}

// --- numbers of a matrix column ------------------------------------------------------

uint16_t TextLength(const Workspace& ws) { return ws.u16(hdr::kNumberTextLength); }

bool TextHasExponent(const Workspace& ws) {
  for (uint16_t i = 0; i < TextLength(ws); ++i)
    if (ws.u8(hdr::kNumberText + i) == numchar::kExponent) return true;
  return false;
}

// The point and the digits after it; 0 for a text without a point.
uint32_t FractionLength(const Workspace& ws) {
  const uint16_t length = TextLength(ws);
  for (uint16_t i = 0; i < length; ++i)
    if (ws.u8(hdr::kNumberText + i) == numchar::kPoint) return length - i;
  return 0;
}

double ScalarAsDouble(const Workspace& ws, uint32_t scalar) {
  const int64_t data = int64_t(scalar) + obj::kShape;
  switch (ws.u8(scalar + obj::kType)) {
    case etype::kBoolean:
      return double(ws.u32(data) >> 31);
    case etype::kFloat: {
      const double v = ws.f64(data);
      return v == 0.0 ? 0.0 : v;  // a negative zero shows as 0
    }
    default:
      return double(ws.i32(data));
  }
}

// A numeric scalar of a matrix as its text in the number text buffer.
void NumberText(Workspace& ws, uint32_t scalar, bool eColumn) {
  const int64_t data = int64_t(scalar) + obj::kShape;
  const uint8_t type = ws.u8(scalar + obj::kType);
  if (eColumn) {
    DoubleToText(ws, ScalarAsDouble(ws, scalar), kEFormMode);
  } else if (type == etype::kFloat) {
    DoubleToText(ws, ScalarAsDouble(ws, scalar), 0);
  } else if (type == etype::kBoolean) {
    IntegerToText(ws, int32_t(ws.u32(data) >> 31));
  } else {
    IntegerToText(ws, ws.i32(data));
  }
}

// A column's fraction width: the longest fraction among its float scalars,
// or -1 when one of them needs the E form.
int32_t ColumnFractionWidth(Workspace& ws, uint32_t value, uint64_t column, uint64_t columns,
                            uint64_t rows) {
  int32_t width = 0;
  for (uint64_t r = 0; r < rows; ++r) {
    const uint32_t item = NestedItem(ws, value, r * columns + column);
    if (ValueRank(ws, item) != 0 || ws.u8(item + obj::kType) != etype::kFloat) continue;
    NumberText(ws, item, false);
    if (TextHasExponent(ws)) return -1;
    width = std::max(width, int32_t(FractionLength(ws)));
  }
  return width;
}

// A numeric scalar of a matrix as a one-line block, padded with blanks so
// that its fraction is as wide as the column's.
void FormatNumberBlock(Workspace& ws, uint32_t scalar, int32_t fractionWidth) {
  RequireRoom(ws, CapturePointer(ws), cell::kScalarRoom);
  NumberText(ws, scalar, fractionWidth < 0);
  const uint32_t block = BeginBlock(ws, 0, true, true);
  const uint16_t length = TextLength(ws);
  uint32_t at = CapturePointer(ws);
  std::memmove(ws.at(at, length), ws.at(hdr::kNumberText, length), length);
  at += length;
  if (fractionWidth > 0) {
    for (int32_t f = int32_t(FractionLength(ws)); f < fractionWidth; ++f) ws.setU8(at++, ch::kBlank);
  }
  SetCapturePointer(ws, at);
  FinishBlock(ws, block, 1);
}

// --- layout of a node's rows --------------------------------------------------------------

struct NodeLayout {
  uint64_t rows = 1;
  uint64_t columns = 0;
  std::vector<uint32_t> width;   // W_j
  std::vector<uint32_t> gap;     // G_j
  std::vector<bool> numeric;     // the column holds a numeric scalar
};

uint32_t GapWeight(const Workspace& ws, uint32_t block, bool compact) {
  const uint32_t rank = compact ? 1 : ws.u16(block + cell::kRank);
  return rank + ws.u8(block + cell::kNonCharacter);
}

NodeLayout MeasureNode(const Workspace& ws, uint32_t node) {
  NodeLayout layout;
  const uint32_t rank = NodeRank(ws, node);
  const uint64_t n = NodeItemCount(ws, node);
  layout.columns = rank < 2 ? n : NodeShapeWord(ws, node, rank - 1);
  layout.rows = layout.columns == 0 ? 0 : n / layout.columns;
  if (rank < 2) layout.rows = 1;
  layout.width.assign(layout.columns, 0);
  layout.gap.assign(layout.columns, 1);
  layout.numeric.assign(layout.columns, false);
  const bool compact = ws.u8(hdr::kStatusFlags) & status::kCompactLayout;
  for (uint64_t i = 0; i < n; ++i) {
    const uint32_t block = BlockOfItem(ws, node, i);
    const uint64_t j = i % layout.columns;
    layout.width[j] = std::max(layout.width[j], ws.u32(block + cell::kWidth));
    if (ws.u8(block + cell::kNumericScalar)) layout.numeric[j] = true;
  }
  for (uint64_t j = 0; j + 1 < layout.columns; ++j) {
    uint32_t gap = 0;
    for (uint64_t r = 0; r < layout.rows; ++r) {
      const uint64_t i = r * layout.columns + j;
      gap = std::max({gap, GapWeight(ws, BlockOfItem(ws, node, i), compact),
                      GapWeight(ws, BlockOfItem(ws, node, i + 1), compact)});
    }
    layout.gap[j] = gap;
  }
  return layout;
}

// Writes line k (from 1) of a block in a field of `field` characters; sets
// `more` when the block has lines after it.
void WriteCellLine(Workspace& ws, uint32_t field, uint32_t k, bool& more, uint32_t block,
                   bool numericColumn) {
  if (field < 1) return;
  const uint32_t lines = ws.u32(block + cell::kLines);
  if (lines < k) {
    OutputBlanks(ws, field);
    return;
  }
  if (lines > k) more = true;
  const uint32_t w = ws.u32(block + cell::kWidth);
  if (w == 0) {
    OutputBlanks(ws, field);
    return;
  }
  const bool characterVector =
      !ws.u8(block + cell::kNonCharacter) && ws.u16(block + cell::kRank) <= 1;
  const bool rightAligned =
      w < field && (ws.u8(block + cell::kNumericScalar) || (characterVector && numericColumn));
  if (rightAligned) OutputBlanks(ws, field - w);
  const uint64_t line = uint64_t(block) + cell::kText + uint64_t(k - 1) * w;
  for (uint32_t c = 0; c < w; ++c) OutputCellChar(ws, ws.u8(line + c));
  if (!rightAligned) OutputBlanks(ws, field - w);
}

void WriteRowOfCells(Workspace& ws, uint32_t node, const NodeLayout& layout, uint64_t row) {
  PollHostInterrupt(ws);
  const bool leadingBlank = ws.u8(node + cell::kNotSimple);
  for (uint32_t k = 1;; ++k) {
    if (leadingBlank) OutputChar(ws, ch::kBlank);
    bool more = false;
    for (uint64_t j = 0; j < layout.columns; ++j) {
      WriteCellLine(ws, layout.width[j], k, more, BlockOfItem(ws, node, row * layout.columns + j),
                    layout.numeric[j]);
      OutputBlanks(ws, layout.gap[j]);
    }
    if (!more) return;
    OutputChar(ws, ch::kNewline);
  }
}

bool AttentionStopsWriting(const Workspace& ws) {
  const uint16_t flags = ws.u16(hdr::kExecFlags);
  return (flags & exec::kAttentionPending) && !(flags & exec::kFormattingCapture);
}

void FormatItem(Workspace& ws, uint32_t item);

// Item i of a nested value: its block offset goes into the node's table.
void RecordItemBlock(Workspace& ws, uint32_t node, uint64_t i, uint32_t item) {
  ws.setU32(NodeTable(ws, node) + 4 * i, CapturePointer(ws) - node);
  if (!IsSimpleScalar(ws, item)) ws.setU8(node + cell::kNotSimple, 1);
}

void FormatNode(Workspace& ws, uint32_t value) {
  const uint32_t node = CapturePointer(ws);
  const uint16_t shapeBytes = ws.u16(value + obj::kRankBytes);
  const uint32_t rank = shapeBytes / 4u;
  const uint64_t n = ElementCount(ws, value);
  const uint64_t tableEnd = uint64_t(node) + cell::kShape + shapeBytes + 4 * n;
  RequireRoom(ws, tableEnd, cell::kNodeRoom);
  ws.setU32(node, 0);
  ws.setU8(node + cell::kType, etype::kNested);
  ws.setU8(node + cell::kValueByte9, ws.u8(value + obj::kZero));
  ws.setU16(node + cell::kRankBytes, shapeBytes);
  std::memmove(ws.at(node + cell::kShape, shapeBytes), ws.at(value + obj::kShape, shapeBytes),
               shapeBytes);
  SetCapturePointer(ws, tableEnd);
  if (rank < 2) {
    for (uint64_t i = 0; i < n; ++i) {
      const uint32_t item = NestedItem(ws, value, i);
      RecordItemBlock(ws, node, i, item);
      FormatItem(ws, item);
    }
  } else if (n > 0) {
    // Column by column, so that each column's numbers share a fraction width.
    const uint64_t columns = NodeShapeWord(ws, node, rank - 1);
    const uint64_t rows = n / columns;
    for (uint64_t j = 0; j < columns; ++j) {
      const int32_t fractionWidth = ColumnFractionWidth(ws, value, j, columns, rows);
      for (uint64_t r = 0; r < rows; ++r) {
        const uint32_t item = NestedItem(ws, value, r * columns + j);
        RecordItemBlock(ws, node, r * columns + j, item);
        if (IsNumericScalar(ws, item))
          FormatNumberBlock(ws, item, fractionWidth);
        else
          FormatItem(ws, item);
      }
    }
  }
  const uint32_t size = RoundUpTo4(uint64_t(CapturePointer(ws)) - node);
  ws.setU32(node + cell::kSize, size);
  SetCapturePointer(ws, uint64_t(node) + size);
}

// A nested item's node is written out at once into a leaf block, which then
// takes the node's place: below the top level the tree holds text only.
void CollapseNode(Workspace& ws, uint32_t node) {
  const uint32_t block = BeginBlock(ws, 0, true, false);
  BlockMeasure measure(ws);
  RenderCellTree(ws, node);
  FinishBlock(ws, block, measure.Lines());
  measure.GiveBack();
  const uint32_t size = ws.u32(block + cell::kSize);
  std::memmove(ws.at(node, size), ws.at(block, size), size);
  SetCapturePointer(ws, uint64_t(node) + size);
}

void FormatItem(Workspace& ws, uint32_t item) {
  const uint16_t budget = ws.u16(hdr::kNestingBudget);
  if (budget < 1) RaiseDepthLimit(ws);
  ws.setU16(hdr::kNestingBudget, budget - 1);
  const uint32_t start = CapturePointer(ws);
  FormatNestedValue(ws, item);
  ws.setU16(hdr::kNestingBudget, budget);
  if (ws.u8(start + cell::kType) == etype::kNested) CollapseNode(ws, start);
}

// Clears the formatting state however the formatting ends, an error included.
class FormattingScope {
 public:
  explicit FormattingScope(Workspace& ws) : ws_(ws) {
    ws_.orU16(hdr::kExecFlags, exec::kFormattingCapture);
    ws_.orU8(hdr::kModeFlags, mode::kScratchAllocation);
  }
  ~FormattingScope() { End(); }
  void End() {
    ws_.clearU16(hdr::kExecFlags, exec::kFormattingCapture);
    ws_.clearU8(hdr::kModeFlags, mode::kScratchAllocation);
  }
  FormattingScope(const FormattingScope&) = delete;
  FormattingScope& operator=(const FormattingScope&) = delete;

 private:
  Workspace& ws_;
};

}  // namespace

void FormatNestedValue(Workspace& ws, uint32_t object) {
  PollHostInterrupt(ws);
  if (ws.u8(object + obj::kType) != etype::kNested)
    FormatSimpleValue(ws, object);
  else
    FormatNode(ws, object);
}

void FormatNestedCells(Workspace& ws, uint32_t object) {
  // The flag is given back however the formatting ends, an error included.
  struct Restore {
    Workspace& ws;
    bool wasSet;
    ~Restore() {
      if (!wasSet) ws.clearU8(hdr::kStatusFlags, status::kControlsAsBlanks);
    }
  } restore{ws, (ws.u8(hdr::kStatusFlags) & status::kControlsAsBlanks) != 0};
  ws.orU8(hdr::kStatusFlags, status::kControlsAsBlanks);
  FormatNestedValue(ws, object);
}

void WriteCellRow(Workspace& ws, uint32_t node, uint64_t row) {
  WriteRowOfCells(ws, node, MeasureNode(ws, node), row);
}

void WriteCellRows(Workspace& ws, uint32_t node) {
  PollHostInterrupt(ws);
  const NodeLayout layout = MeasureNode(ws, node);
  const uint32_t rank = NodeRank(ws, node);
  const bool compact = ws.u8(hdr::kStatusFlags) & status::kCompactLayout;
  for (uint64_t row = 0; row < layout.rows; ++row) {
    if (AttentionStopsWriting(ws)) return;
    WriteRowOfCells(ws, node, layout, row);
    const uint16_t rowWidth = ws.u16(hdr::kOutputColumn);
    uint32_t deepest = 0;
    if (!compact)
      for (uint64_t j = 0; j < layout.columns; ++j)
        deepest = std::max<uint32_t>(
            deepest, ws.u16(BlockOfItem(ws, node, row * layout.columns + j) + cell::kRank));
    for (uint32_t extra = 1; extra < deepest; ++extra) {
      OutputChar(ws, ch::kNewline);
      OutputBlanks(ws, rowWidth);
    }
    if (row + 1 == layout.rows) break;
    OutputChar(ws, ch::kNewline);
    // Subarrays of rank k are separated by k - 1 lines of blanks.
    uint64_t span = 1;
    for (int64_t axis = int64_t(rank) - 2; axis >= 1; --axis) {
      span *= NodeShapeWord(ws, node, uint32_t(axis));
      if ((row + 1) % span != 0) break;
      OutputBlanks(ws, rowWidth);
      OutputChar(ws, ch::kNewline);
    }
  }
}

void RenderCellTree(Workspace& ws, uint32_t node) {
  if (NodeRank(ws, node) < 2)
    WriteCellRow(ws, node, 0);
  else if (NodeItemCount(ws, node) > 0)
    WriteCellRows(ws, node);
}

void DisplayNestedValue(Workspace& ws, int64_t holder) {
  // Formatting gives the column back: writing goes on from where the
  // session line stands, and folds where it reaches ⎕PW.
  uint32_t node;
  {
    FormattingScope scope(ws);
    CompactWorkspace(ws);
    // Compaction may have moved the value: it is read from its holder after.
    node = ws.u32(hdr::kHeapTop);
    SetCapturePointer(ws, node);
    ws.setU16(hdr::kNestingBudget, cell::kNestingBudget);
    FormatNestedCells(ws, ws.u32(holder));
  }
  // Like a simple matrix, a nested one starts on a line of its own.
  if (NodeRank(ws, node) >= 2 && NodeItemCount(ws, node) > 0) EndOutputLine(ws);
  RenderCellTree(ws, node);
}

CharacterMatrix FormatValueAsMatrix(Workspace& ws, int64_t holder, bool compact) {
  // Attentions are held off while the value is captured, not forgotten: one
  // the host has reported, or counted before, is counted again afterwards
  // (one met meanwhile stays with the host), so that a caller formatting
  // many values, a display of millions of items, can still be interrupted.
  CountHostAttention(ws);
  const uint16_t heldAttentions = ws.u16(host::kAttentionCount);
  // Whatever happens, the display flags, the column, the line counter and
  // the attention handling are given back.
  struct Restore {
    Workspace& ws;
    uint16_t column;
    uint32_t lines;
    uint16_t attentions;
    ~Restore() {
      ws.setU16(hdr::kOutputColumn, column);
      ws.setU32(hdr::kOutputLineCounter, lines);
      ws.clearU8(hdr::kStatusFlags, status::kControlsAsBlanks | status::kCompactLayout);
      SetInterruptMode(ws, int16_t(ws.u16(hdr::kAttentionMode)));
      if (attentions != 0 && ws.u16(host::kAttentionMode) != 0) {
        ws.setU16(host::kAttentionCount, attentions);
        ws.orU16(hdr::kExecFlags, exec::kAttentionPending);
      }
    }
  } restore{ws, ws.u16(hdr::kOutputColumn), ws.u32(hdr::kOutputLineCounter), heldAttentions};

  if (compact) ws.orU8(hdr::kStatusFlags, status::kCompactLayout);
  ws.orU8(hdr::kStatusFlags, status::kControlsAsBlanks);
  FormattingScope scope(ws);
  const uint32_t top = ws.u32(hdr::kHeapTop);
  SetCapturePointer(ws, top);
  ws.setU16(hdr::kNestingBudget, cell::kNestingBudget);
  SetInterruptMode(ws, 0);
  ws.setU16(hdr::kOutputColumn, 0);
  FormatNestedValue(ws, ws.u32(holder));

  uint32_t block = top;
  if (ws.u8(top + cell::kType) == etype::kNested) {
    block = BeginBlock(ws, 0, false, false);
    ws.setU32(hdr::kOutputLineCounter, 1);
    ws.setU16(hdr::kOutputColumn, 0);  // the column measures the rows written
    RenderCellTree(ws, top);
    FinishBlock(ws, block, ws.u32(hdr::kOutputLineCounter));
  }

  CharacterMatrix result;
  result.lines = ws.u32(block + cell::kLines);
  result.width = ws.u32(block + cell::kWidth);
  result.rank = ws.u16(block + cell::kRank);
  result.nonCharacter = ws.u8(block + cell::kNonCharacter) != 0;
  result.numericScalar = ws.u8(block + cell::kNumericScalar) != 0;
  const uint64_t bytes = uint64_t(result.lines) * result.width;
  const uint8_t* text = ws.at(uint64_t(block) + cell::kText, bytes);
  result.text.assign(text, text + bytes);
  return result;
}

}  // namespace zelk
