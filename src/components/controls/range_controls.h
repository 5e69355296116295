// Controls that show or choose a number in a range: the progress bar, the
// spin arrows, the scroll bar and the slider.  The framework control keeps
// the value, minimum and maximum (clamping, broadcasting each change); the
// components add the steps and the events the user's moves fire.  Their
// parts answer the classic part codes: 20 up or left arrow, 21 down or
// right arrow, 22 page up, 23 page down, 129 the thumb.
#pragma once

#include <cstdint>

#include "components/controls/buttons.h"

namespace zelk {

namespace part_code {
inline constexpr int16_t kNone = 0, kUpArrow = 20, kDownArrow = 21, kPageUp = 22, kPageDown = 23, kThumb = 129;
}

// What the range controls share: Max, Min and Position over the framework
// control.
class TRangeControl : public TSimpleControl {
 public:
  TRangeControl(TComponent* owner, int32_t width, int32_t height, MessageT message, int32_t max);
  virtual int32_t GetMax() const { return GetMaxValue(); }
  virtual int32_t SetMax(int32_t v) { SetMaxValue(v); return v; }
  virtual int32_t GetMin() const { return GetMinValue(); }
  virtual int32_t SetMin(int32_t v) { SetMinValue(v); return v; }
  virtual int32_t GetPosition() const { return LControl::GetValue(); }
  virtual int32_t SetPosition(int32_t v) { SetFrameworkValue(v); return v; }
  // Every change of the value from a part or a property goes through here.
  virtual void SetFrameworkValue(int32_t v) { LControl::SetValue(v); }

  Property<TRangeControl, int32_t, &TRangeControl::GetMax, &TRangeControl::SetMax> Max{this};
  Property<TRangeControl, int32_t, &TRangeControl::GetMin, &TRangeControl::SetMin> Min{this};
  Property<TRangeControl, int32_t, &TRangeControl::GetPosition, &TRangeControl::SetPosition> Position{this};

  // The host's tracking: the action on a part while it is held (again at
  // the repeat rate), and its end.
  virtual void TrackAction(int16_t part, int32_t value) {}
  virtual void EndTracking(int16_t part, bool good) {}
  // The part under a local point.
  virtual int16_t PartAt(os::Point local) const { return part_code::kNone; }
  // The value the thumb gives at a local point.
  virtual int32_t ThumbValueAt(os::Point local) const { return LControl::GetValue(); }
  void ClickSelf(const SMouseDownEvent& event) override;

 protected:
  int16_t pressed_part_ = part_code::kNone;
};

class TProgressBar : public TRangeControl {
 public:
  explicit TProgressBar(TComponent* owner);
  void StepIt() { SetFrameworkValue(LControl::GetValue() + Step); }
  void StepBy(int32_t delta) { SetFrameworkValue(LControl::GetValue() + delta); }
  void DrawSelf(gfx::Port& port) override;
  void ClickSelf(const SMouseDownEvent& event) override { LControl::ClickSelf(event); }
  int32_t Step = 10;
  int32_t StyleWord = 0;
  uint8_t StyleByte = 0;
};

class TUpDown : public TRangeControl {
 public:
  explicit TUpDown(TComponent* owner);
  // Every change of the value asks OnChanging first.
  void SetFrameworkValue(int32_t value) override;
  void ArrowAction(int16_t part);
  void TrackAction(int16_t part, int32_t value) override { ArrowAction(part); }
  int16_t PartAt(os::Point local) const override;
  void DrawSelf(gfx::Port& port) override;

  int32_t StyleWord = 0;
  int32_t Increment = 1;
  bool Wrap = false;
  EventClosure<int32_t> OnArrowClick;  // 1 up, 0 down
  EventClosure<bool&> OnChanging;      // allow (preset true)
};

class TScrollBar : public TRangeControl {
 public:
  explicit TScrollBar(TComponent* owner);
  virtual int32_t GetPageSize() const { return page_size_; }
  virtual int32_t SetPageSize(int32_t size);
  void SetParams(int32_t position, int32_t min, int32_t max);
  void TrackAction(int16_t part, int32_t value) override;
  void EndTracking(int16_t part, bool good) override;
  int16_t PartAt(os::Point local) const override;
  int32_t ThumbValueAt(os::Point local) const override;
  void DrawSelf(gfx::Port& port) override;
  bool Vertical() const { return GetFrameHeight() > GetFrameWidth(); }

  Property<TScrollBar, int32_t, &TScrollBar::GetPageSize, &TScrollBar::SetPageSize> PageSize{this};
  int32_t Kind = 0;  // 1 horizontal, 0 vertical (kept only: the longer side decides)
  int32_t LargeChange = 1;
  int32_t SmallChange = 1;
  EventClosure<> OnScroll;

 private:
  int32_t page_size_ = 1;
  int32_t thumb_value_ = 0;  // where a dragged thumb is shown
};

class TTrackBar : public TRangeControl {
 public:
  explicit TTrackBar(TComponent* owner);
  virtual int32_t GetTickInterval() const { return GetMaxValue() / 10; }
  virtual int32_t SetTickInterval(int32_t v) { return v; }
  virtual int32_t GetPageSize() const { return page_size_; }
  virtual int32_t SetPageSize(int32_t v) { return page_size_ = v; }
  virtual int32_t GetIgnoredSetting() const { return 1; }
  virtual int32_t SetIgnoredSetting(int32_t v) { return v; }
  void TrackAction(int16_t part, int32_t value) override;
  void EndTracking(int16_t part, bool good) override;
  int16_t PartAt(os::Point local) const override;
  int32_t ThumbValueAt(os::Point local) const override;
  void DrawSelf(gfx::Port& port) override;

  Property<TTrackBar, int32_t, &TTrackBar::GetTickInterval, &TTrackBar::SetTickInterval> TickInterval{this};
  Property<TTrackBar, int32_t, &TTrackBar::GetPageSize, &TTrackBar::SetPageSize> PageSize{this};
  Property<TTrackBar, int32_t, &TTrackBar::GetIgnoredSetting, &TTrackBar::SetIgnoredSetting> IgnoredSetting{this};
  int32_t LineSize = 1;
  int32_t Orientation = 1;  // 1 horizontal, 0 vertical
  int32_t TickMarks = 0, SelStart = 0, SelEnd = 0;
  bool SliderVisible = true;
  int32_t ThumbLength = 0;
  EventClosure<> OnChange;

 private:
  int32_t page_size_ = 2;
};

}  // namespace zelk
