// Feedback drawn in XOR straight into a pane's window during a mouse track
// (a sizing line, an outline, a moving marker), clipped to a rectangle of
// the pane and shown on the screen at once.  Drawing the same shape again
// takes it away and leaves the pixels as they were.
#pragma once

#include "platform/framework/pane.h"

namespace zelk {

class XorFeedback {
 public:
  // clip: in the pane's local coordinates.
  XorFeedback(LPane& pane, const os::Rect& clip) : pane_(pane), clip_(clip) {}
  void FrameRect(const os::Rect& r);
  // Five 1-pixel lines side by side from a position, across the clip:
  // vertical lines from h = at, or horizontal ones from v = at.
  void Band(bool vertical_lines, int32_t at);

 private:
  template <typename F>
  void Draw(const os::Rect& bounds, F f);
  LPane& pane_;
  os::Rect clip_;
};

}  // namespace zelk
