// The Grid object's construction, cell members, layout members, methods
// and events.
#include "wi/forms/qwi_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>

#include "components/grids/string_grid.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "platform/framework/pane.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_events.h"
#include "wi/model/qwi_host_text.h"
#include "wi/model/qwi_members.h"
#include "wi/model/qwi_object_tree.h"
#include "wi/model/qwi_result_writer.h"

namespace zelk {

namespace {

using qwi_error::kDomain;
using qwi_error::kFileIo;
using qwi_error::kIndex;
using qwi_error::kLength;
using qwi_error::kNonce;
using qwi_error::kRank;
using qwi_error::kWsFull;

constexpr size_t kMaxCellText = 2046;
constexpr size_t kMaxFormat = 2047;
constexpr int64_t kMaxLines = 16000000;
constexpr int64_t kMaxCells = 64000000;
constexpr int32_t kBlack = 0;
constexpr int32_t kWhite = 0xFFFFFF;
// The flag bits of a cell record's second flag byte (the first is the
// value's validity).
constexpr uint8_t kNoSelection = 1;
constexpr uint8_t kEditable = 2;

enum Member {
  kText = 0, kValue = 2, kSelection = 7, kBorder = 12, kStyle = 13, kColour = 14,
  kImageSize = 104, kActiveCell = 138, kAllowSelection = 139, kAutoEditStart = 140,
  kBorderStyle = 141, kCol = 142, kColourHead = 143, kColourText = 144, kColourBack = 145,
  kColSize = 146, kCols = 147, kConversionErrorValue = 148, kFontStyle = 149, kFormat = 150,
  kGridLines = 151, kHeadCols = 152, kHeadRows = 153, kNumber = 154, kProtect = 155, kRow = 156,
  kRowSize = 157, kRows = 158, kScrollMode = 159, kSelectionMode = 160, kTextAlign = 161,
  kValid = 162, kView = 163, kFirstVisible = 165, kDeleteRows = 305, kInsertRows = 308,
  kEditStart = 329, kDeleteCols = 330, kInsertCols = 331, kPointToCell = 332
};

bool IsCellMember(int member) {
  switch (member) {
    case kText: case kValue: case kFormat: case kFontStyle: case kColourText: case kColourBack:
    case kAllowSelection: case kProtect: case kTextAlign: case kValid: return true;
    default: return false;
  }
}

bool IsNumericType(uint8_t type) {
  return type == xarray::kBoolean || type == xarray::kInteger || type == xarray::kFloat;
}

// An integer from a double by the integral rule: within 1e-6 of one.
bool Integral(double v, int32_t& out) {
  const double r = std::nearbyint(v);
  if (!(std::fabs(v - r) <= 1e-6) || r < -2147483648.0 || r > 2147483647.0) return false;
  out = int32_t(r);
  return true;
}

// A list of numbers: a number, a vector or a one-row matrix (characters
// and nested arrays 12, another shape 16).
int ReadNumberList(QwiArg argument, std::vector<int32_t>& numbers) {
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape)) return kDomain;
  if (!IsNumericType(shape.type) && shape.count != 0) return kDomain;
  if (shape.rank > 2 || (shape.rank == 2 && shape.shape[0] != 1)) return kRank;
  numbers.resize(size_t(shape.count));
  for (uint64_t k = 0; k < shape.count; ++k) {
    if (int code = XArrayGetIntAt(argument.array, argument.bytes, numbers[size_t(k)], int64_t(k));
        code != 0)
      return code;
  }
  return 0;
}

// The value for one cell of a write.
struct CellValue {
  bool isText = false;
  std::string text;  // the screen set of the controls' text
  double number = 0;
};

// The values argument of a per-cell write, checked against the R by C
// cells and then read cell by cell.
class ValueSource {
 public:
  // `task` hears why a cell's text cannot go into the grid whole.
  int Open(QwiTaskSite* task, QwiArg values, bool simpleScalar, double scalarValue, size_t rows, size_t cols) {
    task_ = task;
    rows_ = rows;
    cols_ = cols;
    if (simpleScalar) {
      scalar_ = true;
      scalarValue_ = scalarValue;
      return 0;
    }
    values_ = values;
    if (!QwiReadShape(values, shape_)) return kDomain;
    nested_ = shape_.type == xarray::kNested;
    character_ = shape_.type == xarray::kCharacter;
    if (nested_ && !QwiNestedItems(values, items_)) return kDomain;
    if (shape_.rank == 0) return 0;
    if (shape_.rank == 1) {
      const uint64_t n = shape_.count;
      if (rows == 1) {
        if (n == cols || (cols == 1 && character_)) return 0;
        return kLength;
      }
      return cols == 1 && n == rows ? 0 : kLength;
    }
    if (shape_.rank == 2) return shape_.shape[0] == rows && shape_.shape[1] == cols ? 0 : kLength;
    return kRank;
  }

