// The spin edit and its arrows.
#include "components/controls/spin_edit.h"

#include <algorithm>
#include <climits>
#include <string>

#include "components/graphics/control_drawing.h"
#include "platform/gfx/port.h"

namespace zelk {

namespace {
constexpr gfx::RGBColor kArrowFace{0xEEEE, 0xEEEE, 0xEEEE};
constexpr gfx::RGBColor kArrowPressed{0xC8C8, 0xC8C8, 0xC8C8};
constexpr gfx::RGBColor kArrowFrame{0x7777, 0x7777, 0x7777};
constexpr int16_t kUpArrow = 20;
constexpr int16_t kDownArrow = 21;
}  // namespace

// ----- TCSpinEditArrows

TCSpinEditArrows::TCSpinEditArrows(int32_t value, int32_t min, int32_t max) {
  frame_width_ = 13;
  frame_height_ = 23;
  min_ = min;
  max_ = std::max(min, max);
  value_ = std::clamp(value, min_, max_);
}

TCSpinEditArrows::TCSpinEditArrows(LStream& stream) : LControl(stream) {
  // The arrows announce their value themselves, with the value itself.
  value_message_ = message::kNothing;
}

int16_t TCSpinEditArrows::FindHotSpot(os::Point local) const {
  os::Rect r = CalcLocalFrameRect();
  if (!r.Contains(local)) return 0;
  return local.v < r.top + r.Height() / 2 ? kUpArrow : kDownArrow;
}

bool TCSpinEditArrows::PointInHotSpot(os::Point local, int16_t hot_spot) const {
  return FindHotSpot(local) == hot_spot;
}

void TCSpinEditArrows::HotSpotResult(int16_t hot_spot) {
  int64_t wanted;
  if (hot_spot == kUpArrow) {
    wanted = int64_t(value_) + step;
  } else if (hot_spot == kDownArrow) {
    wanted = int64_t(value_) - step;
  } else {
    return;
  }
  SetValue(static_cast<int32_t>(std::clamp<int64_t>(wanted, min_, max_)));
  int32_t now = value_;
  BroadcastMessage(kLittleArrowsValue, &now);
}

void TCSpinEditArrows::HotSpotAction(int16_t hot_spot, bool inside, bool was_inside) {
  int16_t pressed = inside ? hot_spot : 0;
  if (pressed == pressed_arrow_) return;
  pressed_arrow_ = pressed;
  Refresh();
}

void TCSpinEditArrows::DrawSelf(gfx::Port& port) {
  os::Rect r = CalcLocalFrameRect();
  int32_t mid = r.top + r.Height() / 2;
  bool live = IsEnabled();
  port.PenNormal();
  for (int half = 0; half < 2; ++half) {
    gfx::Rect box = half == 0 ? gfx::Rect{r.top, r.left, mid, r.right} : gfx::Rect{mid, r.left, r.bottom, r.right};
    bool pressed = pressed_arrow_ == (half == 0 ? kUpArrow : kDownArrow);
    port.RGBForeColor(pressed ? kArrowPressed : kArrowFace);
    port.PaintRect(box);
    port.RGBForeColor(kArrowFrame);
    port.FrameRect(box);
    int32_t cx = box.left + box.Width() / 2, cy = box.top + box.Height() / 2;
    port.RGBForeColor(live ? gfx::kBlack : kArrowFrame);
    if (half == 0) {
      port.PaintPoly({{cx - 3, cy + 2}, {cx + 4, cy + 2}, {cx, cy - 2}, {cx - 3, cy + 2}});
    } else {
      port.PaintPoly({{cx - 3, cy - 1}, {cx + 4, cy - 1}, {cx, cy + 3}, {cx - 3, cy - 1}});
    }
  }
}

// ----- TCSpinEdit

TCSpinEdit::TCSpinEdit(TComponent* owner, LCommander* super) : TSimpleEdit(owner, super) {}

TCSpinEdit::TCSpinEdit(LStream& stream) : TSimpleEdit(stream) {}

void TCSpinEdit::SetArrows(TCSpinEditArrows* arrows) {
  if (arrows_) arrows_->RemoveListener(this);
  arrows_ = arrows;
  if (arrows_) arrows_->AddListener(this);
}

void TCSpinEdit::BroadcasterGone(LBroadcaster* broadcaster) {
  if (broadcaster == arrows_) arrows_ = nullptr;
}

int32_t TCSpinEdit::SetSpinValue(int32_t n) {
  bool was_busy = busy_;
  busy_ = true;
  Text.Set(AnsiString(std::to_string(n).c_str()));
  if (arrows_) arrows_->SetValue(n);
  busy_ = was_busy;
  return n;
}

int32_t TCSpinEdit::GetMinValue() const { return arrows_ ? arrows_->GetMinValue() : 0; }

int32_t TCSpinEdit::GetMaxValue() const { return arrows_ ? arrows_->GetMaxValue() : INT32_MAX; }

int32_t TCSpinEdit::SetMinValue(int32_t n) {
  bool was_busy = busy_;
  busy_ = true;
  if (arrows_) arrows_->SetMinValue(n);
  busy_ = was_busy;
  return n;
}

int32_t TCSpinEdit::SetMaxValue(int32_t n) {
  bool was_busy = busy_;
  busy_ = true;
  if (arrows_) arrows_->SetMaxValue(n);
  busy_ = was_busy;
  return n;
}

void TCSpinEdit::ListenToMessage(MessageT message, void* parameter) {
  if (message != kLittleArrowsValue || busy_ || !parameter) return;
  SetSpinValue(*static_cast<int32_t*>(parameter));
  if (OnExit.IsSet()) FireExit();
}

void TCSpinEdit::EnableSelf() {
  if (arrows_) arrows_->Enable();
  Refresh();
}

void TCSpinEdit::DisableSelf() {
  if (arrows_) arrows_->Disable();
  Refresh();
}

}  // namespace zelk
