// The line-number margin: its width, the lines it shows, its drawing, the
// stop column and the dragged current-line icon.
#include "components/text/line_number_scroller.h"

#include <algorithm>
#include <cstdio>

#include "components/base/cursor_codes.h"
#include "components/controls/spin_edit.h"
#include "components/graphics/control_drawing.h"
#include "host/resources/resource_store.h"
#include "platform/framework/application.h"
#include "platform/gfx/font_catalog.h"
#include "platform/gfx/port.h"
#include "platform/os/event_loop.h"

namespace zelk {

namespace {
constexpr gfx::RGBColor kMarginGrey{0xEEEE, 0xEEEE, 0xEEEE};
constexpr gfx::RGBColor kRed{0xFFFF, 0, 0};
constexpr int16_t kCurrentLineIcon = 134;
constexpr int32_t kGrabCursor = 19;
constexpr int32_t kIconSize = 16;
// The margin right of the widest number, and how much wider it grows while
// a current line is set.
constexpr int32_t kMarginPad = 22;
constexpr int32_t kIconPad = 38;
}  // namespace

CScrollerWithLinenums::CScrollerWithLinenums() = default;

CScrollerWithLinenums::CScrollerWithLinenums(LStream& stream) : LView(stream) {}

void CScrollerWithLinenums::SetShowLineNumbers(bool on) {
  if (on == show_line_numbers_) return;
  show_line_numbers_ = on;
  Refresh();
}

void CScrollerWithLinenums::SetHighlightLine(int32_t line) {
  if (line == highlight_line_) return;
  highlight_line_ = line;
  DrawMargin(true);
}

void CScrollerWithLinenums::SetCurrentLine(int32_t line) {
  if (line == current_line_) return;
  current_line_ = line;
  DrawMargin(true);
}

void CScrollerWithLinenums::SetDrawing(bool on) {
  drawing_off_ = !on;
  if (on && redraw_pending_) {
    redraw_pending_ = false;
    Refresh();
  }
}

gfx::FontMetrics CScrollerWithLinenums::TextMetrics() const {
  if (!text_) return {};
  gfx::TextState style = text_->TypingStyle();
  return FontsOfPane(this).Resolve(style.font, style.size, style.face).Metrics();
}

int32_t CScrollerWithLinenums::LineHeight() const { return std::max(1, TextMetrics().LineHeight()); }

os::Rect CScrollerWithLinenums::TextFrame() const {
  if (!text_ || !text_->TextPane()) return {};
  os::Rect r = text_->TextPane()->CalcPortFrameRect();
  return r.Offset(-image_location_.h, -image_location_.v);
}

std::string CScrollerWithLinenums::LineLabel(int32_t n) const {
  char label[24];
  if (editor_ && editor_->NumberingMode()) {
    std::snprintf(label, sizeof label, "%d:", n + 1);
  } else {
    std::snprintf(label, sizeof label, "[%d]", n);
  }
  return label;
}

int32_t CScrollerWithLinenums::MarginRightEdge() const {
  os::Rect frame = CalcLocalFrameRect();
  int32_t widest = 0;
  if (text_) {
    gfx::TextState style = text_->TypingStyle();
    char label[24];
    std::snprintf(label, sizeof label, "[%d]", text_->LineCount());
    widest = FontsOfPane(this).Resolve(style.font, style.size, style.face).TextWidth(label);
  }
  return frame.left + widest + (current_line_ >= 0 ? kIconPad : kMarginPad);
}

os::Rect CScrollerWithLinenums::MarginRect() const {
  os::Rect frame = CalcLocalFrameRect();
  return {frame.top, frame.left, frame.bottom - 15, TextFrame().left};
}

int32_t CScrollerWithLinenums::FirstBaseline(int32_t first_line) const {
  if (!text_) return 0;
  int32_t scroll = text_->TextPane() ? text_->TextPane()->GetScrollPosition().v : 0;
  return TextFrame().top + text_->TopMargin() + first_line * LineHeight() + TextMetrics().ascent - scroll;
}

bool CScrollerWithLinenums::InStopColumn(int32_t h) const {
  int32_t text_left = TextFrame().left;
  return h >= text_left - (current_line_ >= 0 ? 30 : 14) && h < text_left;
}

void CScrollerWithLinenums::VisibleLines(int32_t& first, int32_t& last) const {
  LView* pane = text_->TextPane();
  os::Rect tf = pane ? pane->CalcLocalFrameRect() : os::Rect{};
  first = text_->LineAtPoint({tf.left, tf.top});
  last = text_->LineAtPoint({tf.right - 1, tf.bottom - 1});
  if (last == text_->LineCount() - 1 && text_->EndsWithReturn()) last = text_->LineCount();
}

void CScrollerWithLinenums::DrawMargin(bool force) {
  if (!text_ || !text_->TextPane()) return;
  // The width first, shown or not (a text is loaded before its window
  // shows): the text moves so its right edge stays.
  LView* pane = text_->TextPane();
  const int32_t d = MarginRightEdge() - TextFrame().left;
  if (d != 0) {
    pane->MoveBy(d, 0, false);
    pane->ResizeFrameBy(-d, 0, false);
  }
  if (!IsVisible()) return;
  if (drawing_off_) {
    redraw_pending_ = true;
    return;
  }
  if (d != 0) {
    Refresh();
    return;
  }
  int32_t first = 0, last = 0;
  VisibleLines(first, last);
  if (text_->EndsWithReturn() && last == text_->LineCount()) force = true;
  int32_t baseline = FirstBaseline(first);
  int32_t size = text_->TypingStyle().size;
  if (size != font_size_ || baseline != first_baseline_) {
    force = true;
    font_size_ = size;
    first_baseline_ = baseline;
  }
  if (!force && IsEnabled() && first == first_drawn_ && last == last_drawn_) return;
  first_drawn_ = first;
  last_drawn_ = last;
  // The numbers run down to the text's bottom, past the grey.
  os::Rect margin = MarginRect();
  margin.bottom = std::max(margin.bottom, TextFrame().bottom);
  os::Point origin{margin.left, margin.top};
  LocalToPortPoint(origin);
  RefreshPortRect(margin.Offset(origin.h - margin.left, origin.v - margin.top));
}

void CScrollerWithLinenums::DrawIcon(gfx::Port& port, const gfx::Rect& r, bool dimmed) {
  if (!icon_loaded_) {
    icon_loaded_ = true;
    if (auto data = ResourceStore::Application().Find(OSType("cicn"), kCurrentLineIcon)) {
      icon_ = ColorIcon::Read(*data, true);
    }
  }
  if (icon_) {
    icon_->Plot(port, r, dimmed);
    return;
  }
  // No icon in the resources: an arrow of our own.
  port.PenNormal();
  port.RGBForeColor(dimmed ? Dimmed({0, 0x9999, 0}) : gfx::RGBColor{0, 0x9999, 0});
  int32_t l = r.left, t = r.top;
  port.PaintPoly({{l + 2, t + 5}, {l + 8, t + 5}, {l + 8, t + 1}, {l + 15, t + 8}, {l + 8, t + 15}, {l + 8, t + 11},
                  {l + 2, t + 11}, {l + 2, t + 5}});
}

void CScrollerWithLinenums::DrawSelf(gfx::Port& port) {
  if (!text_ || !text_->TextPane()) return;
  os::Rect margin = MarginRect();
  port.PenNormal();
  port.RGBForeColor(kMarginGrey);
  port.PaintRect(ToGfxRect(margin));
  if (text_->IsEmpty() || !show_line_numbers_) return;
  os::Rect tf = TextFrame();
  ClipScope clip(port, ToGfxRect({margin.top, margin.left, tf.bottom, margin.right}));
  icon_rect_ = {};
  bool dimmed = !IsActive() || !IsVisible() || !IsEnabled();
  gfx::FontMetrics m = TextMetrics();
  int32_t lh = LineHeight();
  int32_t first = 0, last = 0;
  VisibleLines(first, last);
  int32_t y0 = FirstBaseline(first);
  gfx::TextState style = text_->TypingStyle();
  os::Rect frame = CalcLocalFrameRect();
  for (int32_t n = first; n <= last + 1; ++n) {
    int32_t y = y0 + (n - first) * lh;
    if (n == current_line_) {
      int32_t top = y - m.ascent + (lh - kIconSize) / 2;
      icon_rect_ = {top, tf.left - 16, top + kIconSize, tf.left - 16 + 17};
      if (!icon_suppressed_) DrawIcon(port, ToGfxRect(icon_rect_), dimmed);
    }
    if (n == last + 1) break;
    port.SetTextState(style);
    port.TextMode(gfx::srcOr);
    gfx::RGBColor colour = n == highlight_line_ ? kRed : gfx::kBlack;
    port.RGBForeColor(dimmed ? Dimmed(colour) : colour);
    port.MoveTo(frame.left + 8, y);
    port.DrawString(LineLabel(n));
    if (editor_ && editor_->IsStopLine(n)) {
      int32_t s = lh > 6 ? 7 : lh - 2;
      int32_t k = lh > 6 ? 7 : 16 - lh;
      int32_t left = tf.left + k / 2 - (current_line_ >= 0 ? 30 : 14);
      int32_t bottom = y + m.descent - (lh - s) / 2;
      port.PenNormal();
      port.RGBForeColor(dimmed ? Dimmed(kRed) : kRed);
      port.PaintOval({bottom - s, left, bottom, left + s});
    }
  }
}

bool CScrollerWithLinenums::WheelMoved(int32_t notches_h, int32_t notches_v) {
  LView* pane = text_ ? text_->TextPane() : nullptr;
  return pane && pane->WheelMoved(notches_h, notches_v);
}

void CScrollerWithLinenums::ClickSelf(const SMouseDownEvent& event) {
  if (!IsVisible() || !IsEnabled()) return;
  if (!text_ || !text_->TextPane() || (editor_ && editor_->NumberingMode())) {
    LView::ClickSelf(event);
    return;
  }
  os::Point p = event.whereLocal;
  if (current_line_ >= 0 && icon_rect_.Contains(p)) {
    DragIcon(event);
    return;
  }
  if (InStopColumn(p.h)) {
    os::Point at = event.wherePort;
    text_->TextPane()->PortToLocalPoint(at);
    at.h = text_->TextPane()->CalcLocalFrameRect().left;
    int32_t line = text_->LineAtPoint(at);
    if (editor_ && line >= 1 && line < text_->LineCount()) {
      editor_->ToggleStop(line);
      DrawMargin(true);
    }
    return;
  }
  LView::ClickSelf(event);
}

void CScrollerWithLinenums::DragIcon(const SMouseDownEvent& event) {
  LView* pane = text_->TextPane();
  int32_t lowest = text_->LineStart(1);
  auto follow = [&](os::Point port_point) {
    os::Point at = port_point;
    pane->PortToLocalPoint(at);
    int32_t offset = std::max(text_->OffsetAtPoint(at), lowest);
    int32_t candidate = text_->LineOfOffset(offset);
    bool past_end = false;
    if (offset == text_->TextLength() && candidate + 1 == text_->LineCount()) {
      candidate = text_->LineCount();
      past_end = true;
    }
    if (candidate == current_line_) return;
    icon_suppressed_ = true;
    text_->ShowOffset(offset + (past_end ? 1 : 0));
    icon_suppressed_ = false;
    current_line_ = candidate;
    DrawMargin(true);
    if (LApplication* app = LApplication::Current()) app->UpdateWindows();
  };
  os::Event moved;
  while (os::MouseButtonDown() && os::WaitMouseEvent(moved, 10000)) {
    os::Point port = moved.global;
    GlobalToPortPoint(port);
    follow(port);
    if (moved.kind == os::EventKind::MouseUp) break;
  }
  if (line_field_) line_field_->SetSpinValue(current_line_);
  if (debugger_) debugger_->SetDraggedLine(current_line_);
}

void CScrollerWithLinenums::AdjustMouseSelf(os::Point port_point, const os::Event& event) {
  os::Point local = port_point;
  PortToLocalPoint(local);
  if (current_line_ >= 0 && icon_rect_.Contains(local)) {
    ShowCursorCode(kGrabCursor);
  } else {
    LView::AdjustMouseSelf(port_point, event);
  }
}

}  // namespace zelk
