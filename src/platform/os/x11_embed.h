// Windows of another program shown inside ours by XEmbed: an embedder is a
// child X window of one of our windows; the other program's window (the
// plug) is put into it, and we map it, place it, size it and pass it the
// keyboard focus.  Every call does nothing (and answers 0 or false) under
// any other video driver.
#pragma once

#include <cstdint>

#include "platform/os/geometry.h"

struct SDL_SysWMmsg;

namespace zelk::os {

class Window;

// A new embedder in the window's content at the local rectangle, shown;
// 0 when it cannot be made (not X11, or the window has no system window).
unsigned long X11MakeEmbedder(Window* window, const Rect& local);
// The plug has been put into the embedder by its program: it is sized to
// the embedder, mapped and told that it is embedded.
void X11EmbedPlug(unsigned long embedder, unsigned long plug);
// Places and sizes the embedder (local to its window) and its plug.
void X11PlaceEmbedder(unsigned long embedder, const Rect& local);
void X11ShowEmbedder(unsigned long embedder, bool shown);
// The embedder goes (the plug's program has let go of the plug first).
void X11DestroyEmbedder(unsigned long embedder);
// The embedder is hidden and taken out of its window, so that it and the
// plug in it outlive that window until X11DestroyEmbedder (the plug's
// program lets go of the plug in its own time).
void X11RetireEmbedder(unsigned long embedder);
// Gives the plug of the embedder the keyboard focus, as its program asked.
void X11FocusEmbedded(unsigned long embedder);
// A click in one of our own windows: a plug that had the focus loses it,
// and the keys come back to the window clicked when the plug lies in it
// (null: the plug only loses the focus).
void X11EmbeddedLoseFocus(Window* clicked = nullptr);
// The embedder whose plug had the focus last, 0 when none has it now.
unsigned long X11FocusedEmbedder();
// A key the embedded page did not take (an X key symbol and the X modifier
// bits) is sent on to our window that holds the embedder, as if typed there.
void X11ForwardKey(unsigned long embedder, unsigned long keysym, unsigned modifiers);
// The X server's message is an embedded plug asking for the focus: the
// focus is given; true when the message was one.
bool X11HandleEmbedMessage(const SDL_SysWMmsg* message);

}  // namespace zelk::os
