// The grid's in-cell editor: a one-line edit laid over the cell being
// edited, filled with the cell's edit text; leaving it puts a changed text
// back into the cell.  The edit text passes through OnGetEditText and
// OnSetEditText, so an owner can give and take text other than the cell's.
#include <algorithm>

#include "components/draw_grid.h"
#include "platform/gfx/port.h"

namespace zelk {

namespace {
constexpr gfx::RGBColor kEditFrame{0x4444, 0x4444, 0x4444};
}

// ----- TDGEditField

TDGEditField::TDGEditField(TDrawGrid* grid)
    : LCommander(grid), TWinControl(this, grid), CControlDrawing(this), grid_(grid) {
  grid->AddSubPane(this);
  wants_return = true;
  wants_tab = true;
  tab_stop = true;
  ControlFont().Assign(grid->ControlFont());
}

const AnsiString& TDGEditField::SetText(const AnsiString& new_text) {
  const AnsiString& stored = TWinControl::SetText(new_text);
  // A new text is selected whole, so typing replaces it.
  SetSelection(0, static_cast<int32_t>(text.Length()));
  Refresh();
  return stored;
}

void TDGEditField::SetSelection(int32_t start, int32_t end) {
  auto length = static_cast<int32_t>(text.Length());
  sel_start_ = std::clamp(std::min(start, end), 0, length);
  sel_end_ = std::clamp(std::max(start, end), 0, length);
  Refresh();
}

void TDGEditField::ReplaceSelection(const std::string& with) {
  std::string now = text.ToStdString();
  now.replace(static_cast<size_t>(sel_start_), static_cast<size_t>(sel_end_ - sel_start_), with);
  text = AnsiString(now.data(), static_cast<int32_t>(now.size()));
  caption = text;
  sel_start_ = sel_end_ = sel_start_ + static_cast<int32_t>(with.size());
  Refresh();
}

bool TDGEditField::EditKey(const os::Event& event) {
  constexpr uint16_t kBlocking = os::modifier::kCommand | os::modifier::kControl;
  if (event.modifiers & kBlocking) return LCommander::HandleKeyPress(event);
  uint8_t c = event.char_code;
  auto length = static_cast<int32_t>(text.Length());
  switch (c) {
    case 8:  // Delete: the selection, or the character before the caret
      if (sel_start_ == sel_end_ && sel_start_ > 0) --sel_start_;
      ReplaceSelection({});
      return true;
    case 127:  // forward delete
      if (sel_start_ == sel_end_ && sel_end_ < length) ++sel_end_;
      ReplaceSelection({});
      return true;
    case 28:  // left arrow
      SetSelection(sel_start_ == sel_end_ ? sel_start_ - 1 : sel_start_, sel_start_ == sel_end_ ? sel_start_ - 1 : sel_start_);
      return true;
    case 29:  // right arrow
      SetSelection(sel_start_ == sel_end_ ? sel_end_ + 1 : sel_end_, sel_start_ == sel_end_ ? sel_end_ + 1 : sel_end_);
      return true;
    case 1:  // Home
      SetSelection(0, 0);
      return true;
    case 4:  // End
      SetSelection(length, length);
      return true;
    default:
      if (c >= 32) {
        ReplaceSelection(std::string(1, static_cast<char>(c)));
        return true;
      }
      return LCommander::HandleKeyPress(event);
  }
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
        if (sel_start_ > 0) return EditKey(event);
        grid_->CommitEdit();
        return grid_->HandleKeyPress(event);
      case 29:
        if (static_cast<int32_t>(text.Length()) > sel_end_) return EditKey(event);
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

void TDGEditField::ClickSelf(const SMouseDownEvent& event) {
  LCommander::SwitchTarget(this);
  // The caret goes to the character boundary nearest the click.
  gfx::Port* port = FocusDraw();
  if (!port) return;
  gfx::PortState saved(*port);
  ApplyFontToPort(*port, ControlFont());
  os::Rect frame = CalcLocalFrameRect();
  int32_t x = event.whereLocal.h - (frame.left + 3);
  std::string s = text.ToStdString();
  int32_t best = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    int32_t w = port->StringWidth(std::string_view(s).substr(0, i));
    if (w <= x + 2) best = static_cast<int32_t>(i);
  }
  SetSelection(best, best);
}

void TDGEditField::DrawSelf(gfx::Port& port) {
  os::Rect frame = CalcLocalFrameRect();
  gfx::Rect r = ToGfxRect(frame);
  port.PenNormal();
  port.RGBForeColor(gfx::kWhite);
  port.PaintRect(r);
  port.RGBForeColor(kEditFrame);
  port.FrameRect(r);
  ClipScope clip(port, r.Inset(1, 1));
  ApplyFontToPort(port, ControlFont());
  port.TextMode(gfx::srcOr);
  gfx::FontMetrics m = port.GetFontInfo();
  std::string s = text.ToStdString();
  int32_t left = r.left + 3;
  int32_t top = r.top + (r.Height() - m.LineHeight()) / 2;
  int32_t baseline = top + m.ascent;
  int32_t a = left + port.StringWidth(std::string_view(s).substr(0, size_t(sel_start_)));
  int32_t b = left + port.StringWidth(std::string_view(s).substr(0, size_t(sel_end_)));
  bool focused = IsTarget();
  if (focused && a != b) PaintHiliteBackground(port, {top, a, top + m.LineHeight(), b});
  ApplyFontToPort(port, ControlFont());
  port.TextMode(gfx::srcOr);
  port.MoveTo(left, baseline);
  port.DrawString(s);
  if (focused && a == b) {
    port.PenNormal();
    port.RGBForeColor(gfx::kBlack);
    port.MoveTo(a, top);
    port.LineTo(a, top + m.LineHeight() - 1);
  }
}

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
