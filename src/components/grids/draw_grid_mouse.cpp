// The draw grid and the mouse: clicks routed by where they fall (the
// head-row band, the head-column band or the body), the cursor over
// sizable borders, and the two modal tracks of the head bands: sizing a
// row or column by its border and moving one by dragging it.  The tracks
// draw their feedback straight into the window in XOR, so drawing it twice
// takes it away.
#include <algorithm>
#include <cstdlib>

#include "components/base/cursor_codes.h"
#include "components/graphics/xor_feedback.h"
#include "components/grids/draw_grid.h"
#include "platform/framework/window.h"
#include "platform/gfx/port.h"
#include "platform/os/event_loop.h"

namespace zelk {

namespace {

constexpr uint16_t kShiftKeys = os::modifier::kShift | os::modifier::kRightShift;
// Cursor numbers of the resize cursors (cursor_codes.h).
constexpr int32_t kColumnResizeCursor = 8;
constexpr int32_t kRowResizeCursor = 6;
constexpr int32_t kArrowCursor = 1;
// A border catches the mouse this close on either side.
constexpr int32_t kBorderSlop = 2;
constexpr int32_t kMinimumSize = 5;

// The mouse in a pane's local coordinates, from an event.
os::Point LocalMouse(const LPane& pane, const os::Event& event) {
  os::Point p = event.global;
  pane.GlobalToPortPoint(p);
  pane.PortToLocalPoint(p);
  return p;
}

// Waits until the mouse moves with the button down (true) or the button
// comes up first (false).
bool WaitMouseMoved(os::Point start_global) {
  os::Event e;
  while (os::MouseButtonDown() && os::WaitMouseEvent(e, 10000)) {
    if (e.kind == os::EventKind::MouseUp) return false;
    if (!(e.global == start_global)) return true;
  }
  return false;
}

}  // namespace

int32_t TDrawGrid::BandImageH(int32_t local_h) const {
  os::Rect frame = CalcLocalFrameRect();
  return local_h > frame.left + HeadColsWidth() ? local_h : local_h - frame.left;
}

int32_t TDrawGrid::BandImageV(int32_t local_v) const {
  os::Rect frame = CalcLocalFrameRect();
  return local_v > frame.top + HeadRowsHeight() ? local_v : local_v - frame.top;
}

void TDrawGrid::ClickSelf(const SMouseDownEvent& event) {
  if (!IsEnabled()) return;
  bool editor_had_keys = IsEditing() && editor_->IsTarget();
  LCommander::SwitchTarget(this);
  constexpr uint16_t kBlocking = os::modifier::kCommand | os::modifier::kOption | os::modifier::kControl;
  if (event.macEvent.modifiers & kBlocking) return;
  os::Rect frame = CalcLocalFrameRect();
  os::Point p = event.whereLocal;
  bool in_row_band = p.v >= frame.top && p.v < frame.top + HeadRowsHeight();
  bool in_col_band = p.h >= frame.left && p.h < frame.left + HeadColsWidth();
  if (in_row_band || in_col_band) {
    if (in_row_band) {
      ClickHeadRows(event);
    } else {
      ClickHeadCols(event);
    }
    if (editor_had_keys && IsEditing()) {
      LCommander::SwitchTarget(editor_);
      SetFocusedControl(editor_);
    }
    return;
  }
  if ((event.macEvent.modifiers & kShiftKeys) && !CanExtendSelection()) {
    SMouseDownEvent plain = event;
    plain.macEvent.modifiers &= ~kShiftKeys;
    LTableView::ClickSelf(plain);
  } else {
    LTableView::ClickSelf(event);
  }
}

void TDrawGrid::ClickHeadRows(const SMouseDownEvent& event) {
  int32_t border = FindColBorder(event.whereLocal);
  if ((options_ & grid_option::kColSizing) && border != -1) {
    TrackSizing(true, TableIndexT(border), event);
    return;
  }
  if (!(options_ & grid_option::kColMoving)) return;
  TableIndexT col = GetTableGeometry()->ColAt(BandImageH(event.whereLocal.h));
  if (col > TableIndexT(std::max(head_cols_, 0)) && col <= TableCols() && WaitMouseMoved(event.macEvent.global)) {
    TrackMoving(true, col, event);
  }
}

void TDrawGrid::ClickHeadCols(const SMouseDownEvent& event) {
  int32_t border = FindRowBorder(event.whereLocal);
  if ((options_ & grid_option::kRowSizing) && border != -1) {
    TrackSizing(false, TableIndexT(border), event);
    return;
  }
  if (!(options_ & grid_option::kRowMoving)) return;
  TableIndexT row = GetTableGeometry()->RowAt(BandImageV(event.whereLocal.v));
  if (row > TableIndexT(std::max(head_rows_, 0)) && row <= TableRows() && WaitMouseMoved(event.macEvent.global)) {
    TrackMoving(false, row, event);
  }
}

int32_t TDrawGrid::FindColBorder(os::Point local) const {
  if (!(options_ & grid_option::kColSizing)) return -1;
  os::Rect frame = CalcLocalFrameRect();
  if (local.v < frame.top || local.v >= frame.top + HeadRowsHeight() || local.h < frame.left || local.h >= frame.right) {
    return -1;
  }
  int32_t x = BandImageH(local.h);
  TableIndexT col = GetTableGeometry()->ColAt(x);
  if (col < 1 || col > TableCols()) return -1;
  os::Rect b = GetImageCellBounds({1, col});
  if (x - b.left < kBorderSlop) return col - 1 == 0 ? -1 : int32_t(col) - 1;
  if (b.right - x < kBorderSlop) return int32_t(col);
  return -1;
}

int32_t TDrawGrid::FindRowBorder(os::Point local) const {
  if (!(options_ & grid_option::kRowSizing)) return -1;
  os::Rect frame = CalcLocalFrameRect();
  if (local.h < frame.left || local.h >= frame.left + HeadColsWidth() || local.v < frame.top || local.v >= frame.bottom) {
    return -1;
  }
  int32_t y = BandImageV(local.v);
  TableIndexT row = GetTableGeometry()->RowAt(y);
  if (row < 1 || row > TableRows()) return -1;
  os::Rect b = GetImageCellBounds({row, 1});
  if (y - b.top < kBorderSlop) return row - 1 == 0 ? -1 : int32_t(row) - 1;
  if (b.bottom - y < kBorderSlop) return int32_t(row);
  return -1;
}

void TDrawGrid::AdjustMouseSelf(os::Point port_point, const os::Event& event) {
  os::Point local = port_point;
  PortToLocalPoint(local);
  if (FindColBorder(local) != -1) {
    ShowCursorCode(kColumnResizeCursor);
  } else if (FindRowBorder(local) != -1) {
    ShowCursorCode(kRowResizeCursor);
  } else {
    ShowCursorCode(kArrowCursor);
  }
}

void TDrawGrid::TrackSizing(bool column, TableIndexT index, const SMouseDownEvent& event) {
  os::Rect frame = CalcLocalFrameRect();
  os::Rect clip = frame;
  if (HorizontalShown()) clip.bottom -= GetBarWidth();
  if (VerticalShown()) clip.right -= GetBarWidth();
  XorFeedback feedback(*this, clip);
  // Where the line starts (top or left) and its size now.
  int32_t start, size;
  bool head = column ? index <= TableIndexT(std::max(head_cols_, 0)) : index <= TableIndexT(std::max(head_rows_, 0));
  if (column) {
    os::Rect b = GetImageCellBounds({1, index});
    start = head ? frame.left + b.left : b.left;
    size = b.Width();
  } else {
    os::Rect b = GetImageCellBounds({index, 1});
    start = head ? frame.top + b.top : b.top;
    size = b.Height();
  }
  int32_t edge = start + size;
  os::Rect f = column ? os::Rect{frame.top, edge - 2, frame.bottom, edge + 2} : os::Rect{edge - 2, frame.left, edge + 2, frame.right};
  os::Point s = event.whereLocal;
  os::Point m = s;
  feedback.FrameRect(f);
  os::Event moved;
  while (os::MouseButtonDown() && os::WaitMouseEvent(moved, 10000)) {
    os::Point now = LocalMouse(*this, moved);
    if (column) {
      now.v = s.v;
      if (now.h - s.h + size < kMinimumSize) now.h = s.h + kMinimumSize - size;
    } else {
      now.h = s.h;
      if (now.v - s.v + size < kMinimumSize) now.v = s.v + kMinimumSize - size;
    }
    if (!(now == m)) {
      feedback.FrameRect(f);
      f = f.Offset(now.h - m.h, now.v - m.v);
      feedback.FrameRect(f);
      m = now;
    }
    if (moved.kind == os::EventKind::MouseUp) break;
  }
  feedback.FrameRect(f);
  if (column) {
    SetColWidthAt(int32_t(index) - 1, m.h - s.h + size);
  } else {
    SetRowHeightAt(int32_t(index) - 1, m.v - s.v + size);
  }
  PlaceEditorOnCell(true);
  if (column) {
    OnColSized.Fire(static_cast<TWinControl*>(this), int32_t(index) - 1);
  } else {
    OnRowSized.Fire(static_cast<TWinControl*>(this), int32_t(index) - 1);
  }
}

void TDrawGrid::TrackMoving(bool column, TableIndexT index, const SMouseDownEvent& event) {
  os::Rect clip = CalcLocalFrameRect();
  if (HorizontalShown()) clip.bottom -= GetBarWidth();
  if (VerticalShown()) clip.right -= GetBarWidth();
  XorFeedback feedback(*this, clip);
  auto line_start = [&](TableIndexT line) {
    os::Rect b = column ? GetImageCellBounds({1, line}) : GetImageCellBounds({line, 1});
    return column ? b.left : b.top;
  };
  auto line_end = [&](TableIndexT line) {
    os::Rect b = column ? GetImageCellBounds({1, line}) : GetImageCellBounds({line, 1});
    return column ? b.right : b.bottom;
  };
  int32_t marker = line_start(index);
  TableIndexT target = index;
  feedback.Band(column, marker);
  auto follow = [&](os::Point local) {
    TableIndexT line = column ? GetTableGeometry()->ColAt(local.h) : GetTableGeometry()->RowAt(local.v);
    TableIndexT head = TableIndexT(std::max(column ? head_cols_ : head_rows_, 0));
    TableIndexT count = column ? TableCols() : TableRows();
    if (line == target || line <= head || line > count) return;
    feedback.Band(column, marker);
    if (column) ScrollColIntoView(line); else ScrollRowIntoView(line);
    marker = line > index ? line_end(line) - 5 : line_start(line);
    feedback.Band(column, marker);
    target = line;
  };
  os::Event now;
  now.global = os::GlobalMouse();
  follow(LocalMouse(*this, now));
  os::Event moved;
  while (os::MouseButtonDown() && os::WaitMouseEvent(moved, 10000)) {
    follow(LocalMouse(*this, moved));
    if (moved.kind == os::EventKind::MouseUp) break;
  }
  feedback.Band(column, marker);
  TableIndexT destination = target <= index ? target : target + 1;
  if (column) {
    MoveCol(index, destination);
  } else {
    MoveRow(index, destination);
  }
}

void TDrawGrid::MoveCol(TableIndexT from, TableIndexT to) {
  auto head_cols = TableIndexT(std::max(head_cols_, 0));
  if (from == to || to < head_cols || to > TableCols() + 1 || from < 1 || from > TableCols()) return;
  InsertCols(1, to - 1, false);
  TableIndexT s = to < from ? from + 1 : from;
  bool carry_selection = (options_ & grid_option::kRowSelect) || !(options_ & grid_option::kRangeSelect);
  for (TableIndexT r = 1; r <= TableRows(); ++r) {
    records_[RecordIndex({r, to})] = std::move(records_[RecordIndex({r, s})]);
    records_[RecordIndex({r, s})] = GridCellRecord{};
    if (carry_selection && CellIsSelected({r, s})) Selector()->SetCellSelected({r, to}, true);
  }
  LTableView::SetColWidth(LTableView::GetColWidth(s), to, to);
  RemoveCols(1, s, true);
  TableIndexT e = s < to ? to - 1 : to;
  ScrollColIntoView(e);
  Refresh();
  ColMoved(int32_t(from) - 1, int32_t(e) - 1);
  if (IsEditing()) {
    TableIndexT& c = edit_cell_.col;
    if (c == from) {
      c = e;
    } else if (from < c && c < to) {
      --c;
    } else if (to <= c && c < from) {
      ++c;
    }
    PlaceEditorOnCell(false);
  }
}

void TDrawGrid::MoveRow(TableIndexT from, TableIndexT to) {
  auto head_rows = TableIndexT(std::max(head_rows_, 0));
  if (from == to || to < head_rows || to > TableRows() + 1 || from < 1 || from > TableRows()) return;
  InsertRows(1, to - 1, false);
  TableIndexT s = to < from ? from + 1 : from;
  LTableView::SetRowHeight(LTableView::GetRowHeight(s), to, to);
  for (TableIndexT c = 1; c <= TableCols(); ++c) {
    records_[RecordIndex({to, c})] = std::move(records_[RecordIndex({s, c})]);
    records_[RecordIndex({s, c})] = GridCellRecord{};
  }
  RemoveRows(1, s, true);
  TableIndexT e = s < to ? to - 1 : to;
  ScrollRowIntoView(e);
  Refresh();
  RowMoved(int32_t(from) - 1, int32_t(e) - 1);
  if (IsEditing()) {
    TableIndexT& r = edit_cell_.row;
    if (r == from) {
      r = e;
    } else if (from < r && r < to) {
      --r;
    } else if (to <= r && r < from) {
      ++r;
    }
    PlaceEditorOnCell(false);
  }
}

}  // namespace zelk
