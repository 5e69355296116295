// Progress bars, spin arrows, scroll bars and sliders.
#include "components/controls/range_controls.h"

#include <algorithm>

#include "components/model/form.h"
#include "platform/framework/application.h"
#include "platform/framework/window.h"
#include "platform/os/event_loop.h"

namespace zelk {

namespace {

gfx::Rect ToGfx(const os::Rect& r) { return {r.top, r.left, r.bottom, r.right}; }

// Milliseconds before an arrow held down repeats, and between repeats.
constexpr uint32_t kRepeatDelay = 300;
constexpr uint32_t kRepeatInterval = 60;

}  // namespace

TRangeControl::TRangeControl(TComponent* owner, int32_t width, int32_t height, MessageT message, int32_t max)
    : TSimpleControl(owner, width, height) {
  SetValueMessage(message);
  SetMaxValue(max);
}

void TRangeControl::ClickSelf(const SMouseDownEvent& event) {
  int16_t part = PartAt(event.whereLocal);
  if (part == part_code::kNone) return;
  pressed_part_ = part;
  Refresh();
  if (part == part_code::kThumb) {
    // The thumb follows the mouse; the value is taken at each move.
    os::Event moved;
    while (os::MouseButtonDown() && os::WaitMouseEvent(moved, 10000)) {
      os::Point p = moved.global;
      GlobalToPortPoint(p);
      PortToLocalPoint(p);
      TrackAction(part, ThumbValueAt(p));
      if (LApplication* app = LApplication::Current()) app->UpdateWindows();
      if (moved.kind == os::EventKind::MouseUp) break;
    }
  } else {
    // Arrows and page parts act at once, then repeat while held inside.
    TrackAction(part, LControl::GetValue());
    uint32_t wait = kRepeatDelay;
    os::Event moved;
    bool inside = true;
    while (os::MouseButtonDown()) {
      if (os::WaitMouseEvent(moved, wait)) {
        if (moved.kind == os::EventKind::MouseUp) break;
        os::Point p = moved.global;
        GlobalToPortPoint(p);
        PortToLocalPoint(p);
        inside = PartAt(p) == part;
        continue;
      }
      if (inside) TrackAction(part, LControl::GetValue());
      if (LApplication* app = LApplication::Current()) app->UpdateWindows();
      wait = kRepeatInterval;
    }
  }
  pressed_part_ = part_code::kNone;
  Refresh();
  EndTracking(part, true);
  if (clicked_form) clicked_form->SetControlTrackResult(true);
}

// ----- TProgressBar

TProgressBar::TProgressBar(TComponent* owner)
    : TRangeControl(owner, 150, 16, OSType("PROG"), 100) {}

void TProgressBar::DrawSelf(gfx::Port& port) {
  ThemePainter::DrawProgressBar(port, ToGfx(CalcLocalFrameRect()), LControl::GetValue(), GetMinValue(),
                                GetMaxValue(), CurrentThemeState());
  FirePaint();
}

// ----- TUpDown

TUpDown::TUpDown(TComponent* owner) : TRangeControl(owner, 13, 23, OSType("PROG"), 100) {}

void TUpDown::SetFrameworkValue(int32_t value) {
  bool allow = true;
  OnChanging.Fire(this, allow);
  if (!allow) return;
  LControl::SetValue(value);
}

void TUpDown::ArrowAction(int16_t part) {
  int32_t value = LControl::GetValue(), next = value;
  if (part == part_code::kUpArrow) {
    next = value + Increment;
    if (Wrap && next > GetMaxValue()) next = GetMinValue();
  } else if (part == part_code::kDownArrow) {
    next = value - Increment;
    if (Wrap && next < GetMinValue()) next = GetMaxValue();
  } else {
    return;
  }
  if (next == value) return;
  OnArrowClick.Fire(this, part == part_code::kUpArrow ? 1 : 0);
  SetFrameworkValue(next);
}

int16_t TUpDown::PartAt(os::Point local) const {
  os::Rect f = CalcLocalFrameRect();
  if (!f.Contains(local)) return part_code::kNone;
  return local.v < f.top + f.Height() / 2 ? part_code::kUpArrow : part_code::kDownArrow;
}

void TUpDown::DrawSelf(gfx::Port& port) {
  os::Rect f = CalcLocalFrameRect();
  int32_t mid = f.top + f.Height() / 2;
  ThemeState up = CurrentThemeState(), down = CurrentThemeState();
  up.pressed = pressed_part_ == part_code::kUpArrow;
  down.pressed = pressed_part_ == part_code::kDownArrow;
  ThemePainter::DrawPushButton(port, {f.top, f.left, mid, f.right}, "", up, false);
  ThemePainter::DrawPushButton(port, {mid, f.left, f.bottom, f.right}, "", down, false);
  gfx::RGBColor fore = port.ForeColor();
  port.RGBForeColor(IsEnabled() ? gfx::kBlack : gfx::RGBColor{0x9999, 0x9999, 0x9999});
  int32_t cx = f.left + f.Width() / 2;
  port.PaintPoly({{cx - 3, mid - 4}, {cx + 4, mid - 4}, {cx, mid - 8}});
  port.PaintPoly({{cx - 3, mid + 4}, {cx + 4, mid + 4}, {cx, mid + 8}});
  port.RGBForeColor(fore);
  FirePaint();
}

// ----- TScrollBar

TScrollBar::TScrollBar(TComponent* owner) : TRangeControl(owner, 150, 16, OSType("TSCL"), 100) {}

int32_t TScrollBar::SetPageSize(int32_t size) {
  if (size != page_size_) {
    page_size_ = size;
    Refresh();
  }
  return size;
}

void TScrollBar::SetParams(int32_t position, int32_t min, int32_t max) {
  SetMinValue(min);
  SetMaxValue(max);
  SetFrameworkValue(position);
}

void TScrollBar::TrackAction(int16_t part, int32_t value) {
  int32_t next = LControl::GetValue();
  switch (part) {
    case part_code::kUpArrow: next -= SmallChange; break;
    case part_code::kDownArrow: next += SmallChange; break;
    case part_code::kPageUp: next -= LargeChange; break;
    case part_code::kPageDown: next += LargeChange; break;
    default:
      // The thumb: it shows where it is dragged; the value is taken when
      // it is let go (no live tracking).
      thumb_value_ = value;
      Refresh();
      return;
  }
  SetFrameworkValue(next);
  OnScroll.Fire(this);
}

void TScrollBar::EndTracking(int16_t part, bool good) {
  if (good && part == part_code::kThumb) {
    SetFrameworkValue(thumb_value_);
    OnScroll.Fire(this);
  }
}

int16_t TScrollBar::PartAt(os::Point local) const {
  os::Rect f = CalcLocalFrameRect();
  if (!f.Contains(local)) return part_code::kNone;
  bool vertical = Vertical();
  int32_t thickness = vertical ? f.Width() : f.Height();
  int32_t along = vertical ? local.v - f.top : local.h - f.left;
  int32_t length = vertical ? f.Height() : f.Width();
  if (along < thickness) return part_code::kUpArrow;
  if (along >= length - thickness) return part_code::kDownArrow;
  gfx::Rect thumb = ThemePainter::ScrollThumbRect(ToGfx(f), vertical, LControl::GetValue(), GetMinValue(), GetMaxValue());
  int32_t thumb_from = vertical ? thumb.top - f.top : thumb.left - f.left;
  int32_t thumb_to = vertical ? thumb.bottom - f.top : thumb.right - f.left;
  if (thumb.IsEmpty()) return part_code::kNone;
  if (along < thumb_from) return part_code::kPageUp;
  if (along >= thumb_to) return part_code::kPageDown;
  return part_code::kThumb;
}

int32_t TScrollBar::ThumbValueAt(os::Point local) const {
  os::Rect f = CalcLocalFrameRect();
  bool vertical = Vertical();
  gfx::Rect thumb = ThemePainter::ScrollThumbRect(ToGfx(f), vertical, GetMinValue(), GetMinValue(), GetMaxValue());
  int32_t thickness = vertical ? f.Width() : f.Height();
  int32_t thumb_length = vertical ? thumb.Height() : thumb.Width();
  int32_t track = (vertical ? f.Height() : f.Width()) - 2 * thickness - thumb_length;
  if (track <= 0) return GetMinValue();
  int32_t along = (vertical ? local.v - f.top : local.h - f.left) - thickness - thumb_length / 2;
  int64_t span = static_cast<int64_t>(GetMaxValue()) - GetMinValue();
  int64_t value = GetMinValue() + (span * std::clamp(along, 0, track) + track / 2) / track;
  return static_cast<int32_t>(value);
}

void TScrollBar::DrawSelf(gfx::Port& port) {
  int32_t shown = pressed_part_ == part_code::kThumb ? thumb_value_ : LControl::GetValue();
  int32_t pressed = pressed_part_ == part_code::kUpArrow     ? 1
                    : pressed_part_ == part_code::kDownArrow ? 2
                    : pressed_part_ == part_code::kThumb     ? 3
                                                             : 0;
  ThemePainter::DrawScrollBar(port, ToGfx(CalcLocalFrameRect()), Vertical(), shown, GetMinValue(), GetMaxValue(),
                              pressed, CurrentThemeState());
  FirePaint();
}

// ----- TTrackBar

TTrackBar::TTrackBar(TComponent* owner) : TRangeControl(owner, 150, 30, OSType("TTRK"), 10) {}

void TTrackBar::TrackAction(int16_t part, int32_t value) {
  int32_t before = LControl::GetValue();
  int32_t next = value;
  if (part == part_code::kPageUp) next = value - PageSize.Get();
  if (part == part_code::kPageDown) next = value + PageSize.Get();
  SetFrameworkValue(next);
  if (LControl::GetValue() != before) OnChange.Fire(this);
}

void TTrackBar::EndTracking(int16_t part, bool good) {
  if (good && part == part_code::kThumb) OnChange.Fire(this);
}

int16_t TTrackBar::PartAt(os::Point local) const {
  os::Rect f = CalcLocalFrameRect();
  if (!f.Contains(local)) return part_code::kNone;
  bool vertical = Orientation == 0;
  int32_t knob = 11;
  int32_t length = (vertical ? f.Height() : f.Width()) - knob;
  int64_t span = std::max<int64_t>(1, static_cast<int64_t>(GetMaxValue()) - GetMinValue());
  int32_t offset = static_cast<int32_t>(length * (LControl::GetValue() - GetMinValue()) / span);
  int32_t along = vertical ? f.bottom - local.v : local.h - f.left;
  if (along < offset) return vertical ? part_code::kPageDown : part_code::kPageUp;
  if (along >= offset + knob) return vertical ? part_code::kPageUp : part_code::kPageDown;
  return part_code::kThumb;
}

int32_t TTrackBar::ThumbValueAt(os::Point local) const {
  os::Rect f = CalcLocalFrameRect();
  bool vertical = Orientation == 0;
  int32_t knob = 11;
  int32_t length = std::max(1, (vertical ? f.Height() : f.Width()) - knob);
  int32_t along = vertical ? f.bottom - local.v - knob / 2 : local.h - f.left - knob / 2;
  int64_t span = static_cast<int64_t>(GetMaxValue()) - GetMinValue();
  return static_cast<int32_t>(GetMinValue() + (span * std::clamp(along, 0, length) + length / 2) / length);
}

void TTrackBar::DrawSelf(gfx::Port& port) {
  ThemePainter::DrawSlider(port, ToGfx(CalcLocalFrameRect()), Orientation == 0, LControl::GetValue(), GetMinValue(),
                           GetMaxValue(), CurrentThemeState());
  FirePaint();
}

}  // namespace zelk
