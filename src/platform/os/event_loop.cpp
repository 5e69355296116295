// The event stream: SDL events translated into Event records, synthetic
// events, click counting, the main thread's timers and the wait with Wake.
#include "platform/os/event_loop.h"

#include <SDL.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

#include "platform/os/clock.h"
#include "platform/os/cursor.h"
#include "platform/os/key_codes.h"
#include "platform/os/window.h"
#include "platform/os/window_system.h"
#include "platform/os/x11_adjunct.h"
#include "platform/os/x11_embed.h"
#include "platform/os/x11_link.h"

namespace zelk::os {

namespace {

std::deque<Event> pending;

// Click counting and the mouse as the last event taken left it.
struct MouseState {
  Point global;
  bool down = false;
  Window* last_window = nullptr;
  uint32_t last_down_when = 0;
  Point last_down_point;
  uint8_t clicks = 0;
};
MouseState mouse;

// Files of a drop in progress.
Window* drop_window = nullptr;
std::vector<std::string> drop_files;

// Wake: a flag any thread sets, a descriptor that ends our own wait on the
// X connection, an SDL event that ends SDL's wait under other drivers, and a
// condition for waits made without SDL.
std::atomic<bool> wake_pending{false};
std::mutex wake_mutex;
std::condition_variable wake_condition;
// Set once the loop waits on the X connection itself: SDL's own wait is
// never used then, so SDL never sends its wake-up message to a window
// (which may be gone by the time the server reads it).
std::atomic<bool> own_x11_wait{false};

int WakeDescriptor() {
  static const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return fd;
}

struct Timer {
  uint64_t id;
  uint32_t interval_ms;
  TimerCallback callback;
};
std::multimap<uint64_t, Timer> timers;  // by deadline (milliseconds)
uint64_t next_timer_id = 1;

Window* WindowOfId(uint32_t id) { return Window::FromId(id); }

Point GlobalOf(Window* window, Point local) {
  if (!window) return local;
  Rect content = window->ContentBounds();
  return {content.left + local.h, content.top + local.v};
}

uint16_t CurrentModifiers() {
  uint16_t bits = ModifiersFromKeyState(SDL_GetModState());
  return bits;
}

// The first code point of UTF-8 text, or 0xFFFFFFFF when it is malformed.
uint32_t FirstCodePoint(const std::string& text) {
  if (text.empty()) return 0xFFFFFFFF;
  auto c = static_cast<unsigned char>(text[0]);
  if (c < 0x80) return c;
  int extra = (c >= 0xF0) ? 3 : (c >= 0xE0) ? 2 : (c >= 0xC0) ? 1 : -1;
  if (extra < 0 || text.size() < static_cast<size_t>(extra) + 1) return 0xFFFFFFFF;
  uint32_t cp = c & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  return cp;
}

void Queue(Event event) {
  // Motion is coalesced: only the latest position counts.
  if (event.kind == EventKind::MouseMoved && !pending.empty() &&
      pending.back().kind == EventKind::MouseMoved && pending.back().window == event.window) {
    pending.back() = std::move(event);
    return;
  }
  pending.push_back(std::move(event));
}

// The keys held down and the modifiers of the last key event.
struct HeldKeys {
  uint8_t keys[16] = {};
  uint16_t modifiers = 0;
};
HeldKeys held;

void NoteHeldKey(uint8_t key_code, bool down, uint16_t modifiers) {
  const uint8_t bit = uint8_t(1u << (key_code % 8));
  if (down) held.keys[key_code / 8 % 16] |= bit;
  else held.keys[key_code / 8 % 16] &= uint8_t(~bit);
  held.modifiers = modifiers;
}

// The text each key held down gave, by scancode: its key up carries the
// same, so that both ends of a key tell the character it typed.
std::map<int, std::string> textOfHeldKey;

void TranslateKey(const SDL_KeyboardEvent& key) {
  Event event;
  event.window = WindowOfId(key.windowID);
  event.when = Ticks();
  event.kind = key.type == SDL_KEYUP ? EventKind::KeyUp
               : key.repeat          ? EventKind::AutoKey
                                     : EventKind::KeyDown;
  event.key_code = VirtualKeyFromScancode(key.keysym.scancode);
  event.modifiers = ModifiersFromKeyState(key.keysym.mod);
  event.global = mouse.global;
  event.local = event.global;
  if (event.window) {
    Rect c = event.window->ContentBounds();
    event.local = {event.global.h - c.left, event.global.v - c.top};
  }
  event.char_code = ControlCharacterOfKey(event.key_code);
  if (event.char_code == 0 && key.type == SDL_KEYDOWN) {
    // The key's text arrives as the next SDL event when the layout gives one.
    SDL_Event next;
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
        next.type == SDL_TEXTINPUT) {
      SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
      event.text = next.text.text;
      uint32_t cp = FirstCodePoint(event.text);
      if (cp < 256) event.char_code = static_cast<uint8_t>(cp);
    }
  }
  const int scancode = int(key.keysym.scancode);
  if (key.type == SDL_KEYDOWN) {
    if (!event.text.empty()) textOfHeldKey[scancode] = event.text;
    else textOfHeldKey.erase(scancode);
  } else if (auto held_text = textOfHeldKey.find(scancode); held_text != textOfHeldKey.end()) {
    event.text = std::move(held_text->second);
    textOfHeldKey.erase(held_text);
    uint32_t cp = FirstCodePoint(event.text);
    if (event.char_code == 0 && cp < 256) event.char_code = static_cast<uint8_t>(cp);
  }
  if (event.char_code == 0 && (event.modifiers & (modifier::kCommand | modifier::kControl))) {
    event.char_code = UsCharacterOfKey(event.key_code, event.modifiers & modifier::kShift);
  }
  if (event.key_code == keycode::kNone) event.key_code = 0x7F;
  NoteHeldKey(event.key_code, key.type != SDL_KEYUP, event.modifiers);
  Queue(std::move(event));
}

void TranslateWindowEvent(const SDL_WindowEvent& we) {
  Window* window = WindowOfId(we.windowID);
  if (!window) return;
  Event event;
  event.window = window;
  event.when = Ticks();
  switch (we.event) {
    case SDL_WINDOWEVENT_EXPOSED:
      window->MarkDirty(RectFromSize(0, 0, window->ContentBounds().Width(),
                                     window->ContentBounds().Height()));
      window->Present();
      return;
    case SDL_WINDOWEVENT_SHOWN:
      window->NoteSystemShown(true);
      return;
    case SDL_WINDOWEVENT_MOVED: {
      Rect c = window->ContentBounds();
      if (c.left == we.data1 && c.top == we.data2) return;
      window->NoteSystemMove(we.data1, we.data2);
      event.kind = EventKind::WindowMoved;
      break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      Rect c = window->ContentBounds();
      if (c.Width() == we.data1 && c.Height() == we.data2) return;
      window->NoteSystemResize(we.data1, we.data2);
      event.kind = EventKind::WindowResized;
      break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      if (!window->NoteSystemFocus(true)) return;
      event.kind = EventKind::Activate;
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      if (!window->NoteSystemFocus(false)) return;
      event.kind = EventKind::Deactivate;
      break;
    case SDL_WINDOWEVENT_CLOSE:
      event.kind = EventKind::CloseBox;
      break;
    case SDL_WINDOWEVENT_LEAVE:
      event.kind = EventKind::MouseLeft;
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      window->NoteSystemCollapse(true);
      event.kind = EventKind::CollapseBox;
      break;
    case SDL_WINDOWEVENT_RESTORED:
      if (!window->IsCollapsed()) return;
      window->NoteSystemCollapse(false);
      event.kind = EventKind::CollapseBox;
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
      // Zooming is ours: the window manager's maximised state is undone and
      // the request goes to the window's owner.
      SDL_RestoreWindow(window->SystemWindow());
      event.kind = EventKind::ZoomBox;
      break;
    default:
      return;
  }
  Queue(std::move(event));
}

void TranslateMouse(const SDL_Event& e) {
  Event event;
  event.when = Ticks();
  event.modifiers = CurrentModifiers();
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID) return;
      event.kind = e.type == SDL_MOUSEBUTTONDOWN ? EventKind::MouseDown : EventKind::MouseUp;
      event.window = WindowOfId(e.button.windowID);
      // A click in our own window takes the keys back from an embedded page.
      if (event.window && event.kind == EventKind::MouseDown && X11FocusedEmbedder() != 0)
        X11EmbeddedLoseFocus(event.window);
      if (event.window && event.kind == EventKind::MouseDown) event.window->NoteSystemClick();
      event.local = {e.button.x, e.button.y};
      event.button = e.button.button == SDL_BUTTON_RIGHT    ? 3
                     : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                            : 1;
      break;
    case SDL_MOUSEMOTION:
      MouseMovedForCursor();
      event.kind = EventKind::MouseMoved;
      event.window = WindowOfId(e.motion.windowID);
      event.local = {e.motion.x, e.motion.y};
      break;
    case SDL_MOUSEWHEEL: {
      event.kind = EventKind::Wheel;
      event.window = WindowOfId(e.wheel.windowID);
      // Where the pointer stood when the wheel turned.
      event.local = {e.wheel.mouseX, e.wheel.mouseY};
      int sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
      event.wheel_h = e.wheel.x * sign;
      event.wheel_v = e.wheel.y * sign;
      break;
    }
    default:
      return;
  }
  event.global = GlobalOf(event.window, event.local);
  Queue(std::move(event));
}

void Translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      TranslateKey(e.key);
      break;
    case SDL_TEXTINPUT: {
      Event event;
      event.kind = EventKind::TextInput;
      event.window = WindowOfId(e.text.windowID);
      event.when = Ticks();
      event.text = e.text.text;
      uint32_t cp = FirstCodePoint(event.text);
      if (cp < 256) event.char_code = static_cast<uint8_t>(cp);
      Queue(std::move(event));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
      TranslateMouse(e);
      break;
    case SDL_WINDOWEVENT:
      TranslateWindowEvent(e.window);
      break;
    case SDL_DROPBEGIN:
      drop_window = WindowOfId(e.drop.windowID);
      drop_files.clear();
      break;
    case SDL_DROPFILE:
      if (e.drop.file) {
        drop_files.emplace_back(e.drop.file);
        SDL_free(e.drop.file);
      }
      break;
    case SDL_DROPCOMPLETE: {
      Event event;
      event.kind = EventKind::OpenDocuments;
      event.window = drop_window ? drop_window : WindowOfId(e.drop.windowID);
      event.when = Ticks();
      event.files = std::move(drop_files);
      drop_files.clear();
      drop_window = nullptr;
      if (!event.files.empty()) Queue(std::move(event));
      break;
    }
    case SDL_QUIT: {
      Event event;
      event.kind = EventKind::Quit;
      event.when = Ticks();
      Queue(std::move(event));
      break;
    }
    case SDL_SYSWMEVENT:
      // An embedded page asking for the keys gets them.
      if (X11HandleEmbedMessage(e.syswm.msg)) break;
      // A shown window of ours unmapped or moved from outside: a window
      // manager that started after windows were shown takes them over so
      // (and the keys with them), one that ends lets them go so.
      if (Window* window = Window::FromSystemHandle(X11WindowLeftOrReframed(e.syswm.msg));
          window && window->IsVisible()) {
        Window::NoteWindowManagerTakeover();
        break;
      }
      // A window destroyed from outside (another program, or the window
      // manager) is closed as its close box would close it.
      if (Window* window = Window::FromSystemHandle(X11DestroyedWindow(e.syswm.msg))) {
        if (window->NoteSystemDestroyed()) {
          Event event;
          event.kind = EventKind::CloseBox;
          event.window = window;
          event.when = Ticks();
          Queue(std::move(event));
        }
      }
      break;
    default:
      break;
  }
}