  int At(size_t i, size_t j, CellValue& value) const {
    value = CellValue{};
    if (scalar_) {
      value.number = scalarValue_;
      return 0;
    }
    uint64_t index = 0;
    if (shape_.rank == 1) {
      if (i != 0 && j != 0) return kIndex;
      index = i + j;
    } else if (shape_.rank == 2) {
      index = uint64_t(i) * cols_ + j;
    }
    if (nested_) return ItemValue(items_[size_t(index)], value);
    if (character_) {
      if (shape_.rank <= 1) {
        // The whole text for every cell.
        if (int code = QwiReadScreenText(task_, values_, kAnyLength, value.text); code != 0) return kDomain;
      } else {
        bool failed = false;
        const int32_t code =
            XArrayElementAsInt(index, values_.array, values_.bytes, xarray::kCharacter, failed);
        if (failed) return kDomain;
        if (QwiScreenTextOfCharacters(task_, std::string(1, char(code)), value.text) != 0) return kDomain;
      }
      value.isText = true;
      return 0;
    }
    bool failed = false;
    value.number = XArrayElementAsFloat(index, values_.array, values_.bytes, failed);
    return failed ? kDomain : 0;
  }

 private:
  int ItemValue(QwiArg item, CellValue& value) const {
    QwiArrayShape shape;
    if (!QwiReadShape(item, shape)) return kDomain;
    if (IsNumericType(shape.type) && shape.count == 1) {
      bool failed = false;
      value.number = XArrayElementAsFloat(0, item.array, item.bytes, failed);
      return failed ? kDomain : 0;
    }
    if (shape.type == xarray::kCharacter &&
        (shape.rank <= 1 || (shape.rank == 2 && shape.shape[0] == 1))) {
      value.isText = true;
      return QwiReadScreenText(task_, item, kAnyLength, value.text) != 0 ? kDomain : 0;
    }
    return kRank;
  }

  QwiTaskSite* task_ = nullptr;
  QwiArg values_;
  QwiArrayShape shape_;
  std::vector<QwiArg> items_;
  bool nested_ = false, character_ = false, scalar_ = false;
  double scalarValue_ = 0;
  size_t rows_ = 0, cols_ = 0;
};

int32_t ReadOneInt(QwiArg argument, int32_t& value) {
  return XArrayGetInt(argument.array, argument.bytes, value) != 0 ? kDomain : 0;
}

// Exactly `n` integers of an argument (20 for another count).
int ReadInts(QwiArg argument, int32_t* values, uint32_t n) {
  std::vector<double> buffer(n + 1);
  uint32_t count = 0;
  const int code = QwiReadNumbers(argument, buffer.data(), n + 1, count);
  if (code == kLength) return kLength;
  if (code != 0) return code;
  if (count != n) return kLength;
  for (uint32_t k = 0; k < n; ++k) {
    if (!Integral(buffer[k], values[k])) return kDomain;
  }
  return 0;
}

void StoreFormat(GridCellValue* record, const std::string& pattern) {
  std::free(record->block);
  record->block = nullptr;
  const size_t n = pattern.size();
  auto* copy = static_cast<char*>(std::malloc(n + 1));
  if (copy == nullptr) return;
  std::memcpy(copy, pattern.data(), n);
  copy[n] = 0;
  record->block = copy;
}

const char* FormatOf(const GridCellValue* record) {
  return record && record->block ? static_cast<const char*>(record->block) : nullptr;
}

}  // namespace

AnsiString QwiGridFormat(const char* pattern, double value) {
  if (pattern == nullptr || *pattern == 0) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return AnsiString(buffer);
  }
  return AnsiString::FormatByPattern(AnsiString(pattern), value);
}

// --- construction ------------------------------------------------------------------

QwiGrid::QwiGrid(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiVisctrl(task, objectName, parentObject) {
  classNumber = 36;
  MStringGrid* grid = MakeComponent<MStringGrid>(this, parentObject);
  GridOptions options = grid->GetOptions();
  options |= grid_option::kColSizing | grid_option::kEditing | grid_option::kTabKey |
             grid_option::kAlwaysShowEditor;
  options &= ~grid_option::kRangeSelect;
  grid->Options.Set(options);
  grid->OnSelectCell.Set(this, &QwiGrid::CanSelectCell);
  grid->OnGetEditText.Set(this, &QwiGrid::GetEditText);
  grid->OnSetEditText.Set(this, &QwiGrid::CellEdited);
  grid->Refresh();
}

MStringGrid* QwiGrid::Grid() const { return dynamic_cast<MStringGrid*>(nativeControl); }

int32_t QwiGrid::ComponentRow(int32_t row) const {
  MStringGrid* grid = Grid();
  const int32_t head = grid->GetHeadRows();
  const int32_t index = row > 0 ? head + row - 1 : head + row;
  return row == 0 || index < 0 || index >= grid->GetRowCount() ? -1 : index;
}

int32_t QwiGrid::ComponentCol(int32_t column) const {
  MStringGrid* grid = Grid();
  const int32_t head = grid->GetHeadCols();
  const int32_t index = column > 0 ? head + column - 1 : head + column;
  return column == 0 || index < 0 || index >= grid->GetColCount() ? -1 : index;
}

int32_t QwiGrid::AplRow(int32_t row) const {
  const int32_t head = Grid()->GetHeadRows();
  return row < head ? row - head : row - head + 1;
}

int32_t QwiGrid::AplCol(int32_t column) const {
  const int32_t head = Grid()->GetHeadCols();
  return column < head ? column - head : column - head + 1;
}

void QwiGrid::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiVisctrl::Describe(memberFlags, eventFlags);
  for (int member : {0, 2, 7, 12, 13, 21, 104, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147,
                     148, 149, 150, 151, 152, 153, 156, 157, 158, 161, 162, 163, 165, 305, 308, 329,
                     330, 331, 332})
    memberFlags[member] = 1;
  for (int event : {14, 23, 40, 45, 46, 47, 48}) eventFlags[event] = 1;
}

