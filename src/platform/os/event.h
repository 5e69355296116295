// One event record for everything the window system reports: the kind, the
// window, the tick time, the point (global and local to the window's
// content), the classic modifier bits, the virtual key code, the character
// and the text, the click count, the wheel deltas and dropped files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/geometry.h"

namespace zelk::os {

class Window;

enum class EventKind : uint8_t {
  None,
  MouseDown,
  MouseUp,
  MouseMoved,
  Wheel,
  KeyDown,      // a key went down (the first press)
  AutoKey,      // the same key repeating while held
  KeyUp,
  TextInput,    // text from the system layout or an input method, with no key of its own
  Activate,     // the window became the active one
  Deactivate,
  WindowMoved,
  WindowResized,
  CloseBox,     // the window's close control (or the window manager) asks it to close
  ZoomBox,      // the window manager asks for the zoomed or the user state
  CollapseBox,  // the window was collapsed or expanded by the window manager
  OpenDocuments,  // files dropped on a window, or handed to the application
  Quit,         // the desktop or the user asks the application to quit
  Wake,         // Wake() was called: a loop waiting for events returns
  MouseLeft,    // the mouse left the window
};

// Classic modifier bits.  Command is the Ctrl key, Option is Alt or AltGr,
// Control is the Super key.
namespace modifier {
inline constexpr uint16_t kButtonUp = 0x0080;  // set while the mouse button is up
inline constexpr uint16_t kCommand = 0x0100;
inline constexpr uint16_t kShift = 0x0200;
inline constexpr uint16_t kCapsLock = 0x0400;
inline constexpr uint16_t kOption = 0x0800;
inline constexpr uint16_t kControl = 0x1000;
inline constexpr uint16_t kRightShift = 0x2000;
inline constexpr uint16_t kRightOption = 0x4000;
inline constexpr uint16_t kRightControl = 0x8000;
}  // namespace modifier

struct Event {
  EventKind kind = EventKind::None;
  Window* window = nullptr;  // the window the event belongs to, when any
  uint32_t when = 0;         // Ticks() when it happened
  Point global;              // the mouse position on the screen
  Point local;               // the same point in the window's content
  uint16_t modifiers = 0;    // modifier:: bits
  uint8_t key_code = 0;      // virtual key code (positional, layout-independent)
  uint8_t char_code = 0;     // the character the key gave, Latin-1; 0 when none fits
  std::string text;          // the key's text (UTF-8) from the system layout, empty when none;
                             // a key up carries the text its key down gave
  uint8_t button = 1;        // mouse button: 1 left, 2 middle, 3 right
  uint8_t click_count = 0;   // 1 for a single click, 2 for a double click, ...
  int32_t wheel_h = 0;       // wheel steps, right positive
  int32_t wheel_v = 0;       // wheel steps, away from the user positive
  std::vector<std::string> files;  // dropped or opened files
};

}  // namespace zelk::os
