// The environment's standard menus and the menu bar of each window kind.
// The menus are 'MENU' resources (resources/menus.zr) whose items carry
// their command numbers, so a choice reaches the active window's
// ObeyCommand by number.  Each window kind shows its own list of them; an
// APL program may ask (its menu-suppression word) that some be left out,
// and may add menus of its own (ids 10 to 99) in front of which the
// standard ones go.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/apl_shell.h"

namespace zelk {

class FrontEnd;
class TComponent;
class TMainMenu;
class TMenuItem;
class TAPLShellWindow;

namespace menu_id {
inline constexpr int16_t kContext = 137;        // the text windows' context menu
inline constexpr int16_t kHelp = 139;           // Help, at the end of every bar
inline constexpr int16_t kRuntimeFile = 140;    // File in runtime mode
inline constexpr int16_t kSessionDebug = 141;
inline constexpr int16_t kSessionFile = 142;
inline constexpr int16_t kEditorFile = 143;
inline constexpr int16_t kWatchFile = 144;
inline constexpr int16_t kOpenRecent = 145;
inline constexpr int16_t kWindow = 146;
inline constexpr int16_t kOptions = 147;
inline constexpr int16_t kDebugger = 148;
inline constexpr int16_t kEdit = 133;
inline constexpr int16_t kChartFile = 157, kChartEdit = 158, kChart = 159;
// Menus APL programs make.
inline constexpr int16_t kFirstAPL = 10, kLastAPL = 99;
}  // namespace menu_id

// The standard menus of a window kind, left to right, before the filter.
std::vector<int16_t> StandardMenuList(int kind);

// The menus of the kind's list that a suppression word keeps, in list
// order.  With the word's low byte 0 every menu stays; otherwise the first
// menu stays unless bit 2 is set, the Edit menu (133) unless bit 3, the
// last menu unless bit 7, and every other menu only for kinds other than
// the session window and the editors.
std::vector<int16_t> KeptStandardMenus(int kind, uint32_t suppression);

// An APL program's menu in the bar: its id (10 to 99) and its order value.
struct APLMenuPlace {
  int16_t id = 0;
  int32_t order = 0;
};
// The APL menu in front of which the standard menus go: the smallest
// order (a tie keeps the lower id); menu 10 counts only with an order
// below 999999999.  None: the standard menus go at the end.
std::optional<int16_t> StandardMenusInsertBefore(const std::vector<APLMenuPlace>& aplMenus);

// A menu bar that owns the items it was built from.
class StandardMenuBar;

// Adds the items of a menu resource under `parent`, which must already
// show in a menu bar or a pop-up menu; submenus are made from their own
// resources.  The bar keeps the items.  False when the resource is missing
// or damaged (the items read so far stay).
bool AddMenuItemsFromResource(StandardMenuBar& bar, TMenuItem& parent, int16_t id);

// The lines of a menu resource as text and command (0 for a separator);
// empty when the resource is missing or damaged.
std::vector<std::pair<std::string, int32_t>> MenuResourceCommands(int16_t id);

// The menu bar of a window kind: the kept standard menus, then Help.  In
// runtime mode: the runtime File menu, Edit and Window.  The caller owns
// the bar (deleting it deletes its items).
TMainMenu* MakeStandardMenuBar(TComponent* owner, int kind, uint32_t suppression, bool runtime);

// Puts the program's menus of the window's task (ids 10 to 99) into the
// window's bar: the standard menus stand in front of the program's first
// kept menu (the one defined first; without one, all the program's menus
// come after them), Help stays last, and the standard menus the program's
// hidden-menus word leaves out are hidden.  The window owns the items made
// for it; showing the menus again replaces them.
void ShowProgramMenus(TAPLShellWindow& window, bool runtime);

// Has the windows other than the session window show the standard menu
// bar of their kind when they become active (the front end's
// menuBarOfKind).
void InstallWindowMenuBars(FrontEnd& frontEnd);

}  // namespace zelk