void QwiGrid::HookEvent(int code) {
  MStringGrid* grid = Grid();
  if (grid == nullptr) return QwiVisctrl::HookEvent(code);
  switch (code) {
    case 14: grid->OnTopLeftChanged.Set(this, &QwiGrid::TopLeftChanged); return;
    case 45: grid->OnColMoved.Set(this, &QwiGrid::ColMoved); return;
    case 46: grid->OnColSized.Set(this, &QwiGrid::ColSized); return;
    case 47: grid->OnRowMoved.Set(this, &QwiGrid::RowMoved); return;
    case 48: grid->OnRowSized.Set(this, &QwiGrid::RowSized); return;
    case 23: case 40: return;
    default: QwiVisctrl::HookEvent(code);
  }
}

// --- callbacks -----------------------------------------------------------------------

void QwiGrid::CanSelectCell(TObject*, int32_t column, int32_t row, bool& allow) {
  const GridCellValue* record = Grid()->CellValue(column, row);
  if (record != nullptr && (record->flags[1] & kNoSelection)) {
    allow = false;
    return;
  }
  QwiFireEvent(this, 40, AplRow(row), AplCol(column), 0, 0);
}

void QwiGrid::GetEditText(TObject*, int32_t column, int32_t row, AnsiString& text) {
  MStringGrid* grid = Grid();
  const GridCellValue* record = grid->CellValue(column, row);
  if (record != nullptr && record->kind == 1 && record->flags[0]) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", record->value);
    if (DecimalSeparator != '.') {
      if (char* point = std::strchr(buffer, '.')) *point = DecimalSeparator;
    }
    text = AnsiString(buffer);
    return;
  }
  text = *grid->GetCellTextAt(row, column);
}

void QwiGrid::CellEdited(TObject*, int32_t column, int32_t row, AnsiString text) {
  MStringGrid* grid = Grid();
  GridCellValue* record = grid->CellValue(column, row);
  int32_t valid = 1;
  if (record != nullptr && record->kind == 1) {
    try {
      const double value = text.ToDouble();
      record->flags[0] = 1;
      record->value = value;
      grid->Cells[column][row].Set(QwiGridFormat(FormatOf(record), value));
    } catch (...) {
      // The typed text stays; the value is no longer valid.
      record->flags[0] = 0;
      valid = 0;
    }
  }
  QwiFireEvent(this, 23, AplRow(row), AplCol(column), valid, 0);
}

void QwiGrid::ColMoved(TObject*, int32_t from, int32_t to) {
  const int32_t head = Grid()->GetHeadCols();
  QwiFireEvent(this, 45, from - head + 1, to - head + 1, 0, 0);
}

void QwiGrid::RowMoved(TObject*, int32_t from, int32_t to) {
  const int32_t head = Grid()->GetHeadRows();
  QwiFireEvent(this, 47, from - head + 1, to - head + 1, 0, 0);
}

void QwiGrid::ColSized(TObject*, int32_t column) { QwiFireEvent(this, 46, AplCol(column), 0, 0, 0); }

void QwiGrid::RowSized(TObject*, int32_t row) { QwiFireEvent(this, 48, AplRow(row), 0, 0, 0); }

void QwiGrid::TopLeftChanged(TObject*) { NotifyScroll(); }

// --- per-cell members ------------------------------------------------------------------

