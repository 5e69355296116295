// The desktop around the windows: the screen and its work area, the bell and
// opening a web address in the user's browser.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/geometry.h"

namespace zelk::os {

// The main screen in global coordinates.
Rect ScreenBounds();
// Every screen together: the smallest rectangle around them all.
Rect AllScreensBounds();
// The part of the main screen that windows may take (without panels and
// docks the desktop keeps for itself).
Rect WorkArea();

// Rings the system bell once.
void Beep();
// How many times Beep was called (tests).
uint64_t BeepCount();

// Hands the address to the desktop's opener ("xdg-open") as one argument of
// its argument vector, never through a shell.  False when the address is
// empty, begins with "-" (it would read as an option) or holds a control
// character, or when the opener cannot be started.
bool OpenUrl(const std::string& url);
// The program OpenUrl starts (tests replace it with one that records its
// arguments).
void SetUrlOpener(const std::string& program);

}  // namespace zelk::os
