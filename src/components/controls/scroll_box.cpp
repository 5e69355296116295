// The scroll box.
#include "components/controls/scroll_box.h"

#include <algorithm>

#include "components/graphics/control_drawing.h"

namespace zelk {

namespace {

// A pinned scroll delta: at most what keeps the span within the image.
int32_t PinDelta(int32_t delta, int32_t position, int32_t span, int32_t image) {
  int32_t target = std::clamp(position + delta, 0, std::max(0, image - span));
  return target - position;
}

constexpr gfx::RGBColor kBorderGrey{32768, 32768, 32768};

}  // namespace

TScrollBox::TScrollBox(TComponent* owner)
    : TWinControl(this, owner), CScrollBars(this), CAligner(this), CTabGroup(this) {
  LView::ResizeImageTo(kDefaultSize, kDefaultSize, false);
  ResizeFrameTo(kDefaultSize, kDefaultSize, false);
  SetFrameBinding({true, true, false, false});
  // A horizontal bar from the left edge that leaves the corner square free,
  // a vertical bar from the top edge to the bottom edge; both inside the
  // border.
  CreateScrollBars(0, -1, false, 0, 0, false, true);
  ShiftForBorder(border_);
  VertScrollBar = GetVerticalBar();
  HorzScrollBar = GetHorizontalBar();
  tab_stop = true;
  UpdateScrollBars();
}

int32_t TScrollBox::SetBorderStyle(int32_t style) {
  int32_t flag = style != 0 ? 1 : 0;
  if (flag != border_) {
    ShiftForBorder(flag - border_);
    border_ = flag;
    Refresh();
  }
  return border_;
}

void TScrollBox::ResizeFrameBy(int32_t dw, int32_t dh, bool refresh) {
  // The bars follow the frame by their bindings, inside the border.
  LView::ResizeFrameBy(dw, dh, refresh);
  UpdateScrollBars();
}

void TScrollBox::ResizeImageTo(int32_t width, int32_t height, bool refresh) {
  LView::ResizeImageTo(width, height, refresh);
  UpdateScrollBars();
}

bool TScrollBox::BarShows(const LScrollBar* bar) const { return bar && bar->GetOwnVisible() && bar->IsVisible(); }

LPane* TScrollBox::FindDeepestSubPaneContaining(int32_t port_h, int32_t port_v) {
  if (!PointIsInFrame(port_h, port_v)) return nullptr;
  for (LScrollBar* bar : {GetVerticalBar(), GetHorizontalBar()}) {
    if (BarShows(bar) && bar->PointIsInFrame(port_h, port_v)) return bar;
  }
  return LView::FindDeepestSubPaneContaining(port_h, port_v);
}

void TScrollBox::Draw(const os::Rect* update_port_rect) {
  if (!IsVisible()) return;
  LView::Draw(update_port_rect);
  // The bars and the border lie over whatever the contents drew.
  for (LScrollBar* bar : {GetVerticalBar(), GetHorizontalBar()}) {
    if (BarShows(bar)) bar->Draw(update_port_rect);
  }
  if (gfx::Port* port = FocusDraw()) DrawSelf(*port);
  FirePaint();
}

void TScrollBox::DrawSelf(gfx::Port& port) {
  if (!border_) return;
  gfx::PenState pen = port.GetPenState();
  gfx::RGBColor fore = port.ForeColor();
  port.PenNormal();
  port.RGBForeColor(kBorderGrey);
  port.FrameRect(ToGfxRect(CalcLocalFrameRect()));
  port.RGBForeColor(fore);
  port.SetPenState(pen);
}

bool TScrollBox::ScrollPinnedImageBy(int32_t dh, int32_t dv, bool refresh) {
  int32_t width = GetFrameWidth() - (BarShows(GetVerticalBar()) ? GetBarWidth() : 0);
  int32_t height = GetFrameHeight() - (BarShows(GetHorizontalBar()) ? GetBarWidth() : 0);
  os::Point now = GetScrollPosition();
  int32_t pinned_h = dh != 0 ? PinDelta(dh, now.h, width, GetImageWidth()) : 0;
  int32_t pinned_v = dv != 0 ? PinDelta(dv, now.v, height, GetImageHeight()) : 0;
  if (pinned_h == 0 && pinned_v == 0) return false;
  ScrollImageBy(pinned_h, pinned_v, refresh);
  return true;
}

void TScrollBox::ScrollImageBy(int32_t dh, int32_t dv, bool refresh) {
  // Only the area inside the border and the bars moves: it alone is drawn
  // again, the border and the bars keep their pixels.
  LView::ScrollImageBy(dh, dv, false);
  if (refresh && (dh != 0 || dv != 0)) {
    os::Rect area = ScrollingArea();
    os::Point top_left{area.left, area.top}, bottom_right{area.right, area.bottom};
    LocalToPortPoint(top_left);
    LocalToPortPoint(bottom_right);
    RefreshPortRect({top_left.v, top_left.h, bottom_right.v, bottom_right.h});
  }
  UpdateScrollBars();
}

}  // namespace zelk
