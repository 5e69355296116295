// Scroll bars: parts, drawing and mouse tracking.
#include "platform/framework/scroll_bar.h"

#include <algorithm>

#include "platform/framework/application.h"
#include "platform/framework/theme_painter.h"
#include "platform/os/clock.h"
#include "platform/os/event_loop.h"

namespace zelk {

namespace {

gfx::Rect ToGfx(const os::Rect& r) { return {r.top, r.left, r.bottom, r.right}; }

void UpdateAllWindows() {
  if (LApplication* app = LApplication::Current()) app->UpdateWindows();
}

}  // namespace

LScrollBar::LScrollBar(bool vertical, bool live_tracking) : vertical_(vertical), live_tracking_(live_tracking) {}

void LScrollBar::SetViewSize(int32_t size) {
  if (size == view_size_) return;
  view_size_ = size;
  Refresh();
}

int16_t LScrollBar::FindPart(os::Point local) const {
  os::Rect r = CalcLocalFrameRect();
  if (!r.Contains(local)) return scroll_part::kNone;
  int32_t thickness = vertical_ ? r.Width() : r.Height();
  int32_t along = vertical_ ? local.v - r.top : local.h - r.left;
  int32_t length = vertical_ ? r.Height() : r.Width();
  if (along < thickness) return scroll_part::kUpArrow;
  if (along >= length - thickness) return scroll_part::kDownArrow;
  gfx::Rect thumb = ThemePainter::ScrollThumbRect(ToGfx(r), vertical_, value_, min_, max_);
  if (thumb.IsEmpty()) return scroll_part::kNone;
  int32_t thumb_start = vertical_ ? thumb.top - r.top : thumb.left - r.left;
  int32_t thumb_end = vertical_ ? thumb.bottom - r.top : thumb.right - r.left;
  if (along < thumb_start) return scroll_part::kPageUp;
  if (along >= thumb_end) return scroll_part::kPageDown;
  return scroll_part::kThumb;
}

void LScrollBar::DrawSelf(gfx::Port& port) {
  int32_t pressed = pressed_part_ == scroll_part::kUpArrow     ? 1
                    : pressed_part_ == scroll_part::kDownArrow ? 2
                    : pressed_part_ == scroll_part::kThumb     ? 3
                                                               : 0;
  ThemeState state{IsEnabled(), IsActive(), pressed != 0, false, IsHot()};
  ThemePainter::DrawScrollBar(port, ToGfx(CalcLocalFrameRect()), vertical_, value_, min_, max_, pressed, state);
}

void LScrollBar::AdaptToSuperScroll(int32_t dh, int32_t dv) {
  if (!stays_in_frame_) LControl::AdaptToSuperScroll(dh, dv);
}

void LScrollBar::BroadcastPart(int16_t part) {
  ScrollBarMessage m{this, part, value_};
  BroadcastMessage(message::kScrollBarPart, &m);
}

int32_t LScrollBar::ValueAtThumbPosition(os::Point local, int32_t grab_offset) const {
  os::Rect r = CalcLocalFrameRect();
  int32_t thickness = vertical_ ? r.Width() : r.Height();
  int32_t length = vertical_ ? r.Height() : r.Width();
  int32_t travel = length - 3 * thickness;  // the track less the thumb
  if (travel <= 0 || max_ <= min_) return value_;
  int32_t along = (vertical_ ? local.v - r.top : local.h - r.left) - grab_offset - thickness;
  int64_t span = int64_t(max_) - min_;
  int64_t value = min_ + (int64_t(std::clamp(along, 0, travel)) * span + travel / 2) / travel;
  return int32_t(value);
}

void LScrollBar::ClickSelf(const SMouseDownEvent& event) {
  if (!IsEnabled() || max_ <= min_) return;
  int16_t part = FindPart(event.whereLocal);
  if (part == scroll_part::kNone) return;
  os::Event moved;
  pressed_part_ = part;
  Refresh();
  if (part == scroll_part::kThumb) {
    os::Rect r = CalcLocalFrameRect();
    gfx::Rect thumb = ThemePainter::ScrollThumbRect(ToGfx(r), vertical_, value_, min_, max_);
    int32_t grab = vertical_ ? event.whereLocal.v - thumb.top : event.whereLocal.h - thumb.left;
    while (os::MouseButtonDown() && os::WaitMouseEvent(moved, 10000)) {
      os::Point local = moved.global;
      GlobalToPortPoint(local);
      PortToLocalPoint(local);
      int32_t value = ValueAtThumbPosition(local, grab);
      if (value != value_) {
        SetValue(value);
        if (live_tracking_) BroadcastPart(scroll_part::kThumb);
        UpdateAllWindows();
      }
      if (moved.kind == os::EventKind::MouseUp) break;
    }
    pressed_part_ = scroll_part::kNone;
    Refresh();
    ScrollBarMessage m{this, scroll_part::kThumb, value_};
    BroadcastMessage(message::kScrollBarThumbDone, &m);
    return;
  }
  // Arrows and page areas act at once and again while held inside.
  bool inside = true;
  BroadcastPart(part);
  UpdateAllWindows();
  while (os::MouseButtonDown()) {
    if (os::WaitMouseEvent(moved, kRepeatDelay)) {
      os::Point local = moved.global;
      GlobalToPortPoint(local);
      PortToLocalPoint(local);
      inside = FindPart(local) == part;
      if (moved.kind == os::EventKind::MouseUp) break;
    } else if (inside) {
      BroadcastPart(part);
      UpdateAllWindows();
    }
  }
  pressed_part_ = scroll_part::kNone;
  Refresh();
}

}  // namespace zelk
