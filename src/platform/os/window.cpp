// Windows: the system window, the backing store and its regions.
#include "platform/os/window.h"

#include <SDL.h>

#include <algorithm>
#include <map>

#include "platform/os/clock.h"
#include "platform/os/desktop.h"
#include "platform/os/event_loop.h"
#include "platform/os/window_system.h"
#include "platform/os/x11_link.h"

namespace zelk::os {

namespace {

std::vector<Window*>& Registry() {
  static std::vector<Window*> windows;
  return windows;
}

// The windows in front-to-back order: the last selected first.
std::vector<Window*>& Stacking() {
  static std::vector<Window*> order;
  return order;
}

// The activation the program asked for last, until the system confirms it
// (the window's focus arrives) or its time runs out.  Focus changes that
// arrive meanwhile are steps on the way (a dialog's fall-back focus, the
// window asked for before): answering them by asking again is what makes
// two windows fight for the focus without end.
struct Activation {
  bool awaited = false;
  Window* requested = nullptr;  // null when the window asked for has gone
  uint64_t deadline = 0;
};
Activation activation;
// How long the system may take to confirm an activation.
constexpr uint64_t kActivationSettleMs = 1000;
// How long a loss of the focus may wait for the focus to arrive elsewhere.
constexpr uint64_t kFocusLossSettleMs = 150;

void AwaitActivation(Window* window) {
  if (VideoDriver() != "x11") return;
  activation.awaited = true;
  activation.requested = window;
  activation.deadline = Milliseconds() + kActivationSettleMs;
}

// With no window manager the program gives the keyboard focus itself.
bool OwnsFocus() { return VideoDriver() == "x11" && !X11WindowManagerRuns(); }

// The window manager the windows have settled with (by its identity,
// X11WindowManagerIdentity): the one that ran when the first window was
// made, or the last one that took shown windows over.  0 for none.
struct SettledManager {
  bool known = false;
  unsigned long identity = 0;
};
SettledManager settled_manager;

// The window of ours that has the system's keyboard focus now, or null.
Window* SystemFocusWindow() {
  if (VideoDriver() == "x11") return Window::FromSystemHandle(X11FocusWindow());
  SDL_Window* focus = SDL_GetKeyboardFocus();
  return focus ? Window::FromId(SDL_GetWindowID(focus)) : nullptr;
}

// The frames a window manager has put round shown windows, by kind.
std::map<WindowKind, FrameInsets>& KnownInsets() {
  static std::map<WindowKind, FrameInsets> known;
  return known;
}

bool HasTitleBar(WindowKind kind) {
  switch (kind) {
    case WindowKind::Document:
    case WindowKind::FixedDialog:
    case WindowKind::MovableModal:
    case WindowKind::Floating:
      return true;
    default:
      return false;
  }
}

uint32_t SdlFlagsOf(WindowKind kind, uint32_t attributes) {
  uint32_t flags = SDL_WINDOW_HIDDEN;
  switch (kind) {
    case WindowKind::Document:
    case WindowKind::FixedDialog:
    case WindowKind::MovableModal:
      break;
    case WindowKind::Modal:
    case WindowKind::Plain:
      flags |= SDL_WINDOW_BORDERLESS;
      break;
    case WindowKind::Floating:
      flags |= SDL_WINDOW_UTILITY | SDL_WINDOW_ALWAYS_ON_TOP;
      break;
    case WindowKind::Popup:
      flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR |
               SDL_WINDOW_ALWAYS_ON_TOP;
      break;
    case WindowKind::Tooltip:
      flags |= SDL_WINDOW_TOOLTIP | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR |
               SDL_WINDOW_ALWAYS_ON_TOP;
      break;
  }
  if (attributes & window_attribute::kResizable) flags |= SDL_WINDOW_RESIZABLE;
  return flags;
}

// Whether the middle of a frame lies on the screens: a window moved further
// off them than that (a window manager keeps no more than a corner of it in
// view) cannot be used where it is.
bool MiddleOnScreens(const Rect& frame) {
  return AllScreensBounds().Contains({(frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2});
}

cairo_region_t* RegionOf(const Rect& r) {
  cairo_rectangle_int_t rect{r.left, r.top, r.Width(), r.Height()};
  return cairo_region_create_rectangle(&rect);
}

std::vector<Rect> RectsOf(const cairo_region_t* region) {
  std::vector<Rect> rects;
  int n = cairo_region_num_rectangles(region);
  rects.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(region, i, &r);
    rects.push_back(RectFromSize(r.x, r.y, r.width, r.height));
  }
  return rects;
}

}  // namespace

Window::Window(WindowKind kind, const Rect& global_content, const std::string& title,
               uint32_t attributes)
    : kind_(kind), attributes_(attributes), title_(title), content_(global_content) {
  int32_t width = std::clamp(global_content.Width(), 1, kLongestWindowSide);
  int32_t height = std::clamp(global_content.Height(), 1, kLongestWindowSide);
  content_.right = content_.left + width;
  content_.bottom = content_.top + height;
  user_state_ = content_;
  update_ = cairo_region_create();
  dirty_ = cairo_region_create();
  MakeStore(WantedStoreBounds());
  MakeSystemWindow();
  Registry().push_back(this);
  Stacking().push_back(this);
}

void Window::MakeSystemWindow() {
  if (!StartWindowSystem()) return;
  sdl_window_ = SDL_CreateWindow(title_.c_str(), content_.left, content_.top, content_.Width(),
                                 content_.Height(), SdlFlagsOf(kind_, attributes_));
  // The connection may have broken while the window was made.
  if (WindowSystemLost()) sdl_window_ = nullptr;
  if (!sdl_window_) return;
  id_ = SDL_GetWindowID(sdl_window_);
  X11NoteWindow(sdl_window_);
  X11MarkOrdinaryWindow(sdl_window_, !(SdlFlagsOf(kind_, attributes_) & SDL_WINDOW_BORDERLESS));
  X11SetLegacyTitle(sdl_window_, title_);
  system_handle_ = X11WindowOf(sdl_window_);
  if (!settled_manager.known) {
    settled_manager.known = true;
    settled_manager.identity = X11WindowManagerIdentity();
  }
}

void Window::NoteWindowManagerTakeover() {
  const unsigned long manager = X11WindowManagerIdentity();
  if (!settled_manager.known || manager == settled_manager.identity) return;
  // The manager went (it let the windows go): the next one to come is new,
  // even should its check window have the same number.
  if (manager == 0) {
    settled_manager.identity = 0;
    return;
  }
  // The window that is to have the keys: the active one, else the front one.
  Window* keys = nullptr;
  for (Window* w : Stacking()) {
    if (!w->visible_ || !w->sdl_window_ || !w->TakesFocus()) continue;
    if (!keys || w->active_) keys = w;
    if (w->active_) break;
  }
  if (keys && X11FramingOf(keys->sdl_window_) == X11Framing::kBare) return;  // its frame comes later
  settled_manager.identity = manager;
  // The manager took the keyboard focus from the windows as it started:
  // the window asks it for the keys, as a window activated under it does.
  if (keys && X11FramingOf(keys->sdl_window_) == X11Framing::kFramed) SDL_RaiseWindow(keys->sdl_window_);
}

Window::~Window() {
  const bool had_focus = visible_ && HasSystemFocus();
  const bool was_active = visible_ && active_;
  DropEventsOfWindow(this);
  auto& all = Registry();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  auto& order = Stacking();
  order.erase(std::remove(order.begin(), order.end(), this), order.end());
  // Nothing keeps a pointer to a window that is gone.
  for (Window* w : all) {
    if (w->focus_before_ == this) w->focus_before_ = focus_before_;
    if (w->modal_for_ == this) w->SetModalFor(nullptr);
  }
  if (activation.requested == this) {
    // The window asked for is gone: the next look settles with the system.
    activation.requested = nullptr;
    activation.deadline = 0;
  }
  DropPresenter();
  if (sdl_window_) SDL_DestroyWindow(sdl_window_);
  sdl_window_ = nullptr;
  ReleaseLostWindow();
  if (had_focus) PassFocusOn();
  if (was_active) SettleSoon();
  cairo_surface_destroy(store_);
  cairo_region_destroy(update_);
  cairo_region_destroy(dirty_);
}

Window* Window::FromId(uint32_t id) {
  for (Window* w : Registry()) {
    if (w->id_ == id && id != 0) return w;
  }
  return nullptr;
}

const std::vector<Window*>& Window::All() { return Registry(); }

Window* Window::FromSystemHandle(unsigned long handle) {
  for (Window* w : Registry()) {
    if (w->system_handle_ == handle && handle != 0) return w;
  }
  return nullptr;
}

std::vector<Window*> Window::FrontToBack() { return Stacking(); }

Window* Window::Front() {
  for (Window* w : Stacking()) {
    if (w->visible_) return w;
  }
  return nullptr;
}

void Window::SetTitle(const std::string& title) {
  title_ = title;
  if (!sdl_window_) return;
  SDL_SetWindowTitle(sdl_window_, title.c_str());
  X11SetLegacyTitle(sdl_window_, title);
}

void Window::ChangeAttributes(uint32_t set, uint32_t clear) {
  attributes_ = (attributes_ | set) & ~clear;
  if (sdl_window_) {
    SDL_SetWindowResizable(sdl_window_,
                           (attributes_ & window_attribute::kResizable) ? SDL_TRUE : SDL_FALSE);
  }
}

bool Window::SystemInsets(FrameInsets& insets) const {
  insets = {};
  return sdl_window_ && visible_ &&
         SDL_GetWindowBordersSize(sdl_window_, &insets.top, &insets.left, &insets.bottom, &insets.right) == 0 &&
         (insets.top | insets.left | insets.bottom | insets.right) != 0;
}

FrameInsets Window::Insets() const {
  FrameInsets insets;
  if (SystemInsets(insets)) {
    KnownInsets()[kind_] = insets;
    return insets;
  }
  // A window not shown yet has the frame the window manager put round the
  // last shown window of its kind: a frame read while a window showed,
  // given to a window before it shows again, is the same frame.
  if (const auto known = KnownInsets().find(kind_); known != KnownInsets().end()) return known->second;
  // No window manager tells us its frame (offscreen, or a bare X server):
  // the nominal frame of a titled window, a 22-pixel title bar and one-pixel
  // borders, so frame and content stay distinct for the layers above.
  if (HasTitleBar(kind_)) return {22, 1, 1, 1};
  return {};
}

Rect Window::SystemContentBounds() const {
  if (!sdl_window_) return content_;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(sdl_window_, &x, &y);
  SDL_GetWindowSize(sdl_window_, &w, &h);
  return RectFromSize(x, y, w, h);
}

Rect Window::FrameBounds() const {
  FrameInsets i = Insets();
  return {content_.top - i.top, content_.left - i.left, content_.bottom + i.bottom,
          content_.right + i.right};
}

void Window::MoveContentTo(int32_t left, int32_t top) {
  content_ = content_.Offset(left - content_.left, top - content_.top);
  if (sdl_window_) SDL_SetWindowPosition(sdl_window_, left, top);
  AskedFor();
  UpdateStore();
}

void Window::AskedFor() {
  asked_ = {content_.left, content_.top};
  asked_at_ = Milliseconds();
  if (asked_at_ == 0) asked_at_ = 1;
}

void Window::ApplyLimits(int32_t& width, int32_t& height) const {
  if (max_width_ > 0) width = std::min(width, max_width_);
  if (max_height_ > 0) height = std::min(height, max_height_);
  width = std::clamp(std::max(width, min_width_), 1, kLongestWindowSide);
  height = std::clamp(std::max(height, min_height_), 1, kLongestWindowSide);
}

void Window::ResizeContentTo(int32_t width, int32_t height) {
  ApplyLimits(width, height);
  if (width == content_.Width() && height == content_.Height()) return;
  NoteSystemResize(width, height);
  if (sdl_window_) SDL_SetWindowSize(sdl_window_, width, height);
}

void Window::SetSizeLimits(int32_t min_width, int32_t min_height, int32_t max_width,
                           int32_t max_height) {
  min_width_ = std::max(0, min_width);
  min_height_ = std::max(0, min_height);
  max_width_ = std::max(0, max_width);
  max_height_ = std::max(0, max_height);
  if (sdl_window_) {
    SDL_SetWindowMinimumSize(sdl_window_, std::max(1, min_width_), std::max(1, min_height_));
    SDL_SetWindowMaximumSize(sdl_window_, max_width_ > 0 ? max_width_ : 16384,
                             max_height_ > 0 ? max_height_ : 16384);
  }
  ResizeContentTo(content_.Width(), content_.Height());
}

void Window::Show() {
  if (visible_) return;
  placed_with_ = Insets();
  visible_ = true;
  shown_once_ = true;
  UpdateStore();
  if (sdl_window_) {
    Window* had_focus = SystemFocusWindow();
    if (had_focus && (had_focus == this || !had_focus->visible_ || !had_focus->TakesFocus())) had_focus = nullptr;
    SDL_ShowWindow(sdl_window_);
    // A window manager may have placed the window elsewhere: ours is the
    // position asked for.
    SDL_SetWindowPosition(sdl_window_, content_.left, content_.top);
    AskedFor();
    KeepFrameAsPlaced();
    if (OwnsFocus()) {
      // With no window manager SDL gives every window it shows the focus,
      // and with it gone the keys would go nowhere.  A pop-up or tooltip
      // leaves the keys where they were; another window keeps them, with
      // the root to fall back on.
      if (!TakesFocus()) {
        if (had_focus) {
          X11SetFocus(had_focus->sdl_window_);
          AwaitActivation(had_focus);
        }
      } else {
        if (had_focus) focus_before_ = had_focus;
        X11SetFocus(sdl_window_);
      }
    } else if (had_focus && TakesFocus()) {
      focus_before_ = had_focus;
    }
  }
  MarkDirty(RectFromSize(0, 0, content_.Width(), content_.Height()));
}

void Window::ShowBehind(Window* front) {
  if (visible_) return;
  if (front == this || (front != nullptr && !front->visible_)) front = nullptr;
  auto& order = Stacking();
  order.erase(std::remove(order.begin(), order.end(), this), order.end());
  const auto at = front != nullptr ? std::find(order.begin(), order.end(), front) : order.end();
  order.insert(at == order.end() ? order.end() : at + 1, this);
  placed_with_ = Insets();
  visible_ = true;
  shown_once_ = true;
  UpdateStore();
  if (sdl_window_) {
    const unsigned long focus = VideoDriver() == "x11" ? X11FocusWindow() : 0;
    Window* had_focus = SystemFocusWindow();
    if (had_focus && (had_focus == this || !had_focus->visible_ || !had_focus->TakesFocus())) had_focus = nullptr;
    // A window manager maps it without the focus; with none, SDL gives it
    // the focus as it shows it, and the window that had it (ours or
    // another program's) takes it back.
    X11MarkNoFocusOnMap(sdl_window_, true);
    SDL_ShowWindow(sdl_window_);
    X11MarkNoFocusOnMap(sdl_window_, false);
    SDL_SetWindowPosition(sdl_window_, content_.left, content_.top);
    AskedFor();
    KeepFrameAsPlaced();
    if (OwnsFocus() && had_focus) {
      X11SetFocus(had_focus->sdl_window_);
      AwaitActivation(had_focus);
    } else if (OwnsFocus()) {
      X11SetFocusWindow(focus);
    }
    X11StackBelow(sdl_window_, front != nullptr ? front->sdl_window_ : nullptr);
  }
  MarkDirty(RectFromSize(0, 0, content_.Width(), content_.Height()));
}

void Window::Hide() {
  if (!visible_) return;
  const bool had_focus = HasSystemFocus();
  const bool was_active = active_;
  visible_ = false;
  active_ = false;
  if (sdl_window_) SDL_HideWindow(sdl_window_);
  if (had_focus) PassFocusOn();
  if (was_active) SettleSoon();
}

void Window::SettleSoon() {
  // The active window went: whichever window the system gives the focus
  // to (perhaps before this, while it still counted as active) becomes
  // the active one, unless the program asks for another meanwhile.
  if (VideoDriver() != "x11" || activation.awaited) return;
  activation.awaited = true;
  activation.requested = nullptr;
  activation.deadline = Milliseconds() + kFocusLossSettleMs;
}

bool Window::TakesFocus() const { return kind_ != WindowKind::Popup && kind_ != WindowKind::Tooltip; }

bool Window::HasSystemFocus() const {
  if (!sdl_window_) return false;
  if (system_handle_ != 0) return X11FocusWindow() == system_handle_;
  return SDL_GetKeyboardFocus() == sdl_window_;
}

void Window::PassFocusOn() {
  if (!OwnsFocus()) return;  // a window manager chooses the next one itself
  Window* next = focus_before_;
  if (!next || !next->visible_ || !next->TakesFocus() || next == this) {
    next = nullptr;
    for (Window* w : Stacking()) {
      if (w != this && w->visible_ && w->TakesFocus() && w->sdl_window_) {
        next = w;
        break;
      }
    }
  }
  if (!next) return;
  X11SetFocus(next->sdl_window_);
  AwaitActivation(next);
}

void Window::Select() {
  auto& order = Stacking();
  order.erase(std::remove(order.begin(), order.end(), this), order.end());
  order.insert(order.begin(), this);
  for (Window* w : Registry()) {
    if (w != this) w->active_ = false;
  }
  active_ = visible_;
  if (!sdl_window_ || !visible_) return;
  // Holding the keys with nothing else on its way, the window is where it
  // is to be: a window manager asked again would take the keys back from
  // a window the user is going to through it, its request arriving after
  // his.  With none, the window is only raised.
  const bool settled = VideoDriver() == "x11" && TakesFocus() && !activation.awaited && HasSystemFocus();
  if (settled && !OwnsFocus()) return;
  if (OwnsFocus()) {
    // Without a window manager nobody else raises the window and gives it
    // the keyboard.
    X11GiveFocus(sdl_window_);
  } else {
    // A window manager is asked to activate it (and raise it).
    SDL_RaiseWindow(sdl_window_);
  }
  // Also when the window has the focus already while another activation
  // is on its way: the focus changes still on their way (toward a window
  // selected before) are then passed over.
  if (TakesFocus() && !settled) AwaitActivation(this);
}

Window::KeyboardPlace Window::SystemKeyboardPlace() {
  KeyboardPlace place;
  if (VideoDriver() != "x11") return place;
  if (activation.awaited && activation.requested != nullptr && Milliseconds() < activation.deadline)
    place.coming = activation.requested;
  const unsigned long focus = X11FocusWindow();
  if (focus <= 1) return place;
  if ((place.window = FromSystemHandle(focus)) != nullptr) return place;
  for (const unsigned long around : X11WindowAndAncestors(focus))
    if ((place.window = FromSystemHandle(around)) != nullptr) return place;
  place.elsewhere = true;
  return place;
}

bool Window::NoteSystemFocus(bool gained) {
  if (!TakesFocus()) return false;
  if (activation.awaited) {
    if (Milliseconds() < activation.deadline && (!gained || activation.requested != this)) return false;
    activation.awaited = false;
    activation.requested = nullptr;
  }
  if (!gained && OwnsFocus()) {
    // With no window manager the focus leaves our windows only when one
    // goes (and it falls to the root): after a moment for the changes on
    // their way, the settling gives it to one of ours again.
    activation.awaited = true;
    activation.requested = nullptr;
    activation.deadline = Milliseconds() + kFocusLossSettleMs;
    return false;
  }
  if (gained == active_) return false;
  NoteSystemActivation(gained);
  return true;
}

void Window::NoteSystemClick() {
  if (!sdl_window_ || !active_ || !TakesFocus() || !OwnsFocus()) return;
  if (!HasSystemFocus()) X11SetFocus(sdl_window_);
}

bool Window::NoteSystemDestroyed() {
  if (!sdl_window_) return false;
  // The dead system window is let go of later, and nothing is asked of it
  // meanwhile: SDL waits for the server's answer to some requests (a map,
  // an unmap), which never comes for a window the server no longer has.
  DropPresenter();
  lost_window_ = sdl_window_;
  lost_at_ = Milliseconds();
  sdl_window_ = nullptr;
  system_handle_ = 0;
  id_ = 0;
  DropEventsOfWindow(this);
  // The keys it had go to another window of ours.
  if (active_) PassFocusOn();
  return HasTitleBar(kind_);
}

void Window::ReleaseLostWindow() {
  if (!lost_window_) return;
  X11SettleDeadWindow(lost_window_);
  SDL_DestroyWindow(lost_window_);
  lost_window_ = nullptr;
}

void Window::ForgetSystemWindows() {
  // Nothing of SDL's is asked: its calls that wait for the server's answer
  // (a map, an unmap) would wait for ever.
  for (Window* w : Registry()) {
    w->DropPresenter();
    w->sdl_window_ = nullptr;
    w->lost_window_ = nullptr;
    w->system_handle_ = 0;
  }
}

void Window::RecreateLostWindows() {
  // A window its owner did not close when asked (a question answered
  // Cancel) gets a new system window, once the close has been handled.
  constexpr uint64_t kCloseHandledMs = 300;
  const uint64_t now = Milliseconds();
  for (Window* w : Registry()) {
    if (!w->lost_window_ || now - w->lost_at_ < kCloseHandledMs) continue;
    w->ReleaseLostWindow();
    w->MakeSystemWindow();
    if (!w->sdl_window_) continue;
    if (w->min_width_ | w->min_height_ | w->max_width_ | w->max_height_) {
      SDL_SetWindowMinimumSize(w->sdl_window_, std::max(1, w->min_width_), std::max(1, w->min_height_));
      SDL_SetWindowMaximumSize(w->sdl_window_, w->max_width_ > 0 ? w->max_width_ : 16384,
                               w->max_height_ > 0 ? w->max_height_ : 16384);
    }
    // The marks of modal windows name X windows: the new one takes them.
    if (w->modal_for_) w->SetModalFor(w->modal_for_);
    for (Window* modal : Registry()) {
      if (modal->modal_for_ == w) modal->SetModalFor(w);
    }
    if (w->visible_) {
      w->visible_ = false;
      w->Show();
    }
  }
}

std::vector<std::pair<Window*, bool>> Window::SettleActivation() {
  std::vector<std::pair<Window*, bool>> changes;
  if (!activation.awaited || Milliseconds() < activation.deadline) return changes;
  activation.awaited = false;
  activation.requested = nullptr;
  Window* focus = SystemFocusWindow();
  if (focus && !focus->visible_) focus = nullptr;
  Window* active = nullptr;
  for (Window* w : Registry()) {
    if (w->active_) active = w;
  }
  if (focus && focus->TakesFocus()) {
    if (focus != active) {
      focus->NoteSystemActivation(true);
      changes.emplace_back(focus, true);
    }
    return changes;
  }
  if (OwnsFocus()) {
    // Nobody else gives our windows the keys back: the active window takes
    // them again, or with none the front one.  A window of another program
    // that holds them keeps them.
    if (X11FocusWindow() > 1) return changes;
    Window* target = active && active->visible_ && active->sdl_window_ ? active : nullptr;
    for (Window* w : Stacking()) {
      if (target) break;
      if (w->visible_ && w->TakesFocus() && w->sdl_window_) target = w;
    }
    if (!target) return changes;
    X11SetFocus(target->sdl_window_);
    if (target != active) {
      target->NoteSystemActivation(true);
      changes.emplace_back(target, true);
    }
    return changes;
  }
  if (!active) return changes;
  active->NoteSystemActivation(false);
  changes.emplace_back(active, false);
  return changes;
}

void Window::TakeKeyboardFocus() {
  // Only with no window manager does the program hand the keys round
  // itself; a window manager keeps them on the window it activated.
  if (sdl_window_ && visible_ && OwnsFocus() && !HasSystemFocus()) X11SetFocus(sdl_window_);
}

void Window::SetModalFor(Window* parent) {
  modal_for_ = parent == this ? nullptr : parent;
  // Marked on the server as well when no window manager runs now: one that
  // starts later reads the mark as it takes the window over.
  if (sdl_window_) X11SetOwnerWindow(sdl_window_, modal_for_ ? modal_for_->sdl_window_ : nullptr);
}

void Window::Collapse(bool collapsed) {
  if (collapsed == collapsed_) return;
  collapsed_ = collapsed;
  if (sdl_window_ && visible_) {
    if (collapsed) {
      SDL_MinimizeWindow(sdl_window_);
    } else {
      SDL_RestoreWindow(sdl_window_);
    }
  }
}

bool Window::IsOnScreen() const {
  if (!visible_ || !sdl_window_) return visible_;
  if (collapsed_ || (SDL_GetWindowFlags(sdl_window_) & SDL_WINDOW_MINIMIZED)) return false;
  if (!MiddleOnScreens(FrameBounds())) return false;
  return VideoDriver() != "x11" || X11WindowShown(sdl_window_);
}

void Window::BringBack() {
  if (IsOnScreen() || !sdl_window_) return;
  const bool minimised = collapsed_ || (SDL_GetWindowFlags(sdl_window_) & SDL_WINDOW_MINIMIZED);
  collapsed_ = false;
  const Rect frame = FrameBounds();
  if (!MiddleOnScreens(frame)) {
    // Centred over its owner as it first opened, or over the work area.
    const Rect area = WorkArea();
    const Rect over = modal_for_ && modal_for_->visible_ ? modal_for_->FrameBounds() : area;
    int32_t left = over.left + (over.Width() - frame.Width()) / 2;
    int32_t top = over.top + (over.Height() - frame.Height()) / 2;
    left = std::max(std::min(left, area.right - frame.Width()), area.left);
    top = std::max(std::min(top, area.bottom - frame.Height()), area.top);
    MoveContentTo(left + (content_.left - frame.left), top + (content_.top - frame.top));
  }
  if (!X11BringBack(sdl_window_) && minimised) SDL_RestoreWindow(sdl_window_);
  // Drawn and presented anew: what it showed before it went may never have
  // reached the screen.
  InvalidateAll();
  MarkDirty(RectFromSize(0, 0, content_.Width(), content_.Height()));
}

void Window::ZoomTo(bool standard_state, const Rect& standard_bounds) {
  // A window that is not zoomed is in its user state already: wherever the
  // program or the user put it since it was made.
  if (!standard_state && !zoomed_) return;
  Rect target;
  if (standard_state) {
    if (!zoomed_) user_state_ = content_;
    target = standard_bounds;
  } else {
    target = user_state_;
  }
  zoomed_ = standard_state;
  MoveContentTo(target.left, target.top);
  ResizeContentTo(target.Width(), target.Height());
}

bool Window::KeepsNoPixels() const { return whole_store_holds_ == 0 && !visible_ && !shown_once_; }

Rect Window::WantedStoreBounds() const {
  const Rect whole = RectFromSize(0, 0, content_.Width(), content_.Height());
  if (whole_store_holds_ > 0) return whole;
  const Rect corner = RectFromSize(0, 0, 1, 1);
  if (KeepsNoPixels()) return corner;
  // Hidden again: what it showed stays, as far as it still fits.
  if (!visible_) {
    const Rect kept = store_bounds_.Intersect(whole);
    return kept.IsEmpty() ? corner : kept;
  }
  Rect part = whole.Intersect(AllScreensBounds().Offset(-content_.left, -content_.top));
  if (part.IsEmpty()) return corner;
  // Out to whole blocks: the edges move only when the window moves a block.
  auto down = [](int32_t n) { return n >= 0 ? n / kStoreGrain * kStoreGrain : -((-n + kStoreGrain - 1) / kStoreGrain * kStoreGrain); };
  auto up = [&](int32_t n) { return -down(-n); };
  part = {down(part.top), down(part.left), up(part.bottom), up(part.right)};
  return part.Intersect(whole);
}

void Window::UpdateStore() {
  const Rect wanted = WantedStoreBounds();
  if (wanted != store_bounds_ || placeholder_ != KeepsNoPixels()) MakeStore(wanted);
}

uint64_t Window::StoreBytes() const {
  return store_ ? uint64_t(cairo_image_surface_get_stride(store_)) * uint64_t(cairo_image_surface_get_height(store_))
                : 0;
}

void Window::HoldWholeStore() {
  ++whole_store_holds_;
  UpdateStore();
}

void Window::ReleaseWholeStore() {
  if (whole_store_holds_ > 0) --whole_store_holds_;
  UpdateStore();
}

void Window::MakeStore(const Rect& bounds) {
  cairo_surface_t* store = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bounds.Width(), bounds.Height());
  cairo_t* cr = cairo_create(store);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  // What the old store held and the new one holds too is kept; the pixel
  // of a hidden window holds nothing.
  const Rect kept = placeholder_ ? Rect{} : bounds.Intersect(store_bounds_);
  if (store_ && !kept.IsEmpty()) {
    cairo_rectangle(cr, kept.left - bounds.left, kept.top - bounds.top, kept.Width(), kept.Height());
    cairo_clip(cr);
    cairo_set_source_surface(cr, store_, store_bounds_.left - bounds.left, store_bounds_.top - bounds.top);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  if (store_) cairo_surface_destroy(store_);
  store_ = store;
  // What the old store did not hold needs drawing.
  cairo_region_t* fresh = RegionOf(bounds);
  cairo_region_t* old = RegionOf(kept);
  cairo_region_subtract(fresh, old);
  cairo_region_union(update_, fresh);
  cairo_region_destroy(fresh);
  cairo_region_destroy(old);
  cairo_region_t* held = RegionOf(bounds);
  cairo_region_intersect(update_, held);
  cairo_region_intersect(dirty_, held);
  cairo_region_destroy(held);
  store_bounds_ = bounds;
  placeholder_ = KeepsNoPixels();
}

void Window::InvalidateRect(const Rect& local) {
  // What the store does not hold is drawn when it comes to hold it.
  Rect r = local.Intersect(store_bounds_);
  if (r.IsEmpty()) return;
  cairo_rectangle_int_t rect{r.left, r.top, r.Width(), r.Height()};
  cairo_region_union_rectangle(update_, &rect);
}

void Window::InvalidateAll() { InvalidateRect(RectFromSize(0, 0, content_.Width(), content_.Height())); }

void Window::ValidateRect(const Rect& local) {
  cairo_rectangle_int_t rect{local.left, local.top, local.Width(), local.Height()};
  cairo_region_t* region = cairo_region_create_rectangle(&rect);
  cairo_region_subtract(update_, region);
  cairo_region_destroy(region);
}

bool Window::HasUpdateRegion() const { return !cairo_region_is_empty(update_); }

std::vector<Rect> Window::TakeUpdateRegion() {
  std::vector<Rect> rects = RectsOf(update_);
  cairo_region_destroy(update_);
  update_ = cairo_region_create();
  return rects;
}

void Window::MarkDirty(const Rect& local) {
  Rect r = local.Intersect(store_bounds_);
  if (r.IsEmpty()) return;
  cairo_rectangle_int_t rect{r.left, r.top, r.Width(), r.Height()};
  cairo_region_union_rectangle(dirty_, &rect);
}

bool Window::HasDirtyRegion() const { return !cairo_region_is_empty(dirty_); }

void Window::DropPresenter() {
  X11FreePresenter(presenter_);
  presenter_ = nullptr;
  presenter_tried_ = false;
}

void Window::Present() {
  if (cairo_region_is_empty(dirty_)) return;
  // Nothing on the screen to bring up to date; Show presents everything.
  if (!visible_) return;
  std::vector<Rect> rects = RectsOf(dirty_);
  cairo_region_destroy(dirty_);
  dirty_ = cairo_region_create();
  ++present_count_;
  if (!sdl_window_) return;
  cairo_surface_flush(store_);
  uint8_t* pixels = cairo_image_surface_get_data(store_);
  const int32_t width = cairo_image_surface_get_width(store_);
  const int32_t height = cairo_image_surface_get_height(store_);
  const int32_t stride = cairo_image_surface_get_stride(store_);
  const Point origin = StoreOrigin();
  // On X the pixels go straight from the store to the window: SDL's
  // framebuffer would be a second copy of the whole window, however much of
  // it the screen shows.
  if (presenter_ && !X11PresenterServes(presenter_, sdl_window_)) DropPresenter();
  if (!presenter_tried_ && VideoDriver() == "x11") {
    presenter_tried_ = true;
    presenter_ = X11MakePresenter(sdl_window_);
  }
  if (presenter_) {
    for (const Rect& r : rects) X11PutPixels(presenter_, pixels, width, height, stride, r.Offset(-origin.h, -origin.v), {r.left, r.top});
    X11FlushPixels();
    return;
  }
  SDL_Surface* screen = SDL_GetWindowSurface(sdl_window_);
  if (!screen) return;
  SDL_Surface* source =
      SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, stride, SDL_PIXELFORMAT_ARGB8888);
  if (!source) return;
  SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  std::vector<SDL_Rect> sdl_rects;
  sdl_rects.reserve(rects.size());
  for (const Rect& r : rects) {
    SDL_Rect area{r.left - origin.h, r.top - origin.v, r.Width(), r.Height()};
    SDL_Rect target{r.left, r.top, r.Width(), r.Height()};
    SDL_BlitSurface(source, &area, screen, &target);
    sdl_rects.push_back(SDL_Rect{r.left, r.top, r.Width(), r.Height()});
  }
  SDL_FreeSurface(source);
  SDL_UpdateWindowSurfaceRects(sdl_window_, sdl_rects.data(), static_cast<int>(sdl_rects.size()));
}

