// Display cells: any value laid out as blocks of text in the free space above
// the heap, so that the items of a nested value (blocks of different heights
// and widths) can be written side by side, row by row, to the session or
// into one character matrix.
#pragma once

#include <cstdint>
#include <vector>

namespace zelk {

class Workspace;

// A display cell.  A leaf block has the layout of a character-matrix object
// except for its first four bytes; a node (one nested level) has the value's
// shape and a table of its items' block offsets, relative to the node.
namespace cell {
constexpr int64_t kRank = 0;            // u16, leaf: rank of the item shown
constexpr int64_t kNonCharacter = 2;    // u8, leaf: not of character type
constexpr int64_t kNotSimple = 2;       // u8, node: some item is not a simple scalar
constexpr int64_t kNumericScalar = 3;   // u8, leaf: a numeric scalar
constexpr int64_t kSize = 4;            // u32, bytes to the end, a multiple of 4
constexpr int64_t kType = 8;            // u8, 11 for a leaf, 15 for a node
constexpr int64_t kValueByte9 = 9;      // u8
constexpr int64_t kRankBytes = 10;      // u16, 8 for a leaf; the value's for a node
constexpr int64_t kShape = 12;          // leaf: lines, width; node: the value's shape
constexpr int64_t kLines = 12;          // u32
constexpr int64_t kWidth = 16;          // u32
constexpr int64_t kText = 20;           // lines x width characters
constexpr uint16_t kNestingBudget = 100;
constexpr uint32_t kNodeRoom = 100;     // bytes a node's table must leave below the stack
constexpr uint32_t kScalarRoom = 500;   // bytes kept free before a number's block is laid out

}  // namespace cell

// Appends the value's block (simple value) or node (nested value) at the
// capture pointer and moves the pointer past it.
void FormatNestedValue(Workspace& ws, uint32_t object);

// FormatNestedValue for the session display and monadic ⍕ of a nested value,
// with control characters shown as blanks (as the window front end shows
// them): a line end inside a character item would count as a line of its
// block, whose width is its characters divided by its lines, so the block
// lost characters and the layout of the rows around it broke.
void FormatNestedCells(Workspace& ws, uint32_t object);

// Writes the lines of row `row` of a node's cells: all items of a scalar or
// vector node, or one row of a matrix node.  No line end after the last line.
void WriteCellRow(Workspace& ws, uint32_t node, uint64_t row);

// Writes a node of rank 2 or more: its rows, the blank lines after rows that
// hold blocks of rank 2 or more, and the separators of planes.
void WriteCellRows(Workspace& ws, uint32_t node);

// Writes a node whole (WriteCellRow or WriteCellRows), as ⍕ of a nested value
// does.
void RenderCellTree(Workspace& ws, uint32_t node);

// Shows the nested value whose offset the word at `holder` holds on the
// session (without the final line end).
void DisplayNestedValue(Workspace& ws, int64_t holder);

// A value laid out as a character matrix, copied out of the workspace.
struct CharacterMatrix {
  uint32_t lines = 1;
  uint32_t width = 0;
  std::vector<uint8_t> text;  // lines x width internal character codes
  uint16_t rank = 0;          // of a simple value; 0 for a nested one
  bool nonCharacter = false;  // a simple value that is not of character type
  bool numericScalar = false;
};

// Formats the value whose offset the word at `holder` holds as a character
// matrix, for windows that show values; control characters show as blanks
// and nothing folds.  `compact` gives every block rank 1 in the gaps and
// adds no blank lines after rows of matrices.  The block is built in the
// free space and copied out, so later allocations cannot touch the result.
// Raises WS FULL when the free space cannot hold it.
CharacterMatrix FormatValueAsMatrix(Workspace& ws, int64_t holder, bool compact);

}  // namespace zelk
