// Controls: panes with a value within a range, a title, and mouse tracking
// by hot spots.  A control broadcasts its value message (with itself as the
// parameter) when its value changes and when a click is released inside a
// hot spot.
#pragma once

#include <cstdint>
#include <string>

#include "platform/framework/broadcaster.h"
#include "platform/framework/pane.h"

namespace zelk {

namespace message {
inline constexpr MessageT kNothing = 0;
// A radio button was turned on: its radio group turns the others off.
inline constexpr MessageT kRadioTurnedOn = 203;
}  // namespace message

class LControl : public LPane, public LBroadcaster {
 public:
  LControl();
  // Reads the pane's data, then: s32 value message, s32 value, s32 minimum,
  // s32 maximum, pstring title.
  explicit LControl(LStream& stream);

  MessageT GetValueMessage() const { return value_message_; }
  void SetValueMessage(MessageT message) { value_message_ = message; }
  int32_t GetValue() const override { return value_; }
  // Keeps the value within the range; broadcasts when it changes.
  void SetValue(int32_t value) override;
  int32_t GetMinValue() const { return min_; }
  int32_t GetMaxValue() const { return max_; }
  void SetMinValue(int32_t value);
  void SetMaxValue(int32_t value);
  std::string GetDescriptor() const override { return title_; }
  void SetDescriptor(const std::string& title) override;

  // The pressed look while the mouse is held inside a hot spot.
  bool IsPressed() const { return pressed_; }
  // The hot look while the mouse is over the control.
  bool IsHot() const { return hot_; }
  void MouseEnter() override;
  void MouseLeave() override;

  // Tracking: which hot spot a local point is in (0: none).
  virtual int16_t FindHotSpot(os::Point local) const;
  virtual bool PointInHotSpot(os::Point local, int16_t hot_spot) const;
  // Follows the mouse until the button comes up; answers whether it came up
  // inside the hot spot.
  bool TrackHotSpot(int16_t hot_spot, os::Point local);
  // Flashes the hot spot as though clicked and then acts on it.
  virtual void SimulateHotSpotClick(int16_t hot_spot);
  // Shows the hot spot pressed for a moment, and acts on nothing.
  void FlashHotSpot(int16_t hot_spot);

  void ClickSelf(const SMouseDownEvent& event) override;

 protected:
  virtual void HotSpotAction(int16_t hot_spot, bool inside, bool was_inside);
  // A click released inside a hot spot: broadcasts the value message.
  virtual void HotSpotResult(int16_t hot_spot);
  // The end of a tracking, inside or not (the form records it).
  virtual void TrackingDone(int16_t hot_spot, bool released_inside) {}
  virtual void ValueChanged() {}
  void BroadcastValueMessage();

  int32_t value_ = 0;
  int32_t min_ = 0;
  int32_t max_ = 0;
  MessageT value_message_ = message::kNothing;
  std::string title_;
  bool pressed_ = false;
  bool hot_ = false;
};

}  // namespace zelk
