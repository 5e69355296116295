// The scroll-bar mix-in of scrolling controls (the text engine, lists,
// trees, grids): it makes the two bars inside the control, keeps their
// ranges, values and thumb sizes in step with the control's image, turns
// bar clicks and thumb drags into scrolling, hides bars on demand and keeps
// them clear of a window's grow box.  CScrollerView is a view that scrolls
// one subview with such bars and draws nothing of its own.
#pragma once

#include <cstdint>

#include "components/base/property.h"
#include "platform/framework/broadcaster.h"
#include "platform/framework/pane.h"
#include "platform/framework/scroll_bar.h"

namespace zelk {

class CScrollBars : public LListener {
 public:
  // The pane whose image the bars scroll; the bars are made inside it.
  explicit CScrollBars(LView* owner);
  ~CScrollBars() override = default;

  // Positions in the owner's frame, -1 meaning none (or the default inset).
  void CreateScrollBars(int16_t horizontal_left = 0, int16_t horizontal_right_inset = -1,
                        bool vertical_auto_hide = false, int16_t vertical_top = 0,
                        int16_t vertical_bottom_inset = -1, bool horizontal_auto_hide = false,
                        bool live_tracking = true);

  void ListenToMessage(MessageT message, void* parameter) override;
  virtual void UpdateScrollBars();
  virtual void GetAutoHide(bool& horizontal, bool& vertical) const;
  virtual void SetAutoHide(bool horizontal, bool vertical);
  // Fits the bars to the owner's frame with `inset` pixels of border and
  // keeps them clear of the grow box of the window `pane` is (if it is).
  virtual void FitToWindow(bool inset, LPane* pane);
  virtual CScrollBars* SetOwnerPane(LView* pane);
  // 0 no bar in use, 1 horizontal only, 2 vertical only, 3 both.
  virtual int32_t GetScrollBars() const;
  virtual int32_t SetScrollBars(int32_t which);
  virtual void HorzPartAction(int16_t part);
  virtual void VertPartAction(int16_t part);
  virtual void ScrollToBarValue(LScrollBar* bar, int32_t value);
  // The mouse wheel: three lines a notch along each axis on which the
  // image is larger than the frame (pinned to the image's bounds).  True
  // when a turn met such an axis, whether or not the image could move
  // further.
  bool ScrollByWheel(int32_t notches_h, int32_t notches_v);
  static constexpr int32_t kWheelLines = 3;

  Property<CScrollBars, int32_t, &CScrollBars::GetScrollBars, &CScrollBars::SetScrollBars> ScrollBars{this};

  LView* GetOwnerPane() const { return owner_; }
  LScrollBar* GetVerticalBar() const { return vertical_bar_; }
  LScrollBar* GetHorizontalBar() const { return horizontal_bar_; }
  bool VerticalInUse() const { return vertical_in_use_; }
  bool HorizontalInUse() const { return horizontal_in_use_; }
  // A bar that is made, in use and shown.
  bool VerticalShown() const;
  bool HorizontalShown() const;
  int16_t GetBarWidth() const { return bar_width_; }
  // The owner's frame less the shown bars (a vertical one takes its width
  // from the right, a horizontal one from the bottom), inset by one pixel
  // on every side when the owner has a border.
  os::Rect ContentRect(bool border) const;
  // Moves the bars inside (d 1) or outside (d -1) a one-pixel border.
  void ShiftForBorder(int32_t d);

 protected:
  // How the mix-in moves the owner's image, pinned to the image's bounds;
  // an owner that moves its pixels itself replaces these.
  virtual void ScrollOwnerPinnedBy(int32_t dh, int32_t dv);
  virtual void ScrollOwnerPinnedTo(int32_t h, int32_t v);
  // The view the bars go into: the owner unless a scroller says otherwise.
  virtual LView* BarContainer() const { return owner_; }
  // The pixels of one line for the wheel along an axis: the owner's scroll
  // unit, or a text line's height where the unit is a single pixel.
  virtual int32_t WheelLine(bool vertical) const;

 private:
  void PartAction(LScrollBar* bar, bool vertical, int16_t part);

  LView* owner_;
  LScrollBar* vertical_bar_ = nullptr;
  LScrollBar* horizontal_bar_ = nullptr;
  bool vertical_in_use_ = false;
  bool horizontal_in_use_ = false;
  bool vertical_auto_hide_ = false;
  bool horizontal_auto_hide_ = false;
  int16_t bar_width_ = 0;
  int32_t overlap_ = 0;
  bool busy_ = false;
};

// A view that scrolls one subview (the first view among its subpanes, or
// the one installed) with a pair of bars along its own right and bottom
// edges.  Its own drawing does nothing, so no frame surrounds the scrolled
// view.  From a view resource ('SCLV'): the pane and view data, then
//   s16 horizontal bar left, s16 horizontal right inset, s16 vertical bar
//   top, s16 vertical bottom inset (-1: no such bar), s32 scrolled view id.
class CScrollerView : public LView, public CScrollBars {
 public:
  CScrollerView();
  explicit CScrollerView(LStream& stream);

  void InstallView(LView* scrolled);
  LView* GetScrolledView() const { return GetOwnerPane(); }
  bool WheelMoved(int32_t notches_h, int32_t notches_v) override { return ScrollByWheel(notches_h, notches_v); }
  void FinishCreateSelf() override;
  void DrawSelf(gfx::Port& port) override {}
  void ResizeFrameBy(int32_t dw, int32_t dh, bool refresh) override;

 protected:
  LView* BarContainer() const override { return const_cast<CScrollerView*>(this); }

 private:
  int16_t bar_places_[4] = {-1, -1, -1, -1};
  int32_t scrolled_id_ = 0;
};

}  // namespace zelk
