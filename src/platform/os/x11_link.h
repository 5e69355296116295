// What the window layer asks of the X server about its own windows, on
// SDL's display connection: whether a window manager runs, the input focus
// (which we give ourselves when no window manager does), the wait for
// events with a wake-up of our own, and the trap for X errors.  Every call
// does nothing (and answers false or 0) under any other video driver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/geometry.h"

struct SDL_Window;
struct SDL_SysWMmsg;
struct _XDisplay;

namespace zelk::os {

// The error handler and the connection are process-wide, as Xlib's are.

// Installs the X error handler: an X error (a request naming a window the
// server no longer has, say) is logged and the program goes on, where
// Xlib's own handler would end the process.  Called once the window system
// has started; does nothing under other drivers.
void X11InstallErrorHandler();
// With it goes the handler of a broken connection (the X server ended, a
// forwarded display dropped): it tells of the loss on standard error and
// lets the window system go (LoseWindowSystem), where Xlib's own handler
// would end the process.  Xlib still ends the process after any handler
// unless the connection is marked, which this does (SDL's connection when
// its first window is noted, the adjunct's when it opens): on the main
// thread the application's ending at a lost display runs then
// (SetDisplayLostEnding) and ends the process, since the call that met the
// loss may be a wait of the window library that never returns.
void X11SurviveConnectionLoss(_XDisplay* connection);

// X errors trapped since the start, and the last one as text.
uint64_t X11ErrorCount();
std::string X11LastError();
// Of them, those about a window that has gone away (as windows do when the
// window manager that framed them ends): expected on a live desktop, they
// are counted and not reported.  Every other error is written to standard
// error (the first ones in full, then every thousandth).
uint64_t X11GoneWindowErrorCount();
// Whether an error (its code and the request's major code) is one of them:
// a window or drawable that is not there, or a mismatch a request meets on
// a window that went unmapped or lost its frame.
bool X11ErrorIsAboutAGoneWindow(int error_code, int request_code);

// Learns SDL's display connection from a window (the first one made).
void X11NoteWindow(SDL_Window* window);
// The window system stops: the connection is SDL's no longer.
void X11ForgetDisplay();
// The connection broke (LoseWindowSystem): every call does nothing from now
// on, as under another driver.
void X11NoteConnectionLost();
// The X window of an SDL window, 0 when none is known.
unsigned long X11WindowOf(SDL_Window* window);

// True when a window manager following the desktop conventions runs on
// the display now.
bool X11WindowManagerRuns();
// The window manager that runs now, by the check window it names (its
// identity while it runs); 0 for none.  Asked of the server each time.
unsigned long X11WindowManagerIdentity();

// Where a window stands with regard to a window manager's frame.
enum class X11Framing {
  kUnmapped,  // not on the screen: no manager takes it over
  kBare,      // mapped, a child of the root
  kFramed,    // mapped, inside a frame a window manager put round it
};
X11Framing X11FramingOf(SDL_Window* window);
// The X window a system message reports unmapped or moved to a new parent:
// what a window manager does to a shown window as it takes it over (into
// its frame) or lets it go (back to the root).  SDL keeps a move that
// follows an unmap to itself, but not the unmap.  0 for any other message.
unsigned long X11WindowLeftOrReframed(const SDL_SysWMmsg* message);
// Gives the window the input focus and raises it, as a window manager
// would on a click; the focus goes to the root (the window under the
// pointer takes the keys) should the window go away.  False when it cannot.
bool X11GiveFocus(SDL_Window* window);
// Whether the window is on the screen as far as the server knows (mapped,
// and its frame too); true under other drivers.
bool X11WindowShown(SDL_Window* window);
// A window the window manager minimised, or that something unmapped from
// outside, is mapped again and, under a window manager, asked to be
// activated.  False when it was on the screen already.
bool X11BringBack(SDL_Window* window);
// Presenting a window's pixels straight onto its X window, without a
// framebuffer of SDL's of the window's whole size: the presenter of a
// window whose visual takes 32-bit pixels 0x00RRGGBB (null otherwise, and
// under other drivers), and the copy of a rectangle of a pixel buffer of
// that form (`source` in the buffer, `target` in the window) to it.
struct X11Presenter;
X11Presenter* X11MakePresenter(SDL_Window* window);
void X11FreePresenter(X11Presenter* presenter);
// Whether the presenter still draws on the window's X window (SDL may make
// a new one behind a window).
bool X11PresenterServes(const X11Presenter* presenter, SDL_Window* window);
void X11PutPixels(X11Presenter* presenter, uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                  const Rect& source, Point target);
void X11FlushPixels();
// Gives the window the input focus without raising it.
bool X11SetFocus(SDL_Window* window);
// Gives the input focus back to an X window as X11FocusWindow named it
// (another program's, 0 for none, 1 for the root).
void X11SetFocusWindow(unsigned long window);
// Whether a window manager is to give the window the focus as it maps it:
// not (_NET_WM_USER_TIME 0, which also places it below the window with the
// focus) until it is asked to again (the mark taken away).  The window
// takes the focus of its own accord no more once the manager has mapped it.
void X11MarkNoFocusOnMap(SDL_Window* window, bool mark);
// Puts the window just below `sibling` (under every other window when null):
// itself when no window manager runs, else by asking the manager.
void X11StackBelow(SDL_Window* window, SDL_Window* sibling);
// The window's title (UTF-8) in WM_NAME and WM_ICON_NAME as the ICCCM has
// them: STRING (Latin-1) when every character has a Latin-1 code, else
// COMPOUND_TEXT.  SDL writes them in the locale's set, which in a process
// whose locale is not UTF-8's gives a window manager that reads them (and
// not _NET_WM_NAME, which SDL writes in UTF-8) another title.
void X11SetLegacyTitle(SDL_Window* window, const std::string& utf8);
// Marks the window as one that belongs to `owner` (WM_TRANSIENT_FOR): a
// window manager keeps it above its owner and lets it take the focus from
// it, also a manager that starts after the window was made; a null owner
// takes the mark away.
void X11SetOwnerWindow(SDL_Window* window, SDL_Window* owner);
// A window SDL has just made is kept an ordinary window of the
// application.  On a display where no window manager has named the Motif
// decoration hint yet (none ran since the server started), SDL marks its
// windows transient for the root instead of giving that hint; a manager
// that starts later reads each such window as a dialog of the whole
// application and keeps it above all the application's ordinary windows,
// so that every window opened after it opens behind.  The mark goes and the
// decoration hint takes its place, its name now known to SDL as well.
void X11MarkOrdinaryWindow(SDL_Window* window, bool bordered);
// The X window that has the input focus now (0 for none, 1 for the root or
// "pointer root").
unsigned long X11FocusWindow();
// The X window and the windows it lies in, up to (not with) the root: a
// window manager's frame, or the window a page is embedded in.
std::vector<unsigned long> X11WindowAndAncestors(unsigned long window);

// A window the server no longer has is about to be let go of: its unmap
// notice is put in SDL's queue, since SDL's hide waits for one (and would
// wait for ever).
void X11SettleDeadWindow(SDL_Window* window);

// The X window a system message reports destroyed, 0 for any other message.
unsigned long X11DestroyedWindow(const SDL_SysWMmsg* message);

// Waits up to timeout_ms for input on SDL's display connection, on the
// adjunct's connection or on the wake-up descriptor; answers false when the
// wait cannot be made this way (not X11, or no window made yet), true after
// a wait.  Events Xlib has already read count as input.
bool X11WaitForInput(uint32_t timeout_ms, int wake_fd);

}  // namespace zelk::os