// Activations the system did not confirm in time are settled: the layers
// above follow the system's focus.
void SettleActivation() {
  for (auto [window, active] : Window::SettleActivation()) {
    Event event;
    event.kind = active ? EventKind::Activate : EventKind::Deactivate;
    event.window = window;
    event.when = Ticks();
    Queue(std::move(event));
  }
}

void PumpSystem() {
  if (!WindowSystemStarted()) return;
  X11ServeClipboard();
  SDL_Event e;
  while (SDL_PollEvent(&e)) Translate(e);
  SettleActivation();
  Window::RecreateLostWindows();
}

bool TakeWake(Event& event) {
  if (!wake_pending.exchange(false)) return false;
  event = Event{};
  event.kind = EventKind::Wake;
  event.when = Ticks();
  event.global = mouse.global;
  return true;
}

// Fills in what the stream adds when an event is taken: time, points, click
// count; and keeps the mouse state.
void Finish(Event& event) {
  if (event.when == 0) event.when = Ticks();
  switch (event.kind) {
    case EventKind::MouseDown: {
      bool near = std::abs(event.global.h - mouse.last_down_point.h) <= kDoubleClickDistance &&
                  std::abs(event.global.v - mouse.last_down_point.v) <= kDoubleClickDistance;
      if (event.window == mouse.last_window && near && mouse.clicks > 0 &&
          event.when - mouse.last_down_when <= kDoubleClickTicks) {
        ++mouse.clicks;
      } else {
        mouse.clicks = 1;
      }
      mouse.last_window = event.window;
      mouse.last_down_when = event.when;
      mouse.last_down_point = event.global;
      event.click_count = mouse.clicks;
      mouse.down = true;
      mouse.global = event.global;
      break;
    }
    case EventKind::MouseUp:
      event.click_count = mouse.clicks;
      mouse.down = false;
      mouse.global = event.global;
      break;
    case EventKind::MouseMoved:
    case EventKind::Wheel:
      mouse.global = event.global;
      break;
    default:
      break;
  }
  if (!mouse.down) event.modifiers |= modifier::kButtonUp;
}

