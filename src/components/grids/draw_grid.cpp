// The draw grid: construction, the cell records, the counts and sizes of
// rows and columns, and the properties.
#include "components/grids/draw_grid.h"

#include <algorithm>
#include <iterator>

namespace zelk {

namespace {
const AnsiString& EmptyText() {
  static const AnsiString empty;
  return empty;
}
}  // namespace

TDrawGrid::TDrawGrid(TComponent* owner) : TWinControl(this, owner), CScrollBars(this), CControlDrawing(this) {
  Init();
  CreateScrollBars(0, -1, true, 0, -1, true, true);
  // The grid is placed in its form after its bars are made, so the bars
  // follow the grid's frame as any subpane does (a bar that stays in the
  // frame would be left where the grid was made); ScrollImageBy keeps them
  // in place while the grid scrolls its image.
  if (LScrollBar* bar = GetVerticalBar()) bar->SetStaysInFrame(false);
  if (LScrollBar* bar = GetHorizontalBar()) bar->SetStaysInFrame(false);
  SetBorderStyle(1);
}

void TDrawGrid::Init() {
  frame_width_ = 320;
  frame_height_ = 120;
  image_width_ = 320;
  image_height_ = 120;
  binding_ = {true, true, false, false};
  SetScrollUnit({1, 1});
  wants_return = false;
  SetTableGeometry(std::make_unique<LTableMultiGeometry>(uint16_t(default_col_width_), uint16_t(default_row_height_)));
  SetTableSelector(std::make_unique<TDGMultiSelector>(this));
  SetUseDragSelect((options_ & grid_option::kRangeSelect) != 0);
  editor_ = new TDGEditField(this);
  editor_->Hide();
  // The cells draw in the control's own font, Monaco at 9 to begin with:
  // the drawing font follows every change of it.
  Font.Get()->SetName("Monaco");
  Font.Get()->SetHeight(9);
  ControlFont().Assign(*Font.Get());
  InsertRows(5, 0, false);
  InsertCols(5, 0, false);
  UpdateScrollBars();
  Refresh();
}

TDrawGrid::~TDrawGrid() {
  // The editor goes first, while the grid it calls back is whole.
  if (editor_) {
    if (editor_->IsOnDuty()) LCommander::SwitchTarget(this);
    delete editor_;
    editor_ = nullptr;
  }
  for (GridCellRecord& record : records_) {
    CellObject object = record.object;
    record.object = 0;
    record.text.reset();
    if (object) ReleaseCellObject(object);
  }
}

// ----- cells

const GridCellRecord* TDrawGrid::CellRecord(STableCell cell) const {
  return IsValidCell(cell) ? &records_[RecordIndex(cell)] : nullptr;
}

GridCellRecord* TDrawGrid::CellRecord(STableCell cell) {
  return IsValidCell(cell) ? &records_[RecordIndex(cell)] : nullptr;
}

const AnsiString& TDrawGrid::CellText(STableCell cell) const {
  const GridCellRecord* record = CellRecord(cell);
  return record && record->text ? *record->text : EmptyText();
}

void TDrawGrid::FreeCellText(STableCell cell) {
  if (GridCellRecord* record = CellRecord(cell)) record->text.reset();
}

void TDrawGrid::InsertRows(uint32_t count, TableIndexT after, bool refresh) {
  if (count == 0) return;
  after = std::min(after, TableRows());
  std::vector<GridCellRecord> fresh(size_t(count) * TableCols());
  records_.insert(records_.begin() + ptrdiff_t(size_t(after) * TableCols()), std::make_move_iterator(fresh.begin()),
                  std::make_move_iterator(fresh.end()));
  LTableView::InsertRows(count, after, refresh);
}

void TDrawGrid::InsertCols(uint32_t count, TableIndexT after, bool refresh) {
  if (count == 0) return;
  after = std::min(after, TableCols());
  TableIndexT rows = TableRows(), cols = TableCols();
  std::vector<GridCellRecord> records(size_t(rows) * (cols + count));
  for (TableIndexT r = 0; r < rows; ++r) {
    for (TableIndexT c = 0; c < cols; ++c) {
      records[size_t(r) * (cols + count) + (c < after ? c : c + count)] = std::move(records_[size_t(r) * cols + c]);
    }
  }
  records_ = std::move(records);
  LTableView::InsertCols(count, after, refresh);
}

void TDrawGrid::RemoveRows(uint32_t count, TableIndexT from, bool refresh) {
  if (from > TableRows() || count == 0) return;
  if (from == 0) from = 1;
  count = std::min(count, TableRows() - from + 1);
  auto first = records_.begin() + ptrdiff_t(size_t(from - 1) * TableCols());
  auto last = first + ptrdiff_t(size_t(count) * TableCols());
  std::vector<CellObject> released;
  for (auto it = first; it != last; ++it) {
    if (it->object) released.push_back(it->object);
  }
  records_.erase(first, last);
  LTableView::RemoveRows(count, from, refresh);
  for (CellObject object : released) ReleaseCellObject(object);
}

void TDrawGrid::RemoveCols(uint32_t count, TableIndexT from, bool refresh) {
  if (from > TableCols() || count == 0) return;
  if (from == 0) from = 1;
  count = std::min(count, TableCols() - from + 1);
  TableIndexT rows = TableRows(), cols = TableCols(), kept = cols - count;
  std::vector<GridCellRecord> records(size_t(rows) * kept);
  std::vector<CellObject> released;
  for (TableIndexT r = 0; r < rows; ++r) {
    for (TableIndexT c = 0; c < cols; ++c) {
      GridCellRecord& record = records_[size_t(r) * cols + c];
      if (c + 1 >= from && c + 1 < from + count) {
        if (record.object) released.push_back(record.object);
      } else {
        records[size_t(r) * kept + (c + 1 < from ? c : c - count)] = std::move(record);
      }
    }
  }
  records_ = std::move(records);
  LTableView::RemoveCols(count, from, refresh);
  for (CellObject object : released) ReleaseCellObject(object);
}

// ----- counts and sizes

int32_t TDrawGrid::SetRowCount(int32_t count) {
  if (count < 0) return count;
  auto n = static_cast<TableIndexT>(count);
  TableIndexT now = TableRows();
  if (n < now) {
    RemoveRows(now - n, n + 1, true);
    SetTopRow(head_rows_);
  } else if (n > now) {
    InsertRows(n - now, now, true);
    LTableView::SetRowHeight(uint16_t(default_row_height_), now + 1, n);
  }
  UpdateScrollBars();
  return count;
}

int32_t TDrawGrid::SetColCount(int32_t count) {
  if (count < 0) return count;
  auto n = static_cast<TableIndexT>(count);
  TableIndexT now = TableCols();
  if (n < now) {
    RemoveCols(now - n, n + 1, true);
    SetLeftCol(head_cols_);
  } else if (n > now) {
    InsertCols(n - now, now, true);
    LTableView::SetColWidth(uint16_t(default_col_width_), now + 1, n);
  }
  UpdateScrollBars();
  return count;
}

int32_t TDrawGrid::SetDefaultRowHeight(int32_t height) {
  if (height < 0) return height;
  default_row_height_ = height;
  LTableView::SetRowHeight(uint16_t(height), 1, TableRows());
  return height;
}

int32_t TDrawGrid::SetDefaultColWidth(int32_t width) {
  if (width < 0) return width;
  default_col_width_ = width;
  LTableView::SetColWidth(uint16_t(width), 1, TableCols());
  return width;
}

int32_t TDrawGrid::GetRowHeightAt(int32_t index) const {
  if (index < 0 || index >= GetRowCount()) return 0;
  return LTableView::GetRowHeight(TableIndexT(index) + 1);
}

int32_t TDrawGrid::SetRowHeightAt(int32_t index, int32_t height) {
  if (index < 0 || index >= GetRowCount()) return 0;
  if (height == GetRowHeightAt(index)) return height;
  auto row = TableIndexT(index) + 1;
  LTableView::SetRowHeight(uint16_t(height), row, row);
  RefreshCellRange({row, 1}, {TableRows(), TableCols()});
  UpdateScrollBars();
  return height;
}

int32_t TDrawGrid::GetColWidthAt(int32_t index) const {
  if (index < 0 || index >= GetColCount()) return 0;
  return LTableView::GetColWidth(TableIndexT(index) + 1);
}

int32_t TDrawGrid::SetColWidthAt(int32_t index, int32_t width) {
  if (index < 0 || index >= GetColCount()) return 0;
  if (width == GetColWidthAt(index)) return width;
  auto col = TableIndexT(index) + 1;
  LTableView::SetColWidth(uint16_t(width), col, col);
  RefreshCellRange({1, col}, {TableRows(), TableCols()});
  UpdateScrollBars();
  return width;
}

int32_t TDrawGrid::HeadColsWidth() const {
  int32_t width = 0;
  for (TableIndexT c = 1; c <= TableIndexT(std::max(head_cols_, 0)) && c <= TableCols(); ++c) {
    width += LTableView::GetColWidth(c);
  }
  return width;
}

int32_t TDrawGrid::HeadRowsHeight() const {
  int32_t height = 0;
  for (TableIndexT r = 1; r <= TableIndexT(std::max(head_rows_, 0)) && r <= TableRows(); ++r) {
    height += LTableView::GetRowHeight(r);
  }
  return height;
}

// ----- properties

GridOptions TDrawGrid::SetOptions(GridOptions options) {
  GridOptions changed = options ^ options_;
  options_ = options;
  if (changed & grid_option::kRedrawBits) Refresh();
  wants_return = (options & grid_option::kEditing) != 0;
  SetUseDragSelect((options & grid_option::kRangeSelect) != 0);
  return options;
}

int32_t TDrawGrid::SetHeadRows(int32_t rows) {
  if (rows < 0 || rows == head_rows_) return rows;
  head_rows_ = rows;
  SetTopRow(rows);
  UpdateScrollBars();
  Refresh();
  return rows;
}

int32_t TDrawGrid::SetHeadCols(int32_t cols) {
  if (cols < 0 || cols == head_cols_) return cols;
  head_cols_ = cols;
  SetLeftCol(cols);
  UpdateScrollBars();
  Refresh();
  return cols;
}

int32_t TDrawGrid::SetHeadColor(int32_t color) {
  if (color != head_color_) {
    head_color_ = color;
    Refresh();
  }
  return color;
}

int32_t TDrawGrid::SetGridLineWidth(int32_t width) {
  if (width < 0 || width == grid_line_width_) return width;
  grid_line_width_ = width;
  Refresh();
  return width;
}

bool TDrawGrid::SetHeadRaised(bool raised) {
  if (raised != head_raised_) {
    head_raised_ = raised;
    Refresh();
  }
  return raised;
}

int32_t TDrawGrid::SetBorderStyle(int32_t style) {
  int32_t d = (style != 0 ? 1 : 0) - (border_ ? 1 : 0);
  if (d != 0) ShiftForBorder(d);
  border_ = style != 0;
  Refresh();
  return border_ ? 1 : 0;
}

os::Rect TDrawGrid::GetBodyViewRect() const {
  os::Rect r = GetFrameImageRect();
  r.left += HeadColsWidth();
  r.top += HeadRowsHeight();
  if (VerticalShown()) r.right -= GetBarWidth();
  if (HorizontalShown()) r.bottom -= GetBarWidth();
  return r;
}

os::Rect TDrawGrid::ClientArea() const {
  os::Rect r = CalcLocalFrameRect();
  if (HorizontalShown()) r.bottom -= GetBarWidth();
  if (VerticalShown()) r.right -= GetBarWidth();
  if (border_) r = {r.top + 1, r.left + 1, r.bottom - 1, r.right - 1};
  return r;
}

os::Rect TDrawGrid::GetDrawingRect() const {
  os::Rect revealed = CalcRevealedRect();
  os::Point origin{revealed.left, revealed.top};
  PortToLocalPoint(origin);
  return ClientArea().Intersect(revealed.Offset(origin.h - revealed.left, origin.v - revealed.top));
}

void TDrawGrid::MouseToCell(int32_t h, int32_t v, int32_t& col, int32_t& row) const {
  STableCell cell;
  GetCellHitBy({h, v}, cell);
  col = cell.col >= 1 && cell.col <= TableCols() ? int32_t(cell.col) - 1 : -1;
  row = cell.row >= 1 && cell.row <= TableRows() ? int32_t(cell.row) - 1 : -1;
}

int32_t TDrawGrid::GetTopRow() const {
  os::Rect view = GetBodyViewRect();
  STableCell cell;
  if (GetCellHitBy({view.left, view.top}, cell) || (cell.row >= 1 && cell.row <= TableRows())) {
    return int32_t(cell.row) - 1;
  }
  return GetScrollPosition().v <= 0 ? 0 : GetRowCount() - 1;
}

int32_t TDrawGrid::SetTopRow(int32_t row) {
  if (row < 0 || row >= GetRowCount() || TableCols() == 0) return row;
  os::Rect view = GetBodyViewRect();
  int32_t top = GetImageCellBounds({TableIndexT(row) + 1, 1}).top;
  if (top != view.top) {
    ScrollImageBy(0, top - view.top, true);
    TopLeftChanged();
  }
  return row;
}

int32_t TDrawGrid::GetLeftCol() const {
  os::Rect view = GetBodyViewRect();
  STableCell cell;
  if (GetCellHitBy({view.left, view.top}, cell) || (cell.col >= 1 && cell.col <= TableCols())) {
    return int32_t(cell.col) - 1;
  }
  return GetScrollPosition().h <= 0 ? 0 : GetColCount() - 1;
}

int32_t TDrawGrid::SetLeftCol(int32_t col) {
  if (col < 0 || col >= GetColCount() || TableRows() == 0) return col;
  os::Rect view = GetBodyViewRect();
  int32_t left = GetImageCellBounds({1, TableIndexT(col) + 1}).left;
  if (left != view.left) {
    ScrollImageBy(left - view.left, 0, true);
    TopLeftChanged();
  }
  return col;
}

int32_t TDrawGrid::GetVisibleRowCount() const {
  os::Rect view = GetBodyViewRect();
  int32_t count = 0;
  for (auto row = TableIndexT(GetTopRow()) + 1; IsValidCell({row, 1}); ++row) {
    os::Rect r = GetImageCellBounds({row, 1});
    if (r.bottom > view.bottom) break;
    if (r.top >= view.top) ++count;
  }
  return count;
}

int32_t TDrawGrid::GetVisibleColCount() const {
  os::Rect view = GetBodyViewRect();
  int32_t count = 0;
  for (auto col = TableIndexT(GetLeftCol()) + 1; IsValidCell({1, col}); ++col) {
    os::Rect r = GetImageCellBounds({1, col});
    if (r.right > view.right) break;
    if (r.left >= view.left) ++count;
  }
  return count;
}

void TDrawGrid::ControlFontChanged() {
  ControlCanvas().SetFont(ControlFont());
  if (editor_) editor_->ControlFont().Assign(ControlFont());
  Refresh();
}

void TDrawGrid::AdjustImageSize(bool refresh) {
  LTableView::AdjustImageSize(refresh);
  UpdateScrollBars();
}

void TDrawGrid::ResizeFrameBy(int32_t dw, int32_t dh, bool refresh) {
  LTableView::ResizeFrameBy(dw, dh, refresh);
  FitToWindow(border_, GetSuperView());
  UpdateScrollBars();
  if (refresh) Refresh();
}

}  // namespace zelk