int QwiGrid::CellMember(int member, QwiArg argument) {
  MStringGrid* grid = Grid();
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape)) return kDomain;
  if (shape.rank != 1) return kRank;
  if (shape.count < 2 || shape.count > 3) return kLength;
  const bool write = shape.count == 3;
  if (write && member == kValid) return kDomain;
  std::vector<int32_t> rows, cols;
  QwiArg values;
  bool simple = false;
  double simpleValue = 0;
  if (shape.type == xarray::kNested) {
    std::vector<QwiArg> items;
    if (!QwiNestedItems(argument, items)) return kDomain;
    if (int code = ReadNumberList(items[0], rows); code != 0) return code;
    if (int code = ReadNumberList(items[1], cols); code != 0) return code;
    if (write) values = items[2];
  } else if (IsNumericType(shape.type)) {
    rows.resize(1);
    cols.resize(1);
    if (int code = XArrayGetIntAt(argument.array, argument.bytes, rows[0], 0); code != 0)
      return code;
    if (int code = XArrayGetIntAt(argument.array, argument.bytes, cols[0], 1); code != 0)
      return code;
    if (write) {
      bool failed = false;
      simple = true;
      simpleValue = XArrayElementAsFloat(2, argument.array, argument.bytes, failed);
      if (failed) return kDomain;
    }
  } else {
    return kDomain;
  }
  // Every address is checked before anything is read or written.
  for (int32_t& r : rows) {
    r = ComponentRow(r);
    if (r < 0) return kIndex;
  }
  for (int32_t& c : cols) {
    c = ComponentCol(c);
    if (c < 0) return kIndex;
  }
  const size_t nr = rows.size(), nc = cols.size();

  if (!write) {
    const int32_t headRows = grid->GetHeadRows(), headCols = grid->GetHeadCols();
    return WriteLargeResult(this, [&](QwiResultWriter& w) {
      const uint64_t start = w.BeginNested({uint32_t(nr), uint32_t(nc)});
      uint64_t k = 0;
      for (int32_t row : rows) {
        for (int32_t col : cols) {
          w.Item(start, k++);
          const GridCellValue* record = grid->CellValue(col, row);
          const bool number = record != nullptr && record->kind == 1;
          switch (member) {
            case kText: w.ScreenText(grid->GetCellTextAt(row, col)->ToStdString()); break;
            case kValue:
              if (number) w.Float(record->flags[0] ? record->value : conversionErrorValue);
              else w.ScreenText(grid->GetCellTextAt(row, col)->ToStdString());
              break;
            case kFormat: w.ScreenText(FormatOf(record) ? FormatOf(record) : ""); break;
            case kFontStyle: w.Int(record ? record->style : -1); break;
            case kColourText: w.Int(record ? record->text_color : -1); break;
            case kColourBack: w.Int(record ? record->background : -1); break;
            case kAllowSelection: w.Int(record && (record->flags[1] & kNoSelection) ? 0 : 1); break;
            case kProtect: w.Int(record && (record->flags[1] & kEditable) ? 0 : 1); break;
            case kTextAlign: {
              int32_t alignment = record ? record->alignment : 0;
              if (alignment == 0) {
                const bool header = row < headRows || col < headCols;
                alignment = header ? 36 : number ? 10 : 9;
              }
              w.Int(alignment);
              break;
            }
            case kValid: w.Int(number && !record->flags[0] ? 0 : 1); break;
            default: w.Int(0); break;
          }
        }
      }
      w.End(start);
    });
  }

  ValueSource source;
  if (int code = source.Open(ownerTask, values, simple, simpleValue, nr, nc); code != 0) return code;
  bool editCellWritten = false;
  int answer = 0;
  const STableCell editCell = grid->IsEditing() ? grid->EditCell() : STableCell{};
  for (size_t i = 0; i < nr && answer == 0; ++i) {
    for (size_t j = 0; j < nc; ++j) {
      const int32_t row = rows[i], col = cols[j];
      CellValue value;
      if (int code = source.At(i, j, value); code != 0) {
        answer = code;
        break;
      }
      GridCellRecord* cell = grid->CellRecord(STableCell{TableIndexT(row) + 1, TableIndexT(col) + 1});
      if (cell == nullptr) {
        answer = kIndex;
        break;
      }
      // A text the cell cannot hold whole is refused, with the reason.
      auto refuse = [&](int code, const std::string& why) {
        if (ownerTask != nullptr) ownerTask->ReportFailure(why);
        answer = code;
      };
      auto setText = [&](const std::string& text) {
        if (text.size() > kMaxCellText) {
          refuse(kLength, "A grid cell holds at most " + std::to_string(kMaxCellText) + " characters; this text has " +
                              std::to_string(text.size()) + ".");
          return false;
        }
        cell->text = std::make_unique<AnsiString>(text);
        return true;
      };
      int32_t integer = 0;
      const bool needsInteger = member != kText && member != kValue && member != kFormat;
      if (needsInteger && (value.isText || !Integral(value.number, integer))) {
        answer = kDomain;
        break;
      }
      if (member == kText) {
        if (!value.isText) {
          answer = kDomain;
          break;
        }
        if (!setText(value.text)) break;
      } else if (member == kValue) {
        if (value.isText) {
          if (!setText(value.text)) break;
          if (GridCellValue* record = grid->CellValue(col, row)) record->kind = 0;
        } else {
          GridCellValue* record = grid->MakeCellValue(col, row);
          if (record == nullptr) {
            answer = kFileIo;
            break;
          }
          record->kind = 1;
          record->value = value.number;
          record->flags[0] = 1;
          cell->text = std::make_unique<AnsiString>(QwiGridFormat(FormatOf(record), value.number));
        }
      } else {
        GridCellValue* record = grid->MakeCellValue(col, row);
        if (record == nullptr) {
          answer = kFileIo;
          break;
        }
        switch (member) {
          case kFormat:
            if (!value.isText) {
              answer = kDomain;
              break;
            }
            // The format is kept as a C string, which holds no NUL.
            if (value.text.size() > kMaxFormat) {
              refuse(kLength, "A cell's format holds at most " + std::to_string(kMaxFormat) +
                                  " characters; this one has " + std::to_string(value.text.size()) + ".");
              break;
            }
            if (const size_t nul = value.text.find('\0'); nul != std::string::npos) {
              refuse(kDomain, "A cell's format holds no NUL; its character " + std::to_string(nul + 1) + " is one.");
              break;
            }
            StoreFormat(record, value.text);
            record->kind = 1;
            if (record->flags[0])
              cell->text = std::make_unique<AnsiString>(QwiGridFormat(FormatOf(record), record->value));
            break;
          case kFontStyle: record->style = integer; break;
          case kColourText: record->text_color = integer; break;
          case kColourBack: record->background = integer; break;
          case kAllowSelection:
            record->flags[1] = uint8_t(integer == 0 ? record->flags[1] | kNoSelection
                                                    : record->flags[1] & ~kNoSelection);
            break;
          case kProtect:
            record->flags[1] = uint8_t(integer == 0 ? record->flags[1] | kEditable
                                                    : record->flags[1] & ~kEditable);
            break;
          case kTextAlign: record->alignment = integer == -1 ? 0 : integer; break;
          default: break;
        }
        if (answer != 0) break;
      }
      if (editCell.row != 0 && editCell == STableCell{TableIndexT(row) + 1, TableIndexT(col) + 1})
        editCellWritten = true;
    }
  }
  if (editCellWritten && grid->Editor() != nullptr)
    grid->Editor()->SetText(grid->CellText(editCell));
  grid->Refresh();
  return answer;
}

