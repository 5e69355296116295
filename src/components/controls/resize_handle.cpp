// The resize handle: limits, the dragged outline and the move.
#include "components/controls/resize_handle.h"

#include <algorithm>

#include "components/base/cursor_codes.h"
#include "components/graphics/control_drawing.h"
#include "components/graphics/xor_feedback.h"
#include "platform/framework/application.h"
#include "platform/gfx/port.h"
#include "platform/os/desktop.h"
#include "platform/os/event_loop.h"

namespace zelk {

namespace {
constexpr gfx::RGBColor kHandleFace{0xCCCC, 0xCCCC, 0xCCCC};
constexpr gfx::RGBColor kHandleEdge{0x8888, 0x8888, 0x8888};
// Cursor numbers of the left-right and up-down resize cursors.
constexpr int32_t kSidewaysCursor = 8;
constexpr int32_t kUpDownCursor = 6;

// Changes a pane's size by (dw, dh), never below 0.
void ResizeAtLeastZero(LPane* pane, int32_t dw, int32_t dh) {
  if (pane->GetFrameWidth() + dw < 0) dw = -pane->GetFrameWidth();
  if (pane->GetFrameHeight() + dh < 0) dh = -pane->GetFrameHeight();
  pane->ResizeFrameBy(dw, dh, true);
}
}  // namespace

CResizeHandle::CResizeHandle() = default;

CResizeHandle::CResizeHandle(LStream& stream) : LPane(stream) {}

void CResizeHandle::AddPane(LPane* pane, bool after, bool resizable, int32_t minimum) {
  if (entries_.size() >= kMaxPanes) return;
  entries_.push_back({pane, after, resizable, minimum});
}

void CResizeHandle::FinishCreateSelf() {
  vertical_ = frame_height_ > frame_width_;
  entries_.clear();
}

void CResizeHandle::AdjustMouseSelf(os::Point, const os::Event&) {
  ShowCursorCode(vertical_ ? kSidewaysCursor : kUpDownCursor);
}

void CResizeHandle::DrawSelf(gfx::Port& port) {
  os::Rect r = CalcLocalFrameRect();
  port.PenNormal();
  port.RGBBackColor(kHandleFace);
  port.EraseRect(ToGfxRect(r));
  port.RGBForeColor(kHandleEdge);
  FrameBarSides(port, r, vertical_);
}

void CResizeHandle::ClickSelf(const SMouseDownEvent& event) {
  if (!IsVisible() || !IsEnabled()) return;
  if (GetClickCount() == 2) {
    os::Beep();
    return;
  }
  // The handle's local coordinates are its super view's.
  os::Rect frame = CalcLocalFrameRect();
  int32_t p = vertical_ ? event.whereLocal.h : event.whereLocal.v;
  int32_t lower = -32768, upper = 32767;
  for (const Entry& e : entries_) {
    if (!e.pane || !e.resizable || e.minimum < 1) continue;
    int32_t s = vertical_ ? e.pane->GetFrameWidth() : e.pane->GetFrameHeight();
    if (!e.after && s > 0) lower = std::max(lower, p - (s - e.minimum));
    if (e.after) upper = std::min(upper, p + (s - e.minimum));
  }
  os::Rect bounds = frame;
  if (super_view_) {
    bounds = super_view_->CalcLocalFrameRect();
    int32_t origin = vertical_ ? bounds.left : bounds.top, far = vertical_ ? bounds.right : bounds.bottom;
    int32_t near_edge = vertical_ ? frame.left : frame.top, far_edge = vertical_ ? frame.right : frame.bottom;
    lower = std::max(lower, origin + (p - near_edge));
    upper = std::min(upper, far - (far_edge - p));
  }
  LPane& canvas = super_view_ ? static_cast<LPane&>(*super_view_) : static_cast<LPane&>(*this);
  XorFeedback feedback(canvas, bounds);
  int32_t c = p;
  auto outline = [&](int32_t at) {
    int32_t d = at - p;
    return vertical_ ? frame.Offset(d, 0) : frame.Offset(0, d);
  };
  feedback.FrameRect(outline(c));
  os::Event moved;
  while (os::MouseButtonDown() && os::WaitMouseEvent(moved, 10000)) {
    os::Point local = moved.global;
    GlobalToPortPoint(local);
    PortToLocalPoint(local);
    int32_t now = std::clamp(vertical_ ? local.h : local.v, lower, std::max(lower, upper));
    if (now != c) {
      feedback.FrameRect(outline(c));
      c = now;
      feedback.FrameRect(outline(c));
    }
    if (moved.kind == os::EventKind::MouseUp) break;
  }
  feedback.FrameRect(outline(c));
  int32_t d = c - p;
  MoveHandle(vertical_ ? d : 0, vertical_ ? 0 : d);
  BroadcastMessage(kResizeHandleMoved, nullptr);
}

void CResizeHandle::MoveHandle(int32_t dh, int32_t dv) {
  if (dh != 0 || dv != 0) MoveBy(dh, dv, true);
  for (const Entry& e : entries_) {
    if (!e.pane) continue;
    if (e.after) {
      e.pane->MoveBy(dh, dv, true);
      if (e.resizable) ResizeAtLeastZero(e.pane, -dh, -dv);
    } else {
      ResizeAtLeastZero(e.pane, dh, dv);
    }
  }
}

}  // namespace zelk
