// The X11 adjunct on a display connection of its own.
#include "platform/os/x11_adjunct.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cstring>

#include "platform/os/clock.h"
#include "platform/os/window_system.h"
#include "platform/os/x11_link.h"

namespace zelk::os {

namespace {

struct Adjunct {
  Display* display = nullptr;
  ::Window window = 0;
  Atom clipboard = 0, targets = 0, utf8 = 0, text_plain = 0, png = 0, property = 0, incr = 0;
  bool owns = false;
  ::Window own_text_owner = 0;
  std::string text;
  bool has_text = false;
  std::vector<uint8_t> image;
};

Adjunct adjunct;
bool tried = false;
// The connection broke: it is never used again (its pointer stays valid
// for calls under way), and no other is opened.
bool lost = false;

Adjunct* Open() {
  if (lost) return nullptr;
  if (adjunct.display) return &adjunct;
  if (tried || VideoDriver() != "x11") return nullptr;
  tried = true;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  adjunct.display = display;
  X11SurviveConnectionLoss(display);
  adjunct.window = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0,
                                       0, 0);
  adjunct.clipboard = XInternAtom(display, "CLIPBOARD", False);
  adjunct.targets = XInternAtom(display, "TARGETS", False);
  adjunct.utf8 = XInternAtom(display, "UTF8_STRING", False);
  adjunct.text_plain = XInternAtom(display, "text/plain;charset=utf-8", False);
  adjunct.png = XInternAtom(display, "image/png", False);
  adjunct.property = XInternAtom(display, "ZELK_SELECTION", False);
  adjunct.incr = XInternAtom(display, "INCR", False);
  return &adjunct;
}

void Answer(const XSelectionRequestEvent& request) {
  Adjunct& a = adjunct;
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = request.display;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  reply.property = None;
  Atom property = request.property != None ? request.property : request.target;
  long max_bytes = XExtendedMaxRequestSize(a.display);
  if (max_bytes == 0) max_bytes = XMaxRequestSize(a.display);
  max_bytes = max_bytes * 4 - 256;
  if (request.target == a.targets) {
    std::vector<Atom> offered{a.targets};
    if (a.has_text) {
      offered.push_back(a.utf8);
      offered.push_back(a.text_plain);
      offered.push_back(XA_STRING);
    }
    if (!a.image.empty()) offered.push_back(a.png);
    XChangeProperty(a.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(offered.data()),
                    static_cast<int>(offered.size()));
    reply.property = property;
  } else if (a.has_text && (request.target == a.utf8 || request.target == a.text_plain ||
                            request.target == XA_STRING) &&
             static_cast<long>(a.text.size()) < max_bytes) {
    XChangeProperty(a.display, request.requestor, property, request.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(a.text.data()),
                    static_cast<int>(a.text.size()));
    reply.property = property;
  } else if (request.target == a.png && !a.image.empty() &&
             static_cast<long>(a.image.size()) < max_bytes) {
    // Images larger than one request would need the incremental protocol;
    // they are refused instead.
    XChangeProperty(a.display, request.requestor, property, a.png, 8, PropModeReplace,
                    a.image.data(), static_cast<int>(a.image.size()));
    reply.property = property;
  }
  XSendEvent(a.display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
  XFlush(a.display);
}

void Handle(XEvent& event) {
  if (event.type == SelectionRequest) {
    Answer(event.xselectionrequest);
  } else if (event.type == SelectionClear) {
    adjunct.owns = false;
  }
}

// Waits up to timeout_ms for the reply to a conversion we asked for.
bool WaitForSelection(XEvent& reply, uint32_t timeout_ms) {
  Adjunct& a = adjunct;
  uint64_t end = Milliseconds() + timeout_ms;
  for (;;) {
    while (XPending(a.display)) {
      XEvent event;
      XNextEvent(a.display, &event);
      if (event.type == SelectionNotify && event.xselection.requestor == a.window) {
        reply = event;
        return true;
      }
      Handle(event);
    }
    uint64_t now = Milliseconds();
    if (now >= end || FakeClockInUse()) return false;
    pollfd fd{ConnectionNumber(a.display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(end - now));
  }
}

std::optional<std::vector<uint8_t>> Convert(Atom target) {
  Adjunct& a = adjunct;
  XConvertSelection(a.display, a.clipboard, target, a.property, a.window, CurrentTime);
  XFlush(a.display);
  XEvent reply;
  if (!WaitForSelection(reply, 500) || reply.xselection.property == None) return std::nullopt;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<std::vector<uint8_t>> result;
  if (XGetWindowProperty(a.display, a.window, a.property, 0, 0x7FFFFFF, True, AnyPropertyType,
                         &type, &format, &items, &after, &data) == Success &&
      data && type != a.incr) {
    size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
    result = std::vector<uint8_t>(data, data + items * unit);
  }
  if (data) XFree(data);
  return result;
}

}  // namespace

bool X11OfferClipboard(const std::string& utf8_text, bool has_text,
                       const std::vector<uint8_t>& png) {
  Adjunct* a = Open();
  if (!a) return false;
  a->text = utf8_text;
  a->has_text = has_text;
  a->image = png;
  XSetSelectionOwner(a->display, a->clipboard, a->window, CurrentTime);
  a->owns = XGetSelectionOwner(a->display, a->clipboard) == a->window;
  XFlush(a->display);
  return a->owns;
}

bool X11OwnsClipboard() { return !lost && adjunct.display && adjunct.owns; }

void X11ForgetClipboard() {
  if (!adjunct.display) return;
  adjunct.owns = false;
  adjunct.image.clear();
}

void X11NoteOwnTextOwner() {
  Adjunct* a = Open();
  if (!a) return;
  a->own_text_owner = XGetSelectionOwner(a->display, a->clipboard);
}

std::optional<std::vector<uint8_t>> X11ReadClipboardPng() {
  Adjunct* a = Open();
  if (!a) return std::nullopt;
  ::Window owner = XGetSelectionOwner(a->display, a->clipboard);
  if (owner == None || owner == a->window || owner == a->own_text_owner) return std::nullopt;
  std::optional<std::vector<uint8_t>> targets = Convert(a->targets);
  if (!targets) return std::nullopt;
  bool offers_png = false;
  for (size_t i = 0; i + sizeof(long) <= targets->size(); i += sizeof(long)) {
    long atom;
    std::memcpy(&atom, targets->data() + i, sizeof atom);
    if (static_cast<Atom>(atom) == a->png) offers_png = true;
  }
  if (!offers_png) return std::nullopt;
  return Convert(a->png);
}

void X11ServeClipboard() {
  if (!adjunct.display || lost) return;
  while (XPending(adjunct.display)) {
    XEvent event;
    XNextEvent(adjunct.display, &event);
    Handle(event);
  }
}

void X11ForgetAdjunct() { lost = true; }

int X11AdjunctConnection() { return adjunct.display && !lost ? ConnectionNumber(adjunct.display) : -1; }

bool X11Bell() {
  Adjunct* a = Open();
  if (!a) return false;
  XBell(a->display, 0);
  XFlush(a->display);
  return true;
}

std::optional<std::vector<std::string>> X11KeyboardLayoutNames() {
  Adjunct* a = Open();
  if (!a) return std::nullopt;
  const Atom names = XInternAtom(a->display, "_XKB_RULES_NAMES", True);
  if (names == None) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  constexpr long kLongestNames = 1024;  // in 32-bit units
  if (XGetWindowProperty(a->display, DefaultRootWindow(a->display), names, 0, kLongestNames, False,
                         XA_STRING, &type, &format, &count, &after, &data) != Success ||
      !data) {
    return std::nullopt;
  }
  std::vector<std::string> parts;
  if (type == XA_STRING && format == 8) {
    // NUL-separated texts; the last may lack its NUL.
    std::string current;
    for (unsigned long i = 0; i < count; ++i) {
      if (data[i] == 0) {
        parts.push_back(current);
        current.clear();
      } else {
        current.push_back(char(data[i]));
      }
    }
    if (!current.empty()) parts.push_back(current);
  }
  XFree(data);
  if (parts.empty()) return std::nullopt;
  return parts;
}

}  // namespace zelk::os
