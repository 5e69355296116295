// TScrollBox: a scrolling container.  Its image may be larger than its
// frame; a horizontal and a vertical scroll bar (the scroll-bar mix-in's)
// scroll the controls inside it, which it lays out by their alignment and
// keeps in a tab order.  An optional one-pixel border lies around the
// contents and the bars stay inside it; scrolling moves only what lies
// inside the border and the bars.
#pragma once

#include <cstdint>

#include "components/model/control.h"
#include "components/model/form.h"
#include "components/model/scroll_bars.h"
#include "components/model/win_control.h"
#include "platform/framework/pane.h"

namespace zelk {

class TScrollBox : public LView,
                   public TWinControl,
                   public CScrollBars,
                   public CAligner,
                   public CTabGroup,
                   public BorderStyleOwner {
 public:
  static constexpr int32_t kDefaultSize = 100;
  explicit TScrollBox(TComponent* owner);

  // The border flag: 1 for any style but 0.
  int32_t GetBorderStyle() const override { return border_; }
  int32_t SetBorderStyle(int32_t style) override;

  void ResizeFrameBy(int32_t dw, int32_t dh, bool refresh) override;
  bool WheelMoved(int32_t notches_h, int32_t notches_v) override { return ScrollByWheel(notches_h, notches_v); }
  void ResizeImageTo(int32_t width, int32_t height, bool refresh) override;
  LPane* FindDeepestSubPaneContaining(int32_t port_h, int32_t port_v) override;
  void Draw(const os::Rect* update_port_rect) override;
  void DrawSelf(gfx::Port& port) override;
  // Pinned against the part of the frame the shown bars leave free.
  bool ScrollPinnedImageBy(int32_t dh, int32_t dv, bool refresh) override;
  void ScrollImageBy(int32_t dh, int32_t dv, bool refresh) override;

  // The part of the frame that scrolls, in local coordinates: inside the
  // border and clear of the shown bars.
  os::Rect ScrollingArea() const { return ContentRect(border_ != 0); }

  // The bars, for clients; the mix-in owns them.
  LScrollBar* VertScrollBar = nullptr;
  LScrollBar* HorzScrollBar = nullptr;

 private:
  // A bar that is shown and fully visible.
  bool BarShows(const LScrollBar* bar) const;
  int32_t border_ = 1;
};

}  // namespace zelk
