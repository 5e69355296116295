// The window layer's own requests on SDL's X display connection.
#include "platform/os/x11_link.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xproto.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "platform/os/clock.h"
#include "platform/os/window_system.h"
#include "platform/os/x11_adjunct.h"

namespace zelk::os {

namespace {

Display* display = nullptr;
// The connection broke: the display is never asked anything again.  The
// pointer stays as it was, for calls under way when the loss was found
// (Xlib answers them at once from then on).
bool connection_lost = false;

bool Connected() { return display && !connection_lost; }

std::atomic<uint64_t> error_count{0};
std::atomic<uint64_t> gone_window_count{0};
std::string last_error;
// Errors are written to standard error up to this many; later ones only
// every thousandth, so a storm of them cannot flood the log.
constexpr uint64_t kErrorsLoggedInFull = 20;

int TrapError(Display* d, XErrorEvent* e) {
  ++error_count;
  char text[256] = {0};
  XGetErrorText(d, e->error_code, text, sizeof text);
  char line[400];
  std::snprintf(line, sizeof line, "X error: %s (request %u.%u, resource 0x%lx)", text,
                unsigned(e->request_code), unsigned(e->minor_code), e->resourceid);
  last_error = line;
  if (X11ErrorIsAboutAGoneWindow(e->error_code, e->request_code)) {
    ++gone_window_count;
    return 0;
  }
  const uint64_t n = error_count - gone_window_count;
  if (n <= kErrorsLoggedInFull || n % 1000 == 0) {
    std::fprintf(stderr, "ZELK: %s%s\n", line, n == kErrorsLoggedInFull ? " (later ones are counted)" : "");
  }
  return 0;
}

// A connection broke.  Xlib marks it so, and its calls on it return at
// once from now on; the handler is told once per connection.
int OnConnectionLost(Display* d) {
  if (!WindowSystemLost()) {
    std::fprintf(stderr, "ZELK: the connection to the X display %s was lost\n", DisplayString(d));
    std::fflush(stderr);
  }
  LoseWindowSystem();
  return 0;
}

// The application's ending at a lost display (SetDisplayLostEnding).
void (*display_lost_ending)() = nullptr;
bool ending_begun = false;

// What Xlib does after the handler, with the connection let go of: by
// default it ends the process.  Ours saves the work first, as the
// application's ending does, and ends the process there: returning would
// put the main thread back into the window library, which may have been
// waiting for the server (a window to be mapped, say) and would wait for
// ever.  A loss met on another thread, or within the ending itself (a call
// that still reaches the broken connection), only returns.
void GoOnAfterConnectionLoss(Display*, void*) {
  if (display_lost_ending == nullptr || ending_begun || !OnWindowSystemThread()) return;
  ending_begun = true;
  display_lost_ending();
}

}  // namespace

void X11InstallErrorHandler() {
  if (VideoDriver() != "x11") return;
  // Process-wide: it also serves SDL's connection and the adjunct's.  SDL
  // sets handlers of its own only around single calls and puts ours back.
  XSetErrorHandler(TrapError);
  XSetIOErrorHandler(OnConnectionLost);
}

void SetDisplayLostEnding(void (*ending)()) { display_lost_ending = ending; }

void X11SurviveConnectionLoss(_XDisplay* connection) {
  if (connection) XSetIOErrorExitHandler(connection, GoOnAfterConnectionLoss, nullptr);
}

uint64_t X11ErrorCount() { return error_count.load(); }

uint64_t X11GoneWindowErrorCount() { return gone_window_count.load(); }

bool X11ErrorIsAboutAGoneWindow(int error_code, int request_code) {
  switch (error_code) {
    case BadWindow:
    case BadDrawable:
      // The resource named is not there (any more).
      return true;
    case BadMatch:
      // What a request on a window that went unmapped with it meets: the
      // focus given to a window no longer viewable, a window stacked
      // beside one that is no longer its sibling (a frame that went).
      return request_code == X_SetInputFocus || request_code == X_ConfigureWindow;
    default:
      return false;
  }
}

std::string X11LastError() { return last_error; }

void X11NoteWindow(SDL_Window* window) {
  if (display || !window) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    display = info.info.x11.display;
    X11SurviveConnectionLoss(display);
  }
}