// Waits up to wait_ms for something to happen: moves the fake clock, or
// sleeps in SDL (or on the condition without SDL) until an event or Wake.
void WaitFor(uint32_t wait_ms) {
  if (wait_ms == 0) return;
  if (FakeClockInUse()) {
    AdvanceFakeClock(wait_ms);
    return;
  }
  if (WindowSystemStarted()) {
    if (X11WaitForInput(wait_ms, WakeDescriptor())) {
      own_x11_wait.store(true);
      uint64_t count = 0;
      while (read(WakeDescriptor(), &count, sizeof count) > 0) {
      }
      return;
    }
    SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<uint32_t>(wait_ms, INT32_MAX)));
    return;
  }
  std::unique_lock lock(wake_mutex);
  wake_condition.wait_for(lock, std::chrono::milliseconds(wait_ms),
                          [] { return wake_pending.load(); });
}

TrackingWork tracking_work;
// Set while the work runs: a wait inside it (none is expected) does not
// start it again.
bool in_tracking_work = false;

// The application's work for a loop that follows the user; answers how long
// the wait may sleep before it is done again.
uint64_t DoTrackingWork(std::optional<Tracking> tracking) {
  if (!tracking || !tracking_work || in_tracking_work) return UINT64_MAX;
  in_tracking_work = true;
  struct Done {
    ~Done() { in_tracking_work = false; }
  } done;
  return tracking_work(*tracking);
}

template <typename Pick>
bool WaitFiltered(Event& event, uint32_t timeout_ms, Pick pick, std::optional<Tracking> tracking = {}) {
  uint64_t deadline = Milliseconds() + timeout_ms;
  for (;;) {
    RunDueTimers();
    const uint64_t work_wait = DoTrackingWork(tracking);
    PumpSystem();
    if (pick(event)) return true;
    uint64_t now = Milliseconds();
    if (now >= deadline) return false;
    uint64_t wait = std::min<uint64_t>({deadline - now, MillisecondsToNextTimer(), work_wait});
    WaitFor(static_cast<uint32_t>(wait));
  }
}

}  // namespace

