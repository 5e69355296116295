// Pop-up menu lists: the one place where a list of menu lines is shown in
// a window of its own and followed by the mouse or the keyboard.  Combo
// boxes, pop-up menus and the menus of a form's menu bar all run through
// TrackMenuLines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/geometry.h"

namespace zelk {

struct MenuLine {
  std::string text;     // "-" alone: a separator
  bool enabled = true;
  bool checked = false;  // a bullet before the text
  char shortcut = 0;     // drawn as "Ctrl+X"
  bool submenu = false;  // a triangle at the right
  bool IsSeparator() const { return text == "-"; }
};

struct MenuTrackResult {
  int32_t chosen = -1;  // the line chosen, -1 for none
  int32_t step = 0;     // -1 or +1: Left or Right asked for the neighbouring menu
};

// Height of a line and of a separator.
inline constexpr int32_t kMenuLineHeight = 18;
inline constexpr int32_t kMenuSeparatorHeight = 8;

// The line at a point of the list (local coordinates), -1 for none or a
// separator.
int32_t MenuLineAt(const std::vector<MenuLine>& lines, int32_t v);
// The next enabled line from `from` in direction (wrapping), -1 for none.
int32_t NextMenuLine(const std::vector<MenuLine>& lines, int32_t from, int32_t direction);

// Shows the lines with their top-left at a global point, the line
// `highlight` lit, and follows the input until a line is chosen or the menu
// is dismissed.  With the mouse button down it follows the mouse until the
// button comes up; a release on no other line than where it began leaves
// the menu open for a click or the keys (Up, Down, Return, Enter, Escape,
// Left, Right).  `by_keyboard` starts it open for the keys at once.
MenuTrackResult TrackMenuLines(const std::vector<MenuLine>& lines, os::Point global_top_left, int32_t highlight,
                               bool by_keyboard, int32_t min_width = 0);

}  // namespace zelk
