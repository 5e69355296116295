// Scroll bars: a control pane with a value from 0 to a maximum, two arrows,
// two page areas and a thumb, drawn by the theme painter.  A bar does not
// scroll anything itself: it tells its listeners which part was hit and
// what its value is, and they scroll.
//
// Messages (the parameter is a ScrollBarMessage):
//   kScrollBarPart      an arrow or page area went down or repeats while
//                       held (part 20 to 23), or the thumb moved while it is
//                       dragged with live tracking (part 129, with the value);
//   kScrollBarThumbDone the thumb was let go where the value now is.
//
// A bar made inside the view it scrolls stays in that view's frame when the
// view's image moves (SetStaysInFrame).
#pragma once

#include <cstdint>

#include "platform/framework/control.h"

namespace zelk {

namespace message {
inline constexpr MessageT kScrollBarThumbDone = 204;
inline constexpr MessageT kScrollBarPart = 205;
}  // namespace message

namespace scroll_part {
inline constexpr int16_t kNone = 0;
inline constexpr int16_t kUpArrow = 20;
inline constexpr int16_t kDownArrow = 21;
inline constexpr int16_t kPageUp = 22;
inline constexpr int16_t kPageDown = 23;
inline constexpr int16_t kThumb = 129;
}  // namespace scroll_part

class LScrollBar;

struct ScrollBarMessage {
  LScrollBar* bar = nullptr;
  int16_t part = scroll_part::kNone;
  int32_t value = 0;
};

class LScrollBar : public LControl {
 public:
  // A bar across (vertical false) or down, with live tracking of the thumb
  // or not.
  LScrollBar(bool vertical, bool live_tracking);

  bool IsVertical() const { return vertical_; }
  bool HasLiveTracking() const { return live_tracking_; }
  // The part of the content the frame shows, in the value's units (the
  // thumb's proportion).
  int32_t GetViewSize() const { return view_size_; }
  void SetViewSize(int32_t size);
  void IncrementValue(int32_t delta) { SetValue(value_ + delta); }
  void SetStaysInFrame(bool stays) { stays_in_frame_ = stays; }

  // Which part a local point is in.
  int16_t FindPart(os::Point local) const;

  void DrawSelf(gfx::Port& port) override;
  void ClickSelf(const SMouseDownEvent& event) override;
  void AdaptToSuperScroll(int32_t dh, int32_t dv) override;
  void AdaptToSuperMove(int32_t dh, int32_t dv) override { LControl::AdaptToSuperScroll(dh, dv); }

  // The time between repeats of an arrow or page area held down, ms.
  static constexpr uint32_t kRepeatDelay = 50;

 private:
  void BroadcastPart(int16_t part);
  int32_t ValueAtThumbPosition(os::Point local, int32_t grab_offset) const;

  bool vertical_;
  bool live_tracking_;
  bool stays_in_frame_ = false;
  int32_t view_size_ = 0;
  int16_t pressed_part_ = scroll_part::kNone;
};

}  // namespace zelk