std::vector<uint32_t> Window::Snapshot() const {
  cairo_surface_flush(store_);
  const int32_t width = content_.Width(), height = content_.Height();
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFFFFFFFFu);
  const int stride = cairo_image_surface_get_stride(store_);
  const unsigned char* data = cairo_image_surface_get_data(store_);
  const Rect held = store_bounds_.Intersect(RectFromSize(0, 0, width, height));
  for (int32_t y = held.top; y < held.bottom; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y - store_bounds_.top) * stride);
    std::copy(row + (held.left - store_bounds_.left), row + (held.right - store_bounds_.left),
              pixels.begin() + static_cast<ptrdiff_t>(y) * width + held.left);
  }
  return pixels;
}

bool Window::WriteSnapshotPng(const std::string& path) const {
  std::vector<uint32_t> pixels = Snapshot();
  cairo_surface_t* picture = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_ARGB32, content_.Width(), content_.Height(),
      content_.Width() * 4);
  const bool written = cairo_surface_write_to_png(picture, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(picture);
  return written;
}

void Window::NoteSystemMove(int32_t left, int32_t top) {
  content_ = content_.Offset(left - content_.left, top - content_.top);
  UpdateStore();
  // The frame the window manager put round it is known from now on, for the
  // windows of its kind not shown yet as well.
  if (visible_) Insets();
  if (KeepFrameAsPlaced()) return;
  // A window manager that learns of the window only as it maps it takes the
  // place asked for as its frame's, so the content lands lower and further
  // right by the frame.  Once, soon after the request, the content is sent
  // where it was to go (SDL knows the frame by now and allows for it).
  constexpr uint64_t kFrameSettleMs = 5000;
  constexpr int32_t kWidestFrame = 64;
  if (asked_at_ == 0 || !sdl_window_) return;
  const int32_t dx = left - asked_.h, dy = top - asked_.v;
  const bool settling = Milliseconds() - asked_at_ < kFrameSettleMs;
  if (!settling) {
    asked_at_ = 0;
  } else if ((dx != 0 || dy != 0) && dx >= 0 && dy >= 0 && dx <= kWidestFrame && dy <= kWidestFrame) {
    asked_at_ = 0;
    SDL_SetWindowPosition(sdl_window_, asked_.h, asked_.v);
    // SDL reports no move to where it was asked to go.
    content_ = content_.Offset(asked_.h - content_.left, asked_.v - content_.top);
    UpdateStore();
  }
}

