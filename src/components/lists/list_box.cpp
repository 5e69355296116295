// The list box: rows from a string list, selection by mouse, keys and
// type-ahead, drawing and scrolling.
#include "components/lists/list_box.h"

#include <algorithm>
#include <cstdlib>

#include "platform/gfx/port.h"

namespace zelk {

// ----- TListBoxStrings

int32_t TListBoxStrings::InsertItem(int32_t index, const AnsiString& s, void* object) {
  int32_t at = TStrings::InsertItem(index, s, object);
  list_box_->InsertRows(1, static_cast<TableIndexT>(at), true);
  return at;
}

void TListBoxStrings::RemoveItems(int32_t first, int32_t n) {
  int32_t count = GetCount();
  if (first < 0 || first >= count || n <= 0) return;
  int32_t removed = std::min(n, count - first);
  TStrings::RemoveItems(first, n);
  list_box_->RemoveRows(static_cast<uint32_t>(removed), static_cast<TableIndexT>(first + 1), true);
}

void TListBoxStrings::Changed() { list_box_->Refresh(); }

// ----- TypeAheadBuffer

void TypeAheadBuffer::Type(uint8_t c, uint32_t when) {
  if (when - last_key_time_ > kPauseTicks) prefix_.clear();
  last_key_time_ = when;
  if (prefix_.size() < kLimit) prefix_.push_back(static_cast<char>(LowerAscii(c)));
}

void TypeAheadBuffer::Choice::Consider(int64_t candidate, const std::string& prefix, const char* text,
                                       size_t length) {
  size_t m = 0;
  while (m < prefix.size() && m < length && LowerAscii(uint8_t(text[m])) == uint8_t(prefix[m])) ++m;
  int32_t d = 0;
  if (m < prefix.size()) {
    uint8_t t = m < length ? LowerAscii(uint8_t(text[m])) : 0;
    d = std::abs(int32_t(uint8_t(prefix[m])) - int32_t(t));
  }
  if (m >= match && d < distance) {
    index = candidate;
    match = m;
    distance = d;
  }
}

// ----- TListBox

TListBox::TListBox(TComponent* owner) : TListTable(owner) {
  frame_width_ = 100;
  frame_height_ = 100;
  image_width_ = 100;
  image_height_ = 100;
  items_ = std::make_unique<TListBoxStrings>(this);
  CommonSetUp();
  CreateScrollBars(-1, -1, true, 0, 0, true, true);
}

TListBox::TListBox(LStream& stream) : TListTable(stream) {
  stream_word_ = stream.ReadU16();
  item_height_ = stream.ReadU16();
  reserved_flag_ = stream.ReadU8() != 0;
  multi_select_ = stream.ReadU8() != 0;
  items_ = std::make_unique<TListBoxStrings>(this);
  CommonSetUp();
}

TListBox::~TListBox() {
  // The rows go before the strings that name them.
  items_.reset();
}

void TListBox::CommonSetUp() {
  SetTableGeometry(std::make_unique<LTableMonoGeometry>(uint16_t(std::max(frame_width_, 0)), item_height_));
  SetScrollUnit({std::max(frame_width_, 1), std::max<int32_t>(item_height_, 1)});
  MakeSelector();
  InsertCols(1, 0, false);
}

void TListBox::MakeSelector() {
  if (multi_select_) {
    SetTableSelector(std::make_unique<LTableMultiSelector>(this));
  } else {
    SetTableSelector(std::make_unique<LTableSingleSelector>(this));
  }
}

bool TListBox::SetMultiSelect(bool on) {
  if (on == multi_select_) return on;
  multi_select_ = on;
  MakeSelector();
  return on;
}

int32_t TListBox::GetItemHeight() const { return GetTableGeometry()->GetRowHeight(1); }

int32_t TListBox::SetItemHeight(int32_t height) {
  auto h = static_cast<uint16_t>(std::clamp(height, 0, 0xFFFF));
  item_height_ = h;
  SetRowHeight(h, 1, TableRows());
  SetScrollUnit({GetScrollUnit().h, std::max<int32_t>(h, 1)});
  UpdateScrollBars();
  return height;
}

int32_t TListBox::GetItemIndex() const {
  TableIndexT rows = TableRows();
  if (rows == 0) return -1;
  STableCell cell = multi_select_ ? static_cast<LTableMultiSelector*>(GetTableSelector())->GetLastSelectedCell()
                                  : GetFirstSelectedCell();
  if (cell.row == 0) return -1;
  return static_cast<int32_t>((cell.col - 1) * rows + cell.row - 1);
}

int32_t TListBox::SetItemIndex(int32_t index) {
  TableIndexT rows = TableRows(), cols = TableCols();
  if (index < 0 || static_cast<uint64_t>(index) >= uint64_t(rows) * cols) return index;
  UnselectAllCells();
  SelectCell({TableIndexT(index) % rows + 1, TableIndexT(index) / rows + 1});
  return index;
}

int32_t TListBox::GetSelCount() const {
  return GetTableSelector() ? static_cast<int32_t>(GetTableSelector()->CountSelectedCells()) : 0;
}

int32_t TListBox::GetTopIndex() const {
  os::Rect frame = CalcLocalFrameRect();
  STableCell cell;
  if (!GetCellHitBy({frame.left, frame.top}, cell)) return -1;
  return static_cast<int32_t>((cell.col - 1) * TableRows() + cell.row - 1);
}

int32_t TListBox::SetTopIndex(int32_t index) {
  TableIndexT rows = TableRows();
  if (index < 0 || rows == 0 || static_cast<uint64_t>(index) >= uint64_t(rows) * TableCols()) return index;
  os::Rect cell = GetImageCellBounds({TableIndexT(index) % rows + 1, TableIndexT(index) / rows + 1});
  os::Rect frame = CalcLocalFrameRect();
  ScrollPinnedImageBy(cell.left - frame.left, cell.top - frame.top, true);
  return index;
}

bool TListBox::GetSelected(int32_t index) const {
  TableIndexT rows = TableRows();
  if (index < 0 || rows == 0 || static_cast<uint64_t>(index) >= uint64_t(rows) * TableCols()) return false;
  return CellIsSelected({TableIndexT(index) % rows + 1, TableIndexT(index) / rows + 1});
}

bool TListBox::SetSelected(int32_t index, bool on) {
  TableIndexT rows = TableRows();
  if (index < 0 || rows == 0 || static_cast<uint64_t>(index) >= uint64_t(rows) * TableCols()) return on;
  STableCell cell{TableIndexT(index) % rows + 1, TableIndexT(index) / rows + 1};
  if (on) {
    SelectCell(cell);
  } else {
    UnselectCell(cell);
  }
  return on;
}

int32_t TListBox::SetBorderStyle(int32_t style) {
  int32_t d = (style != 0 ? 1 : 0) - (border_style_ != 0 ? 1 : 0);
  border_style_ = style;
  if (d != 0) {
    ShiftForBorder(d);
    Refresh();
  }
  return style;
}

void TListBox::Clear() {
  items_->Clear();
  os::Point position = GetScrollPosition();
  ScrollImageBy(-position.h, -position.v, true);
  UpdateScrollBars();
}

void TListBox::SetHidePartialRows(bool on) {
  if (on == hide_partial_rows_) return;
  hide_partial_rows_ = on;
  Refresh();
}

void TListBox::SelectionChanged() { OnChange.Fire(static_cast<TWinControl*>(this)); }

void TListBox::UnselectAllBut(STableCell cell) {
  LTableSelector* selector = GetTableSelector();
  uint32_t count = selector->CountSelectedCells();
  bool keep = CellIsSelected(cell);
  if (count == 0 || (count == 1 && keep)) return;
  UnselectAllCells();
  if (keep) SelectCell(cell);
}

TableIndexT TListBox::PageSize() const {
  os::Rect frame = CalcLocalFrameRect();
  STableCell top, bottom;
  if (!GetCellHitBy({frame.left, frame.top}, top)) return 0;
  if (!GetCellHitBy({frame.right - 1, frame.bottom - 1}, bottom)) bottom.row = TableRows();
  return bottom.row - top.row + 1;
}

bool TListBox::HandleKeyPress(const os::Event& event) {
  constexpr uint16_t kBlocking = os::modifier::kCommand | os::modifier::kOption | os::modifier::kControl;
  if (TableRows() == 0 || TableCols() == 0 || (event.modifiers & kBlocking)) return LCommander::HandleKeyPress(event);
  uint8_t c = event.char_code;
  if (c >= 32 && c != 127) {
    TypeAhead(event);
    return true;
  }
  bool extend = (event.modifiers & (os::modifier::kShift | os::modifier::kRightShift)) != 0;
  TableIndexT rows = TableRows();
  STableCell first = GetFirstSelectedCell();
  STableCell last = multi_select_ ? static_cast<LTableMultiSelector*>(GetTableSelector())->GetLastSelectedCell()
                                  : first;
  switch (c) {
    case 1:  // Home
      KeySelectCell({1, 1}, false, event);
      return true;
    case 4:  // End
      KeySelectCell({rows, 1}, false, event);
      return true;
    case 11: {  // Page Up
      if (first.row == 0) return true;
      TableIndexT n = PageSize();
      KeySelectCell({first.row > n ? first.row - n : 1, 1}, false, event);
      return true;
    }
    case 12: {  // Page Down
      if (last.row == 0) return true;
      KeySelectCell({std::min(last.row + PageSize(), rows), 1}, false, event);
      return true;
    }
    case 30:  // up arrow
      if (first.row == 0) {
        if (arrows_start_selection_) KeySelectCell({1, 1}, false, event);
        return true;
      }
      KeySelectCell({first.row > 1 ? first.row - 1 : first.row, 1}, extend, event);
      return true;
    case 31:  // down arrow
      if (last.row == 0) {
        if (arrows_start_selection_) KeySelectCell({1, 1}, false, event);
        return true;
      }
      KeySelectCell({last.row < rows ? last.row + 1 : last.row, 1}, extend, event);
      return true;
    default:
      return LCommander::HandleKeyPress(event);
  }
}

void TListBox::TypeAhead(const os::Event& event) {
  type_ahead_.Type(event.char_code, event.when);
  TypeAheadBuffer::Choice choice;
  for (int32_t i = 0; i < items_->GetCount(); ++i) {
    const AnsiString& text = items_->Get(i);
    choice.Consider(i, type_ahead_.Prefix(), text.c_str(), text.Length());
  }
  auto index = static_cast<TableIndexT>(std::max<int64_t>(choice.index, 0));
  TableIndexT rows = TableRows();
  KeySelectCell({index % rows + 1, index / rows + 1}, false, event);
}

void TListBox::KeySelectCell(STableCell cell, bool extend, const os::Event& event) {
  if (!IsValidCell(cell)) return;
  if (!extend) UnselectAllBut(cell);
  SelectCell(cell);
  ScrollCellIntoFrame(cell);
  if (IsVisible() && IsEnabled()) FireClick();
}

void TListBox::ControlFontChanged() {
  gfx::FontMetrics m = ControlFontMetrics();
  auto height = static_cast<uint16_t>(std::clamp(m.LineHeight() * 5 / 4, 0, 0xFFFF));
  item_height_ = height;
  SetRowHeight(height, 1, TableRows());
  SetScrollUnit({GetScrollUnit().h, std::max<int32_t>(height, 1)});
  UpdateScrollBars();
  Refresh();
}

void TListBox::ClickSelf(const SMouseDownEvent& event) {
  if (!IsVisible() || !IsEnabled()) return;
  STableCell cell;
  pressed_item_ = -1;
  if (GetCellHitBy(event.whereLocal, cell)) {
    const int64_t index = int64_t(cell.col - 1) * TableRows() + cell.row - 1;
    if (index < items_->GetCount()) pressed_item_ = int32_t(index);
  }
  LCommander::SwitchTarget(this);
  LTableView::ClickSelf(event);
}

void TListBox::DrawBackground(gfx::Port& port) {
  port.PenNormal();
  port.RGBForeColor(BackgroundColor());
  port.PaintRect(ToGfxRect(ContentRect(border_style_ != 0)));
  port.RGBForeColor(gfx::kBlack);
}

void TListBox::DrawCell(gfx::Port& port, STableCell cell, const os::Rect& local) {
  os::Rect content = ContentRect(border_style_ != 0);
  ClipScope clip(port, ToGfxRect(content));
  gfx::Rect r = ToGfxRect(local);
  bool selected = CellIsSelected(cell);
  if (hide_partial_rows_) {
    os::Rect frame = CalcLocalFrameRect();
    if (local.top < frame.top || local.bottom > frame.bottom) {
      if (!selected) {
        port.PenNormal();
        port.RGBForeColor(BackgroundColor());
        port.PaintRect(r);
      }
      return;
    }
  }
  bool active = IsActive();
  if (selected && active) PaintHiliteBackground(port, r);
  TableIndexT index = (cell.col - 1) * TableRows() + cell.row - 1;
  if (static_cast<int32_t>(index) < items_->GetCount()) {
    const AnsiString& text = items_->Get(static_cast<int32_t>(index));
    const TFont& font = ControlFont();
    ApplyFontToPort(port, font);
    port.RGBForeColor(IsVisible() && IsEnabled() ? gfx::kBlack : Dimmed(gfx::kBlack));
    gfx::FontMetrics m = port.GetFontInfo();
    gfx::Rect box{r.top + (r.Height() - m.LineHeight()) / 2, r.left + 8, r.bottom, r.right - 3};
    ClipScope text_clip(port, box);
    std::string_view chars(text.c_str() ? text.c_str() : "", text.Length());
    int32_t width = port.StringWidth(chars);
    int16_t just = font.TextTraits()->just;
    int32_t x = just == 1 ? box.left + (box.Width() - width) / 2 : just == -1 ? box.right - width : box.left;
    port.MoveTo(x, box.top + m.ascent);
    port.DrawString(chars);
  }
  if (selected && !active) FrameHilite(port, r);
}

}  // namespace zelk