void X11ForgetDisplay() { display = nullptr; }

void X11NoteConnectionLost() { connection_lost = true; }

unsigned long X11WindowOf(SDL_Window* window) {
  if (!window) return 0;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

namespace {

bool ChildOfRoot(::Window window) {
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
  const bool found = children && std::find(children, children + count, window) != children + count;
  if (children) XFree(children);
  return found;
}

unsigned long AskWhichWindowManagerRuns() {
  // The desktop conventions: the root names a check window that names
  // itself in the same property.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  auto checkWindowOf = [&](::Window w) -> ::Window {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ::Window found = 0;
    if (XGetWindowProperty(display, w, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        data && type == XA_WINDOW && format == 32 && count == 1) {
      found = *reinterpret_cast<::Window*>(data);
    }
    if (data) XFree(data);
    return found;
  };
  const ::Window named = checkWindowOf(DefaultRootWindow(display));
  // The root still names the check window of a manager that has gone
  // (nobody takes the property away), and asking a window that is not
  // there is an error.  Once it has failed, the window is asked again only
  // when it is among the root's children again (the server gives a number
  // out anew, to the next manager as likely as not), which asks nothing of
  // the window itself.
  static ::Window gone_check_window = 0;
  if (named == 0) return 0;
  if (named == gone_check_window && !ChildOfRoot(named)) return 0;
  if (checkWindowOf(named) == named) {
    gone_check_window = 0;
    return named;
  }
  gone_check_window = named;
  return 0;
}

}  // namespace

bool X11WindowManagerRuns() {
  if (!Connected()) return false;
  // Asked again at most once a second: a manager may start or end while
  // we run, but not between two clicks.
  static uint64_t asked_at = 0;
  static bool runs = false;
  const uint64_t now = Milliseconds();
  if (asked_at == 0 || now - asked_at >= 1000 || FakeClockInUse()) {
    runs = AskWhichWindowManagerRuns() != 0;
    asked_at = now == 0 ? 1 : now;
  }
  return runs;
}

unsigned long X11WindowManagerIdentity() { return Connected() ? AskWhichWindowManagerRuns() : 0; }

X11Framing X11FramingOf(SDL_Window* window) {
  const unsigned long target = X11WindowOf(window);
  if (!Connected() || target == 0) return X11Framing::kUnmapped;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, target, &attributes) || attributes.map_state == IsUnmapped)
    return X11Framing::kUnmapped;
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, target, &root, &parent, &children, &count)) return X11Framing::kUnmapped;
  if (children) XFree(children);
  return parent == root ? X11Framing::kBare : X11Framing::kFramed;
}

unsigned long X11WindowLeftOrReframed(const SDL_SysWMmsg* message) {
  if (!message || message->subsystem != SDL_SYSWM_X11 || !Connected()) return 0;
  const XEvent& event = message->msg.x11.event;
  if (event.type == UnmapNotify) return event.xunmap.window;
  if (event.type == ReparentNotify) return event.xreparent.window;
  return 0;
}

bool X11GiveFocus(SDL_Window* window) {
  const unsigned long target = X11WindowOf(window);
  if (!Connected() || target == 0) return false;
  XRaiseWindow(display, target);
  XSetInputFocus(display, target, RevertToParent, CurrentTime);
  XFlush(display);
  return true;
}

bool X11WindowShown(SDL_Window* window) {
  const unsigned long target = X11WindowOf(window);
  if (!Connected() || target == 0) return true;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, target, &attributes)) return true;
  return attributes.map_state == IsViewable;
}

bool X11BringBack(SDL_Window* window) {
  const unsigned long target = X11WindowOf(window);
  if (!Connected() || target == 0 || X11WindowShown(window)) return false;
  XMapRaised(display, target);
  if (X11WindowManagerRuns()) {
    // The desktop's request to activate a window, which also brings back
    // one the manager keeps minimised (a map alone may not).
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // from an application
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
  }
  XFlush(display);
  return true;
}

