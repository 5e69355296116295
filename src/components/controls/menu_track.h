// Pop-up menu lists: the one place where menus are shown in windows of their
// own and followed by the mouse or the keyboard.  Combo boxes, pop-up menus
// and the menus of a form's menu bar all run through here.
//
// A menu behaves as on the desktops users know: a list opens on the press,
// follows the mouse while the button is held, and stays open after a quick
// click for the mouse or the keys.  A line with a submenu opens it beside
// itself when the mouse rests on it (or at once on a click, Right or
// Return); the submenu closes when the mouse rests on another line of its
// parent, or by Left or Escape.  Opened from a menu bar, the mouse moving
// onto another title (or Left and Right at the outermost level) switches to
// that title's menu.  Lists stay on the screen: a list that would run off
// an edge opens on the other side of its title or line, and a text too wide
// for the screen is shortened in its middle.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/geometry.h"

namespace zelk {

class ColorIcon;

struct MenuLine {
  // "-" alone: a separator.  A tab parts the text in two columns: the
  // command (what the line types, such as ")LOAD...") goes in a column of
  // its own, aligned over the whole list.
  std::string text;
  bool enabled = true;
  bool checked = false;  // a mark before the text (see `bullet`)
  char shortcut = 0;     // drawn as "Ctrl+X" in the key column
  bool submenu = false;  // a triangle at the right; `items` are its lines
  std::vector<MenuLine> items;
  // The text's face (QuickDraw's bits: bold, italic, underline, outline,
  // shadow), and an icon drawn before it, 16 pixels square (none: null).
  uint16_t face = 0;
  std::shared_ptr<const ColorIcon> icon;
  // The mark of a checked line is a bullet (one of a group's choices), else
  // a check mark.
  bool bullet = false;
  bool IsSeparator() const { return text == "-"; }
};

struct MenuTrackResult {
  // The line chosen at each level, the outermost list first; empty when
  // nothing was chosen.
  std::vector<int32_t> path;
  // The menu bar title whose menu it was (TrackMenuBar), -1 otherwise.
  int32_t title = -1;
  // The line chosen in the outermost list, -1 for none.
  int32_t Chosen() const { return path.empty() ? -1 : path.front(); }
};

// Height of a line and of a separator.
inline constexpr int32_t kMenuLineHeight = 18;
inline constexpr int32_t kMenuSeparatorHeight = 8;
// How long the mouse rests on a line before its submenu opens (or the open
// submenu of another line closes).
inline constexpr uint32_t kSubmenuDelayMs = 150;

// The line at a point of the list (local coordinates), -1 for none or a
// separator.
int32_t MenuLineAt(const std::vector<MenuLine>& lines, int32_t v);
// The next enabled line from `from` in direction (wrapping), -1 for none.
int32_t NextMenuLine(const std::vector<MenuLine>& lines, int32_t from, int32_t direction);

// The columns of a list, in pixels from its left edge: the text, the
// command column (0 when no line has one), the key column (0 when no line
// has a key), and the list's width.  No column is wider than `max_width`
// allows: the texts give way, shortened in their middle.
struct MenuColumns {
  int32_t text_left = 0, text_width = 0, command_left = 0, key_left = 0, width = 0;
};
MenuColumns LayOutMenuColumns(const std::vector<MenuLine>& lines, int32_t min_width, int32_t max_width);

// A text shortened in its middle to "head...tail" so that it fits `width`
// pixels as `measure` measures it; a text that fits stays as it is.
std::string ShortenInMiddle(std::string_view text, int32_t width,
                            const std::function<int32_t(std::string_view)>& measure);

// Shows the lines with their top-left at a global point (or above the point
// when there is no room below), the line `highlight` lit, and follows the
// input until a line is chosen or the menu is dismissed.  `by_keyboard`
// starts it open for the keys at once.
MenuTrackResult TrackMenuLines(const std::vector<MenuLine>& lines, os::Point global_top_left, int32_t highlight,
                               bool by_keyboard, int32_t min_width = 0);

// A menu bar as the tracking sees it: each title's rectangle (global) and
// whether it opens, its menu's lines, and how the bar shows the open title
// (-1: none).
struct MenuBarTitles {
  std::vector<os::Rect> rects;
  std::vector<bool> enabled;
  std::function<std::vector<MenuLine>(int32_t title)> lines;
  std::function<void(int32_t title)> show_open;
};
// Opens the menu of one title under it and follows the input across the
// titles and their menus until a line is chosen or the menus are dismissed.
// From the keyboard the first enabled line is lit at once.
MenuTrackResult TrackMenuBar(const MenuBarTitles& bar, int32_t title, bool by_keyboard);

// Closes the menus open now as a press elsewhere would: their tracking
// returns with nothing chosen.  An ending that can ask nobody takes them
// away, as it cancels a dialog.
void DismissOpenMenus();

// The lists open now, outermost first: their global bounds and lit lines
// (tests, and the real-X suite's checks while a menu runs).
struct OpenMenuList {
  os::Rect bounds;
  int32_t highlight = -1;
  std::vector<MenuLine> lines;
};
std::vector<OpenMenuList> OpenMenuLists();

}  // namespace zelk
