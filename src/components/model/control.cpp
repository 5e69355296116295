// Controls: properties mapped onto panes, alignment and dragging.
#include "components/model/control.h"

#include <algorithm>
#include <cstring>

#include "components/base/string_colour_helpers.h"
#include "components/model/form.h"
#include "components/model/hint_window.h"
#include "components/model/timer_screen_mouse.h"
#include "platform/framework/application.h"
#include "platform/framework/commander.h"
#include "platform/framework/pane.h"
#include "platform/framework/window.h"
#include "platform/os/event_loop.h"

namespace zelk {

namespace {

TControl* drop_target = nullptr;
// Registered drop areas, in the order they were registered.
std::vector<TControl*> drop_areas;
// The drop area the drag is over now (the current drop area).
TControl* current_drop_area = nullptr;

}  // namespace

TControl* GetDropTarget() { return drop_target; }

gfx::Port* TControl::Surface::FocusDraw() { return control_->pane ? control_->pane->FocusDraw() : nullptr; }

void TControl::Surface::EndDraw() {
  LPane* pane = control_->pane;
  LWindow* window = pane ? pane->GetWindow() : nullptr;
  os::Window* system = window ? window->GetSystemWindow() : nullptr;
  if (system == nullptr) return;
  const os::Rect revealed = pane->CalcRevealedRect();
  if (!revealed.IsEmpty()) system->MarkDirty(revealed);
}

gfx::Rect TControl::Surface::SurfaceRect() const {
  os::Rect r = control_->GetLocalFrame();
  return {r.top, r.left, r.bottom, r.right};
}

TCanvas* TControl::MakeCanvas() {
  auto* canvas = new TCanvas();
  canvas->SetControl(&surface_);
  return canvas;
}

// ----- CAligner

os::Rect CAligner::GetAlignArea() const {
  if (!aligner_view) return {};
  os::Rect frame = aligner_view->CalcPortFrameRect();
  os::Point image = aligner_view->GetImageLocation();
  return frame.Offset(-image.h, -image.v);
}

void CAligner::AlignControls() {
  if (!aligner_view) return;
  os::Rect area = GetAlignArea();
  int32_t top = area.top, left = area.left, bottom = area.bottom, right = area.right;
  std::vector<LPane*> panes = aligner_view->GetSubPanes();
  for (LPane* p : panes) {
    auto* control = dynamic_cast<TControl*>(p);
    if (!control || !p->GetOwnVisible()) continue;
    int32_t w = p->GetFrameWidth(), h = p->GetFrameHeight();
    SBooleanRect bind{true, true, true, true};
    switch (control->GetAlign()) {
      case align::kTop:
        bind.bottom = false;
        p->SetFrameBinding(bind);
        p->ResizeFrameTo(right - left, h, true);
        p->PlaceInSuperImageAt(left, top, true);
        top += h;
        break;
      case align::kBottom:
        bind.top = false;
        p->SetFrameBinding(bind);
        p->ResizeFrameTo(right - left, h, true);
        bottom -= h;
        p->PlaceInSuperImageAt(left, bottom, true);
        break;
      case align::kLeft:
        bind.right = false;
        p->SetFrameBinding(bind);
        p->ResizeFrameTo(w, bottom - top, true);
        p->PlaceInSuperImageAt(left, top, true);
        left += w;
        break;
      case align::kRight:
        bind.left = false;
        p->SetFrameBinding(bind);
        p->ResizeFrameTo(w, bottom - top, true);
        right -= w;
        p->PlaceInSuperImageAt(right, top, true);
        break;
      default:
        break;
    }
  }
  for (LPane* p : panes) {
    auto* control = dynamic_cast<TControl*>(p);
    if (!control || !p->GetOwnVisible()) continue;
    if (control->GetAlign() == align::kClient) {
      p->SetFrameBinding({true, true, true, true});
      p->ResizeFrameTo(right - left, bottom - top, true);
      p->PlaceInSuperImageAt(left, top, true);
    }
    if (auto* nested = dynamic_cast<CAligner*>(p)) nested->AlignControls();
  }
}

// ----- TControl

TControl::TControl(LPane* pane_in, TComponent* owner) : TComponent(owner), pane(pane_in) {
  RegisterDropArea();
  hints::Install();
}

TControl::TControl(LStream& stream, LPane* pane_in) : TComponent(nullptr), pane(pane_in) {
  name = AnsiString(stream.ReadPString().c_str());
  RegisterDropArea();
  hints::Install();
}

TControl* TControl::OfPane(const LPane* pane) {
  if (!pane) return nullptr;
  // Every control is registered as a drop area while it lives.
  for (auto it = drop_areas.rbegin(); it != drop_areas.rend(); ++it)
    if ((*it)->GetPane() == pane) return *it;
  return nullptr;
}

TControl::~TControl() {
  UnregisterDropArea();
  if (drop_target == this) drop_target = nullptr;
  if (current_drop_area == this) current_drop_area = nullptr;
  TForm::ForgetControl(this);
}

void TControl::RegisterDropArea() {
  if (std::find(drop_areas.begin(), drop_areas.end(), this) == drop_areas.end()) drop_areas.push_back(this);
}

void TControl::UnregisterDropArea() {
  auto it = std::find(drop_areas.rbegin(), drop_areas.rend(), this);
  if (it != drop_areas.rend()) drop_areas.erase(std::next(it).base());
}

CAligner* TControl::ParentAligner() const {
  return pane ? dynamic_cast<CAligner*>(pane->GetSuperView()) : nullptr;
}

int32_t TControl::SetAlign(int32_t code) {
  if (code == align_code) return code;
  align_code = code;
  if (CAligner* aligner = ParentAligner()) aligner->AlignControls();
  return code;
}

os::Rect TControl::GetClientRect() const { return {0, 0, GetClientHeight(), GetClientWidth()}; }

os::Rect TControl::SetClientRect(os::Rect r) {
  SetClientHeight(r.bottom);
  SetClientWidth(r.right);
  return r;
}

int32_t TControl::GetColor() const { return RGBColorToColor({color_red, color_green, color_blue}); }

int32_t TControl::SetColor(int32_t color) {
  gfx::RGBColor rgb = ColorToRGBColor(color);
  if (rgb.red == color_red && rgb.green == color_green && rgb.blue == color_blue) return color;
  color_red = rgb.red;
  color_green = rgb.green;
  color_blue = rgb.blue;
  if (pane) pane->Refresh();
  return color;
}

bool TControl::GetEnabled() const { return pane && pane->GetOwnEnabled(); }

bool TControl::SetEnabled(bool enabled) {
  if (pane) {
    if (enabled) pane->Enable(); else pane->Disable();
  }
  return enabled;
}

int32_t TControl::GetHeight() const { return pane ? pane->GetFrameHeight() : 0; }
int32_t TControl::GetWidth() const { return pane ? pane->GetFrameWidth() : 0; }

int32_t TControl::SetHeight(int32_t h) {
  if (!pane) return h;
  pane->ResizeFrameTo(pane->GetFrameWidth(), h, true);
  if (CAligner* aligner = ParentAligner()) aligner->AlignControls();
  return h;
}

int32_t TControl::SetWidth(int32_t w) {
  if (!pane) return w;
  pane->ResizeFrameTo(w, pane->GetFrameHeight(), true);
  if (CAligner* aligner = ParentAligner()) aligner->AlignControls();
  return w;
}

int32_t TControl::GetLeft() const {
  if (!pane) return 0;
  LView* super = pane->GetSuperView();
  return pane->GetFrameLocation().h - (super ? super->GetFrameLocation().h : 0);
}

int32_t TControl::GetTop() const {
  if (!pane) return 0;
  LView* super = pane->GetSuperView();
  return pane->GetFrameLocation().v - (super ? super->GetFrameLocation().v : 0);
}

int32_t TControl::SetLeft(int32_t left) {
  if (align_code != align::kNone || !pane) return left;
  int32_t now = GetLeft();
  if (left != now) pane->MoveBy(left - now, 0, true);
  return left;
}

int32_t TControl::SetTop(int32_t top) {
  if (align_code != align::kNone || !pane) return top;
  int32_t now = GetTop();
  if (top != now) pane->MoveBy(0, top - now, true);
  return top;
}

LView* TControl::GetParentControl() const { return pane ? pane->GetSuperView() : nullptr; }

LView* TControl::SetParentControl(LView* view) {
  if (!pane) return view;
  int32_t left = GetLeft(), top = GetTop();
  pane->PutInside(view);
  if (view) pane->PlaceInSuperFrameAt(left, top, true);
  auto* commander = dynamic_cast<LCommander*>(pane);
  auto* view_commander = dynamic_cast<LCommander*>(view);
  if (commander && view_commander) commander->SetSuperCommander(view_commander);
  if (align_code != align::kNone) {
    if (auto* aligner = dynamic_cast<CAligner*>(view)) aligner->AlignControls();
  }
  UnregisterDropArea();
  RegisterDropArea();
  return view;
}

bool TControl::IsShowing() const { return pane && pane->IsVisible(); }

const AnsiString& TControl::SetText(const AnsiString& new_text) {
  text = new_text;
  Caption.Set(AnsiString(text));
  return text;
}

const char* TControl::TextCStr() const { return GetText().c_str(); }

bool TControl::GetVisible() const { return pane && pane->GetOwnVisible(); }

bool TControl::SetVisible(bool visible) {
  if (!pane) return visible;
  if (visible) pane->Show(); else pane->Hide();
  if (align_code != align::kNone) {
    if (CAligner* aligner = ParentAligner()) aligner->AlignControls();
  }
  return visible;
}

int32_t TControl::GetTextLen() const {
  const char* t = TextCStr();
  return t ? static_cast<int32_t>(std::strlen(t)) : 0;
}

int32_t TControl::GetTextBuf(char* buffer, int32_t size) const {
  const char* t = TextCStr();
  int32_t n = t ? std::min(static_cast<int32_t>(std::strlen(t)), size) : 0;
  if (n > 0) std::memcpy(buffer, t, static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}

void TControl::SetTextBuf(const char* text_buffer) { SetText(AnsiString(text_buffer)); }

void TControl::Repaint() {
  if (!pane) return;
  pane->Draw(nullptr);
  if (LWindow* w = pane->GetWindow()) {
    w->GetPort().Flush();
    w->GetSystemWindow()->MarkDirty(pane->CalcRevealedRect());
  }
}

void TControl::Invalidate() {
  if (pane) pane->Refresh();
}

void TControl::ScreenToClient(int32_t& x, int32_t& y) const {
  if (!pane) return;
  os::Point p{x, y};
  pane->GlobalToPortPoint(p);
  pane->PortToLocalPoint(p);
  if (!pane->IsView()) {
    os::Rect frame = pane->CalcLocalFrameRect();
    p = {p.h - frame.left, p.v - frame.top};
  }
  x = p.h;
  y = p.v;
}

void TControl::ClientToScreen(int32_t& x, int32_t& y) const {
  if (!pane) return;
  os::Point p{x, y};
  if (!pane->IsView()) {
    os::Rect frame = pane->CalcLocalFrameRect();
    p = {p.h + frame.left, p.v + frame.top};
  }
  pane->LocalToPortPoint(p);
  pane->PortToGlobalPoint(p);
  x = p.h;
  y = p.v;
}

void TControl::MousePointFromEvent(const os::Event& event, int32_t& x, int32_t& y) const {
  x = event.global.h;
  y = event.global.v;
  ScreenToClient(x, y);
}

os::Rect TControl::GetLocalFrame() const { return pane ? pane->CalcLocalFrameRect() : os::Rect{}; }

bool TControl::CheckAutoDrag(os::Rect& frame) {
  if (drag_mode != 1 || drag_state != 0 || !OnStartDrag.IsSet()) return false;
  frame = GetLocalFrame();
  return true;
}

void TControl::FirePaint() { OnPaint.Fire(this); }

int32_t TControl::GetValue() const {
  if (pane) const_cast<TControl*>(this)->value = pane->GetValue();
  return value;
}

int32_t TControl::SetValue(int32_t v) {
  value = v;
  if (pane) pane->SetValue(v);
  return value;
}

const AnsiString& TControl::SetCaption(const AnsiString& new_caption) {
  caption = new_caption;
  // The pane's title is the whole caption (a window's is its title bar's).
  if (pane) pane->SetDescriptor(caption.ToStdString());
  return caption;
}

void TControl::DragPoint(int32_t& x, int32_t& y) const {
  os::Point mouse = os::GlobalMouse();
  x = mouse.h;
  y = mouse.v;
  ScreenToClient(x, y);
}

void TControl::EnterDropArea(std::span<const DragItem> items) { current_drop_area = this; }

void TControl::LeaveDropArea(std::span<const DragItem> items) {
  if (current_drop_area == this) current_drop_area = nullptr;
  if (drop_target) return;
  TComponent* source = DragSource(items);
  if (!source || !OnDragOver.IsSet()) return;
  int32_t x = 0, y = 0;
  DragPoint(x, y);
  bool accept = true;
  OnDragOver.Fire(this, source, x, y, 1, accept);
}

bool TControl::ItemIsAcceptable(std::span<const DragItem> items, bool already_inside) {
  TComponent* source = DragSource(items);
  if (!source) return false;
  bool accept = false;
  if (OnDragOver.IsSet()) {
    accept = true;
    int32_t x = 0, y = 0;
    DragPoint(x, y);
    OnDragOver.Fire(this, source, x, y, already_inside ? 2 : 0, accept);
  }
  if (Screen) Screen->Cursor.Set(accept ? 14 : 15);
  return accept;
}

void TControl::ReceiveDragItem(std::span<const DragItem> items) {
  TComponent* source = DragSource(items);
  if (OnDragDrop.IsSet() && source) {
    int32_t x = 0, y = 0;
    DragPoint(x, y);
    OnDragDrop.Fire(this, source, x, y);
  }
  drop_target = this;
}

TComponent* DragSource(std::span<const DragItem> items) {
  if (items.size() != 1 || items[0].flavor != kDragFlavor || items[0].data.size() != sizeof(void*)) {
    return nullptr;
  }
  TObject* object = nullptr;
  std::memcpy(&object, items[0].data.data(), sizeof object);
  return dynamic_cast<TComponent*>(object);
}

namespace {

// The registered drop area whose pane lies under a global point: the last
// registered of the panes hit in the frontmost window there.
TControl* DropAreaAt(os::Point global) {
  for (LWindow* window : LWindow::AllWindows()) {
    if (!window->IsVisible() || !window->GetContentBounds().Contains(global)) continue;
    os::Point port{global.h - window->GetContentBounds().left, global.v - window->GetContentBounds().top};
    for (LPane* p = window->FindDeepestSubPaneContaining(port.h, port.v); p; p = p->GetSuperView()) {
      for (auto it = drop_areas.rbegin(); it != drop_areas.rend(); ++it) {
        if ((*it)->GetPane() == p) return *it;
      }
    }
    return nullptr;
  }
  return nullptr;
}

}  // namespace

void RunDrag(std::vector<DragItem> items) {
  std::span<const DragItem> view(items);
  TControl* over = nullptr;
  bool accepted = false;
  os::Event event;
  // The drag follows the mouse until the button comes up.
  while (os::MouseButtonDown() && os::WaitMouseEvent(event, 10000)) {
    TControl* under = DropAreaAt(event.global);
    if (under != over) {
      if (over) over->LeaveDropArea(view);
      over = under;
      accepted = false;
      if (over) {
        over->EnterDropArea(view);
        accepted = over->ItemIsAcceptable(view, false);
      } else if (Screen) {
        Screen->Cursor.Set(15);
      }
    } else if (over) {
      over->InsideDropArea(view);
      accepted = over->ItemIsAcceptable(view, true);
    }
    if (LApplication* app = LApplication::Current()) app->UpdateWindows();
    if (event.kind == os::EventKind::MouseUp) break;
  }
  // The control under the mouse may have gone while the handlers ran.
  if (over && std::find(drop_areas.begin(), drop_areas.end(), over) == drop_areas.end()) over = nullptr;
  if (over && accepted) over->ReceiveDragItem(view);
  if (over) over->LeaveDropArea(view);
}

void TControl::BeginDrag() {
  TObject* dragged = this;
  TDragObject* drag_object = nullptr;
  int32_t saved_cursor = Screen ? Screen->Cursor.Get() : 0;
  if (Screen) Screen->Cursor.Set(15);
  try {
    if (OnStartDrag.IsSet()) OnStartDrag.Fire(this, drag_object);
    if (drag_object) dragged = drag_object;
    drop_target = nullptr;
    DragItem item{kDragFlavor, std::vector<uint8_t>(sizeof(void*))};
    std::memcpy(item.data.data(), &dragged, sizeof dragged);
    RunDrag({item});
    if (OnEndDrag.IsSet()) {
      int32_t x = 0, y = 0;
      DragPoint(x, y);
      OnEndDrag.Fire(this, drop_target, x, y);
    }
  } catch (...) {
    // A handler's failure ends the drag; the cursor comes back below.
  }
  delete drag_object;
  if (Screen) Screen->Cursor.Set(saved_cursor);
}

}  // namespace zelk
