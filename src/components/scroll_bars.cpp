// Scroll bars: the bar pane and the mix-in of scrolling controls.
#include "components/scroll_bars.h"

#include <algorithm>
#include <cstdlib>

#include "platform/framework/application.h"
#include "platform/framework/theme_painter.h"
#include "platform/framework/window.h"
#include "platform/os/event_loop.h"

namespace zelk {

namespace {

gfx::Rect ToGfx(const os::Rect& r) { return {r.top, r.left, r.bottom, r.right}; }

// Ticks between the repeats of an arrow or page area held down.
constexpr uint32_t kRepeatMilliseconds = 100;

// ceil(x / u) with truncating division, as the bar ranges count units.
int32_t UnitsUp(int64_t x, int32_t u) { return static_cast<int32_t>((x + u - 1) / u); }

}  // namespace

// ----- LScrollBar

LScrollBar::LScrollBar(int32_t width, int32_t height, bool live_tracking) : live_tracking_(live_tracking) {
  frame_width_ = width;
  frame_height_ = height;
}

void LScrollBar::RememberPlace() {
  os::Point super = super_view_ ? super_view_->GetFrameLocation() : os::Point{};
  place_in_super_ = {frame_location_.h - super.h, frame_location_.v - super.v};
}

void LScrollBar::AdaptToSuperScroll(int32_t dh, int32_t dv) {
  if (!super_view_) {
    LControl::AdaptToSuperScroll(dh, dv);
    return;
  }
  os::Point super = super_view_->GetFrameLocation();
  frame_location_ = {super.h + place_in_super_.h, super.v + place_in_super_.v};
}

int16_t LScrollBar::FindPart(os::Point local) const {
  os::Rect frame = CalcLocalFrameRect();
  if (!frame.Contains(local)) return 0;
  bool vertical = IsVertical();
  int32_t thickness = vertical ? frame.Width() : frame.Height();
  int32_t along = vertical ? local.v - frame.top : local.h - frame.left;
  int32_t length = vertical ? frame.Height() : frame.Width();
  if (along < thickness) return scroll_part::kUpButton;
  if (along >= length - thickness) return scroll_part::kDownButton;
  gfx::Rect thumb = ThemePainter::ScrollThumbRect(ToGfx(frame), vertical, value_, min_, max_);
  if (thumb.IsEmpty()) return 0;
  int32_t thumb_start = vertical ? thumb.top - frame.top : thumb.left - frame.left;
  int32_t thumb_end = vertical ? thumb.bottom - frame.top : thumb.right - frame.left;
  if (along < thumb_start) return scroll_part::kPageUp;
  if (along >= thumb_end) return scroll_part::kPageDown;
  return scroll_part::kThumb;
}

void LScrollBar::DrawSelf(gfx::Port& port) {
  ThemeState state;
  state.enabled = IsEnabled();
  state.active = IsActive();
  int32_t pressed = pressed_part_ == scroll_part::kUpButton     ? 1
                    : pressed_part_ == scroll_part::kDownButton ? 2
                    : pressed_part_ == scroll_part::kThumb      ? 3
                                                                : 0;
  ThemePainter::DrawScrollBar(port, ToGfx(CalcLocalFrameRect()), IsVertical(), value_, min_, max_, pressed, state);
}

void LScrollBar::Report(int16_t part) {
  SScrollBarPart what{this, part, value_};
  BroadcastMessage(scroll_message::kPartClicked, &what);
}

void LScrollBar::ClickSelf(const SMouseDownEvent& event) {
  int16_t part = FindPart(event.whereLocal);
  if (part == 0 || max_ <= min_) return;
  if (part == scroll_part::kThumb) {
    TrackThumb(event);
    return;
  }
  pressed_part_ = part;
  Refresh();
  Report(part);
  // Held down, the part repeats while the mouse stays over it.
  os::Event moved;
  os::Point local = event.whereLocal;
  while (os::MouseButtonDown()) {
    bool came = os::WaitMouseEvent(moved, kRepeatMilliseconds);
    if (came) {
      local = moved.global;
      GlobalToPortPoint(local);
      PortToLocalPoint(local);
      if (moved.kind == os::EventKind::MouseUp) break;
    } else if (FindPart(local) == part) {
      Report(part);
      if (LApplication* app = LApplication::Current()) app->UpdateWindows();
    }
  }
  pressed_part_ = 0;
  Refresh();
}

void LScrollBar::TrackThumb(const SMouseDownEvent& event) {
  os::Rect frame = CalcLocalFrameRect();
  bool vertical = IsVertical();
  int32_t thickness = vertical ? frame.Width() : frame.Height();
  int32_t length = vertical ? frame.Height() : frame.Width();
  int32_t travel = length - 3 * thickness;  // the track less the thumb
  int32_t start_value = value_;
  int32_t start = vertical ? event.whereLocal.v : event.whereLocal.h;
  pressed_part_ = scroll_part::kThumb;
  Refresh();
  os::Event moved;
  while (os::MouseButtonDown() && os::WaitMouseEvent(moved, 10000)) {
    os::Point local = moved.global;
    GlobalToPortPoint(local);
    PortToLocalPoint(local);
    int32_t along = (vertical ? local.v : local.h) - start;
    int64_t span = static_cast<int64_t>(max_) - min_;
    int32_t value = travel > 0 ? start_value + static_cast<int32_t>(along * span / travel) : start_value;
    value = std::clamp(value, min_, max_);
    if (value != value_) {
      SetValue(value);
      if (live_tracking_) {
        SScrollBarPart what{this, scroll_part::kThumb, value_};
        BroadcastMessage(scroll_message::kPartClicked, &what);
      }
      if (LApplication* app = LApplication::Current()) app->UpdateWindows();
    }
    if (moved.kind == os::EventKind::MouseUp) break;
  }
  pressed_part_ = 0;
  Refresh();
  BroadcastMessage(scroll_message::kThumbDragged, this);
}

// ----- CScrollBars

CScrollBars::CScrollBars(LView* owner) : owner_(owner) {}

void CScrollBars::CreateScrollBars(int16_t horz_left, int16_t horz_right_inset, bool vert_auto_hide, int16_t vert_top,
                                   int16_t vert_bottom_inset, bool horz_auto_hide, bool live_tracking) {
  if (!owner_) return;
  vert_auto_hide_ = vert_auto_hide;
  horz_auto_hide_ = horz_auto_hide;
  bar_width_ = ThemePainter::kScrollBarThickness;
  overlap_ = 0;
  if (horz_right_inset == -1) horz_right_inset = vert_top < 0 ? 0 : bar_width_;
  if (vert_bottom_inset == -1) vert_bottom_inset = horz_left < 0 ? 0 : bar_width_;
  int32_t fw = owner_->GetFrameWidth(), fh = owner_->GetFrameHeight();
  if (horz_left >= 0) {
    auto* bar = new LScrollBar(fw - horz_left - horz_right_inset + 2 * overlap_, bar_width_, live_tracking);
    bar->SetPaneID(-3);
    owner_->AddSubPane(bar);
    bar->SetFrameBinding({true, false, true, true});
    bar->PlaceInSuperFrameAt(horz_left - overlap_, fh - bar_width_, false);
    bar->RememberPlace();
    horz_bar_ = bar;
    horz_in_use_ = true;
    bar->AddListener(this);
    if (horz_auto_hide_) bar->Hide();
  }
  if (vert_top >= 0) {
    auto* bar = new LScrollBar(bar_width_, fh - vert_top - vert_bottom_inset + 2 * overlap_, live_tracking);
    bar->SetPaneID(-4);
    owner_->AddSubPane(bar);
    bar->SetFrameBinding({false, true, true, true});
    bar->PlaceInSuperFrameAt(fw - bar_width_, vert_top - overlap_, false);
    bar->RememberPlace();
    vert_bar_ = bar;
    vert_in_use_ = true;
    bar->AddListener(this);
    if (vert_auto_hide_) bar->Hide();
  }
}

bool CScrollBars::VerticalShown() const { return vert_bar_ && vert_bar_->GetOwnVisible(); }
bool CScrollBars::HorizontalShown() const { return horz_bar_ && horz_bar_->GetOwnVisible(); }

os::Rect CScrollBars::ContentRect(bool border) const {
  os::Rect r = owner_->CalcLocalFrameRect();
  if (VerticalShown()) r.right -= vert_bar_->GetFrameWidth();
  if (HorizontalShown()) r.bottom -= horz_bar_->GetFrameHeight();
  if (border) r = {r.top + 1, r.left + 1, r.bottom - 1, r.right - 1};
  return r;
}

void CScrollBars::UpdateBar(LScrollBar* bar, bool auto_hide, int32_t position, int32_t image, int32_t frame,
                            int32_t unit) {
  if (unit <= 0) unit = 1;
  int64_t a = std::abs(static_cast<int64_t>(position));
  int64_t e = static_cast<int64_t>(image) - position - frame;
  if (e > 0) a = position >= 0 ? a + e : std::max(a, e);
  int32_t maximum = a >= 1 ? UnitsUp(a, unit) : 0;
  int32_t value = position > 0 ? UnitsUp(position, unit) : 0;
  if (maximum == 0 && value == 0 && auto_hide) {
    bar->Hide();
    return;
  }
  if (!bar->GetOwnVisible()) bar->Show();
  bar->SetMaxValue(maximum);
  bar->SetValue(value);
  bar->SetViewSize(UnitsUp(std::max(frame, 0), unit));
}

void CScrollBars::UpdateScrollBars() {
  if (busy_ || !owner_) return;
  os::Point unit = owner_->GetScrollUnit();
  os::Point position = owner_->GetScrollPosition();
  int32_t fw = owner_->GetFrameWidth(), fh = owner_->GetFrameHeight();
  int32_t iw = owner_->GetImageWidth(), ih = owner_->GetImageHeight();
  if (vert_in_use_ && vert_bar_) UpdateBar(vert_bar_, vert_auto_hide_, position.v, ih, fh, unit.v);
  if (horz_in_use_ && horz_bar_) {
    int32_t width = fw - (vert_in_use_ && VerticalShown() ? bar_width_ : 0);
    UpdateBar(horz_bar_, horz_auto_hide_, position.h, iw, width, unit.h);
  }
  if (vert_in_use_ && vert_bar_) {
    int32_t height = fh - (horz_in_use_ && HorizontalShown() ? bar_width_ : 0);
    UpdateBar(vert_bar_, vert_auto_hide_, position.v, ih, height, unit.v);
  }
}

void CScrollBars::GetAutoHide(bool& horizontal, bool& vertical) const {
  horizontal = horz_auto_hide_;
  vertical = vert_auto_hide_;
}

void CScrollBars::SetAutoHide(bool horizontal, bool vertical) {
  if (horizontal == horz_auto_hide_ && vertical == vert_auto_hide_) return;
  horz_auto_hide_ = horizontal;
  vert_auto_hide_ = vertical;
  UpdateScrollBars();
}

void CScrollBars::ListenToMessage(MessageT message, void* parameter) {
  switch (message) {
    case scroll_message::kPartClicked: {
      auto* what = static_cast<SScrollBarPart*>(parameter);
      if (!what) return;
      if (what->part == scroll_part::kThumb) {
        ScrollToBarValue(what->bar, what->value);
      } else if (what->bar == horz_bar_) {
        HorzPartAction(what->part);
      } else if (what->bar == vert_bar_) {
        VertPartAction(what->part);
      }
      break;
    }
    case scroll_message::kThumbDragged: {
      auto* bar = static_cast<LScrollBar*>(parameter);
      if (bar != horz_bar_ && bar != vert_bar_) return;
      ScrollToBarValue(bar, bar->GetValue());
      UpdateScrollBars();
      break;
    }
    case 203:
      UpdateScrollBars();
      break;
    default:
      break;
  }
}

void CScrollBars::PartAction(LScrollBar* bar, bool in_use, int16_t part, bool vertical) {
  if (!bar || !owner_ || !in_use) return;
  os::Point units = owner_->GetScrollUnit();
  int32_t unit = std::max(1, vertical ? units.v : units.h);
  int32_t frame = vertical ? owner_->GetFrameHeight() : owner_->GetFrameWidth();
  int32_t delta;
  switch (part) {
    case scroll_part::kUpButton: delta = -1; break;
    case scroll_part::kDownButton: delta = 1; break;
    case scroll_part::kPageUp: delta = std::min(1 - frame / unit, -1); break;
    case scroll_part::kPageDown: delta = std::max(frame / unit - 1, 1); break;
    default: return;
  }
  bool was_busy = busy_;
  busy_ = true;
  bar->IncrementValue(delta);
  if (vertical) {
    owner_->ScrollPinnedImageBy(0, delta * unit, true);
  } else {
    owner_->ScrollPinnedImageBy(delta * unit, 0, true);
  }
  busy_ = was_busy;
}

void CScrollBars::VertPartAction(int16_t part) { PartAction(vert_bar_, vert_in_use_, part, true); }

void CScrollBars::HorzPartAction(int16_t part) { PartAction(horz_bar_, horz_in_use_, part, false); }

void CScrollBars::ScrollToBarValue(LScrollBar* bar, int32_t value) {
  if (!owner_ || !bar) return;
  os::Point units = owner_->GetScrollUnit();
  os::Point position = owner_->GetScrollPosition();
  os::Point wanted = position;
  if (bar == horz_bar_) wanted.h = value * units.h;
  if (bar == vert_bar_) wanted.v = value * units.v;
  bool was_busy = busy_;
  busy_ = true;
  owner_->ScrollPinnedImageBy(wanted.h - position.h, wanted.v - position.v, true);
  busy_ = was_busy;
}

void CScrollBars::FitToWindow(bool inset, LView* pane) {
  int32_t s = inset ? 1 : 0;
  os::Rect grow;
  if (auto* window = dynamic_cast<LWindow*>(pane)) {
    if (window->HasAttribute(window_attr::kResizable) || window->HasGrowBox()) {
      int32_t w = window->GetFrameWidth(), h = window->GetFrameHeight();
      grow = os::RectFromSize(w - bar_width_, h - bar_width_, bar_width_, bar_width_);
    }
  }
  if (vert_bar_) {
    os::Rect bar = vert_bar_->CalcPortFrameRect();
    if (!grow.IsEmpty() && !bar.Intersect(grow).IsEmpty() && bar.top < grow.top) {
      vert_bar_->ResizeFrameTo(bar.Width(), grow.top - bar.top - s + 2 * overlap_, true);
    }
  }
  if (horz_bar_) {
    os::Rect bar = horz_bar_->CalcPortFrameRect();
    if (vert_in_use_ && vert_bar_) {
      int32_t width = vert_bar_->CalcPortFrameRect().left - bar.left - s;
      horz_bar_->ResizeFrameTo(std::max(0, width), bar.Height(), true);
    } else if (!grow.IsEmpty() && !bar.Intersect(grow).IsEmpty() && bar.left < grow.left) {
      horz_bar_->ResizeFrameTo(grow.left - bar.left - s + 2 * overlap_, bar.Height(), true);
    }
  }
}

int32_t CScrollBars::GetScrollBars() const { return (horz_in_use_ ? 1 : 0) + (vert_in_use_ ? 2 : 0); }

int32_t CScrollBars::SetScrollBars(int32_t which) {
  if (!vert_bar_ || !horz_bar_ || !owner_) return which;
  bool vertical = which == 2 || which == 3;
  bool horizontal = which == 1 || which == 3;
  if (vertical == vert_in_use_ && horizontal == horz_in_use_) return which;
  vert_in_use_ = vertical;
  horz_in_use_ = horizontal;
  if (!vertical) vert_bar_->Hide();
  if (!horizontal) horz_bar_->Hide();
  os::Rect v = vert_bar_->CalcPortFrameRect();
  os::Rect h = horz_bar_->CalcPortFrameRect();
  if (horizontal) horz_bar_->ResizeFrameTo((vertical ? v.left : v.right) - h.left, h.Height(), true);
  if (vertical) vert_bar_->ResizeFrameTo(v.Width(), (horizontal ? h.top : h.bottom) - v.top, true);
  owner_->Refresh();
  UpdateScrollBars();
  return which;
}

void CScrollBars::ShiftForBorder(int32_t d) {
  if (d == 0) return;
  if (horz_bar_) {
    horz_bar_->MoveBy(d, -d, true);
    horz_bar_->ResizeFrameBy(-2 * d, 0, true);
  }
  if (vert_bar_) {
    vert_bar_->MoveBy(-d, d, true);
    vert_bar_->ResizeFrameBy(0, -2 * d, true);
  }
}

}  // namespace zelk
