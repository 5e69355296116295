// The menu items the text windows share, brought up to date before the
// menus are shown: the Options menu (font sizes, the APL keyboard and its
// layouts), the Edit Recent list of functions edited last, and the texts
// of the items that name the selected name.  The items are found in a
// window's menu bar by their command numbers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelk {

class APLTask;
class TMainMenu;
class TMemIniFile;

namespace menu_command {
inline constexpr int32_t kHelpContents = 13200, kHelpSearch = 13201, kHelpOnItem = 13202,
                         kKeyboardLayout = 13203, kHomePage = 13204;
inline constexpr int32_t kUndo = 13301, kFindReplace = 13306, kEditName = 13307, kFindNext = 13308,
                         kFindSelection = 13309, kReplaceFindNext = 13310, kEditRecent = 13311,
                         kDisplayVariable = 13312, kChartVariable = 13313, kCopyUnicode = 13350,
                         kPasteUnicode = 13351;
inline constexpr int32_t kFirstFontSize = 13400, kLastFontSize = 13409;
inline constexpr int32_t kStandardLayout = 13500, kUnifiedLayout = 13501, kKeyboardOff = 13502;
inline constexpr int32_t kExplorer = 13600, kFontSizeMenu = 13601, kLayoutMenu = 13602, kSwitchKeyboard = 13603;
inline constexpr int32_t kFirstRecentFunction = 14901, kLastRecentFunction = 14910;
inline constexpr int32_t kPageSetup = 14009;
}  // namespace menu_command

// The font size an item of the Font Size menu sets (its "20 point" item
// sets 20), and the item checked for a size (24 checks "20 point" too);
// none for a size without an item.
int FontSizeOfCommand(int32_t command);
std::optional<int32_t> FontSizeCommand(int size);

struct OptionsMenuState {
  bool taskIdle = false;      // the task waits for input and is not executing
  bool aplKeyboard = true;    // the apl_keyboard setting
  bool unifiedKeyboard = false;
  int fontSize = 12;          // the text pane's font size
};
void UpdateOptionsMenu(TMainMenu& bar, const OptionsMenuState& state);
// The text of the item that switches the APL keyboard off (while it is on)
// or on.
std::string KeyboardItemCaption(bool aplKeyboard);

// The Edit Recent items: from the desktop INI file's sections, last first,
// those named by the workspace, a colon and a name that has a definition
// in the task (`hasDefinition`); "(empty)" disabled when none qualified;
// the items left over hidden.
void UpdateRecentFunctionItems(TMainMenu& bar, const TMemIniFile& desktop, const std::string& workspaceName,
                               const std::function<bool(const std::string& name)>& hasDefinition);
// The same for a window of a task: the submenu is offered only while the
// task waits for an ordinary line (`taskIdle`); its items change only then,
// and only with the desktop INI file; the names qualify when the task has
// a definition of them that is not empty.
void UpdateRecentFunctionMenu(TMainMenu& bar, const TMemIniFile* desktop, APLTask* task, bool taskIdle,
                              const std::string& workspaceName);
// The names the Edit Recent items show now, in item order.
std::vector<std::string> RecentFunctionNames(const TMainMenu& bar);

// The texts of the items that name the selected name.
enum class SelectedNameKind { kNone, kFunction, kOperator, kTextVariable };
std::string EditItemCaption(SelectedNameKind kind, const std::string& name);
std::string DisplayItemCaption(const std::string& variable);  // empty: no variable
std::string ChartItemCaption(const std::string& chartableVariable);

}  // namespace zelk
