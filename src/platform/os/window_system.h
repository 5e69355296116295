// Start and end of the window system: SDL's video and events on the main
// thread, with the video driver order pinned to X11 before Wayland (the
// environment places windows at global positions, which Wayland does not
// allow).  A driver named by SDL_VIDEODRIVER wins, so tests run under the
// offscreen driver.
#pragma once

#include <string>

namespace zelk::os {

// Starts SDL's video and event subsystems once; false (with the reason in
// WindowSystemError) when no display can be opened.  Later calls answer the
// first call's result.
bool StartWindowSystem();
void StopWindowSystem();
bool WindowSystemStarted();
// True once the connection to the display has broken (its server ended, a
// forwarded display dropped).  Xlib cannot be used on it again, so from
// then on nothing reaches the system: windows keep only their stores, the
// waits for events go on without the display, and the program is to save
// its work and end.  WindowSystemStarted is false then.
bool WindowSystemLost();
// What the X link does when it finds the connection broken: the window
// system lets go of the display.  Called on the main thread (the only one
// that reaches the display), inside the Xlib call that met the loss.
void LoseWindowSystem();
// What the program does once the connection has broken, set by the
// application: it saves the work and ends the process, and never returns.
// It runs on the main thread from inside the Xlib call that met the loss,
// once Xlib has let go of the connection: the window library may have been
// waiting there for the server (a window to be mapped or unmapped, a reply)
// and would wait for ever if it were returned to, so the ending cannot wait
// for the event loop.  From then on nothing reaches the display (see
// WindowSystemLost), so the event loop may run inside it.  Without one set,
// the call that met the loss returns and the program goes on (tests).
void SetDisplayLostEnding(void (*ending)());
// The main thread, the one the window system started on.
bool OnWindowSystemThread();
std::string WindowSystemError();
// The name of the video driver in use ("x11", "wayland", "offscreen"), empty
// before start.
std::string VideoDriver();

}  // namespace zelk::os