struct X11Presenter {
  ::Window window = 0;
  GC gc = nullptr;
  int depth = 0;
};

X11Presenter* X11MakePresenter(SDL_Window* window) {
  const unsigned long target = X11WindowOf(window);
  if (!Connected() || target == 0) return nullptr;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, target, &attributes) || !attributes.visual) return nullptr;
  const Visual& visual = *attributes.visual;
  // Pixels 0x00RRGGBB in 32 bits, as the store holds them: the usual
  // true-colour visual of depth 24 (or 32).
  if (visual.c_class != TrueColor || visual.red_mask != 0xFF0000 || visual.green_mask != 0xFF00 ||
      visual.blue_mask != 0xFF || (attributes.depth != 24 && attributes.depth != 32))
    return nullptr;
  GC gc = XCreateGC(display, target, 0, nullptr);
  if (!gc) return nullptr;
  return new X11Presenter{target, gc, attributes.depth};
}

bool X11PresenterServes(const X11Presenter* presenter, SDL_Window* window) {
  return presenter && presenter->window == X11WindowOf(window);
}

void X11FreePresenter(X11Presenter* presenter) {
  if (!presenter) return;
  if (Connected()) XFreeGC(display, presenter->gc);
  delete presenter;
}

void X11PutPixels(X11Presenter* presenter, uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                  const Rect& source, Point target) {
  if (!presenter || !Connected() || source.IsEmpty()) return;
  XImage image{};
  image.width = width;
  image.height = height;
  image.format = ZPixmap;
  image.data = reinterpret_cast<char*>(pixels);
  image.byte_order = LSBFirst;
  image.bitmap_unit = 32;
  image.bitmap_bit_order = LSBFirst;
  image.bitmap_pad = 32;
  image.depth = presenter->depth;
  image.bytes_per_line = stride;
  image.bits_per_pixel = 32;
  image.red_mask = 0xFF0000;
  image.green_mask = 0xFF00;
  image.blue_mask = 0xFF;
  if (!XInitImage(&image)) return;
  XPutImage(display, presenter->window, presenter->gc, &image, source.left, source.top, target.h, target.v,
            unsigned(source.Width()), unsigned(source.Height()));
}

void X11FlushPixels() {
  if (Connected()) XFlush(display);
}

bool X11SetFocus(SDL_Window* window) {
  const unsigned long target = X11WindowOf(window);
  if (!Connected() || target == 0) return false;
  XSetInputFocus(display, target, RevertToParent, CurrentTime);
  XFlush(display);
  return true;
}

void X11SetFocusWindow(unsigned long window) {
  if (!Connected()) return;
  XSetInputFocus(display, window == 1 ? PointerRoot : window, RevertToParent, CurrentTime);
  XFlush(display);
}

void X11MarkNoFocusOnMap(SDL_Window* window, bool mark) {
  const unsigned long target = X11WindowOf(window);
  if (!Connected() || target == 0) return;
  const Atom userTime = XInternAtom(display, "_NET_WM_USER_TIME", False);
  if (mark) {
    const long never = 0;
    XChangeProperty(display, target, userTime, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&never), 1);
  } else {
    XDeleteProperty(display, target, userTime);
  }
  XFlush(display);
}

void X11StackBelow(SDL_Window* window, SDL_Window* sibling) {
  const unsigned long target = X11WindowOf(window);
  const unsigned long above = sibling != nullptr ? X11WindowOf(sibling) : 0;
  if (!Connected() || target == 0) return;
  if (X11WindowManagerRuns()) {
    // The manager stacks its frames: the desktop's request to restack.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = XInternAtom(display, "_NET_RESTACK_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a tool acting for the user
    event.xclient.data.l[1] = long(above);
    event.xclient.data.l[2] = Below;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
  } else if (above != 0) {
    XWindowChanges changes{};
    changes.sibling = above;
    changes.stack_mode = Below;
    XConfigureWindow(display, target, CWSibling | CWStackMode, &changes);
  } else {
    XLowerWindow(display, target);
  }
  XFlush(display);
}