// --- layout members --------------------------------------------------------------------

int QwiGrid::GetStyle() const {
  MStringGrid* grid = Grid();
  const GridOptions o = grid->GetOptions();
  const int32_t bars = grid->GetScrollBars();
  int32_t style = 0;
  if (o & grid_option::kRangeSelect) style |= 1;
  if (o & grid_option::kRowSelect) style |= 2;
  if (o & grid_option::kTabKey) style |= 4;
  if (bars == 2 || bars == 3) style |= 16;
  if (bars == 1 || bars == 3) style |= 64;
  if (o & grid_option::kRowSizing) style |= 128;
  if (o & grid_option::kColSizing) style |= 256;
  if (o & grid_option::kRowMoving) style |= 512;
  if (o & grid_option::kColMoving) style |= 1024;
  if (o & grid_option::kReserved4000) style |= 2048;
  if (((style & 16) && !verticalAutoDisable_) || ((style & 64) && !horizontalAutoDisable_))
    style |= 4096;
  return style;
}

void QwiGrid::SetStyle(int32_t style) {
  MStringGrid* grid = Grid();
  GridOptions o = grid->GetOptions();
  auto put = [&](uint32_t option, int32_t bit) {
    o = (style & bit) ? (o | option) : (o & ~option);
  };
  put(grid_option::kRangeSelect, 1);
  put(grid_option::kRowSelect, 2);
  put(grid_option::kTabKey, 4);
  put(grid_option::kRowSizing, 128);
  put(grid_option::kColSizing, 256);
  put(grid_option::kRowMoving, 512);
  put(grid_option::kColMoving, 1024);
  put(grid_option::kReserved4000, 2048);
  grid->Options.Set(o);
  const bool vertical = style & 16, horizontal = style & 64;
  grid->ScrollBars.Set(vertical && horizontal ? 3 : vertical ? 2 : horizontal ? 1 : 0);
  verticalAutoDisable_ = horizontalAutoDisable_ = (style & 4096) == 0;
  grid->Refresh();
}

int QwiGrid::SetSizes(bool columns, QwiArg argument) {
  MStringGrid* grid = Grid();
  const int32_t head = columns ? grid->GetHeadCols() : grid->GetHeadRows();
  const int32_t n = columns ? grid->GetColCount() : grid->GetRowCount();
  // A number names a data line (positive), a header line (negative) or the
  // default size (0); -1 for a number outside the grid.
  auto index = [&](int32_t k) -> int32_t {
    if (k == 0) return -2;
    const int32_t i = k > 0 ? head + k - 1 : head + k;
    return i < 0 || i >= n ? -1 : i;
  };
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape)) return kDomain;
  if (shape.type == xarray::kNested) {
    // Write form: (numbers, sizes).
    std::vector<QwiArg> items;
    if (shape.rank != 1 || !QwiNestedItems(argument, items) || items.size() != 2) return kLength;
    std::vector<int32_t> numbers, sizes;
    if (int code = ReadNumberList(items[0], numbers); code != 0) return code;
    if (int code = ReadNumberList(items[1], sizes); code != 0) return code;
    if (sizes.size() != 1 && sizes.size() != numbers.size()) return kLength;
    for (size_t k = 0; k < numbers.size(); ++k) {
      const int32_t size = sizes.size() == 1 ? sizes[0] : sizes[k];
      if (size < 0) return kDomain;
      const int32_t i = index(numbers[k]);
      if (i == -1) return kIndex;
      if (i == -2) {
        if (columns) grid->DefaultColWidth.Set(size); else grid->DefaultRowHeight.Set(size);
        for (int32_t all = 0; all < n; ++all) {
          if (columns) grid->ColWidths[all].Set(size); else grid->RowHeights[all].Set(size);
        }
      } else if (columns) {
        grid->ColWidths[i].Set(size);
      } else {
        grid->RowHeights[i].Set(size);
      }
    }
    return 0;
  }
  // Read form: the sizes of the listed lines.
  if (shape.type == xarray::kCharacter) return kDomain;
  if (shape.rank > 1) return kRank;
  std::vector<int32_t> numbers;
  if (int code = ReadNumberList(argument, numbers); code != 0) return code;
  std::vector<int32_t> sizes;
  for (int32_t k : numbers) {
    const int32_t i = index(k);
    if (i == -1) return kIndex;
    if (i == -2) sizes.push_back(columns ? grid->GetDefaultColWidth() : grid->GetDefaultRowHeight());
    else sizes.push_back(columns ? grid->GetColWidthAt(i) : grid->GetRowHeightAt(i));
  }
  return WriteLargeResult(this,
                          [&](QwiResultWriter& w) { w.Ints({uint32_t(sizes.size())}, sizes.data()); });
}

