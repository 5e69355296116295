// Help tags: a control's Hint, shown in a small window below the pointer
// once the pointer has rested over the control for the hint delay.  The tag
// goes when the pointer leaves the control, at a click, a key or a turn of
// the wheel, and when tags are turned off.  The control is found from the
// pane under the pointer (or the nearest pane above it that belongs to a
// control with a hint).
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/geometry.h"

namespace zelk::hints {

// Connects the tags to the framework's hot pane and events (done by every
// control as it is made; doing it again does nothing).
void Install();

// Whether tags are shown at all (on at start); turning them off hides the
// one that shows.
bool Enabled();
void SetEnabled(bool enabled);

// The time the pointer must rest before a tag shows, in milliseconds.
inline constexpr uint32_t kDefaultDelayMs = 500;
uint32_t DelayMs();
void SetDelayMs(uint32_t delay);

// The tag that shows now: its text ("" when none shows) and its window's
// content on the screen.
std::string ShownText();
os::Rect ShownBounds();
// Hides the tag and forgets a pending one.
void Hide();

}  // namespace zelk::hints
