// The draw grid's selection and keys.  The selector keeps the selected
// cells and an anchor; the grid decides what may be selected (body cells
// only, and OnSelectCell may say no), turns keys into moves, extends
// blocks with Shift, and selects whole rows in row selection.
#include <algorithm>

#include "components/grids/draw_grid.h"

namespace zelk {

namespace {
constexpr uint16_t kShiftKeys = os::modifier::kShift | os::modifier::kRightShift;
}

// ----- TDGMultiSelector

TDGMultiSelector::TDGMultiSelector(TDrawGrid* grid) : LTableMultiSelector(grid), grid_(grid) {}

void TDGMultiSelector::SelectCell(STableCell cell) {
  if (!grid_->IsBodyCell(cell)) return;
  GridOptions options = grid_->options_;
  if ((options & grid_option::kRowSelect) && !(options & grid_option::kEditing)) {
    bool changed = false;
    for (auto c = TableIndexT(std::max(grid_->head_cols_, 0)) + 1; c <= grid_->TableCols(); ++c) {
      changed |= SetBit({cell.row, c}, true);
    }
    SetAnchor(cell);
    if (changed) Changed();
    return;
  }
  LTableMultiSelector::SelectCell(cell);
}

void TDGMultiSelector::SelectCellBlock(STableCell a, STableCell b) {
  auto head_rows = TableIndexT(std::max(grid_->head_rows_, 0));
  if (a.row <= head_rows) a.row = head_rows + 1;
  if (b.row <= head_rows) b.row = head_rows + 1;
  GridOptions options = grid_->options_;
  if ((options & grid_option::kRowSelect) && !(options & grid_option::kEditing)) {
    a.col = TableIndexT(std::max(grid_->head_cols_, 0)) + 1;
    b.col = grid_->TableCols();
  }
  LTableMultiSelector::SelectCellBlock(a, b);
}

// ----- what may be selected

bool TDrawGrid::CanSelectCell(STableCell cell) {
  if (!IsBodyCell(cell)) return false;
  bool can = true;
  OnSelectCell.Fire(static_cast<TWinControl*>(this), int32_t(cell.col) - 1, int32_t(cell.row) - 1, can);
  return can;
}

bool TDrawGrid::CanExtendSelection() const {
  return (options_ & grid_option::kRangeSelect) && !(options_ & grid_option::kEditing);
}

void TDrawGrid::SelectCell(STableCell cell) {
  if (!IsBodyCell(cell)) return;
  if (!selecting_ && OnSelectCell.IsSet()) {
    bool can = true;
    OnSelectCell.Fire(static_cast<TWinControl*>(this), int32_t(cell.col) - 1, int32_t(cell.row) - 1, can);
    if (!can) return;
  }
  LTableView::SelectCell(cell);
}

void TDrawGrid::SelectAllCells() {
  bool saved_selecting = selecting_;
  GridOptions saved_options = options_;
  selecting_ = true;
  options_ &= ~grid_option::kRowSelect;
  for (TableIndexT r = 1; r <= TableRows(); ++r) {
    for (TableIndexT c = 1; c <= TableCols(); ++c) SelectCell({r, c});
  }
  selecting_ = saved_selecting;
  options_ = saved_options;
  SelectionChanged();
}

void TDrawGrid::SelectionChanged() { Refresh(); }

STableCell TDrawGrid::FirstSelectedCell() const { return Selector()->GetFirstSelectedCell(); }

STableCell TDrawGrid::LastSelectedCell() const { return Selector()->GetLastSelectedCell(); }

// ----- clicks on cells

bool TDrawGrid::ClickSelect(STableCell cell, const SMouseDownEvent& event) {
  if (IsEditing()) CommitEdit();
  if (!CellIsSelected(cell) && !CanSelectCell(cell)) return false;
  if (!(event.macEvent.modifiers & kShiftKeys)) Selector()->ClearSelection(false);
  return LTableView::ClickSelect(cell, event);
}

void TDrawGrid::ClickCell(STableCell cell, const SMouseDownEvent& event) {
  if ((options_ & grid_option::kEditing) && (options_ & grid_option::kAlwaysShowEditor)) {
    ShowEditor(cell.row, cell.col, false);
  }
}

// ----- moves

void TDrawGrid::MoveSelectionTo(STableCell t, bool extend, const os::Event& event) {
  if (IsEditing()) CommitEdit();
  auto head_rows = TableIndexT(std::max(head_rows_, 0)), head_cols = TableIndexT(std::max(head_cols_, 0));
  if (t.row <= head_rows) t.row = head_rows + 1;
  if (t.col <= head_cols) t.col = head_cols + 1;
  if (!IsValidCell(t) || !CanSelectCell(t)) return;
  STableCell p = Selector()->GetAnchor();
  selecting_ = true;
  bool row_select = (options_ & grid_option::kRowSelect) && !(options_ & grid_option::kEditing);
  if (!extend || !CanExtendSelection()) {
    Selector()->UnselectAllBut([&](STableCell c) { return c == t || (row_select && c.row == t.row); });
    SelectCell(t);
  } else {
    STableCell first = FirstSelectedCell(), last = LastSelectedCell();
    TableIndexT top = first.row, bottom = last.row;
    auto unselect_rows = [&](TableIndexT from, TableIndexT to) {
      Selector()->UnselectAllBut([&](STableCell c) { return c.row < from || c.row > to; });
    };
    auto unselect_cols = [&](TableIndexT from, TableIndexT to) {
      Selector()->UnselectAllBut([&](STableCell c) { return c.col < from || c.col > to; });
    };
    if (t.row < p.row) {
      if (p.row == first.row) {
        top = t.row;
      } else if (p.row == last.row) {
        unselect_rows(t.row + 1, last.row);
        bottom = t.row;
      }
    } else if (t.row > p.row) {
      if (p.row == last.row) {
        bottom = t.row;
      } else if (p.row == first.row) {
        unselect_rows(p.row, t.row - 1);
        top = t.row;
      }
    }
    TableIndexT left, right;
    if (!(options_ & grid_option::kRowSelect)) {
      TableIndexT c1 = first.col, c2 = last.col;
      left = c1;
      right = c2;
      if (t.col < p.col) {
        if (p.col == c1) {
          left = t.col;
        } else if (p.col == c2) {
          unselect_cols(t.col + 1, c2);
          right = t.col;
        }
      } else if (t.col > p.col) {
        if (p.col == c2) {
          right = t.col;
        } else if (p.col == c1) {
          unselect_cols(p.col, t.col - 1);
          left = t.col;
        }
      }
    } else {
      left = head_cols;
      right = TableCols();
    }
    GridOptions saved = options_;
    options_ &= ~grid_option::kRowSelect;
    for (TableIndexT r = top; r <= bottom; ++r) {
      for (TableIndexT c = left; c <= right; ++c) SelectCell({r, c});
    }
    options_ = saved;
  }
  Selector()->SetAnchor(t);
  selecting_ = false;
  SelectionChanged();
  ScrollCellIntoFrame(t);
  if (IsEnabled()) FireClick();
  if ((options_ & grid_option::kEditing) && (options_ & grid_option::kAlwaysShowEditor)) {
    ShowEditor(t.row, t.col, false);
  }
}

bool TDrawGrid::HandleKeyPress(const os::Event& event) {
  constexpr uint16_t kBlocking = os::modifier::kCommand | os::modifier::kOption | os::modifier::kControl;
  // Command+Tab leaves the grid whatever Tab does in it (the editor
  // committed its cell before passing the key on).
  if (event.char_code == 9 && (event.modifiers & kBlocking) == os::modifier::kCommand)
    return HandleTabKey(event) || LCommander::HandleKeyPress(event);
  if (TableRows() == 0 || TableCols() == 0 || (event.modifiers & kBlocking)) return LCommander::HandleKeyPress(event);
  bool extend = (event.modifiers & kShiftKeys) != 0;
  STableCell c = Selector()->GetAnchor();
  auto head_rows = TableIndexT(std::max(head_rows_, 0)), head_cols = TableIndexT(std::max(head_cols_, 0));
  TableIndexT rows = TableRows(), cols = TableCols();
  STableCell target;
  bool use_extend = true;
  switch (event.char_code) {
    case 1:  // Home
      target = {head_rows + 1, head_cols + 1};
      break;
    case 4:  // End
      target = {rows, cols};
      break;
    case 13:
    case 3: {  // Return, Enter
      STableCell first = FirstSelectedCell();
      if (IsValidCell(first)) ShowEditor(first.row, first.col, false);
      return true;
    }
    case 9:  // Tab
      // The editor committed its cell before passing Tab on: the focus then
      // moves on from the grid as it does from any control.
      if (!TabMovesBetweenCells()) return HandleTabKey(event) || LCommander::HandleKeyPress(event);
      use_extend = false;
      if (!extend) {
        if (c.col >= cols) {
          TableIndexT row = c.row + 1 > rows ? head_rows + 1 : c.row + 1;
          target = {row, head_cols + 1};
        } else {
          target = {c.row, c.col + 1};
        }
      } else if (c.col <= head_cols + 1) {
        TableIndexT row = c.row < head_rows + 2 ? rows : c.row - 1;
        target = {row, cols};
      } else {
        target = {c.row, c.col - 1};
      }
      break;
    case 11: {  // Page Up
      auto n = static_cast<TableIndexT>(std::max(GetVisibleRowCount(), 0));
      TableIndexT row = c.row <= n ? 1 : c.row - n;
      target = {std::max(row, head_rows), c.col};
      break;
    }
    case 12:  // Page Down
      target = {std::min(c.row + TableIndexT(std::max(GetVisibleRowCount(), 0)), rows), c.col};
      break;
    case 28:  // left arrow
      if (c.col <= head_cols + 1) return true;
      target = {c.row, c.col - 1};
      break;
    case 29:  // right arrow
      if (c.col >= cols) return true;
      target = {c.row, c.col + 1};
      break;
    case 30:  // up arrow
      if (c.row <= head_rows + 1) return true;
      target = {c.row - 1, c.col};
      break;
    case 31:  // down arrow
      if (c.row >= rows) return true;
      target = {c.row + 1, c.col};
      break;
    default:
      return LCommander::HandleKeyPress(event);
  }
  MoveSelectionTo(target, use_extend && extend, event);
  return true;
}

bool TDrawGrid::WantsTabKey(const os::Event&) const { return TabMovesBetweenCells(); }

bool TDrawGrid::TabMovesBetweenCells() const { return (options_ & grid_option::kTabKey) != 0; }

void TDrawGrid::SetFocus() {
  LCommander* super = GetSuperCommander();
  if (!super) return;
  if (super->IsOnDuty()) {
    SetFocusedControl(this);
    LCommander::SwitchTarget(this);
  } else {
    super->SetLatentSub(this);
  }
}

// ----- Selection, Row and Col

GridSelectionRect TDrawGrid::GetSelection() const {
  STableCell first = FirstSelectedCell(), last = LastSelectedCell();
  if (first.row == 0) return {};
  return {int32_t(first.col) - 1, int32_t(first.row) - 1, int32_t(last.row) - 1, int32_t(last.col) - 1};
}

GridSelectionRect TDrawGrid::SetSelection(GridSelectionRect s) {
  if (s == GetSelection()) return s;
  if (IsEditing()) CommitEdit();
  GridOptions saved = options_;
  options_ &= ~grid_option::kRowSelect;
  selecting_ = true;
  UnselectAllCells();
  int64_t last_row = std::min<int64_t>(int64_t(s.bottom) + 1, TableRows());
  int64_t last_col = std::min<int64_t>(int64_t(s.right) + 1, TableCols());
  for (int64_t r = std::max<int64_t>(int64_t(s.top) + 1, 1); r <= last_row; ++r) {
    for (int64_t c = std::max<int64_t>(int64_t(s.left) + 1, 1); c <= last_col; ++c) {
      SelectCell({TableIndexT(r), TableIndexT(c)});
    }
  }
  selecting_ = false;
  options_ = saved;
  return s;
}

int32_t TDrawGrid::GetRow() const {
  STableCell first = FirstSelectedCell();
  return first.row ? int32_t(first.row) - 1 : -1;
}

int32_t TDrawGrid::GetCol() const {
  STableCell first = FirstSelectedCell();
  return first.row ? int32_t(first.col) - 1 : -1;
}

int32_t TDrawGrid::SetRow(int32_t row) {
  if (IsEditing()) CommitEdit();
  bool saved = selecting_;
  selecting_ = true;
  STableCell q = FirstSelectedCell();
  UnselectAllCells();
  TableIndexT col = q.row ? q.col : TableIndexT(std::max(head_cols_, 0)) + 1;
  if (row >= 0) SelectCell({TableIndexT(row) + 1, col});
  selecting_ = saved;
  SelectionChanged();
  return row;
}

int32_t TDrawGrid::SetCol(int32_t col) {
  if (IsEditing()) CommitEdit();
  bool saved = selecting_;
  selecting_ = true;
  STableCell q = FirstSelectedCell();
  UnselectAllCells();
  TableIndexT row = q.row ? q.row : TableIndexT(std::max(head_rows_, 0)) + 1;
  if (col >= 0) SelectCell({row, TableIndexT(col) + 1});
  selecting_ = saved;
  SelectionChanged();
  return col;
}

}  // namespace zelk
