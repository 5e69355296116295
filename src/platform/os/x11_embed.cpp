// XEmbed embedders on SDL's display connection.
#include "platform/os/x11_embed.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

#include "platform/os/window.h"

namespace zelk::os {

namespace {

// The XEmbed messages we send and take.
constexpr long kEmbeddedNotify = 0;
constexpr long kWindowActivate = 1;
constexpr long kRequestFocus = 3;
constexpr long kFocusIn = 4;
constexpr long kFocusOut = 5;
constexpr long kFocusCurrent = 0;

struct Embedder {
  Display* display = nullptr;
  ::Window window = 0;
  ::Window plug = 0;
  ::Window top = 0;  // our window it lies in
};

std::vector<Embedder> embedders;
::Window focused = 0;  // the embedder whose plug has the focus

Embedder* Find(unsigned long window) {
  for (Embedder& e : embedders)
    if (e.window == window) return &e;
  return nullptr;
}

void SendEmbedMessage(Display* display, ::Window plug, long message, long detail, long data1,
                      long data2) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = plug;
  event.xclient.message_type = XInternAtom(display, "_XEMBED", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = message;
  event.xclient.data.l[2] = detail;
  event.xclient.data.l[3] = data1;
  event.xclient.data.l[4] = data2;
  XSendEvent(display, plug, False, NoEventMask, &event);
}

}  // namespace

unsigned long X11MakeEmbedder(Window* window, const Rect& local) {
  if (!window || !window->SystemWindow()) return 0;
  SDL_Window* sdl = window->SystemWindow();
  // The first surface call can make the system window anew: it is made
  // before the window's X id is read.
  SDL_GetWindowSurface(sdl);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(sdl, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return 0;
  Display* display = info.info.x11.display;
  const int width = std::max(1, local.Width());
  const int height = std::max(1, local.Height());
  ::Window child = XCreateSimpleWindow(display, info.info.x11.window, local.left, local.top,
                                       unsigned(width), unsigned(height), 0, 0,
                                       WhitePixel(display, DefaultScreen(display)));
  if (child == 0) return 0;
  XSelectInput(display, child, StructureNotifyMask | SubstructureNotifyMask);
  XMapWindow(display, child);
  XFlush(display);
  embedders.push_back({display, child, 0, info.info.x11.window});
  return child;
}

void X11EmbedPlug(unsigned long embedder, unsigned long plug) {
  Embedder* e = Find(embedder);
  if (!e || plug == 0) return;
  e->plug = plug;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(e->display, e->window, &attributes)) {
    XResizeWindow(e->display, plug, unsigned(std::max(1, attributes.width)),
                  unsigned(std::max(1, attributes.height)));
  }
  XMapWindow(e->display, plug);
  SendEmbedMessage(e->display, plug, kEmbeddedNotify, 0, long(e->window), 0);
  SendEmbedMessage(e->display, plug, kWindowActivate, 0, 0, 0);
  XFlush(e->display);
}

void X11PlaceEmbedder(unsigned long embedder, const Rect& local) {
  Embedder* e = Find(embedder);
  if (!e) return;
  const unsigned width = unsigned(std::max(1, local.Width()));
  const unsigned height = unsigned(std::max(1, local.Height()));
  // Only this side sizes the plug: sizes asked from the plug's side get lost.
  XMoveResizeWindow(e->display, e->window, local.left, local.top, width, height);
  if (e->plug) XResizeWindow(e->display, e->plug, width, height);
  XFlush(e->display);
}

void X11ShowEmbedder(unsigned long embedder, bool shown) {
  Embedder* e = Find(embedder);
  if (!e) return;
  if (shown) XMapWindow(e->display, e->window);
  else XUnmapWindow(e->display, e->window);
  XFlush(e->display);
}

void X11DestroyEmbedder(unsigned long embedder) {
  auto it = std::find_if(embedders.begin(), embedders.end(),
                         [&](const Embedder& e) { return e.window == embedder; });
  if (it == embedders.end()) return;
  if (focused == it->window) focused = 0;
  XDestroyWindow(it->display, it->window);
  XFlush(it->display);
  embedders.erase(it);
}

void X11RetireEmbedder(unsigned long embedder) {
  Embedder* e = Find(embedder);
  if (!e) return;
  if (focused == e->window) focused = 0;
  XUnmapWindow(e->display, e->window);
  XReparentWindow(e->display, e->window, DefaultRootWindow(e->display), 0, 0);
  XFlush(e->display);
  e->top = 0;
}

void X11FocusEmbedded(unsigned long embedder) {
  Embedder* e = Find(embedder);
  if (!e || e->plug == 0) return;
  if (focused != 0 && focused != e->window) X11EmbeddedLoseFocus();
  XSetInputFocus(e->display, e->plug, RevertToParent, CurrentTime);
  SendEmbedMessage(e->display, e->plug, kWindowActivate, 0, 0, 0);
  SendEmbedMessage(e->display, e->plug, kFocusIn, kFocusCurrent, 0, 0);
  XFlush(e->display);
  focused = e->window;
}

void X11EmbeddedLoseFocus(Window* clicked) {
  Embedder* e = Find(focused);
  focused = 0;
  if (!e || e->plug == 0) return;
  SendEmbedMessage(e->display, e->plug, kFocusOut, 0, 0, 0);
  // A click beside the page in its own window takes the keys back there
  // (another window clicked takes them by its activation).
  if (clicked && clicked->SystemWindow()) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(clicked->SystemWindow(), &info) == SDL_TRUE &&
        info.subsystem == SDL_SYSWM_X11 && info.info.x11.window == e->top)
      XSetInputFocus(e->display, e->top, RevertToParent, CurrentTime);
  }
  XFlush(e->display);
}

unsigned long X11FocusedEmbedder() { return focused; }

void X11ForwardKey(unsigned long embedder, unsigned long keysym, unsigned modifiers) {
  Embedder* e = Find(embedder);
  if (!e || e->top == 0) return;
  const KeyCode code = XKeysymToKeycode(e->display, KeySym(keysym));
  if (code == 0) return;
  XEvent event{};
  event.xkey.display = e->display;
  event.xkey.window = e->top;
  event.xkey.root = DefaultRootWindow(e->display);
  event.xkey.time = CurrentTime;
  event.xkey.state = modifiers & (ShiftMask | ControlMask | Mod1Mask);
  event.xkey.keycode = code;
  event.xkey.same_screen = True;
  for (int type : {KeyPress, KeyRelease}) {
    event.type = type;
    XSendEvent(e->display, e->top, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
  }
  XFlush(e->display);
}

bool X11HandleEmbedMessage(const SDL_SysWMmsg* message) {
  if (!message || message->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& event = message->msg.x11.event;
  if (event.type != ClientMessage || event.xclient.format != 32) return false;
  Embedder* e = Find(event.xclient.window);
  if (!e) return false;
  if (event.xclient.message_type != XInternAtom(e->display, "_XEMBED", False)) return false;
  if (event.xclient.data.l[1] == kRequestFocus) X11FocusEmbedded(e->window);
  return true;
}

}  // namespace zelk::os