void X11SetLegacyTitle(SDL_Window* window, const std::string& utf8) {
  const unsigned long target = X11WindowOf(window);
  if (!Connected() || target == 0) return;
  std::string text = utf8;
  char* list[] = {text.data()};
  XTextProperty property{};
  if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &property) < Success) return;
  XSetWMName(display, target, &property);
  XSetWMIconName(display, target, &property);
  XFree(property.value);
  XFlush(display);
}

void X11SetOwnerWindow(SDL_Window* window, SDL_Window* owner) {
  const unsigned long target = X11WindowOf(window);
  if (!display || target == 0) return;
  // Without an owner the window is an ordinary one again, with no mark:
  // one transient for the root would be a dialog of the whole application
  // to a window manager, kept above all its ordinary windows.
  if (const unsigned long above = X11WindowOf(owner); above != 0) {
    XSetTransientForHint(display, target, above);
  } else {
    XDeleteProperty(display, target, XA_WM_TRANSIENT_FOR);
  }
  XFlush(display);
}

void X11MarkOrdinaryWindow(SDL_Window* window, bool bordered) {
  const unsigned long target = X11WindowOf(window);
  if (!Connected() || target == 0) return;
  ::Window owner = 0;
  if (!XGetTransientForHint(display, target, &owner) || owner != DefaultRootWindow(display)) return;
  XDeleteProperty(display, target, XA_WM_TRANSIENT_FOR);
  // The decorations as SDL says them where the hint's name is known:
  // flags (decorations given), functions, decorations, input mode, status.
  // Named now, it is known to SDL for every window made after this one.
  const Atom hint = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  long fields[5] = {1L << 1, 0, bordered ? 1 : 0, 0, 0};
  XChangeProperty(display, target, hint, hint, 32, PropModeReplace, reinterpret_cast<unsigned char*>(fields), 5);
  XFlush(display);
}

unsigned long X11FocusWindow() {
  if (!Connected()) return 0;
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus == PointerRoot || focus == DefaultRootWindow(display)) return 1;
  return focus;
}

std::vector<unsigned long> X11WindowAndAncestors(unsigned long window) {
  std::vector<unsigned long> chain;
  if (!Connected()) return chain;
  // Deep enough for any frame and embedding; a tree that goes on further
  // is not followed.
  constexpr size_t kDeepest = 32;
  for (::Window w = window; w != 0 && chain.size() < kDeepest;) {
    chain.push_back(w);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, w, &root, &parent, &children, &count)) break;
    if (children != nullptr) XFree(children);
    if (parent == root) break;
    w = parent;
  }
  return chain;
}

void X11SettleDeadWindow(SDL_Window* window) {
  const unsigned long handle = X11WindowOf(window);
  if (!Connected() || handle == 0) return;
  XEvent event{};
  event.xunmap.type = UnmapNotify;
  event.xunmap.display = display;
  event.xunmap.event = handle;
  event.xunmap.window = handle;
  XPutBackEvent(display, &event);
}

unsigned long X11DestroyedWindow(const SDL_SysWMmsg* message) {
  if (!message || message->subsystem != SDL_SYSWM_X11) return 0;
  const XEvent& event = message->msg.x11.event;
  return event.type == DestroyNotify ? event.xdestroywindow.window : 0;
}

bool X11WaitForInput(uint32_t timeout_ms, int wake_fd) {
  if (!Connected()) return false;
  // What Xlib has read already is not on the socket any more.
  if (XEventsQueued(display, QueuedAlready) > 0) return true;
  XFlush(display);
  pollfd fds[3];
  int n = 0;
  fds[n++] = {ConnectionNumber(display), POLLIN, 0};
  if (wake_fd >= 0) fds[n++] = {wake_fd, POLLIN, 0};
  if (const int adjunct = X11AdjunctConnection(); adjunct >= 0) fds[n++] = {adjunct, POLLIN, 0};
  poll(fds, nfds_t(n), int(std::min<uint32_t>(timeout_ms, 1u << 30)));
  return true;
}

}  // namespace zelk::os
