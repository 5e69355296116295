// Framework windows on desktop windows.
#include "platform/framework/window.h"

#include <algorithm>
#include <cstdint>

#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"
#include "host/resources/resource_store.h"
#include "host/resources/stream.h"
#include "platform/framework/application.h"
#include "platform/framework/theme_painter.h"
#include "platform/os/cursor.h"
#include "platform/os/desktop.h"
#include "platform/os/event_loop.h"

namespace zelk {

gfx::FontCatalog* LWindow::font_catalog_ = nullptr;

namespace {
constexpr int32_t kGrowBoxSize = 15;
constexpr int32_t kNoMaximum = 16000;

// The party the main thread acts for now, and its mark; and where the
// user is: the party of the window he is in, or was in when it went (the
// focus passes on from it), or kElsewhere once he went to another
// program's window (main thread only).
constexpr uint64_t kElsewhere = UINT64_MAX;
struct Acting {
  uint64_t party = 0;
  std::string titleMark;
  uint64_t userPlace = 0;
};
Acting acting;
}  // namespace

LWindow::LWindow(os::WindowKind kind, const os::Rect& global_content, const std::string& title,
                 uint32_t attributes, LCommander* super)
    : LCommander(super), attributes_(attributes) {
  Init(kind, global_content, title);
}

LWindow::LWindow(int16_t wind_id, uint32_t attributes, LCommander* super)
    : LCommander(super), attributes_(attributes) {
  LStream stream(ResourceStore::Application().Get(OSType("WIND"), wind_id));
  os::Rect bounds;
  bounds.top = stream.ReadS16();
  bounds.left = stream.ReadS16();
  bounds.bottom = stream.ReadS16();
  bounds.right = stream.ReadS16();
  int16_t definition = stream.ReadS16();
  stream.ReadBool();  // visible: windows start hidden and are shown by their owners
  bool close_box = stream.ReadBool();
  user_con_ = stream.ReadS32();
  std::string title = stream.ReadPString();
  if (close_box) attributes_ |= window_attr::kCloseBox;
  Init(KindOfDefinition(definition), bounds, title);
}

namespace {

// A window's title as the window system shows it: the framework's
// descriptors are text of the screen set, as the controls' are, and the
// desktop takes UTF-8.  Every character goes; one the title cannot hold
// (the program's captions refuse them before they get here) shows as
// U+FFFD.
std::string DesktopTitle(const std::string& descriptor) {
  return ScreenToHostTextMarked(descriptor, HostTextUse::kTitle);
}

}  // namespace

void LWindow::Init(os::WindowKind kind, const os::Rect& global_content, const std::string& title) {
  descriptor_ = title;
  party_ = acting.party;
  window_ = std::make_unique<os::Window>(kind, global_content, DesktopTitle(title),
                                         DesktopAttributesOf(attributes_));
  window_->SetOwner(this);
  own_visible_ = false;
  SyncFrameToContent();
}

LWindow::~LWindow() {
  LApplication::ForgetModalWindow(this);
  // The panes go first, while the window they draw into still stands.
  DeleteAllSubPanes();
  if (window_) window_->SetOwner(nullptr);
}

LWindow* LWindow::FetchWindowObject(const os::Window* window) {
  return window ? static_cast<LWindow*>(window->Owner()) : nullptr;
}

os::WindowKind LWindow::KindOfDefinition(int16_t definition) {
  switch (definition) {
    case 1: return os::WindowKind::Modal;
    case 2:
    case 3: return os::WindowKind::Plain;
    case 5: return os::WindowKind::MovableModal;
    case 6: return os::WindowKind::FixedDialog;
    case 20: return os::WindowKind::Popup;
    case 21: return os::WindowKind::Tooltip;
    default:
      if (definition >= 1985 && definition <= 1999) return os::WindowKind::Floating;
      return os::WindowKind::Document;
  }
}

uint32_t LWindow::DesktopAttributesOf(uint32_t attributes) const {
  uint32_t desktop = 0;
  if (attributes & window_attr::kCloseBox) desktop |= os::window_attribute::kCloseBox;
  if (attributes & window_attr::kZoomable) desktop |= os::window_attribute::kZoomBox;
  if (attributes & window_attr::kResizable) desktop |= os::window_attribute::kResizable;
  return desktop;
}

void LWindow::SetAttributes(uint32_t attributes) {
  attributes_ = attributes;
  uint32_t desktop = DesktopAttributesOf(attributes);
  window_->ChangeAttributes(desktop, ~desktop);
  Refresh();
}

std::string LWindow::GetDescriptor() const { return descriptor_; }

void LWindow::SetDescriptor(const std::string& title) {
  descriptor_ = title;
  window_->SetTitle(DesktopTitle(title_mark_ + title));
}

void LWindow::SetTitleMark(const std::string& mark) {
  if (mark == title_mark_) return;
  title_mark_ = mark;
  window_->SetTitle(DesktopTitle(title_mark_ + descriptor_));
}

LWindow::ActingFor::ActingFor(uint64_t party, std::string titleMark)
    : party_(acting.party), titleMark_(std::move(acting.titleMark)) {
  acting.party = party;
  acting.titleMark = std::move(titleMark);
}

LWindow::ActingFor::~ActingFor() {
  acting.party = party_;
  acting.titleMark = std::move(titleMark_);
}

uint64_t LWindow::ActingParty() { return acting.party; }

const std::string& LWindow::ActingTitleMark() { return acting.titleMark; }

LWindow* LWindow::ActiveWindow() {
  for (LWindow* window : AllWindows())
    if (window->active_ && window->IsVisible()) return window;
  return nullptr;
}

bool LWindow::SystemKeysAllow(uint64_t party) {
  const os::Window::KeyboardPlace place = os::Window::SystemKeyboardPlace();
  if (place.elsewhere) return false;
  for (const os::Window* window : {place.window, place.coming}) {
    if (window == nullptr) continue;
    const LWindow* owner = FetchWindowObject(window);
    if (owner == nullptr || owner->party_ != party) return false;
  }
  return true;
}

bool LWindow::MayTakeFront() {
  if (acting.party == 0) return true;
  if (!SystemKeysAllow(acting.party)) return false;
  if (const LWindow* active = ActiveWindow()) return active->party_ == acting.party;
  // None is active: the one the user was in has just gone, or he is in
  // another program.
  return acting.userPlace == acting.party;
}

void LWindow::UserLeft() {
  if (ActiveWindow() == nullptr) acting.userPlace = kElsewhere;
}

bool LWindow::MayTakeDuty() const {
  return acting.party == 0 || (active_ && party_ == acting.party && SystemKeysAllow(acting.party));
}

os::Rect LWindow::GetContentBounds() const { return window_->ContentBounds(); }

os::Rect LWindow::GetStructureBounds() const { return window_->FrameBounds(); }

void LWindow::SyncFrameToContent() {
  os::Rect content = window_->ContentBounds();
  int32_t dw = content.Width() - frame_width_;
  int32_t dh = content.Height() - frame_height_;
  if (dw == 0 && dh == 0) return;
  ResizeFrameBy(dw, dh, false);
  image_width_ = std::max(image_width_, frame_width_);
  image_height_ = std::max(image_height_, frame_height_);
  window_->InvalidateAll();
}

void LWindow::MoveWindowTo(int32_t left, int32_t top) { window_->MoveContentTo(left, top); }

void LWindow::ResizeWindowTo(int32_t width, int32_t height) {
  window_->ResizeContentTo(width, height);
  SyncFrameToContent();
}

void LWindow::SystemResized() { SyncFrameToContent(); }

void LWindow::DoSetBounds(const os::Rect& global_content) {
  MoveWindowTo(global_content.left, global_content.top);
  ResizeWindowTo(global_content.Width(), global_content.Height());
}

void LWindow::SetMinMaxSize(const os::Rect& limits) {
  min_max_ = limits;
  window_->SetSizeLimits(limits.left, limits.top, limits.right >= kNoMaximum ? 0 : limits.right,
                         limits.bottom >= kNoMaximum ? 0 : limits.bottom);
  SyncFrameToContent();
}

bool LWindow::CalcStandardBounds(os::Rect& standard) const {
  os::Rect area = os::WorkArea();
  os::FrameInsets insets = window_->Insets();
  os::Rect available{area.top + insets.top, area.left + insets.left, area.bottom - insets.bottom,
                     area.right - insets.right};
  int32_t width = available.Width();
  int32_t height = available.Height();
  if (standard_size_.h > 0) width = std::min(width, standard_size_.h);
  if (standard_size_.v > 0) height = std::min(height, standard_size_.v);
  // Keep the window where it is when the zoomed size fits there.
  os::Rect content = window_->ContentBounds();
  int32_t left = std::clamp(content.left, available.left, available.right - width);
  int32_t top = std::clamp(content.top, available.top, available.bottom - height);
  standard = os::RectFromSize(left, top, width, height);
  return standard == content;
}

void LWindow::DoSetZoom(bool to_standard) {
  os::Rect standard;
  CalcStandardBounds(standard);
  window_->ZoomTo(to_standard, standard);
  SyncFrameToContent();
}

bool LWindow::IsZoomed() const { return window_->IsZoomed(); }

void LWindow::Collapse(bool collapsed) {
  // Restored, a window comes forward (the system activates it).
  if (!collapsed && !MayTakeFront()) return;
  window_->Collapse(collapsed);
}

bool LWindow::IsCollapsed() const { return window_->IsCollapsed(); }

bool LWindow::IsVisible() const { return own_visible_ && window_->IsVisible(); }

void LWindow::Show() {
  if (window_->IsVisible()) return;
  own_visible_ = true;
  if (MayTakeFront()) {
    window_->Show();
  } else {
    const LWindow* active = ActiveWindow();
    window_->ShowBehind(active != nullptr ? active->window_.get() : nullptr);
  }
  window_->InvalidateAll();
}

void LWindow::Hide() {
  if (!window_->IsVisible()) return;
  bool was_active = active_;
  window_->Hide();
  own_visible_ = false;
  if (was_active) Deactivate();
}

void LWindow::Select() {
  if (!MayTakeFront()) return;
  LWindow* modal = LApplication::FrontModalWindow();
  if (modal && modal != this && !HasAttribute(window_attr::kFloating)) {
    // While a modal window runs, another window may come up, but behind
    // it: the modal one stays in front and keeps the keys until its run
    // ends, and then this one comes forward.
    LApplication::SelectWhenModalRunEnds(this);
    modal->Select();
    return;
  }
  window_->Select();
  for (LWindow* other : AllWindows()) {
    if (other != this && other->active_) other->Deactivate();
  }
  if (IsVisible()) Activate();
}

void LWindow::ActivateFromSystem() {
  for (LWindow* other : AllWindows()) {
    if (other != this && other->active_) other->Deactivate();
  }
  if (IsVisible()) Activate();
}

void LWindow::Activate() {
  if (active_) return;
  active_ = true;
  acting.userPlace = party_;
  ActivateSelf();
  if (!IsOnDuty()) RestoreTarget();
  Refresh();
}

void LWindow::Deactivate() {
  if (!active_) return;
  active_ = false;
  DeactivateSelf();
  if (IsOnDuty() && GetSuperCommander()) SwitchTarget(GetSuperCommander());
  Refresh();
}

void LWindow::SetModalFor(LWindow* parent) {
  window_->SetModalFor(parent ? parent->window_.get() : nullptr);
}

bool LWindow::HasGrowBox() const {
  return (attributes_ & window_attr::kSizeBox) && window_->Kind() == os::WindowKind::Document;
}

os::Rect LWindow::GetGrowBoxRect() const {
  if (!HasGrowBox()) return {};
  return os::RectFromSize(frame_width_ - kGrowBoxSize, frame_height_ - kGrowBoxSize, kGrowBoxSize,
                          kGrowBoxSize);
}

WindowPart LWindow::FindWindowPart(os::Point global) const {
  os::Rect content = window_->ContentBounds();
  if (!content.Contains(global)) return WindowPart::None;
  os::Point port{global.h - content.left, global.v - content.top};
  if (GetGrowBoxRect().Contains(port)) return WindowPart::GrowBox;
  return WindowPart::Content;
}

void LWindow::HandleClick(const os::Event& event, WindowPart part) {
  switch (part) {
    case WindowPart::Content: ClickInContent(event); break;
    case WindowPart::GrowBox: ClickInGrow(event); break;
    case WindowPart::None: break;
  }
}

void LWindow::ClickInContent(const os::Event& event) {
  if (!active_) Select();
  os::Point port = event.global;
  GlobalToPortPoint(port);
  LPane* pane = FindDeepestSubPaneContaining(port.h, port.v);
  if (!pane) return;
  SMouseDownEvent down{event, port, port};
  pane->PortToLocalPoint(down.whereLocal);
  pane->Click(down);
}

void LWindow::ClickInGrow(const os::Event& event) {
  if (!active_) Select();
  os::Rect start = window_->ContentBounds();
  os::Point anchor = event.global;
  // The window follows the mouse until the button comes up.
  os::Event moved;
  while (os::WaitMouseEvent(moved, 5000)) {
    int32_t width = start.Width() + moved.global.h - anchor.h;
    int32_t height = start.Height() + moved.global.v - anchor.v;
    width = std::clamp(width, std::max<int32_t>(min_max_.left, 1), std::max<int32_t>(min_max_.right, 1));
    height = std::clamp(height, std::max<int32_t>(min_max_.top, 1), std::max<int32_t>(min_max_.bottom, 1));
    ResizeWindowTo(width, height);
    UpdatePort();
    if (moved.kind == os::EventKind::MouseUp) break;
  }
}

void LWindow::ClickInGoAway(const os::Event& event) { AttemptClose(); }

void LWindow::AdjustCursor(const os::Event& event) {
  os::Point port = event.global;
  GlobalToPortPoint(port);
  LPane* pane = FindDeepestSubPaneContaining(port.h, port.v);
  LPane::SetHotPane(pane);
  if (pane) {
    pane->AdjustMouseSelf(port, event);
  } else {
    LView::AdjustMouseSelf(port, event);
  }
}

void LWindow::AttemptClose() { DoClose(); }

void LWindow::DoClose() { delete this; }

void LWindow::InvalidatePortRect(const os::Rect& port_rect) { window_->InvalidateRect(port_rect); }

void LWindow::UpdatePort() {
  if (!window_->HasUpdateRegion() || !IsVisible()) return;
  const os::Point store = window_->StoreOrigin();
  for (const os::Rect& rect : window_->TakeUpdateRegion()) {
    // Nothing is drawn outside the part being updated, also by a pane
    // that sets its own clip (a canvas does, for each operation).
    const os::Rect device = rect.Offset(-store.h, -store.v);
    GetPort().LimitTo(gfx::Rect{device.top, device.left, device.bottom, device.right});
    Draw(&rect);
    GetPort().LimitTo(std::nullopt);
    window_->MarkDirty(rect);
  }
  GetPort().Flush();
}

gfx::Port& LWindow::GetPort() {
  if (!port_ || port_surface_ != window_->BackingStore()) {
    port_.reset();
    port_surface_ = window_->BackingStore();
    store_bitmap_ = gfx::Bitmap::WrapSurface(port_surface_);
    port_ = std::make_unique<gfx::Port>(*store_bitmap_, font_catalog_ ? *font_catalog_ : gfx::FontCatalog::Shared());
    // The store may hold only part of the window: patterns still align to
    // the window's corner.
    const os::Point store = window_->StoreOrigin();
    port_->SetPatternOrigin({store.h, store.v});
    port_->SetOrigin(store.h, store.v);
  }
  return *port_;
}

gfx::Port* LWindow::FocusPaneForDrawing(const LPane* pane, const os::Rect& revealed) {
  if (revealed.IsEmpty()) return nullptr;
  os::Point origin{0, 0};
  pane->LocalToPortPoint(origin);
  gfx::Port& port = GetPort();
  // The store's pixel (0, 0) shows the window's point StoreOrigin().
  const os::Point store = window_->StoreOrigin();
  port.SetOrigin(store.h - origin.h, store.v - origin.v);
  os::Rect local = revealed.Offset(-origin.h, -origin.v);
  port.ClipRect({local.top, local.left, local.bottom, local.right});
  return &port;
}

void LWindow::DrawSelf(gfx::Port& port) {
  port.RGBBackColor({static_cast<uint16_t>(((background_ >> 16) & 0xFF) * 257),
                     static_cast<uint16_t>(((background_ >> 8) & 0xFF) * 257),
                     static_cast<uint16_t>((background_ & 0xFF) * 257)});
  os::Rect frame = CalcLocalFrameRect();
  port.EraseRect({frame.top, frame.left, frame.bottom, frame.right});
  if (HasGrowBox()) {
    os::Rect grow = GetGrowBoxRect();
    ThemePainter::DrawGrowBox(port, {grow.top, grow.left, grow.bottom, grow.right}, IsWindowActive());
  }
}

void LWindow::SetBackgroundColor(uint32_t rgb) {
  if (rgb == background_) return;
  background_ = rgb;
  window_->InvalidateAll();
}

std::vector<LWindow*> LWindow::AllWindows() {
  std::vector<LWindow*> windows;
  // Front to back: the desktop's own stacking, visible first.
  for (os::Window* window : os::Window::FrontToBack()) {
    if (LWindow* w = FetchWindowObject(window)) windows.push_back(w);
  }
  std::stable_sort(windows.begin(), windows.end(), [](LWindow* a, LWindow* b) {
    return a->window_.get() == os::Window::Front() && b->window_.get() != os::Window::Front();
  });
  return windows;
}

}  // namespace zelk
