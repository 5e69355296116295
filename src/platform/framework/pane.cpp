// Pane and view geometry, visibility, drawing and clicks.
#include "platform/framework/pane.h"

#include <algorithm>
#include <cstdlib>

#include "host/resources/stream.h"
#include "platform/framework/window.h"
#include "platform/os/event_loop.h"

namespace zelk {

namespace {
// Places and sizes from a view resource lie within this many pixels of 0, so
// the sums of nested places stay far from the 32-bit limits.
constexpr int32_t kMaxViewCoordinate = 1 << 24;

bool OutOfRange(int32_t v) { return v < -kMaxViewCoordinate || v > kMaxViewCoordinate; }
}  // namespace

LPane* LPane::last_clicked_ = nullptr;
LPane* LPane::hot_pane_ = nullptr;
void (*LPane::hot_pane_observer)(LPane* pane) = nullptr;
int16_t LPane::click_count_ = 0;
LView* LPane::default_view_ = nullptr;

LPane::LPane() = default;

LPane::LPane(LStream& stream) {
  pane_id_ = stream.ReadS32();
  frame_width_ = stream.ReadS16();
  frame_height_ = stream.ReadS16();
  own_visible_ = stream.ReadBool();
  own_enabled_ = stream.ReadBool();
  binding_.left = stream.ReadBool();
  binding_.top = stream.ReadBool();
  binding_.right = stream.ReadBool();
  binding_.bottom = stream.ReadBool();
  int32_t left = stream.ReadS32();
  int32_t top = stream.ReadS32();
  user_con_ = stream.ReadS32();
  if (frame_width_ < 0 || frame_height_ < 0 || OutOfRange(left) || OutOfRange(top)) {
    throw LException(error_code::kBadViewData);
  }
  if (default_view_) {
    os::Point image = default_view_->GetImageLocation();
    frame_location_ = {image.h + left, image.v + top};
    default_view_->AddSubPane(this);
  } else {
    frame_location_ = {left, top};
  }
}

LPane::~LPane() {
  ForgetPane(this);
  if (super_view_) super_view_->RemoveSubPane(this);
}

void LPane::ForgetPane(LPane* pane) {
  if (last_clicked_ == pane) last_clicked_ = nullptr;
  if (default_view_ == pane) default_view_ = nullptr;
  if (hot_pane_ == pane) {
    hot_pane_ = nullptr;
    if (hot_pane_observer) hot_pane_observer(nullptr);
  }
}

void LPane::SetHotPane(LPane* pane) {
  if (pane == hot_pane_) return;
  LPane* old = hot_pane_;
  hot_pane_ = pane;
  if (old) old->MouseLeave();
  // A leave handler may have made another pane hot, or freed this one.
  if (pane && hot_pane_ == pane) pane->MouseEnter();
  if (hot_pane_observer) hot_pane_observer(hot_pane_);
}

void LPane::PutInside(LView* view) {
  if (view == super_view_) return;
  os::Point local = frame_location_;
  if (super_view_) {
    os::Point image = super_view_->GetImageLocation();
    local = {local.h - image.h, local.v - image.v};
    Refresh();
    super_view_->RemoveSubPane(this);
  }
  if (view) {
    view->AddSubPane(this);
    os::Point image = view->GetImageLocation();
    int32_t dh = image.h + local.h - frame_location_.h;
    int32_t dv = image.v + local.v - frame_location_.v;
    if (dh || dv) AdaptToSuperScroll(dh, dv);
  }
}

LWindow* LPane::GetWindow() const {
  const LPane* top = this;
  while (top->super_view_) top = top->super_view_;
  return dynamic_cast<LWindow*>(const_cast<LPane*>(top));
}

os::Rect LPane::CalcPortFrameRect() const {
  return os::RectFromSize(frame_location_.h, frame_location_.v, frame_width_, frame_height_);
}

os::Rect LPane::CalcLocalFrameRect() const {
  // In the pane's own local coordinates: a view's are its image's.
  os::Point origin = frame_location_;
  PortToLocalPoint(origin);
  return os::RectFromSize(origin.h, origin.v, frame_width_, frame_height_);
}

os::Rect LPane::CalcRevealedRect() const {
  os::Rect r = CalcPortFrameRect();
  for (const LView* v = super_view_; v; v = v->GetSuperView()) r = r.Intersect(v->CalcPortFrameRect());
  return r;
}

void LPane::ResizeFrameBy(int32_t dw, int32_t dh, bool refresh) {
  if (dw == 0 && dh == 0) return;
  if (refresh) Refresh();
  frame_width_ = std::max(0, frame_width_ + dw);
  frame_height_ = std::max(0, frame_height_ + dh);
  if (refresh) Refresh();
  FrameChanged();
}

void LPane::ResizeFrameTo(int32_t width, int32_t height, bool refresh) {
  ResizeFrameBy(width - frame_width_, height - frame_height_, refresh);
}

void LPane::MoveBy(int32_t dh, int32_t dv, bool refresh) {
  if (dh == 0 && dv == 0) return;
  if (refresh) Refresh();
  frame_location_.h += dh;
  frame_location_.v += dv;
  if (refresh) Refresh();
  FrameChanged();
}

void LPane::PlaceInSuperFrameAt(int32_t h, int32_t v, bool refresh) {
  os::Point origin = super_view_ ? super_view_->GetFrameLocation() : os::Point{};
  MoveBy(origin.h + h - frame_location_.h, origin.v + v - frame_location_.v, refresh);
}

void LPane::PlaceInSuperImageAt(int32_t h, int32_t v, bool refresh) {
  os::Point origin = super_view_ ? super_view_->GetImageLocation() : os::Point{};
  MoveBy(origin.h + h - frame_location_.h, origin.v + v - frame_location_.v, refresh);
}

void LPane::AdaptToSuperFrameSize(int32_t dw, int32_t dh, bool refresh) {
  int32_t move_h = 0, move_v = 0, grow_w = 0, grow_h = 0;
  if (binding_.right) {
    if (binding_.left) grow_w = dw; else move_h = dw;
  }
  if (binding_.bottom) {
    if (binding_.top) grow_h = dh; else move_v = dh;
  }
  if (grow_w || grow_h) ResizeFrameBy(grow_w, grow_h, refresh);
  if (move_h || move_v) MoveBy(move_h, move_v, refresh);
}

void LPane::AdaptToSuperScroll(int32_t dh, int32_t dv) {
  frame_location_.h += dh;
  frame_location_.v += dv;
}

void LPane::PortToLocalPoint(os::Point& point) const {
  if (!super_view_) return;
  os::Point image = super_view_->GetImageLocation();
  point = {point.h - image.h, point.v - image.v};
}

void LPane::LocalToPortPoint(os::Point& point) const {
  if (!super_view_) return;
  os::Point image = super_view_->GetImageLocation();
  point = {point.h + image.h, point.v + image.v};
}

void LPane::GlobalToPortPoint(os::Point& point) const {
  if (LWindow* w = GetWindow()) {
    os::Rect content = w->GetContentBounds();
    point = {point.h - content.left, point.v - content.top};
  }
}

void LPane::PortToGlobalPoint(os::Point& point) const {
  if (LWindow* w = GetWindow()) {
    os::Rect content = w->GetContentBounds();
    point = {point.h + content.left, point.v + content.top};
  }
}

bool LPane::PointIsInFrame(int32_t port_h, int32_t port_v) const {
  return CalcPortFrameRect().Contains({port_h, port_v});
}

void LPane::Show() {
  if (own_visible_) return;
  own_visible_ = true;
  ShowSelf();
  Refresh();
}

void LPane::Hide() {
  if (!own_visible_) return;
  Refresh();
  own_visible_ = false;
  if (last_clicked_ == this) last_clicked_ = nullptr;
  HideSelf();
}

bool LPane::IsVisible() const {
  return own_visible_ && (super_view_ ? super_view_->IsVisible() : false);
}

void LPane::Enable() {
  if (own_enabled_) return;
  own_enabled_ = true;
  EnableSelf();
  Refresh();
}

void LPane::Disable() {
  if (!own_enabled_) return;
  own_enabled_ = false;
  DisableSelf();
  Refresh();
}

bool LPane::IsEnabled() const {
  return own_enabled_ && (super_view_ ? super_view_->IsEnabled() : true);
}

bool LPane::IsActive() const {
  LWindow* w = GetWindow();
  return w && w->IsWindowActive();
}

void LPane::Draw(const os::Rect* update_port_rect) {
  if (!IsVisible()) return;
  os::Rect revealed = CalcRevealedRect();
  if (update_port_rect) revealed = revealed.Intersect(*update_port_rect);
  if (revealed.IsEmpty()) return;
  LWindow* w = GetWindow();
  if (!w) return;
  if (gfx::Port* port = w->FocusPaneForDrawing(this, revealed)) {
    // Each pane starts from a plain pen and colours and leaves the port's
    // state as it found it.
    gfx::PortState saved(*port);
    port->PenNormal();
    port->RGBForeColor(gfx::kBlack);
    port->RGBBackColor(gfx::kWhite);
    DrawSelf(*port);
  }
}

void LPane::Refresh() {
  if (!IsVisible()) return;
  RefreshPortRect(CalcRevealedRect());
}

void LPane::RefreshPortRect(const os::Rect& port_rect) {
  if (LWindow* w = GetWindow()) w->InvalidatePortRect(port_rect);
}

gfx::Port* LPane::FocusDraw() {
  LWindow* w = GetWindow();
  return w ? w->FocusPaneForDrawing(this, CalcRevealedRect()) : nullptr;
}

void LPane::FinishCreate() { FinishCreateSelf(); }

void LPane::Click(SMouseDownEvent& event) {
  if (!IsEnabled()) return;
  UpdateClickCount(event);
  ClickSelf(event);
}

void LPane::AdjustMouseSelf(os::Point port_point, const os::Event& event) {
  if (super_view_) super_view_->AdjustMouseSelf(port_point, event);
}

LPane* LPane::FindDeepestSubPaneContaining(int32_t port_h, int32_t port_v) {
  return PointIsInFrame(port_h, port_v) ? this : nullptr;
}

LPane* LPane::FindPaneByID(PaneIDT id) { return id == pane_id_ ? this : nullptr; }

void LPane::UpdateClickCount(const SMouseDownEvent& event) {
  if (last_clicked_ == this && event.macEvent.click_count > 1) {
    click_count_ = static_cast<int16_t>(event.macEvent.click_count);
  } else {
    click_count_ = 1;
  }
  last_clicked_ = this;
}

// ----- LView

LView::LView() = default;

LView::LView(LStream& stream) : LPane(stream) {
  image_width_ = stream.ReadS32();
  image_height_ = stream.ReadS32();
  int32_t scroll_h = stream.ReadS32();
  int32_t scroll_v = stream.ReadS32();
  scroll_unit_.h = stream.ReadS32();
  scroll_unit_.v = stream.ReadS32();
  reconcile_overhang_ = stream.ReadBool();
  if (image_width_ < 0 || image_height_ < 0 || OutOfRange(image_width_) || OutOfRange(image_height_) ||
      OutOfRange(scroll_h) || OutOfRange(scroll_v)) {
    throw LException(error_code::kBadViewData);
  }
  image_location_ = {frame_location_.h - scroll_h, frame_location_.v - scroll_v};
}

LView::~LView() { DeleteAllSubPanes(); }

void LView::AddSubPane(LPane* pane) {
  if (!pane || std::find(subpanes_.begin(), subpanes_.end(), pane) != subpanes_.end()) return;
  if (pane->super_view_ && pane->super_view_ != this) pane->super_view_->RemoveSubPane(pane);
  subpanes_.push_back(pane);
  pane->super_view_ = this;
}

void LView::RemoveSubPane(LPane* pane) {
  auto it = std::find(subpanes_.begin(), subpanes_.end(), pane);
  if (it == subpanes_.end()) return;
  subpanes_.erase(it);
  pane->super_view_ = nullptr;
}

void LView::DeleteAllSubPanes() {
  // Each subpane removes itself from the list as it goes.
  while (!subpanes_.empty()) delete subpanes_.back();
}

void LView::ResizeImageTo(int32_t width, int32_t height, bool refresh) {
  image_width_ = std::max(0, width);
  image_height_ = std::max(0, height);
  if (refresh) Refresh();
}

os::Point LView::GetScrollPosition() const {
  return {frame_location_.h - image_location_.h, frame_location_.v - image_location_.v};
}

void LView::ScrollImageBy(int32_t dh, int32_t dv, bool refresh) {
  if (dh == 0 && dv == 0) return;
  image_location_.h -= dh;
  image_location_.v -= dv;
  for (LPane* pane : subpanes_) pane->AdaptToSuperScroll(-dh, -dv);
  if (refresh) Refresh();
}

void LView::ScrollImageTo(int32_t h, int32_t v, bool refresh) {
  os::Point now = GetScrollPosition();
  ScrollImageBy(h - now.h, v - now.v, refresh);
}

bool LView::ScrollPinnedImageBy(int32_t dh, int32_t dv, bool refresh) {
  os::Point now = GetScrollPosition();
  int32_t max_h = std::max(0, image_width_ - frame_width_);
  int32_t max_v = std::max(0, image_height_ - frame_height_);
  int32_t h = std::clamp(now.h + dh, 0, max_h);
  int32_t v = std::clamp(now.v + dv, 0, max_v);
  if (h == now.h && v == now.v) return false;
  ScrollImageTo(h, v, refresh);
  return true;
}

void LView::ResizeFrameBy(int32_t dw, int32_t dh, bool refresh) {
  if (dw == 0 && dh == 0) return;
  LPane::ResizeFrameBy(dw, dh, refresh);
  AdaptSubPanes(dw, dh, refresh);
}

void LView::AdaptSubPanes(int32_t dw, int32_t dh, bool refresh) {
  std::vector<LPane*> panes = subpanes_;
  for (LPane* pane : panes) pane->AdaptToSuperFrameSize(dw, dh, refresh);
}

void LView::MoveBy(int32_t dh, int32_t dv, bool refresh) {
  if (dh == 0 && dv == 0) return;
  if (refresh) Refresh();
  frame_location_.h += dh;
  frame_location_.v += dv;
  image_location_.h += dh;
  image_location_.v += dv;
  for (LPane* pane : subpanes_) pane->AdaptToSuperMove(dh, dv);
  if (refresh) Refresh();
  FrameChanged();
}

void LView::AdaptToSuperScroll(int32_t dh, int32_t dv) {
  frame_location_.h += dh;
  frame_location_.v += dv;
  image_location_.h += dh;
  image_location_.v += dv;
  // This view moves as a whole: what is inside it moves along.
  for (LPane* pane : subpanes_) pane->AdaptToSuperMove(dh, dv);
}

void LView::PortToLocalPoint(os::Point& point) const {
  point = {point.h - image_location_.h, point.v - image_location_.v};
}

void LView::LocalToPortPoint(os::Point& point) const {
  point = {point.h + image_location_.h, point.v + image_location_.v};
}

void LView::Draw(const os::Rect* update_port_rect) {
  if (!IsVisible()) return;
  os::Rect revealed = CalcRevealedRect();
  if (update_port_rect) revealed = revealed.Intersect(*update_port_rect);
  if (revealed.IsEmpty()) return;
  LPane::Draw(update_port_rect);
  std::vector<LPane*> panes = subpanes_;
  for (LPane* pane : panes) pane->Draw(&revealed);
}

void LView::FinishCreate() {
  std::vector<LPane*> panes = subpanes_;
  for (LPane* pane : panes) pane->FinishCreate();
  FinishCreateSelf();
}

LPane* LView::FindSubPaneHitBy(int32_t port_h, int32_t port_v) const {
  // Later subpanes lie above earlier ones.
  for (auto it = subpanes_.rbegin(); it != subpanes_.rend(); ++it) {
    if ((*it)->GetOwnVisible() && (*it)->PointIsInFrame(port_h, port_v)) return *it;
  }
  return nullptr;
}

LPane* LView::FindDeepestSubPaneContaining(int32_t port_h, int32_t port_v) {
  if (!PointIsInFrame(port_h, port_v)) return nullptr;
  if (LPane* sub = FindSubPaneHitBy(port_h, port_v)) {
    if (LPane* deeper = sub->FindDeepestSubPaneContaining(port_h, port_v)) return deeper;
    return sub;
  }
  return this;
}

LPane* LView::FindPaneByID(PaneIDT id) {
  if (id == pane_id_) return this;
  for (LPane* pane : subpanes_) {
    if (LPane* found = pane->FindPaneByID(id)) return found;
  }
  return nullptr;
}

}  // namespace zelk
