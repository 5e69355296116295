// The grid's in-cell editor: a one-line edit laid over the cell being
// edited, filled with the cell's edit text; leaving it puts a changed text
// back into the cell.  The edit text passes through OnGetEditText and
// OnSetEditText, so an owner can give and take text other than the cell's.
#include <algorithm>

#include "components/grids/draw_grid.h"
#include "platform/gfx/port.h"

namespace zelk {

// ----- TDGEditField

TDGEditField::TDGEditField(TDrawGrid* grid) : TSimpleEdit(grid, grid), grid_(grid) {
  grid->AddSubPane(this);
  wants_return = true;
  wants_tab = true;
  ControlFont().Assign(grid->ControlFont());
}

bool TDGEditField::HandleKeyPress(const os::Event& event) {
  if (!grid_) return false;
  try {
    grid_->ScrollCellIntoFrame(grid_->edit_cell_);
    switch (event.char_code) {
      case 13:
      case 3:
        grid_->CommitEdit();
        return true;
      case 9:
      case 30:
      case 31:
        grid_->CommitEdit();
        return grid_->HandleKeyPress(event);
      case 27:
        grid_->CancelEdit();
        return true;
      case 28:
        if (SelStart() > 0) return EditKey(event);
        grid_->CommitEdit();
        return grid_->HandleKeyPress(event);
      case 29:
        if (static_cast<int32_t>(GetText().Length()) > SelEnd()) return EditKey(event);
        grid_->CommitEdit();
        return grid_->HandleKeyPress(event);
      default:
        if ((event.modifiers & os::modifier::kCommand) && event.char_code == '.') {
          grid_->CancelEdit();
          return true;
        }
        return EditKey(event);
    }
  } catch (...) {
    return LCommander::HandleKeyPress(event);
  }
}

void TDGEditField::FireKeyDown(os::Event& event) {
  if (grid_) grid_->FireKeyDown(event);
}

void TDGEditField::FireKeyUp(os::Event& event) {
  if (grid_) grid_->FireKeyUp(event);
}

bool TDGEditField::FireKeyPress(const os::Event& event) { return grid_ && grid_->FireKeyPress(event); }

// ----- the grid's side

bool TDrawGrid::GetEditorRect(STableCell cell, os::Rect& image) const {
  if (!IsValidCell(cell)) {
    image = {};
    return false;
  }
  os::Rect b = GetImageCellBounds(cell);
  image = {b.top - 3, b.left - 3, b.bottom + 4, b.right + 4};
  return ImageRectIntersectsFrame(image);
}

bool TDrawGrid::IsEditing() const { return editor_ && editor_->GetOwnVisible(); }

void TDrawGrid::ShowEditor(TableIndexT row, TableIndexT col, bool force) {
  if (!editor_) return;
  if (!force && !(options_ & grid_option::kEditing)) return;
  if (!IsBodyCell({row, col})) return;
  ScrollCellIntoFrame({row, col});
  os::Rect e;
  if (!GetEditorRect({row, col}, e)) return;
  edit_cell_ = {row, col};
  RefreshCell(edit_cell_);
  editor_->PlaceInSuperImageAt(e.left, e.top, false);
  editor_->ResizeFrameTo(e.Width(), e.Height(), false);
  opening_text_ = GetEditText(int32_t(col) - 1, int32_t(row) - 1);
  editor_->SetText(opening_text_);
  editor_->Show();
  LCommander::SwitchTarget(editor_);
  SetFocusedControl(editor_);
}

bool TDrawGrid::CommitEdit() {
  if (!editor_) return true;
  const AnsiString& typed = editor_->GetText();
  if (typed != opening_text_) {
    SetEditText(int32_t(edit_cell_.col) - 1, int32_t(edit_cell_.row) - 1, AnsiString(typed));
  }
  HideEditor();
  RefreshCell(edit_cell_);
  return true;
}

void TDrawGrid::CancelEdit() {
  HideEditor();
  RefreshCell(edit_cell_);
}

void TDrawGrid::HideEditor() {
  if (!editor_) return;
  if (editor_->IsTarget()) {
    LCommander::SwitchTarget(this);
    SetFocusedControl(this);
  }
  editor_->Hide();
  RefreshAroundEditCell();
}

void TDrawGrid::RefreshAroundEditCell() {
  if (!IsValidCell(edit_cell_)) return;
  TableIndexT rows = TableRows(), cols = TableCols();
  STableCell top_left{std::max<TableIndexT>(1, edit_cell_.row - 1), std::max<TableIndexT>(1, edit_cell_.col - 1)};
  STableCell bottom_right{std::min(rows, edit_cell_.row + 1), std::min(cols, edit_cell_.col + 1)};
  RefreshCellRange(top_left, bottom_right);
}

bool TDrawGrid::SetEditorMode(bool on) {
  if (IsEditing() == on) return on;
  if (!on) {
    CancelEdit();
    return on;
  }
  STableCell first = FirstSelectedCell();
  if (first.row != 0) ShowEditor(first.row, first.col, true);
  return on;
}

AnsiString TDrawGrid::GetEditText(int32_t col, int32_t row) {
  AnsiString result;
  STableCell cell{TableIndexT(row) + 1, TableIndexT(col) + 1};
  if (row < 0 || col < 0 || !IsValidCell(cell)) return result;
  if (OnGetEditText.IsSet()) {
    OnGetEditText.Fire(static_cast<TWinControl*>(this), col, row, result);
    return result;
  }
  return CellText(cell);
}

void TDrawGrid::SetEditText(int32_t col, int32_t row, const AnsiString& text) {
  STableCell cell{TableIndexT(row) + 1, TableIndexT(col) + 1};
  GridCellRecord* record = row < 0 || col < 0 ? nullptr : CellRecord(cell);
  if (!record) return;
  record->text = std::make_unique<AnsiString>(text);
  RefreshCell(cell);
  OnSetEditText.Fire(static_cast<TWinControl*>(this), col, row, AnsiString(text));
}

void TDrawGrid::PlaceEditorOnCell(bool resize) {
  if (!IsEditing()) return;
  ScrollCellIntoFrame(edit_cell_);
  os::Rect e;
  GetEditorRect(edit_cell_, e);
  editor_->PlaceInSuperImageAt(e.left, e.top, !resize);
  if (resize) editor_->ResizeFrameTo(e.Width(), e.Height(), true);
  LCommander::SwitchTarget(editor_);
  SetFocusedControl(editor_);
}

}  // namespace zelk