bool WaitNextEvent(Event& event, uint32_t timeout_ms) {
  return WaitFiltered(event, timeout_ms, [](Event& out) {
    if (TakeWake(out)) return true;
    if (pending.empty()) return false;
    out = std::move(pending.front());
    pending.pop_front();
    Finish(out);
    return true;
  });
}

bool WaitMouseEvent(Event& event, uint32_t timeout_ms) {
  return WaitFiltered(
      event, timeout_ms,
      [](Event& out) {
        for (auto it = pending.begin(); it != pending.end(); ++it) {
          if (it->kind == EventKind::MouseMoved || it->kind == EventKind::MouseUp) {
            out = std::move(*it);
            pending.erase(it);
            Finish(out);
            return true;
          }
        }
        return false;
      },
      Tracking::kDrag);
}

void SetTrackingWork(TrackingWork work) { tracking_work = std::move(work); }

namespace {

bool IsInputEvent(EventKind kind) {
  switch (kind) {
    case EventKind::MouseDown:
    case EventKind::MouseUp:
    case EventKind::MouseMoved:
    case EventKind::Wheel:
    case EventKind::KeyDown:
    case EventKind::AutoKey:
    case EventKind::KeyUp:
    case EventKind::TextInput:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool WaitInputEvent(Event& event, uint32_t timeout_ms) {
  bool woken = false;
  const bool taken = WaitFiltered(event, timeout_ms, [&woken](Event& out) {
    for (auto it = pending.begin(); it != pending.end(); ++it) {
      if (IsInputEvent(it->kind)) {
        out = std::move(*it);
        pending.erase(it);
        Finish(out);
        return true;
      }
    }
    // A wake is the main loop's: it is held during the wait (which would
    // otherwise end at once) and left pending for the main loop after it.
    Event wake;
    if (TakeWake(wake)) woken = true;
    return false;
  }, Tracking::kMenu);
  if (woken) wake_pending.store(true);
  return taken;
}

bool EventAvailable() {
  PumpSystem();
  return !pending.empty() || wake_pending.load();
}

void PostEvent(Event event) {
  if (event.window && event.global == Point{} ) event.global = GlobalOf(event.window, event.local);
  if (!event.window && event.local == Point{}) event.local = event.global;
  pending.push_back(std::move(event));
}

namespace {

// The SDL key-modifier state of modifier:: bits.
SDL_Keymod KeymodOf(uint16_t modifiers) {
  int mod = 0;
  if (modifiers & modifier::kCommand) mod |= KMOD_LCTRL;
  if (modifiers & modifier::kRightShift) mod |= KMOD_RSHIFT;
  else if (modifiers & modifier::kShift) mod |= KMOD_LSHIFT;
  if (modifiers & modifier::kCapsLock) mod |= KMOD_CAPS;
  if (modifiers & modifier::kRightOption) mod |= KMOD_RALT;
  else if (modifiers & modifier::kOption) mod |= KMOD_LALT;
  if (modifiers & modifier::kRightControl) mod |= KMOD_RGUI;
  else if (modifiers & modifier::kControl) mod |= KMOD_LGUI;
  return static_cast<SDL_Keymod>(mod);
}

}  // namespace

void InjectSystemKey(Window* window, uint8_t key_code, bool down, uint16_t modifiers, const std::string& text) {
  if (!WindowSystemStarted()) return;
  SDL_Keymod mod = KeymodOf(modifiers);
  SDL_SetModState(mod);
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = window ? window->Id() : 0;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = static_cast<SDL_Scancode>(ScancodeFromVirtualKey(key_code));
  e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
  e.key.keysym.mod = static_cast<Uint16>(mod);
  SDL_PushEvent(&e);
  if (down && !text.empty()) {
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    t.text.windowID = e.key.windowID;
    std::strncpy(t.text.text, text.c_str(), sizeof t.text.text - 1);
    SDL_PushEvent(&t);
  }
}

void InjectSystemText(Window* window, const std::string& text) {
  if (!WindowSystemStarted() || text.empty()) return;
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  t.text.windowID = window ? window->Id() : 0;
  std::strncpy(t.text.text, text.c_str(), sizeof t.text.text - 1);
  SDL_PushEvent(&t);
}

void InjectSystemMouse(Window* window, EventKind kind, Point local, uint16_t modifiers) {
  if (!WindowSystemStarted()) return;
  SDL_SetModState(KeymodOf(modifiers));
  SDL_Event e{};
  uint32_t id = window ? window->Id() : 0;
  if (kind == EventKind::MouseMoved) {
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id;
    e.motion.x = local.h;
    e.motion.y = local.v;
    e.motion.state = mouse.down ? SDL_BUTTON_LMASK : 0;
  } else {
    e.type = kind == EventKind::MouseDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = kind == EventKind::MouseDown ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = local.h;
    e.button.y = local.v;
  }
  SDL_PushEvent(&e);
}

void InjectSystemWheel(Window* window, Point local, int32_t notches_h, int32_t notches_v, uint16_t modifiers) {
  if (!WindowSystemStarted()) return;
  SDL_SetModState(KeymodOf(modifiers));
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = window ? window->Id() : 0;
  e.wheel.which = 0;
  e.wheel.x = notches_h;
  e.wheel.y = notches_v;
  e.wheel.preciseX = float(notches_h);
  e.wheel.preciseY = float(notches_v);
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  e.wheel.mouseX = local.h;
  e.wheel.mouseY = local.v;
  SDL_PushEvent(&e);
}

void Wake() {
  wake_pending.store(true);
  {
    std::lock_guard lock(wake_mutex);
  }
  wake_condition.notify_all();
  const uint64_t one = 1;
  if (write(WakeDescriptor(), &one, sizeof one) < 0) {
    // The counter is full: a wake-up is pending anyway.
  }
  if (WindowSystemStarted() && !own_x11_wait.load()) {
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    SDL_PushEvent(&e);
  }
}

uint64_t AddTimer(uint32_t delay_ms, uint32_t interval_ms, TimerCallback callback) {
  uint64_t id = next_timer_id++;
  timers.emplace(Milliseconds() + delay_ms, Timer{id, interval_ms, std::move(callback)});
  return id;
}

void CancelTimer(uint64_t timer) {
  for (auto it = timers.begin(); it != timers.end(); ++it) {
    if (it->second.id == timer) {
      timers.erase(it);
      return;
    }
  }
}

uint32_t MillisecondsToNextTimer() {
  if (timers.empty()) return UINT32_MAX;
  uint64_t now = Milliseconds();
  uint64_t due = timers.begin()->first;
  return due <= now ? 0 : static_cast<uint32_t>(std::min<uint64_t>(due - now, UINT32_MAX));
}

int RunDueTimers() {
  int ran = 0;
  uint64_t now = Milliseconds();
  // One pass over what is due now; a timer that comes due again while its
  // callback runs waits for the next pass (missed intervals are not made up).
  while (!timers.empty() && timers.begin()->first <= now) {
    Timer timer = std::move(timers.begin()->second);
    timers.erase(timers.begin());
    if (timer.interval_ms > 0) {
      timers.emplace(now + timer.interval_ms, Timer{timer.id, timer.interval_ms, timer.callback});
    }
    ++ran;
    timer.callback();
  }
  return ran;
}

void DropEventsOfWindow(const Window* window) {
  // Events the system holds for it are translated first, then dropped.
  PumpSystem();
  for (auto it = pending.begin(); it != pending.end();) {
    if (it->window == window) {
      it = pending.erase(it);
    } else {
      ++it;
    }
  }
  if (mouse.last_window == window) mouse.last_window = nullptr;
  if (drop_window == window) drop_window = nullptr;
}

Point GlobalMouse() { return mouse.global; }

bool MouseButtonDown() { return mouse.down; }

void ReadHeldKeys(uint8_t keys[16]) { std::memcpy(keys, held.keys, sizeof held.keys); }

uint16_t HeldModifiers() { return held.modifiers; }

void ResetEventState() {
  held = HeldKeys{};
  pending.clear();
  mouse = MouseState{};
  wake_pending.store(false);
  timers.clear();
}

}  // namespace zelk::os
