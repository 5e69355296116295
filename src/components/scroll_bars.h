// Scroll bars of scrolling controls.  LScrollBar is the bar pane: arrows,
// a track and a thumb, drawn by the theme painter; a click reports its
// part to the bar's listeners (message 205 for arrows, page areas and the
// dragged thumb with live tracking, 204 when a thumb drag ends).
// CScrollBars is the mix-in that makes the two bars inside a scrolling
// control (a view), keeps their ranges in step with the control's image
// and scroll position, turns their messages into scrolling, hides a bar
// while it has nothing to scroll when asked to, and keeps the bars clear of
// a window's grow box.
#pragma once

#include <cstdint>

#include "components/property.h"
#include "platform/framework/broadcaster.h"
#include "platform/framework/control.h"

namespace zelk {

class LView;

namespace scroll_part {
inline constexpr int16_t kUpButton = 20;    // the up (left) arrow
inline constexpr int16_t kDownButton = 21;  // the down (right) arrow
inline constexpr int16_t kPageUp = 22;
inline constexpr int16_t kPageDown = 23;
inline constexpr int16_t kThumb = 129;
}  // namespace scroll_part

namespace scroll_message {
inline constexpr MessageT kThumbDragged = 204;  // parameter: the bar
inline constexpr MessageT kPartClicked = 205;   // parameter: SScrollBarPart
}  // namespace scroll_message

class LScrollBar;

// What message 205 carries.
struct SScrollBarPart {
  LScrollBar* bar;
  int16_t part;
  int32_t value;
};

class LScrollBar : public LControl {
 public:
  // A bar with the given frame; vertical when it is taller than wide.
  LScrollBar(int32_t width, int32_t height, bool live_tracking);

  bool IsVertical() const { return frame_height_ > frame_width_; }
  // How much of the image the frame shows, in bar units (the thumb's share).
  void SetViewSize(int32_t size) { view_size_ = size; }
  int32_t GetViewSize() const { return view_size_; }
  void IncrementValue(int32_t delta) { SetValue(value_ + delta); }
  // The part at a local point: one of scroll_part, or 0.
  int16_t FindPart(os::Point local) const;

  void DrawSelf(gfx::Port& port) override;
  void ClickSelf(const SMouseDownEvent& event) override;
  // The bar keeps its place in the super view's frame while the super
  // view's image scrolls, and follows the frame when it moves.
  void AdaptToSuperScroll(int32_t dh, int32_t dv) override;
  // Remembers where the bar lies in its super view's frame.
  void RememberPlace();

 protected:
  void FrameChanged() override { RememberPlace(); }

 private:
  void Report(int16_t part);
  void TrackThumb(const SMouseDownEvent& event);

  bool live_tracking_;
  int32_t view_size_ = 0;
  int16_t pressed_part_ = 0;
  os::Point place_in_super_;
};

class CScrollBars : public LListener {
 public:
  explicit CScrollBars(LView* owner);
  ~CScrollBars() override = default;

  // Makes the bars inside the owner.  Positions are in the owner's frame;
  // -1 means none (a left or top of -1: no such bar) or the default (an
  // inset of -1: the bar width when the other bar exists, else 0).
  void CreateScrollBars(int16_t horz_left, int16_t horz_right_inset, bool vert_auto_hide, int16_t vert_top,
                        int16_t vert_bottom_inset, bool horz_auto_hide, bool live_tracking);

  void ListenToMessage(MessageT message, void* parameter) override;
  // Brings the bars' ranges, values and thumb sizes up to date with the
  // owner's image, frame and scroll position; hides and shows auto-hiding
  // bars.  Does nothing while the mix-in itself scrolls.
  virtual void UpdateScrollBars();
  virtual void GetAutoHide(bool& horizontal, bool& vertical) const;
  virtual void SetAutoHide(bool horizontal, bool vertical);
  // Shortens the bars to keep clear of a grow box of the window the pane
  // is (inset: the owner has a one-pixel border).
  virtual void FitToWindow(bool inset, LView* pane);
  virtual void SetOwnerPane(LView* owner) { owner_ = owner; }
  // 0 no bar in use, 1 horizontal, 2 vertical, 3 both.
  virtual int32_t GetScrollBars() const;
  // Switches the bars in use; both bars must exist.
  virtual int32_t SetScrollBars(int32_t which);
  virtual void HorzPartAction(int16_t part);
  virtual void VertPartAction(int16_t part);
  virtual void ScrollToBarValue(LScrollBar* bar, int32_t value);

  Property<CScrollBars, int32_t, &CScrollBars::GetScrollBars, &CScrollBars::SetScrollBars> ScrollBars{this};

  LScrollBar* VerticalBar() const { return vert_bar_; }
  LScrollBar* HorizontalBar() const { return horz_bar_; }
  bool VerticalInUse() const { return vert_in_use_; }
  bool HorizontalInUse() const { return horz_in_use_; }
  // Whether a bar exists and is shown.
  bool VerticalShown() const;
  bool HorizontalShown() const;
  int16_t BarWidth() const { return bar_width_; }
  // The owner's frame less the shown bars (a vertical one takes its width
  // from the right, a horizontal one from the bottom), inset by one pixel
  // on every side when the owner has a border.
  os::Rect ContentRect(bool border) const;
  // Moves the bars inside (d 1) or outside (d -1) a one-pixel border.
  void ShiftForBorder(int32_t d);

 protected:
  LView* owner_;
  LScrollBar* vert_bar_ = nullptr;
  LScrollBar* horz_bar_ = nullptr;
  bool vert_in_use_ = false;
  bool horz_in_use_ = false;
  bool vert_auto_hide_ = false;
  bool horz_auto_hide_ = false;
  int16_t bar_width_ = 0;
  int32_t overlap_ = 0;
  bool busy_ = false;

 private:
  // One direction: shows or hides the bar and sets its range.
  void UpdateBar(LScrollBar* bar, bool auto_hide, int32_t position, int32_t image, int32_t frame, int32_t unit);
  void PartAction(LScrollBar* bar, bool in_use, int16_t part, bool vertical);
};

}  // namespace zelk