int QwiGrid::DeleteLines(bool columns, QwiArg argument) {
  MStringGrid* grid = Grid();
  std::vector<int32_t> numbers;
  if (int code = ReadNumberList(argument, numbers); code != 0) return code;
  grid->EditorMode.Set(false);
  std::vector<int32_t> lines;
  for (int32_t k : numbers) {
    const int32_t i = columns ? ComponentCol(k) : ComponentRow(k);
    if (i < 0) return kIndex;
    lines.push_back(i);
  }
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  // From the last, so the earlier indices stay good.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (columns) grid->RemoveCols(1, TableIndexT(*it) + 1, false);
    else grid->RemoveRows(1, TableIndexT(*it) + 1, false);
  }
  grid->UpdateScrollBars();
  grid->Refresh();
  return 0;
}

int QwiGrid::InsertLines(bool columns, QwiArg argument) {
  MStringGrid* grid = Grid();
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape)) return kDomain;
  if (!IsNumericType(shape.type) && shape.count != 0) return kDomain;
  if (shape.rank > 2 || (shape.rank == 2 && shape.shape[0] != 1)) return kRank;
  const int32_t head = columns ? grid->GetHeadCols() : grid->GetHeadRows();
  const int32_t n = columns ? grid->GetColCount() : grid->GetRowCount();
  std::map<int32_t, uint32_t> before;  // component position, blank lines
  for (uint64_t k = 0; k < shape.count; ++k) {
    bool failed = false;
    const double v = XArrayElementAsFloat(k, argument.array, argument.bytes, failed);
    if (failed) return kDomain;
    const double up = std::ceil(v - 1e-6);
    if (!(up > -1e9 && up < 1e9)) return kIndex;
    const int32_t number = int32_t(up);
    const int32_t i = number > 0 ? head + number - 1 : head + number;
    if (number == 0 || i < 0 || i > n) return kIndex;
    ++before[i];
  }
  grid->EditorMode.Set(false);
  const int32_t defaultSize = columns ? grid->GetDefaultColWidth() : grid->GetDefaultRowHeight();
  for (auto it = before.rbegin(); it != before.rend(); ++it) {
    const auto [position, count] = *it;
    if (columns) grid->InsertCols(count, TableIndexT(position), false);
    else grid->InsertRows(count, TableIndexT(position), false);
    for (uint32_t k = 0; k < count; ++k) {
      if (columns) grid->ColWidths[position + int32_t(k)].Set(defaultSize);
      else grid->RowHeights[position + int32_t(k)].Set(defaultSize);
    }
  }
  grid->UpdateScrollBars();
  grid->Refresh();
  return 0;
}

int QwiGrid::PointToCell(QwiArg argument) {
  MStringGrid* grid = Grid();
  double point[3];
  uint32_t count = 0;
  if (int code = QwiReadNumbers(argument, point, 3, count); code != 0 && code != kLength)
    return code;
  if (count != 2) return kLength;
  double horizontal = 1, vertical = 1;
  QwiScaleUnits(this, horizontal, vertical, false);
  const os::Rect frame = grid->CalcLocalFrameRect();
  const int32_t v = int32_t(point[0] * vertical), h = int32_t(point[1] * horizontal);
  int32_t col = -1, row = -1;
  grid->MouseToCell(frame.left + h, frame.top + v, col, row);
  auto apl = [](int32_t i, int32_t n, int32_t head) {
    if (i < 0 || i >= n) return 0;
    return i < head ? i - head : i - head + 1;
  };
  const int32_t r = apl(row, grid->GetRowCount(), grid->GetHeadRows());
  const int32_t c = apl(col, grid->GetColCount(), grid->GetHeadCols());
  uint8_t* buffer = QwiAllocLargeResult(this, xarray::kIntegerPairBytes);
  if (buffer == nullptr) return kFileIo;
  return XArrayMakeIntPair(buffer, r, c);
}

