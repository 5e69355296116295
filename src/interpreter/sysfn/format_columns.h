// The column machinery of dyadic ⍕ and of ⍺: one field specification per
// column of the right argument (its last axis), the result allocated once at
// its final size, and every element written in place into its field, column
// by column.  The caller decides the specifications; a writer turns one
// number into one field.
#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/sysfn/format_numbers.h"

namespace zelk {

class Workspace;

struct ColumnSpec {
  int64_t width = 0;      // places of the column's field
  int64_t precision = 0;  // decimals; negative: significant digits of the exponent form
  int32_t layout = -1;    // the picture or field description the column uses, if any
};

// Writes one number into the blank field of a column.
class NumberFieldWriter {
 public:
  virtual ~NumberFieldWriter() = default;
  virtual void Write(Workspace& ws, const FormatDigits& digits, const ColumnSpec& spec,
                     uint8_t* field) = 0;
};

// The fixed-point writer of the numeric forms (⍕ with numbers, ⍺ with widths).
class FixedFieldWriter : public NumberFieldWriter {
 public:
  FixedFieldWriter(int mode, const FormatControls& fc) : mode_(mode), fc_(fc) {}
  void Write(Workspace& ws, const FormatDigits& digits, const ColumnSpec& spec,
             uint8_t* field) override;

 private:
  int mode_;
  FormatControls fc_;
  FieldText text_;
};

// The right argument's columns: its last axis (1 for a scalar), and the rows.
struct ColumnShape {
  uint64_t columns = 1;
  uint64_t rows = 1;
};
ColumnShape ColumnsOfRight(const Workspace& ws, uint32_t right);

// One specification that stands for every column (`FormatColumns` takes it
// so): a copy for each column would be a table as long as the argument,
// made before any field is written, and an argument without elements may
// have more columns than the workspace has bytes.
std::vector<ColumnSpec> ColumnSpecsFor(Workspace& ws, uint64_t columns, const ColumnSpec& each);

// Reads the numeric left argument of ⍕ (mode 0) or ⍺ (mode 1) into one
// specification per column: a single precision (⍕) or width, a single pair,
// or one pair per column.  Automatic widths are computed here.
std::vector<ColumnSpec> SpecsFromWidths(Workspace& ws, int mode);

// Allocates the character result (the right argument's shape, its last axis
// replaced by the sum of the widths; a vector for a scalar) as the new top
// stack entry and writes every element.  The argument descriptors must be
// loaded.  DOMAIN ERROR for a row longer than 32 bits or a result whose size
// does not fit, and for nested items other than simple scalars and character
// scalars or vectors.
void FormatColumns(Workspace& ws, int mode, const std::vector<ColumnSpec>& specs,
                   NumberFieldWriter& writer, const FormatControls& fc);

}  // namespace zelk
