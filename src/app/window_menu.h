// The Window menu of the shell windows: the list of open windows across all
// shells, and the operations that arrange them (tile, cascade, close the
// editors and debuggers, bring everything to the front).  The list counts
// each shell's windows in its window-list order, shells in shell-list order;
// the same numbering selects windows from the menu and the window list.
#pragma once

#include <string>
#include <vector>

#include "platform/os/geometry.h"

namespace zelk {

class FrontEnd;
class TAPLShellWindow;
class TMainMenu;

struct WindowMenuEntry {
  std::string text;  // the title, indented by two blanks unless a session window
  bool checked;      // the window's modified flag: its line's check mark
  TAPLShellWindow* window;
};

// Every listed window, in menu order.
std::vector<WindowMenuEntry> WindowMenuEntries(FrontEnd& frontEnd);
// Sets the Window menu's window lines of a bar from the entries: a line
// for each of the first ten windows (its title, and the check mark when
// it holds changes not saved), the other window lines hidden, "More
// Windows..." shown only past ten.
void UpdateWindowMenu(TMainMenu& bar, const std::vector<WindowMenuEntry>& entries);
// Brings the n-th listed window (from 0) to the front, and in front of it
// the box of a question its session waits for; nothing when there is no
// such window.
void SelectAnyWindow(FrontEnd& frontEnd, int n);
// Whether some shell has an editor, watch, debugger or display window.
bool AnyEditDebugWindow(FrontEnd& frontEnd);
// Whether "Next Window" has somewhere to go.
bool NextWindowEnabled(FrontEnd& frontEnd);
// Closes every editor, watch, debugger and display window of every shell
// (kinds 2, 4, 8, 16, 32 in that order); charts and sessions stay.
void CloseEditDebugWindows(FrontEnd& frontEnd);

// The rows and columns of the tiling grid for n windows.
void TileGrid(int n, int& rows, int& columns);
// The grid for n windows over the area: TileGrid's, unless its cells are
// smaller than the least width or height some window can have; then the
// nearest grid (by its number of columns) whose cells hold them, if any.
void TileGridFitting(int n, const os::Rect& area, int32_t minWidth, int32_t minHeight, int& rows, int& columns);
// Tiles the windows that are not collapsed and have a kind of their own
// over the work area, row by row.
void TileWindows(FrontEnd& frontEnd, const os::Rect& workArea);
void TileWindows(FrontEnd& frontEnd);
// Places every window that is not collapsed 16 pixels below and right of
// the one before, from the work area's top left, wrapping at its edges;
// a window that would run off the work area from its place gets smaller.
// The last placed ends in front.
void CascadeWindows(FrontEnd& frontEnd, const os::Rect& workArea);
void CascadeWindows(FrontEnd& frontEnd);
// Where a new window of the given frame (structure, global) opens among
// the frames of the windows already open: where it stands when no window
// stands there already, else cascaded 16 pixels down and right from the
// last of those, wrapping to the work area's top or left edge as Cascade
// does; kept on the work area (FrameOnWorkArea).
os::Rect NewWindowFrame(const os::Rect& frame, const std::vector<os::Rect>& others, const os::Rect& workArea);
// A frame kept on the work area: moved onto it, and made smaller only
// where it is larger than the work area.
os::Rect FrameOnWorkArea(const os::Rect& frame, const os::Rect& workArea);
// Expands every collapsed window of the program and brings all of them to
// the front, keeping their stacking order.
void BringAllWindowsToFront();

}  // namespace zelk
