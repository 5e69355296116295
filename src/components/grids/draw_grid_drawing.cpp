// The draw grid's drawing and scrolling.  Every update draws all the
// cells the frame shows: the body, then the head rows (which scroll
// sideways with the body but stay at the top), the head columns (which
// scroll up and down but stay at the left), the corner where the bands
// meet, and the border.  The bands are drawn after the body, so they cover
// the body cells that scrolled under them.
#include <algorithm>

#include "components/base/string_colour_helpers.h"
#include "components/grids/draw_grid.h"
#include "platform/gfx/port.h"

namespace zelk {

namespace {

constexpr gfx::RGBColor kLineGrey{0x8000, 0x8000, 0x8000};

// The first line (1 .. count) whose far edge reaches `at`, or count + 1.
TableIndexT FirstLineReaching(TableIndexT count, int64_t at, uint32_t (LTableGeometry::*start)(TableIndexT) const,
                              const LTableGeometry& geometry) {
  TableIndexT low = 1, high = count + 1;
  while (low < high) {
    TableIndexT mid = low + (high - low) / 2;
    if (int64_t((geometry.*start)(mid + 1)) >= at) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return low;
}

}  // namespace

void TDrawGrid::DrawBackground(gfx::Port& port) {
  os::Rect r = CalcLocalFrameRect();
  if (HorizontalShown()) r.bottom -= GetBarWidth();
  if (VerticalShown()) r.right -= GetBarWidth();
  port.PenNormal();
  port.RGBForeColor(BackgroundColor());
  port.PaintRect(ToGfxRect(r));
}

void TDrawGrid::Draw(const os::Rect* update_port_rect) {
  LTableView::Draw(update_port_rect);
  if (IsVisible()) FirePaint();
}

void TDrawGrid::DrawSelf(gfx::Port& port) {
  drawing_port_ = &port;
  port.RGBBackColor(BackgroundColor());
  port.RGBForeColor(gfx::kBlack);
  DrawBackground(port);
  const LTableGeometry& geometry = *GetTableGeometry();
  TableIndexT rows = TableRows(), cols = TableCols();
  int32_t head_w = HeadColsWidth(), head_h = HeadRowsHeight();
  os::Rect frame = CalcLocalFrameRect();
  TableIndexT c0 = FirstLineReaching(cols, int64_t(head_w) + frame.left, &LTableGeometry::ColLeft, geometry);
  TableIndexT r0 = FirstLineReaching(rows, int64_t(head_h) + frame.top, &LTableGeometry::RowTop, geometry);
  auto x0 = static_cast<int32_t>(geometry.ColLeft(c0));
  auto y0 = static_cast<int32_t>(geometry.RowTop(r0));

  // The body.
  for (TableIndexT c = c0; c <= cols; ++c) {
    if (static_cast<int32_t>(geometry.ColLeft(c)) >= frame.right) break;
    for (TableIndexT r = r0; r <= rows; ++r) {
      os::Rect cell = GetImageCellBounds({r, c});
      if (cell.top >= frame.bottom) break;
      DrawCell(port, {r, c}, cell);
    }
  }
  // The head rows, at the top of the frame.
  int32_t y = frame.top;
  for (TableIndexT r = 1; r <= TableIndexT(std::max(head_rows_, 0)) && r <= rows; ++r) {
    int32_t h = LTableView::GetRowHeight(r);
    int32_t x = x0;
    for (TableIndexT c = c0; c <= cols && x < frame.right; ++c) {
      int32_t w = LTableView::GetColWidth(c);
      DrawCell(port, {r, c}, {y, x, y + h, x + w});
      x += w;
    }
    y += h;
  }
  // The head columns, at the left of the frame.
  int32_t x = frame.left;
  for (TableIndexT c = 1; c <= TableIndexT(std::max(head_cols_, 0)) && c <= cols; ++c) {
    int32_t w = LTableView::GetColWidth(c);
    int32_t yy = y0;
    for (TableIndexT r = r0; r <= rows && yy < frame.bottom; ++r) {
      int32_t h = LTableView::GetRowHeight(r);
      DrawCell(port, {r, c}, {yy, x, yy + h, x + w});
      yy += h;
    }
    x += w;
  }
  // The corner block.
  if (head_cols_ > 0 && head_rows_ > 0) {
    os::Rect corner{frame.top, frame.left, frame.top + head_h, frame.left + head_w};
    port.PenNormal();
    port.RGBForeColor(ColorToRGBColor(head_color_));
    port.PaintRect(ToGfxRect(corner));
    DrawCellLines(port, {1, 1}, corner);
  }
  if (border_) {
    port.PenNormal();
    port.RGBForeColor(kLineGrey);
    port.FrameRect(ToGfxRect(frame));
  }
  drawing_port_ = nullptr;
}

void TDrawGrid::DrawCell(gfx::Port& port, STableCell cell, const os::Rect& local) {
  os::Rect clip = CalcLocalFrameRect();
  if (HorizontalShown()) clip.bottom -= GetBarWidth();
  if (VerticalShown()) clip.right -= GetBarWidth();
  auto head_rows = TableIndexT(std::max(head_rows_, 0)), head_cols = TableIndexT(std::max(head_cols_, 0));
  if (cell.row <= head_rows) {
    clip.left += HeadColsWidth();
    if (cell.col <= head_cols) clip.top += HeadRowsHeight();
  } else if (cell.col <= head_cols) {
    clip.top += HeadRowsHeight();
  }
  if (border_) clip = {clip.top + 1, clip.left + 1, clip.bottom - 1, clip.right - 1};
  ClipScope scope(port, ToGfxRect(clip));
  gfx::Rect r = ToGfxRect(local);
  bool head = cell.row <= head_rows || cell.col <= head_cols;
  if (head) {
    port.PenNormal();
    port.RGBForeColor(ColorToRGBColor(head_color_));
    port.PaintRect(r);
  }
  bool selected = CellIsSelected(cell);
  bool hilited = selected && !(IsEditing() && cell == edit_cell_);
  bool active = IsActive();
  if (hilited && active) PaintHiliteBackground(port, r);
  os::Rect frame = CalcLocalFrameRect();
  DrawCellContents(int32_t(cell.col) - 1, int32_t(cell.row) - 1, local.Offset(-frame.left, -frame.top), selected);
  DrawCellLines(port, cell, local);
  if (hilited && !active) FrameHilite(port, {r.top, r.left, r.bottom - 1, r.right - 1});
}

void TDrawGrid::DrawCellContents(int32_t col, int32_t row, const os::Rect& frame_relative, bool selected) {
  gfx::Port* port = drawing_port_;
  if (!port) return;
  STableCell cell{TableIndexT(row) + 1, TableIndexT(col) + 1};
  if (!IsValidCell(cell)) return;
  const TFont& font = ControlFont();
  ApplyFontToPort(*port, font);
  port->RGBBackColor(gfx::kWhite);
  if (!IsEnabled()) port->RGBForeColor(Dimmed(font.TextTraits()->foreColor));
  gfx::FontMetrics m = port->GetFontInfo();
  os::Rect frame = CalcLocalFrameRect();
  os::Rect f = frame_relative.Offset(frame.left, frame.top);
  gfx::Rect box{f.top + (f.Height() - m.LineHeight()) / 2, f.left + 8, f.bottom, f.right - 3};
  DrawCellText(*port, CellText(cell), box);
}

void TDrawGrid::DrawCellText(gfx::Port& port, const AnsiString& text, const gfx::Rect& box) {
  const char* chars = text.c_str();
  auto n = static_cast<size_t>(text.Length());
  if (!chars || n == 0 || box.IsEmpty()) return;
  ClipScope clip(port, box);
  gfx::FontMetrics m = port.GetFontInfo();
  int16_t just = ControlFont().TextTraits()->just;
  auto width_of = [&](size_t from, size_t to) {
    return port.TextWidth(reinterpret_cast<const uint8_t*>(chars + from), to - from);
  };
  int32_t baseline = box.top + m.ascent;
  size_t pos = 0;
  while (pos < n && baseline - m.ascent < box.bottom) {
    // The longest run from pos that fits, broken after a blank where one
    // lies within it; a return always ends a line.
    size_t end = pos, last_break = pos;
    while (end < n && chars[end] != '\r' && width_of(pos, end + 1) <= box.Width()) {
      if (chars[end] == ' ') last_break = end + 1;
      ++end;
    }
    if (end < n && chars[end] != '\r' && last_break > pos) end = last_break;
    if (end == pos && chars[end] != '\r') ++end;
    size_t shown_end = end;
    while (shown_end > pos && chars[shown_end - 1] == ' ') --shown_end;
    int32_t w = width_of(pos, shown_end);
    int32_t x = just == 1 ? box.left + (box.Width() - w) / 2 : just == -1 ? box.right - w : box.left;
    port.MoveTo(x, baseline);
    port.DrawText(reinterpret_cast<const uint8_t*>(chars + pos), shown_end - pos);
    pos = end;
    if (pos < n && chars[pos] == '\r') ++pos;
    baseline += m.LineHeight();
  }
}

void TDrawGrid::DrawCellLines(gfx::Port& port, STableCell cell, const os::Rect& local) {
  if (grid_line_width_ <= 0) return;
  port.PenNormal();
  auto w = static_cast<int16_t>(grid_line_width_);
  port.PenSize(w, w);
  const os::Rect& r = local;
  auto line = [&](int32_t h1, int32_t v1, int32_t h2, int32_t v2) {
    port.MoveTo(h1, v1);
    port.LineTo(h2, v2);
  };
  bool head = cell.row <= TableIndexT(std::max(head_rows_, 0)) || cell.col <= TableIndexT(std::max(head_cols_, 0));
  if (!head) {
    port.RGBForeColor(kLineGrey);
    if (options_ & grid_option::kHorzLines) line(r.left, r.bottom - 1, r.right - 1, r.bottom - 1);
    if (options_ & grid_option::kVertLines) line(r.right - 1, r.top, r.right - 1, r.bottom - 1);
    return;
  }
  bool horizontal = options_ & grid_option::kHeadHorzLines;
  bool vertical = options_ & grid_option::kHeadVertLines;
  port.RGBForeColor(gfx::kBlack);
  if (horizontal) line(r.left, r.bottom - 1, r.right - 1, r.bottom - 1);
  if (vertical) line(r.right - 1, r.top, r.right - 1, r.bottom - 1);
  if (!head_raised_) return;
  port.RGBForeColor(gfx::kWhite);
  if (horizontal) line(r.left, r.top, r.right - 2, r.top);
  if (vertical) line(r.left, r.top, r.left, r.bottom - 2);
  port.RGBForeColor(kLineGrey);
  if (horizontal) line(r.left, r.bottom - 2, r.right - 2, r.bottom - 2);
  if (vertical) line(r.right - 2, r.top, r.right - 2, r.bottom - 2);
}

// ----- scrolling

void TDrawGrid::ScrollImageUnderBars(int32_t dh, int32_t dv, bool refresh) {
  LScrollBar* bars[] = {GetVerticalBar(), GetHorizontalBar()};
  os::Point places[2];
  for (int i = 0; i < 2; ++i) {
    if (bars[i]) places[i] = bars[i]->GetFrameLocation();
  }
  LTableView::ScrollImageBy(dh, dv, refresh);
  for (int i = 0; i < 2; ++i) {
    if (!bars[i]) continue;
    os::Point now = bars[i]->GetFrameLocation();
    bars[i]->MoveBy(places[i].h - now.h, places[i].v - now.v, false);
  }
}

void TDrawGrid::ScrollImageBy(int32_t dh, int32_t dv, bool refresh) {
  if (!IsEditing()) {
    ScrollImageUnderBars(dh, dv, refresh);
    UpdateScrollBars();
    return;
  }
  bool was_target = editor_->IsTarget();
  editor_->Hide();
  ScrollImageUnderBars(dh, dv, refresh);
  KeepEditorOnCell();
  if (was_target) {
    LCommander::SwitchTarget(editor_);
    SetFocusedControl(editor_);
  }
  UpdateScrollBars();
}

void TDrawGrid::KeepEditorOnCell() {
  os::Rect e;
  os::Rect view = GetBodyViewRect();
  if (GetEditorRect(edit_cell_, e) && e.left >= view.left && e.top >= view.top) {
    editor_->PlaceInSuperImageAt(e.left, e.top, true);
  } else {
    editor_->PlaceInSuperImageAt(-10000, -10000, true);
  }
  editor_->Show();
}

bool TDrawGrid::ScrollPinnedImageBy(int32_t dh, int32_t dv, bool refresh) {
  int32_t width = GetFrameWidth() - (VerticalShown() ? GetBarWidth() : 0);
  int32_t height = GetFrameHeight() - (HorizontalShown() ? GetBarWidth() : 0);
  os::Point now = GetScrollPosition();
  int32_t h = now.h, v = now.v;
  if (dh != 0) h = std::clamp(now.h + dh, 0, std::max(0, GetImageWidth() - width));
  if (dv != 0) v = std::clamp(now.v + dv, 0, std::max(0, GetImageHeight() - height));
  if (h == now.h && v == now.v) return false;
  ScrollImageBy(h - now.h, v - now.v, refresh);
  return true;
}

bool TDrawGrid::ScrollColIntoView(TableIndexT col) {
  if (col <= TableIndexT(std::max(head_cols_, 0)) || col > TableCols() || TableRows() == 0) return false;
  os::Rect b = GetImageCellBounds({1, col});
  os::Rect v = GetBodyViewRect();
  int32_t dh;
  if (v.left > b.left) {
    dh = b.left - v.left;
  } else if (v.right >= b.right) {
    return false;
  } else {
    dh = b.Width() >= v.Width() ? b.left - v.left : b.right - v.right;
  }
  ScrollImageBy(dh, 0, true);
  TopLeftChanged();
  return true;
}

bool TDrawGrid::ScrollRowIntoView(TableIndexT row) {
  if (row <= TableIndexT(std::max(head_rows_, 0)) || row > TableRows() || TableCols() == 0) return false;
  os::Rect b = GetImageCellBounds({row, 1});
  os::Rect v = GetBodyViewRect();
  int32_t dv;
  if (v.top > b.top) {
    dv = b.top - v.top;
  } else if (v.bottom >= b.bottom) {
    return false;
  } else {
    dv = b.Height() >= v.Height() ? b.top - v.top : b.bottom - v.bottom;
  }
  ScrollImageBy(0, dv, true);
  TopLeftChanged();
  return true;
}

void TDrawGrid::ScrollCellIntoFrame(STableCell cell) {
  bool horizontal = HorizontalShown(), vertical = VerticalShown();
  ScrollRowIntoView(cell.row);
  ScrollColIntoView(cell.col);
  if (HorizontalShown() != horizontal) ScrollRowIntoView(cell.row);
  if (VerticalShown() != vertical) ScrollColIntoView(cell.col);
}

}  // namespace zelk