bool Window::KeepFrameAsPlaced() {
  if (!placed_with_) return false;
  FrameInsets real;
  if (!SystemInsets(real)) return false;
  const int32_t dx = real.left - placed_with_->left, dy = real.top - placed_with_->top;
  placed_with_.reset();
  if (dx == 0 && dy == 0) return false;
  // From the place asked for, while the system may still be putting the
  // window there (a manager that took it for the frame's has put the
  // content further off).
  const Point base = asked_at_ != 0 ? asked_ : Point{content_.left, content_.top};
  MoveContentTo(base.h + dx, base.v + dy);
  return true;
}

void Window::NoteSystemResize(int32_t width, int32_t height) {
  // Only a window manager keeps a window within its size limits: a size
  // given from outside without one (or against it) goes back within them.
  const int32_t asked_width = width, asked_height = height;
  ApplyLimits(width, height);
  if ((width != asked_width || height != asked_height) && sdl_window_) SDL_SetWindowSize(sdl_window_, width, height);
  if (width == content_.Width() && height == content_.Height()) return;
  content_.right = content_.left + width;
  content_.bottom = content_.top + height;
  UpdateStore();
  MarkDirty(RectFromSize(0, 0, width, height));
}

void Window::NoteSystemActivation(bool active) {
  if (active) {
    auto& order = Stacking();
    order.erase(std::remove(order.begin(), order.end(), this), order.end());
    order.insert(order.begin(), this);
    for (Window* w : Registry()) {
      if (w != this) w->active_ = false;
    }
  }
  active_ = active;
}

void Window::NoteSystemCollapse(bool collapsed) { collapsed_ = collapsed; }

void Window::NoteSystemShown(bool shown) {
  if (shown && visible_) MarkDirty(RectFromSize(0, 0, content_.Width(), content_.Height()));
}

}  // namespace zelk::os
