// Control values and hot-spot tracking.
#include "platform/framework/control.h"

#include <algorithm>

#include "host/resources/stream.h"
#include "platform/framework/application.h"
#include "platform/framework/window.h"
#include "platform/os/event_loop.h"

namespace zelk {

LControl::LControl() = default;

LControl::LControl(LStream& stream) : LPane(stream) {
  value_message_ = stream.ReadS32();
  value_ = stream.ReadS32();
  min_ = stream.ReadS32();
  max_ = stream.ReadS32();
  title_ = stream.ReadPString();
  if (max_ < min_) max_ = min_;
  value_ = std::clamp(value_, min_, max_);
}

void LControl::SetValue(int32_t value) {
  value = std::clamp(value, min_, max_);
  if (value == value_) return;
  value_ = value;
  ValueChanged();
  Refresh();
  BroadcastValueMessage();
}

void LControl::SetMinValue(int32_t value) {
  min_ = value;
  if (max_ < min_) max_ = min_;
  if (value_ < min_) SetValue(min_);
}

void LControl::SetMaxValue(int32_t value) {
  max_ = std::max(value, min_);
  if (value_ > max_) SetValue(max_);
}

void LControl::SetDescriptor(const std::string& title) {
  if (title == title_) return;
  title_ = title;
  Refresh();
}

void LControl::BroadcastValueMessage() {
  if (value_message_ != message::kNothing) BroadcastMessage(value_message_, this);
}

int16_t LControl::FindHotSpot(os::Point local) const {
  return CalcLocalFrameRect().Contains(local) ? 1 : 0;
}

bool LControl::PointInHotSpot(os::Point local, int16_t hot_spot) const {
  return CalcLocalFrameRect().Contains(local);
}

bool LControl::TrackHotSpot(int16_t hot_spot, os::Point local) {
  bool inside = PointInHotSpot(local, hot_spot);
  HotSpotAction(hot_spot, inside, !inside);
  os::Event event;
  // The button may already be up (a click made of a press alone).
  while (os::MouseButtonDown() && os::WaitMouseEvent(event, 10000)) {
    os::Point port = event.global;
    GlobalToPortPoint(port);
    PortToLocalPoint(port);
    bool now_inside = PointInHotSpot(port, hot_spot);
    if (now_inside != inside) {
      HotSpotAction(hot_spot, now_inside, inside);
      inside = now_inside;
      if (LApplication* app = LApplication::Current()) app->UpdateWindows();
    }
    if (event.kind == os::EventKind::MouseUp) break;
  }
  if (inside) HotSpotAction(hot_spot, false, true);
  return inside;
}

void LControl::MouseEnter() {
  if (hot_) return;
  hot_ = true;
  Refresh();
}

void LControl::MouseLeave() {
  if (!hot_) return;
  hot_ = false;
  Refresh();
}

void LControl::FlashHotSpot(int16_t hot_spot) {
  if (hot_spot <= 0) return;
  HotSpotAction(hot_spot, true, false);
  if (LApplication* app = LApplication::Current()) app->UpdateWindows();
  HotSpotAction(hot_spot, false, true);
}

void LControl::SimulateHotSpotClick(int16_t hot_spot) {
  if (hot_spot <= 0) return;
  FlashHotSpot(hot_spot);
  HotSpotResult(hot_spot);
}

void LControl::ClickSelf(const SMouseDownEvent& event) {
  int16_t hot_spot = FindHotSpot(event.whereLocal);
  if (hot_spot <= 0) return;
  bool inside = TrackHotSpot(hot_spot, event.whereLocal);
  TrackingDone(hot_spot, inside);
  if (inside) HotSpotResult(hot_spot);
}

void LControl::HotSpotAction(int16_t hot_spot, bool inside, bool was_inside) {
  if (pressed_ == inside) return;
  pressed_ = inside;
  Refresh();
}

void LControl::HotSpotResult(int16_t hot_spot) { BroadcastValueMessage(); }

}  // namespace zelk
