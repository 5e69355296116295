// TCSpinEdit: a one-line numeric field paired with a separate little-arrows
// control, TCSpinEditArrows: a click on an arrow steps the number, and
// setting the number in code updates both.  The number lives in the
// field's text and in the arrows' value (kept within their minimum and
// maximum); the spin edit never reads its text back.  Class ids 'TCSP'
// (the edit) and 'TCSA' (the arrows); the window that holds them attaches
// the arrows with SetArrows.
#pragma once

#include <cstdint>

#include "components/controls/simple_edit.h"
#include "platform/framework/broadcaster.h"
#include "platform/framework/control.h"

namespace zelk {

// The message the arrows broadcast with a pointer to their new value.
inline constexpr MessageT kLittleArrowsValue = static_cast<MessageT>(OSType("LARR"));

class TCSpinEditArrows : public LControl {
 public:
  // In code: the value and its range.
  TCSpinEditArrows(int32_t value, int32_t min, int32_t max);
  // From a view resource: the pane's and the control's data; step 1.
  explicit TCSpinEditArrows(LStream& stream);

  int32_t step = 1;

  // The upper half is the up arrow, the lower the down arrow.
  int16_t FindHotSpot(os::Point local) const override;
  bool PointInHotSpot(os::Point local, int16_t hot_spot) const override;
  void DrawSelf(gfx::Port& port) override;

 protected:
  // Up adds the step, down takes it away; the value stays within the range
  // and the new value is broadcast.
  void HotSpotResult(int16_t hot_spot) override;
  void HotSpotAction(int16_t hot_spot, bool inside, bool was_inside) override;

 private:
  int16_t pressed_arrow_ = 0;
};

class TCSpinEdit : public LListener, public TSimpleEdit {
 public:
  explicit TCSpinEdit(TComponent* owner, LCommander* super = nullptr);
  // From a view resource: the edit's data (see TSimpleEdit).
  explicit TCSpinEdit(LStream& stream);

  // Listens to the arrows (not owned).
  void SetArrows(TCSpinEditArrows* arrows);
  TCSpinEditArrows* GetArrows() const { return arrows_; }
  // Shows n and sets the arrows to it.
  virtual int32_t SetSpinValue(int32_t n);
  // Without arrows: 0 and the largest 32-bit number, and setting does
  // nothing.
  virtual int32_t GetMinValue() const;
  virtual int32_t SetMinValue(int32_t n);
  virtual int32_t GetMaxValue() const;
  virtual int32_t SetMaxValue(int32_t n);

  WriteOnlyProperty<TCSpinEdit, int32_t, &TCSpinEdit::SetSpinValue> Value{this};
  Property<TCSpinEdit, int32_t, &TCSpinEdit::GetMinValue, &TCSpinEdit::SetMinValue> MinValue{this};
  Property<TCSpinEdit, int32_t, &TCSpinEdit::GetMaxValue, &TCSpinEdit::SetMaxValue> MaxValue{this};

  // An arrow click shows the new value and, when a focus-lost handler is
  // set, reports itself as leaving the field would.
  void ListenToMessage(MessageT message, void* parameter) override;
  void BroadcasterGone(LBroadcaster* broadcaster) override;

 protected:
  // Enabling or disabling the field does the same to its arrows.
  void EnableSelf() override;
  void DisableSelf() override;

 private:
  TCSpinEditArrows* arrows_ = nullptr;
  bool busy_ = false;
};

}  // namespace zelk