int QwiGrid::Get(int member, uint8_t* result, int64_t room) {
  MStringGrid* grid = Grid();
  if (grid == nullptr) return QwiVisctrl::Get(member, result, room);
  const int32_t headRows = grid->GetHeadRows(), headCols = grid->GetHeadCols();
  switch (member) {
    case kText: return QwiScreenTextResult(result, *grid->GetCellTextAt(grid->GetRow(), grid->GetCol()), room);
    case kValue: {
      const GridCellValue* record = grid->CellValue(grid->GetCol(), grid->GetRow());
      if (record != nullptr && record->kind == 1)
        return XArrayMakeFloat(result, record->flags[0] ? record->value : conversionErrorValue);
      return QwiScreenTextResult(result, *grid->GetCellTextAt(grid->GetRow(), grid->GetCol()), room);
    }
    case kAllowSelection: case kColourText: case kColourBack: case kFontStyle: case kFormat:
    case kProtect: case kTextAlign: case kValid:
      return kDomain;
    case kSelection: {
      const GridSelectionRect s = grid->GetSelection();
      const int32_t values[4] = {s.top < 0 ? 0 : s.top - headRows + 1,
                                 s.left < 0 ? 0 : s.left - headCols + 1,
                                 s.top < 0 ? 0 : s.bottom - s.top + 1,
                                 s.left < 0 ? 0 : s.right - s.left + 1};
      QwiResultWriter w(result);
      if (room < 32) return kWsFull;
      w.Ints({4}, values);
      return 0;
    }
    case kBorder: return XArrayMakeBool(result, grid->GetBorderStyle() != 0);
    case kStyle: return XArrayMakeInt(result, GetStyle());
    case kImageSize: {
      double horizontal = 1, vertical = 1;
      QwiScaleUnits(this, horizontal, vertical, false);
      const double values[2] = {grid->GetGridHeight() / vertical, grid->GetGridWidth() / horizontal};
      return XArrayMakeFloatVector(result, values, 2, room);
    }
    case kActiveCell:
      return XArrayMakeIntPair(result, grid->GetRow() - headRows + 1, grid->GetCol() - headCols + 1);
    case kAutoEditStart: {
      const GridOptions o = grid->GetOptions();
      return XArrayMakeInt(result, ((o & grid_option::kEditing) ? 2 : 0) +
                                       ((o & grid_option::kAlwaysShowEditor) ? 1 : 0));
    }
    case kBorderStyle: {
      const GridOptions o = grid->GetOptions();
      int32_t style = 0;
      if (o & grid_option::kHeadHorzLines) style |= 1;
      if (o & grid_option::kHeadVertLines) style |= 2;
      if (o & grid_option::kHorzLines) style |= 4;
      if (o & grid_option::kVertLines) style |= 8;
      if (grid->GetHeadRaised()) style |= 16;
      return XArrayMakeInt(result, style);
    }
    case kCol: return XArrayMakeInt(result, grid->GetCol() - headCols + 1);
    case kColourHead: return XArrayMakeInt(result, grid->GetHeadColor());
    case kColSize: case kRowSize: return kDomain;
    case kCols: return XArrayMakeInt(result, grid->GetColCount() - headCols);
    case kConversionErrorValue: return XArrayMakeFloat(result, conversionErrorValue);
    case kGridLines: return XArrayMakeBool(result, grid->GetGridLineWidth() != 0);
    case kHeadCols: return XArrayMakeInt(result, headCols);
    case kHeadRows: return XArrayMakeInt(result, headRows);
    case kNumber: case kScrollMode: case kSelectionMode: return kNonce;
    case kRow: return XArrayMakeInt(result, grid->GetRow() - headRows + 1);
    case kRows: return XArrayMakeInt(result, grid->GetRowCount() - headRows);
    case kView: case kFirstVisible: {
      int32_t values[4] = {grid->GetTopRow() - headRows + 1, grid->GetLeftCol() - headCols + 1,
                           grid->GetVisibleRowCount(), grid->GetVisibleColCount()};
      if (room < 32) return kWsFull;
      QwiResultWriter w(result);
      if (member == kView) w.Ints({4}, values);
      else w.Ints({2}, values);
      return 0;
    }
    default: return QwiVisctrl::Get(member, result, room);
  }
}

