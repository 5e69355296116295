// Table views and their selectors.
#include "platform/framework/table_view.h"

#include <algorithm>

#include "platform/framework/application.h"
#include "platform/gfx/port.h"
#include "platform/os/event_loop.h"

namespace zelk {

// ----- LTableSelector

bool LTableSelector::DragSelect(STableCell cell, const SMouseDownEvent& event) {
  ClickSelect(cell, event);
  return true;
}

void LTableSelector::CellChanged(STableCell cell) {
  table_->RefreshCell(cell);
  Changed();
}

void LTableSelector::Changed() { table_->SelectionChanged(); }

// ----- LTableSingleSelector

void LTableSingleSelector::SelectCell(STableCell cell) {
  if (!table_->IsValidCell(cell) || CellIsSelected(cell)) return;
  if (selected_.row) table_->RefreshCell(selected_);
  selected_ = cell;
  CellChanged(cell);
}

void LTableSingleSelector::UnselectCell(STableCell cell) {
  if (!CellIsSelected(cell)) return;
  selected_ = {};
  CellChanged(cell);
}

void LTableSingleSelector::UnselectAllCells() {
  if (selected_.row) UnselectCell(selected_);
}

void LTableSingleSelector::InsertRows(uint32_t count, TableIndexT after) {
  if (selected_.row > after) selected_.row += count;
}

void LTableSingleSelector::InsertCols(uint32_t count, TableIndexT after) {
  if (selected_.col > after) selected_.col += count;
}

void LTableSingleSelector::RemoveRows(uint32_t count, TableIndexT from) {
  if (!selected_.row || selected_.row < from) return;
  if (selected_.row - from < count) {
    selected_ = {};
    Changed();
  } else {
    selected_.row -= count;
  }
}

void LTableSingleSelector::RemoveCols(uint32_t count, TableIndexT from) {
  if (!selected_.col || selected_.col < from) return;
  if (selected_.col - from < count) {
    selected_ = {};
    Changed();
  } else {
    selected_.col -= count;
  }
}

// ----- LTableMultiSelector

LTableMultiSelector::LTableMultiSelector(LTableView* table) : LTableSelector(table) {
  rows_ = table->TableRows();
  cols_ = table->TableCols();
  bits_.assign(size_t(rows_) * cols_, 0);
}

bool LTableMultiSelector::Valid(STableCell cell) const {
  return cell.row >= 1 && cell.col >= 1 && cell.row <= rows_ && cell.col <= cols_;
}

bool LTableMultiSelector::CellIsSelected(STableCell cell) const { return Valid(cell) && bits_[Index(cell)]; }

STableCell LTableMultiSelector::GetFirstSelectedCell() const {
  if (count_ == 0) return {};
  auto it = std::find(bits_.begin(), bits_.end(), 1);
  auto i = static_cast<TableIndexT>(it - bits_.begin());
  return {i / cols_ + 1, i % cols_ + 1};
}

STableCell LTableMultiSelector::GetLastSelectedCell() const {
  if (count_ == 0) return {};
  auto it = std::find(bits_.rbegin(), bits_.rend(), 1);
  auto i = static_cast<TableIndexT>(bits_.rend() - it - 1);
  return {i / cols_ + 1, i % cols_ + 1};
}

bool LTableMultiSelector::SetBit(STableCell cell, bool on) {
  if (!Valid(cell)) return false;
  uint8_t& bit = bits_[Index(cell)];
  if (bit == uint8_t(on)) return false;
  bit = on;
  if (on) ++count_; else --count_;
  table_->RefreshCell(cell);
  return true;
}

void LTableMultiSelector::SelectCell(STableCell cell) {
  if (!SetBit(cell, true)) return;
  anchor_ = cell;
  Changed();
}

void LTableMultiSelector::SelectAllCells() {
  if (count_ == bits_.size()) return;
  std::fill(bits_.begin(), bits_.end(), 1);
  count_ = static_cast<uint32_t>(bits_.size());
  table_->Refresh();
  Changed();
}

void LTableMultiSelector::UnselectCell(STableCell cell) {
  if (SetBit(cell, false)) Changed();
}

void LTableMultiSelector::UnselectAllCells() { ClearSelection(true); }

void LTableMultiSelector::ClearSelection(bool report) {
  anchor_ = {};
  if (count_ == 0) return;
  std::fill(bits_.begin(), bits_.end(), 0);
  count_ = 0;
  table_->Refresh();
  if (report) Changed();
}

void LTableMultiSelector::SelectCellBlock(STableCell a, STableCell b) {
  std::fill(bits_.begin(), bits_.end(), 0);
  count_ = 0;
  TableIndexT top = std::max<TableIndexT>(1, std::min(a.row, b.row));
  TableIndexT bottom = std::min(rows_, std::max(a.row, b.row));
  TableIndexT left = std::max<TableIndexT>(1, std::min(a.col, b.col));
  TableIndexT right = std::min(cols_, std::max(a.col, b.col));
  for (TableIndexT r = top; r <= bottom; ++r) {
    for (TableIndexT c = left; c <= right; ++c) {
      bits_[Index({r, c})] = 1;
      ++count_;
    }
  }
  table_->Refresh();
  Changed();
}

void LTableMultiSelector::ClickSelect(STableCell cell, const SMouseDownEvent& event) {
  uint16_t modifiers = event.macEvent.modifiers;
  if (modifiers & os::modifier::kCommand) {
    if (CellIsSelected(cell)) {
      UnselectCell(cell);
      anchor_ = {};
    } else {
      SelectCell(cell);
    }
    return;
  }
  if ((modifiers & os::modifier::kShift) && anchor_.row != 0) {
    STableCell anchor = anchor_;
    SelectCellBlock(anchor, cell);
    anchor_ = anchor;
    return;
  }
  if (!CellIsSelected(cell)) {
    ClearSelection(false);
    SelectCell(cell);
  }
  anchor_ = cell;
}

bool LTableMultiSelector::DragSelect(STableCell cell, const SMouseDownEvent& event) {
  ClickSelect(cell, event);
  if (event.macEvent.modifiers & os::modifier::kCommand) return true;
  STableCell anchor = anchor_;
  STableCell last = cell;
  bool reached_another = false;
  os::Event moved;
  while (os::MouseButtonDown() && os::WaitMouseEvent(moved, 10000)) {
    os::Point local = moved.global;
    table_->GlobalToPortPoint(local);
    table_->PortToLocalPoint(local);
    if (table_->AutoScrollImage(local)) {
      os::Rect frame = table_->CalcLocalFrameRect();
      local.h = std::clamp(local.h, frame.left, frame.right - 1);
      local.v = std::clamp(local.v, frame.top, frame.bottom - 1);
    }
    STableCell hit;
    if (table_->GetCellHitBy(local, hit) && !(hit == last)) {
      SelectCellBlock(anchor, hit);
      anchor_ = anchor;
      last = hit;
      reached_another = true;
      if (LApplication* app = LApplication::Current()) app->UpdateWindows();
    }
    if (moved.kind == os::EventKind::MouseUp) break;
  }
  return !reached_another;
}

namespace {

// Inserts count lines after a line of a row-major bit table, or removes
// them from a line on: the table of rows × cols cells with rows as lines.
void InsertRowBits(std::vector<uint8_t>& bits, TableIndexT cols, uint32_t count, TableIndexT after) {
  bits.insert(bits.begin() + ptrdiff_t(size_t(after) * cols), size_t(count) * cols, 0);
}

}  // namespace

void LTableMultiSelector::InsertRows(uint32_t count, TableIndexT after) {
  after = std::min(after, rows_);
  InsertRowBits(bits_, cols_, count, after);
  rows_ += count;
  if (anchor_.row > after) anchor_.row += count;
}

void LTableMultiSelector::InsertCols(uint32_t count, TableIndexT after) {
  after = std::min(after, cols_);
  std::vector<uint8_t> bits(size_t(rows_) * (cols_ + count), 0);
  for (TableIndexT r = 0; r < rows_; ++r) {
    for (TableIndexT c = 0; c < cols_; ++c) {
      TableIndexT to = c < after ? c : c + count;
      bits[size_t(r) * (cols_ + count) + to] = bits_[size_t(r) * cols_ + c];
    }
  }
  bits_ = std::move(bits);
  cols_ += count;
  if (anchor_.col > after) anchor_.col += count;
}

void LTableMultiSelector::RemoveRows(uint32_t count, TableIndexT from) {
  if (from == 0 || from > rows_) return;
  count = std::min(count, rows_ - from + 1);
  auto first = bits_.begin() + ptrdiff_t(size_t(from - 1) * cols_);
  auto last = first + ptrdiff_t(size_t(count) * cols_);
  auto removed = static_cast<uint32_t>(std::count(first, last, 1));
  bits_.erase(first, last);
  rows_ -= count;
  count_ -= removed;
  if (anchor_.row >= from) anchor_ = anchor_.row < from + count ? STableCell{} : STableCell{anchor_.row - count, anchor_.col};
  if (removed) Changed();
}

void LTableMultiSelector::RemoveCols(uint32_t count, TableIndexT from) {
  if (from == 0 || from > cols_) return;
  count = std::min(count, cols_ - from + 1);
  TableIndexT kept = cols_ - count;
  std::vector<uint8_t> bits(size_t(rows_) * kept, 0);
  uint32_t removed = 0;
  for (TableIndexT r = 0; r < rows_; ++r) {
    for (TableIndexT c = 0; c < cols_; ++c) {
      uint8_t bit = bits_[size_t(r) * cols_ + c];
      if (c + 1 >= from && c + 1 < from + count) {
        removed += bit;
      } else {
        bits[size_t(r) * kept + (c + 1 < from ? c : c - count)] = bit;
      }
    }
  }
  bits_ = std::move(bits);
  cols_ = kept;
  count_ -= removed;
  if (anchor_.col >= from) anchor_ = anchor_.col < from + count ? STableCell{} : STableCell{anchor_.row, anchor_.col - count};
  if (removed) Changed();
}

// ----- LTableView

LTableView::LTableView() = default;

LTableView::LTableView(LStream& stream) : LView(stream) {}

LTableView::~LTableView() {
  // The selector may call back into the table while it goes.
  selector_.reset();
}

void LTableView::SetTableGeometry(std::unique_ptr<LTableGeometry> geometry) {
  TableIndexT rows = TableRows(), cols = TableCols();
  geometry_ = std::move(geometry);
  if (geometry_) {
    geometry_->InsertRows(rows, 0);
    geometry_->InsertCols(cols, 0);
  }
  AdjustImageSize(false);
}

void LTableView::SetTableSelector(std::unique_ptr<LTableSelector> selector) {
  selector_ = std::move(selector);
  Refresh();
}

void LTableView::InsertRows(uint32_t count, TableIndexT after, bool refresh) {
  if (!geometry_ || count == 0) return;
  after = std::min(after, TableRows());
  geometry_->InsertRows(count, after);
  if (selector_) selector_->InsertRows(count, after);
  AdjustImageSize(false);
  if (refresh) Refresh();
}

void LTableView::InsertCols(uint32_t count, TableIndexT after, bool refresh) {
  if (!geometry_ || count == 0) return;
  after = std::min(after, TableCols());
  geometry_->InsertCols(count, after);
  if (selector_) selector_->InsertCols(count, after);
  AdjustImageSize(false);
  if (refresh) Refresh();
}

void LTableView::RemoveRows(uint32_t count, TableIndexT from, bool refresh) {
  if (!geometry_ || from == 0 || from > TableRows() || count == 0) return;
  count = std::min(count, TableRows() - from + 1);
  geometry_->RemoveRows(count, from);
  if (selector_) selector_->RemoveRows(count, from);
  AdjustImageSize(false);
  if (refresh) Refresh();
}

void LTableView::RemoveCols(uint32_t count, TableIndexT from, bool refresh) {
  if (!geometry_ || from == 0 || from > TableCols() || count == 0) return;
  count = std::min(count, TableCols() - from + 1);
  geometry_->RemoveCols(count, from);
  if (selector_) selector_->RemoveCols(count, from);
  AdjustImageSize(false);
  if (refresh) Refresh();
}

void LTableView::SetRowHeight(uint16_t height, TableIndexT from, TableIndexT to) {
  if (!geometry_) return;
  geometry_->SetRowHeight(height, from, to);
  AdjustImageSize(true);
}

void LTableView::SetColWidth(uint16_t width, TableIndexT from, TableIndexT to) {
  if (!geometry_) return;
  geometry_->SetColWidth(width, from, to);
  AdjustImageSize(true);
}

os::Rect LTableView::GetImageCellBounds(STableCell cell) const {
  return geometry_ ? geometry_->GetImageCellBounds(cell) : os::Rect{};
}

bool LTableView::GetLocalCellRect(STableCell cell, os::Rect& local) const {
  if (!IsValidCell(cell)) {
    local = {};
    return false;
  }
  local = GetImageCellBounds(cell);
  return ImageRectIntersectsFrame(local);
}

bool LTableView::GetCellHitBy(os::Point image, STableCell& cell) const {
  if (!geometry_) {
    cell = {};
    return false;
  }
  return geometry_->GetCellHitBy(image, cell);
}

bool LTableView::ImageRectIntersectsFrame(const os::Rect& image) const {
  os::Rect frame = CalcLocalFrameRect();
  return image.left < frame.right && image.right > frame.left && image.top < frame.bottom &&
         image.bottom > frame.top;
}

void LTableView::AdjustImageSize(bool refresh) {
  if (defer_adjustment_ || !geometry_) return;
  uint32_t width = 0, height = 0;
  geometry_->GetTableDimensions(width, height);
  ResizeImageTo(static_cast<int32_t>(std::min<uint32_t>(width, INT32_MAX)),
                static_cast<int32_t>(std::min<uint32_t>(height, INT32_MAX)), refresh);
}

void LTableView::SetDeferAdjustment(bool defer) {
  defer_adjustment_ = defer;
  if (!defer) AdjustImageSize(true);
}

void LTableView::ScrollCellIntoFrame(STableCell cell) {
  if (!IsValidCell(cell)) return;
  os::Rect r = GetImageCellBounds(cell);
  os::Rect frame = CellArea();
  int32_t dh = 0, dv = 0;
  if (r.top < frame.top) {
    dv = r.top - frame.top;
  } else if (r.bottom > frame.bottom) {
    dv = std::min(r.bottom - frame.bottom, r.top - frame.top);
  }
  if (r.left < frame.left) {
    dh = r.left - frame.left;
  } else if (r.right > frame.right) {
    dh = std::min(r.right - frame.right, r.left - frame.left);
  }
  if (dh || dv) ScrollPinnedImageBy(dh, dv, true);
}

bool LTableView::AutoScrollImage(os::Point local) {
  os::Rect frame = CellArea();
  os::Point unit = GetScrollUnit();
  int32_t dh = local.h < frame.left ? -unit.h : local.h >= frame.right ? unit.h : 0;
  int32_t dv = local.v < frame.top ? -unit.v : local.v >= frame.bottom ? unit.v : 0;
  if (dh == 0 && dv == 0) return false;
  return ScrollPinnedImageBy(dh, dv, true);
}

void LTableView::SelectCell(STableCell cell) {
  if (selector_) selector_->SelectCell(cell);
}

void LTableView::SelectAllCells() {
  if (selector_) selector_->SelectAllCells();
}

void LTableView::UnselectCell(STableCell cell) {
  if (selector_) selector_->UnselectCell(cell);
}

void LTableView::UnselectAllCells() {
  if (selector_) selector_->UnselectAllCells();
}

os::Rect LTableView::LocalToPortRect(const os::Rect& local) const {
  os::Point top_left{local.left, local.top};
  LocalToPortPoint(top_left);
  return local.Offset(top_left.h - local.left, top_left.v - local.top);
}

void LTableView::RefreshCell(STableCell cell) {
  os::Rect local;
  if (GetLocalCellRect(cell, local)) RefreshPortRect(LocalToPortRect(local).Intersect(CalcRevealedRect()));
}

void LTableView::RefreshCellRange(STableCell top_left, STableCell bottom_right) {
  if (!geometry_) return;
  os::Rect a = GetImageCellBounds(top_left);
  os::Rect b = GetImageCellBounds(bottom_right);
  if (a.IsEmpty() || b.IsEmpty()) return;
  os::Rect r{a.top, a.left, b.bottom, b.right};
  RefreshPortRect(LocalToPortRect(r).Intersect(CalcRevealedRect()));
}

void LTableView::DrawSelf(gfx::Port& port) {
  DrawBackground(port);
  if (!geometry_ || TableRows() == 0 || TableCols() == 0) return;
  // Only the cells that meet both the frame and what the port lets through.
  os::Rect area = CalcLocalFrameRect();
  gfx::Rect clip = port.GetClip().Bounds();
  area = area.Intersect({clip.top, clip.left, clip.bottom, clip.right});
  if (area.IsEmpty()) return;
  TableIndexT first_row = std::max<TableIndexT>(1, geometry_->RowAt(std::max(area.top, 0)));
  TableIndexT first_col = std::max<TableIndexT>(1, geometry_->ColAt(std::max(area.left, 0)));
  for (TableIndexT row = first_row; row <= TableRows(); ++row) {
    if (static_cast<int64_t>(geometry_->RowTop(row)) >= area.bottom) break;
    for (TableIndexT col = first_col; col <= TableCols(); ++col) {
      if (static_cast<int64_t>(geometry_->ColLeft(col)) >= area.right) break;
      os::Rect r = GetImageCellBounds({row, col});
      if (!r.IsEmpty()) DrawCell(port, {row, col}, r);
    }
  }
}

void LTableView::ClickSelf(const SMouseDownEvent& event) {
  STableCell cell;
  if (!GetCellHitBy(event.whereLocal, cell)) {
    UnselectAllCells();
    return;
  }
  if (ClickSelect(cell, event)) ClickCell(cell, event);
}

bool LTableView::ClickSelect(STableCell cell, const SMouseDownEvent& event) {
  if (!selector_) return true;
  if (use_drag_select_) return selector_->DragSelect(cell, event);
  selector_->ClickSelect(cell, event);
  return true;
}

void PaintHiliteBackground(gfx::Port& port, const gfx::Rect& r) {
  gfx::RGBColor saved = port.ForeColor();
  gfx::PenState pen = port.GetPenState();
  port.PenNormal();
  port.RGBForeColor(kHiliteColor);
  port.PaintRect(r);
  port.RGBForeColor(saved);
  port.SetPenState(pen);
}

void FrameHilite(gfx::Port& port, const gfx::Rect& r) {
  gfx::RGBColor saved = port.ForeColor();
  gfx::PenState pen = port.GetPenState();
  port.PenNormal();
  port.RGBForeColor(kHiliteColor);
  port.FrameRect(r);
  port.RGBForeColor(saved);
  port.SetPenState(pen);
}

}  // namespace zelk
