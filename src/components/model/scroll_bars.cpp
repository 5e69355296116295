// The scroll-bar mix-in and the scroller view.
#include "components/model/scroll_bars.h"

#include <algorithm>
#include <cstdlib>

#include "host/resources/stream.h"
#include "platform/framework/theme_painter.h"
#include "platform/framework/window.h"

namespace zelk {

namespace {

// (x + u - 1) / u with truncating division, as the bar units are counted.
int32_t CeilUnits(int32_t x, int32_t u) { return (x + u - 1) / u; }

// Sets a bar's maximum, value and view size for one direction of the
// owner, hiding it when there is nothing to scroll and auto-hide asks so.
void FitBar(LScrollBar* bar, int32_t position, int32_t image, int32_t frame, int32_t unit, bool auto_hide) {
  unit = std::max(unit, 1);
  int32_t amount = std::abs(position);
  int32_t beyond = image - position - frame;
  if (beyond > 0) amount = position >= 0 ? amount + beyond : std::max(amount, beyond);
  int32_t maximum = amount >= 1 ? CeilUnits(amount, unit) : 0;
  int32_t value = position > 0 ? CeilUnits(position, unit) : 0;
  if (maximum == 0 && value == 0 && auto_hide) {
    bar->Hide();
    return;
  }
  if (!bar->GetOwnVisible()) bar->Show();
  bar->SetMaxValue(maximum);
  bar->SetValue(value);
  bar->SetViewSize(CeilUnits(frame, unit));
}

}  // namespace

CScrollBars::CScrollBars(LView* owner) : owner_(owner) {}

CScrollBars* CScrollBars::SetOwnerPane(LView* pane) {
  owner_ = pane;
  return this;
}

void CScrollBars::CreateScrollBars(int16_t horizontal_left, int16_t horizontal_right_inset, bool vertical_auto_hide,
                                   int16_t vertical_top, int16_t vertical_bottom_inset, bool horizontal_auto_hide,
                                   bool live_tracking) {
  LView* container = BarContainer();
  if (!container) return;
  vertical_auto_hide_ = vertical_auto_hide;
  horizontal_auto_hide_ = horizontal_auto_hide;
  bar_width_ = int16_t(ThemePainter::kScrollBarThickness);
  overlap_ = 0;
  if (horizontal_right_inset == -1) horizontal_right_inset = vertical_top < 0 ? 0 : bar_width_;
  if (vertical_bottom_inset == -1) vertical_bottom_inset = horizontal_left < 0 ? 0 : bar_width_;
  int32_t fw = container->GetFrameWidth(), fh = container->GetFrameHeight();
  if (horizontal_left >= 0) {
    auto* bar = new LScrollBar(false, live_tracking);
    bar->SetPaneID(-3);
    bar->SetStaysInFrame(container == owner_);
    bar->PutInside(container);
    bar->PlaceInSuperFrameAt(horizontal_left - overlap_, fh - bar_width_, false);
    bar->ResizeFrameTo(fw - horizontal_left - horizontal_right_inset + 2 * overlap_, bar_width_, false);
    bar->SetFrameBinding({true, false, true, true});
    horizontal_bar_ = bar;
    horizontal_in_use_ = true;
    bar->AddListener(this);
    if (horizontal_auto_hide_) bar->Hide();
  }
  if (vertical_top >= 0) {
    auto* bar = new LScrollBar(true, live_tracking);
    bar->SetPaneID(-4);
    bar->SetStaysInFrame(container == owner_);
    bar->PutInside(container);
    bar->PlaceInSuperFrameAt(fw - bar_width_, vertical_top - overlap_, false);
    bar->ResizeFrameTo(bar_width_, fh - vertical_top - vertical_bottom_inset + 2 * overlap_, false);
    bar->SetFrameBinding({false, true, true, true});
    vertical_bar_ = bar;
    vertical_in_use_ = true;
    bar->AddListener(this);
    if (vertical_auto_hide_) bar->Hide();
  }
}

os::Rect CScrollBars::ContentRect(bool border) const {
  os::Rect r = owner_->CalcLocalFrameRect();
  if (VerticalShown()) r.right -= vertical_bar_->GetFrameWidth();
  if (HorizontalShown()) r.bottom -= horizontal_bar_->GetFrameHeight();
  if (border) r = {r.top + 1, r.left + 1, r.bottom - 1, r.right - 1};
  return r;
}

void CScrollBars::ShiftForBorder(int32_t d) {
  if (d == 0) return;
  if (horizontal_bar_) {
    horizontal_bar_->MoveBy(d, -d, true);
    horizontal_bar_->ResizeFrameBy(-2 * d, 0, true);
  }
  if (vertical_bar_) {
    vertical_bar_->MoveBy(-d, d, true);
    vertical_bar_->ResizeFrameBy(0, -2 * d, true);
  }
}

bool CScrollBars::VerticalShown() const {
  return vertical_bar_ && vertical_in_use_ && vertical_bar_->GetOwnVisible();
}

bool CScrollBars::HorizontalShown() const {
  return horizontal_bar_ && horizontal_in_use_ && horizontal_bar_->GetOwnVisible();
}

void CScrollBars::UpdateScrollBars() {
  if (busy_ || !owner_) return;
  os::Point unit = owner_->GetScrollUnit();
  os::Point position = owner_->GetScrollPosition();
  int32_t fw = owner_->GetFrameWidth(), fh = owner_->GetFrameHeight();
  int32_t iw = owner_->GetImageWidth(), ih = owner_->GetImageHeight();
  if (vertical_in_use_ && vertical_bar_) FitBar(vertical_bar_, position.v, ih, fh, unit.v, vertical_auto_hide_);
  if (horizontal_in_use_ && horizontal_bar_) {
    int32_t width = VerticalShown() ? fw - bar_width_ : fw;
    FitBar(horizontal_bar_, position.h, iw, width, unit.h, horizontal_auto_hide_);
  }
  if (vertical_in_use_ && vertical_bar_) {
    int32_t height = HorizontalShown() ? fh - bar_width_ : fh;
    FitBar(vertical_bar_, position.v, ih, height, unit.v, vertical_auto_hide_);
  }
}

void CScrollBars::GetAutoHide(bool& horizontal, bool& vertical) const {
  horizontal = horizontal_auto_hide_;
  vertical = vertical_auto_hide_;
}

void CScrollBars::SetAutoHide(bool horizontal, bool vertical) {
  if (horizontal == horizontal_auto_hide_ && vertical == vertical_auto_hide_) return;
  horizontal_auto_hide_ = horizontal;
  vertical_auto_hide_ = vertical;
  UpdateScrollBars();
}

void CScrollBars::FitToWindow(bool inset, LPane* pane) {
  int32_t s = inset ? 1 : 0;
  os::Rect grow;
  if (auto* window = dynamic_cast<LWindow*>(pane)) grow = window->GetGrowBoxRect();
  if (vertical_bar_) {
    os::Rect bar = vertical_bar_->CalcPortFrameRect();
    if (!grow.IsEmpty() && !bar.Intersect(grow).IsEmpty() && bar.top < grow.top) {
      vertical_bar_->ResizeFrameTo(bar.Width(), grow.top - bar.top - s + 2 * overlap_, true);
    }
  }
  if (horizontal_bar_) {
    os::Rect bar = horizontal_bar_->CalcPortFrameRect();
    if (vertical_in_use_ && vertical_bar_) {
      int32_t width = vertical_bar_->CalcPortFrameRect().left - bar.left - s;
      horizontal_bar_->ResizeFrameTo(std::max(width, 0), bar.Height(), true);
    } else if (!grow.IsEmpty() && !bar.Intersect(grow).IsEmpty() && bar.left < grow.left) {
      horizontal_bar_->ResizeFrameTo(grow.left - bar.left - s + 2 * overlap_, bar.Height(), true);
    }
  }
}

int32_t CScrollBars::GetScrollBars() const {
  return (horizontal_in_use_ ? 1 : 0) | (vertical_in_use_ ? 2 : 0);
}

int32_t CScrollBars::SetScrollBars(int32_t which) {
  if (!vertical_bar_ || !horizontal_bar_ || !owner_) return which;
  bool vertical = which == 2 || which == 3;
  bool horizontal = which == 1 || which == 3;
  if (vertical == vertical_in_use_ && horizontal == horizontal_in_use_) return which;
  vertical_in_use_ = vertical;
  horizontal_in_use_ = horizontal;
  if (!vertical) vertical_bar_->Hide();
  if (!horizontal) horizontal_bar_->Hide();
  os::Rect v = vertical_bar_->CalcPortFrameRect();
  os::Rect h = horizontal_bar_->CalcPortFrameRect();
  if (horizontal) {
    int32_t right = vertical ? v.left : v.right;
    horizontal_bar_->ResizeFrameTo(std::max(right - h.left, 0), h.Height(), true);
  }
  if (vertical) {
    int32_t bottom = horizontal ? h.top : h.bottom;
    vertical_bar_->ResizeFrameTo(v.Width(), std::max(bottom - v.top, 0), true);
  }
  owner_->Refresh();
  UpdateScrollBars();
  return which;
}

void CScrollBars::ListenToMessage(MessageT message, void* parameter) {
  auto* m = static_cast<ScrollBarMessage*>(parameter);
  if (!m || (m->bar != vertical_bar_ && m->bar != horizontal_bar_)) return;
  if (message == message::kScrollBarPart) {
    if (m->part == scroll_part::kThumb) {
      ScrollToBarValue(m->bar, m->value);
    } else if (m->bar == horizontal_bar_) {
      HorzPartAction(m->part);
    } else {
      VertPartAction(m->part);
    }
  } else if (message == message::kScrollBarThumbDone) {
    ScrollToBarValue(m->bar, m->bar->GetValue());
    UpdateScrollBars();
  }
}

void CScrollBars::PartAction(LScrollBar* bar, bool vertical, int16_t part) {
  if (!bar || !owner_ || !(vertical ? vertical_in_use_ : horizontal_in_use_)) return;
  os::Point units = owner_->GetScrollUnit();
  int32_t unit = std::max(vertical ? units.v : units.h, 1);
  int32_t frame = vertical ? owner_->GetFrameHeight() : owner_->GetFrameWidth();
  int32_t delta;
  switch (part) {
    case scroll_part::kUpArrow: delta = -1; break;
    case scroll_part::kDownArrow: delta = 1; break;
    case scroll_part::kPageUp: delta = std::min(1 - frame / unit, -1); break;
    case scroll_part::kPageDown: delta = std::max(frame / unit - 1, 1); break;
    default: return;
  }
  bool was_busy = busy_;
  busy_ = true;
  bar->IncrementValue(delta);
  if (vertical) {
    ScrollOwnerPinnedBy(0, delta * unit);
  } else {
    ScrollOwnerPinnedBy(delta * unit, 0);
  }
  busy_ = was_busy;
}

void CScrollBars::VertPartAction(int16_t part) { PartAction(vertical_bar_, true, part); }

void CScrollBars::HorzPartAction(int16_t part) { PartAction(horizontal_bar_, false, part); }

void CScrollBars::ScrollToBarValue(LScrollBar* bar, int32_t value) {
  if (!owner_ || !bar) return;
  os::Point unit = owner_->GetScrollUnit();
  os::Point position = owner_->GetScrollPosition();
  if (bar == horizontal_bar_) position.h = value * std::max(unit.h, 1);
  if (bar == vertical_bar_) position.v = value * std::max(unit.v, 1);
  bool was_busy = busy_;
  busy_ = true;
  ScrollOwnerPinnedTo(position.h, position.v);
  busy_ = was_busy;
}

int32_t CScrollBars::WheelLine(bool vertical) const {
  // A view that scrolls by pixels moves as far as a line of text would.
  constexpr int32_t kPixelViewLine = 16;
  const os::Point unit = owner_ ? owner_->GetScrollUnit() : os::Point{1, 1};
  if (vertical) return unit.v > 1 ? unit.v : kPixelViewLine;
  // Sideways a list's unit is its whole width: a line is a few characters.
  return unit.h > 1 ? std::min(unit.h, kPixelViewLine) : kPixelViewLine;
}

bool CScrollBars::ScrollByWheel(int32_t notches_h, int32_t notches_v) {
  if (!owner_) return false;
  // An axis scrolls where the image is larger than the frame, with a bar
  // or without one.
  const bool vertical = notches_v != 0 && owner_->GetImageHeight() > owner_->GetFrameHeight();
  const bool horizontal = notches_h != 0 && owner_->GetImageWidth() > owner_->GetFrameWidth();
  if (!vertical && !horizontal) return false;
  // Away from the user shows what lies above: the image moves down.
  const int64_t dv = vertical ? -int64_t(notches_v) * kWheelLines * WheelLine(true) : 0;
  const int64_t dh = horizontal ? int64_t(notches_h) * kWheelLines * WheelLine(false) : 0;
  bool was_busy = busy_;
  busy_ = true;
  ScrollOwnerPinnedBy(int32_t(std::clamp<int64_t>(dh, -INT32_MAX / 2, INT32_MAX / 2)),
                      int32_t(std::clamp<int64_t>(dv, -INT32_MAX / 2, INT32_MAX / 2)));
  busy_ = was_busy;
  UpdateScrollBars();
  return true;
}

void CScrollBars::ScrollOwnerPinnedBy(int32_t dh, int32_t dv) {
  if (owner_) owner_->ScrollPinnedImageBy(dh, dv, true);
}

void CScrollBars::ScrollOwnerPinnedTo(int32_t h, int32_t v) {
  if (!owner_) return;
  os::Point now = owner_->GetScrollPosition();
  owner_->ScrollPinnedImageBy(h - now.h, v - now.v, true);
}

// ----- CScrollerView

CScrollerView::CScrollerView() : CScrollBars(nullptr) {}

CScrollerView::CScrollerView(LStream& stream) : LView(stream), CScrollBars(nullptr) {
  for (int16_t& place : bar_places_) place = stream.ReadS16();
  scrolled_id_ = stream.ReadS32();
}

void CScrollerView::FinishCreateSelf() {
  LView* scrolled = nullptr;
  for (LPane* pane : GetSubPanes()) {
    auto* view = dynamic_cast<LView*>(pane);
    if (view && (scrolled_id_ == 0 || view->GetPaneID() == scrolled_id_)) {
      scrolled = view;
      break;
    }
  }
  CreateScrollBars(bar_places_[0], bar_places_[1], false, bar_places_[2], bar_places_[3], false, true);
  if (scrolled) InstallView(scrolled);
}

void CScrollerView::InstallView(LView* scrolled) {
  SetOwnerPane(scrolled);
  UpdateScrollBars();
}

void CScrollerView::ResizeFrameBy(int32_t dw, int32_t dh, bool refresh) {
  LView::ResizeFrameBy(dw, dh, refresh);
  UpdateScrollBars();
}

}  // namespace zelk