int QwiGrid::Set(int member, QwiArg argument) {
  MStringGrid* grid = Grid();
  if (grid == nullptr) return QwiVisctrl::Set(member, argument);
  if (IsCellMember(member)) return CellMember(member, argument);
  const int32_t headRows = grid->GetHeadRows(), headCols = grid->GetHeadCols();
  const int32_t rows = grid->GetRowCount() - headRows, cols = grid->GetColCount() - headCols;
  switch (member) {
    case kSelection: {
      int32_t v[4];
      if (int code = ReadInts(argument, v, 4); code != 0) return code;
      if (v[0] < 1 || v[0] > rows || v[1] < 1 || v[1] > cols || v[2] < 0 || v[3] < 0)
        return kDomain;
      const int32_t top = headRows + v[0] - 1, left = headCols + v[1] - 1;
      GridSelectionRect s;
      s.top = top;
      s.left = left;
      s.bottom = std::min(top + std::max(v[2], 1) - 1, grid->GetRowCount() - 1);
      s.right = std::min(left + std::max(v[3], 1) - 1, grid->GetColCount() - 1);
      grid->Selection.Set(s);
      return 0;
    }
    case kBorder: {
      bool flag = false;
      if (XArrayGetBool(argument.array, argument.bytes, flag) != 0) return kDomain;
      grid->BorderStyle.Set(flag ? 1 : 0);
      return 0;
    }
    case kStyle: {
      int32_t style = 0;
      if (ReadOneInt(argument, style) != 0) return kDomain;
      SetStyle(style);
      return 0;
    }
    case kColour: {
      int32_t fore = 0, back = 0;
      if (int code = QwiResolveColours(this, argument, fore, back); code != 0) return code;
      grid->Font.Get()->SetColor(fore == qwi::kColourDefault ? kBlack : fore);
      grid->Color.Set(back == qwi::kColourDefault ? kWhite : back);
      grid->Refresh();
      return 0;
    }
    case kActiveCell: {
      int32_t v[2];
      if (int code = ReadInts(argument, v, 2); code != 0) return code;
      if (v[0] < 1 || v[0] > rows) return kDomain;
      grid->Row.Set(headRows + v[0] - 1);
      if (v[1] < 1 || v[1] > cols) return kDomain;
      grid->Col.Set(headCols + v[1] - 1);
      return 0;
    }
    case kAutoEditStart: {
      int32_t v = 0;
      if (ReadOneInt(argument, v) != 0) return kDomain;
      GridOptions o = grid->GetOptions();
      o = v != 0 ? (o | grid_option::kEditing) : (o & ~grid_option::kEditing);
      o = (v & 1) ? (o | grid_option::kAlwaysShowEditor) : (o & ~grid_option::kAlwaysShowEditor);
      grid->Options.Set(o);
      return 0;
    }
    case kBorderStyle: {
      int32_t v = 0;
      if (ReadOneInt(argument, v) != 0) return kDomain;
      GridOptions o = grid->GetOptions();
      auto put = [&](uint32_t option, int32_t bit) {
        o = (v & bit) ? (o | option) : (o & ~option);
      };
      put(grid_option::kHeadHorzLines, 1);
      put(grid_option::kHeadVertLines, 2);
      put(grid_option::kHorzLines, 4);
      put(grid_option::kVertLines, 8);
      grid->Options.Set(o);
      grid->HeadRaised.Set((v & 16) != 0);
      grid->Refresh();
      return 0;
    }
    case kCol: case kRow: {
      int32_t v = 0;
      if (ReadOneInt(argument, v) != 0) return kDomain;
      if (member == kCol) {
        if (v < 1 || v > cols) return kDomain;
        grid->Col.Set(headCols + v - 1);
      } else {
        if (v < 1 || v > rows) return kDomain;
        grid->Row.Set(headRows + v - 1);
      }
      return 0;
    }
    case kColourHead: {
      int32_t fore = 0, back = 0;
      if (int code = QwiParseColours(argument, fore, back); code != 0) return code;
      if (fore == qwi::kColourNotGiven) return 0;
      grid->HeadColor.Set(fore == qwi::kColourDefault      ? 0xC0C0C0
                          : fore == qwi::kColourFromParent ? grid->Color.Get()
                                                           : fore);
      grid->Refresh();
      return 0;
    }
    case kColSize: return SetSizes(true, argument);
    case kRowSize: return SetSizes(false, argument);
    case kCols: case kRows: case kHeadCols: case kHeadRows: {
      int32_t v = 0;
      if (ReadOneInt(argument, v) != 0 || v < 0) return kDomain;
      // The table keeps a record per cell: a size it cannot hold is refused.
      int64_t newRows = grid->GetRowCount(), newCols = grid->GetColCount();
      if (member == kCols) newCols = int64_t(headCols) + v;
      if (member == kRows) newRows = int64_t(headRows) + v;
      if (member == kHeadCols) newCols = newCols - headCols + v;
      if (member == kHeadRows) newRows = newRows - headRows + v;
      if (newRows > kMaxLines || newCols > kMaxLines || newRows * newCols > kMaxCells) return kFileIo;
      grid->EditorMode.Set(false);
      try {
      switch (member) {
        case kCols: grid->ColCount.Set(headCols + v); break;
        case kRows: grid->RowCount.Set(headRows + v); break;
        case kHeadCols:
          grid->ColCount.Set(grid->GetColCount() - headCols + v);
          grid->HeadCols.Set(v);
          break;
        default:
          grid->RowCount.Set(grid->GetRowCount() - headRows + v);
          grid->HeadRows.Set(v);
          break;
      }
      } catch (const std::bad_alloc&) {
        return kFileIo;
      }
      return 0;
    }
    case kConversionErrorValue: {
      double v[2];
      uint32_t count = 0;
      std::vector<uint8_t> flat;
      const QwiArg numbers = QwiFlatNumbers(argument, flat);
      if (int code = XArrayGetFloatVector(numbers.array, numbers.bytes, v, 2, count); code != 0)
        return code;
      if (count != 1) return kLength;
      conversionErrorValue = v[0];
      return 0;
    }
    case kGridLines: {
      bool flag = false;
      if (XArrayGetBool(argument.array, argument.bytes, flag) != 0) return kDomain;
      grid->GridLineWidth.Set(flag ? 1 : 0);
      grid->Refresh();
      return 0;
    }
    case kNumber: case kScrollMode: case kSelectionMode: return kNonce;
    case kView: case kFirstVisible: {
      int32_t v[2];
      if (int code = ReadInts(argument, v, 2); code != 0) return code;
      if (v[0] < 1 || v[0] > rows || v[1] < 1 || v[1] > cols) return kDomain;
      grid->TopRow.Set(headRows + v[0] - 1);
      grid->LeftCol.Set(headCols + v[1] - 1);
      return 0;
    }
    case kDeleteRows: return DeleteLines(false, argument);
    case kDeleteCols: return DeleteLines(true, argument);
    case kInsertRows: return InsertLines(false, argument);
    case kInsertCols: return InsertLines(true, argument);
    case kEditStart: {
      grid->Options.Set(grid->GetOptions() | grid_option::kEditing);
      grid->EditorMode.Set(true);
      uint8_t* buffer = QwiAllocLargeResult(this, xarray::kEmptyMatrixBytes);
      return buffer == nullptr ? kFileIo : 0;
    }
    case kPointToCell: return PointToCell(argument);
    default: return QwiVisctrl::Set(member, argument);
  }
}

QwiObj* QwiMakeGrid(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiGrid(task, name, parent);
}

}  // namespace zelk
