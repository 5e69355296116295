// The menus an APL program puts in the menu bars of its task's windows
// (menu ids 10 to 99), the standard menus it asks to leave out, and the
// last item the user chose in one of them.
//
// The model belongs to the task.  The menu family of library 1000 changes
// it, the environment's windows show it in their bars (in front of Help,
// behind the standard menus, see ShowProgramMenus), and a choice in one of
// those menus is recorded here and reported to the program as "onMenu".
// The model is guarded by its own lock, so the task's thread and the main
// thread may both read it; each change is followed by the change notice,
// which has the task's windows show the menus anew (on the main thread,
// where the menu family runs).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zelk {

class APLTask;
class FrontEnd;

namespace program_menu {
// The menus a program keeps (the menu family's own menus) and the whole
// range a program's menus may take.
inline constexpr int32_t kFirstOwn = 10, kLastOwn = 19;
inline constexpr int32_t kFirst = 10, kLast = 99;
// The longest title and item (bytes).
inline constexpr size_t kLongestText = 255;
// The most items a menu holds (an item's place must fit its command).
inline constexpr size_t kMostItems = 32767;
// The command of an item of a program's menu: -(id × 65536 + item), the
// item counted from 1.  Whether a command is one, and its menu and item.
inline int32_t CommandOf(int32_t menu, int32_t item) { return -(menu * 65536 + item); }
inline bool IsProgramCommand(int32_t command) {
  if (command >= 0) return false;
  const int64_t code = -int64_t(command);
  const int64_t menu = code / 65536;
  return menu >= kFirst && menu <= kLast && code % 65536 != 0;
}
inline int32_t MenuOfCommand(int32_t command) { return int32_t((-int64_t(command)) / 65536); }
inline int32_t ItemOfCommand(int32_t command) { return int32_t((-int64_t(command)) % 65536); }
}  // namespace program_menu

struct ProgramMenuItem {
  std::string text;  // host characters; "-" shows a separator line
  bool enabled = true;
  bool checked = false;
  char key = 0;      // the item's Ctrl key, 0 for none
  uint16_t face = 0;  // QuickDraw's face bits: bold 1, italic 2, underline 4, outline 8, shadow 16
  // The item's icon number (0: none): its icon is the resource of id
  // 256 + the number ('cicn', else 'ICON').
  int16_t icon = 0;
};

namespace program_menu {
inline constexpr int16_t kFirstIconResource = 256;
}  // namespace program_menu

struct ProgramMenu {
  int32_t id = 0;
  std::string title;  // host characters
  std::vector<ProgramMenuItem> items;
  bool enabled = true;
  // The sequence number of a kept menu (ids 10 to 19); -1 for a menu the
  // program added without keeping it (ids 20 and up).
  int64_t sequence = -1;
};

// The menus as they stand: in bar order, with the hidden-menus word.
struct ProgramMenuBar {
  std::vector<ProgramMenu> menus;
  uint32_t hiddenMenus = 0;
  uint64_t version = 0;
};

// Reads a menu text (the interpreter's characters): the title up to the
// first CR or "<", then the items, each ended by the next CR or "<" or the
// end.  An ESC and the two characters after it end nothing: "<" and one of
// B, I, U, O and S is a style mark (bold, italic, underline, outline,
// shadow: the item's text is drawn so, and the marks add up), any other
// two are the item's own characters.  Every character is translated to the
// host's set.  Within an item, ";" also ends it, "/" and a character give
// the item its key, "!" and a character check it, "(" disables it, "^" and
// a digit from 1 give it that icon number.  An empty item is skipped.
// Answers 0, 12 (DOMAIN ERROR) for an empty text, a text without a
// separator after its title, an item longer than 255 characters, an ESC
// without two characters after it or more than 32767 items, 20 (LENGTH
// ERROR) for a title of 256 characters or more.
int ParseProgramMenuText(const uint8_t* text, size_t length, int translationPair, ProgramMenu& menu);

class ProgramMenus {
 public:
  ProgramMenuBar Snapshot() const;
  bool Empty() const;

  // Own menu n (10 to 19): any menu n goes, the new one comes at the end
  // of the program's menus with the sequence number given.
  void Define(ProgramMenu menu);
  // A menu of id 20 or more in front of the menu `before` (0, or a menu
  // not there: at the end).  A menu of that id already there is replaced.
  void Insert(ProgramMenu menu, int32_t before);
  // Takes menu n out of the bar (nothing when it is not there).
  void Remove(int32_t id);
  // Standard menu bit n (0 to 9, modulo 32) is left out of the bars.
  void HideStandard(int32_t bit);
  // Every menu out, the hidden-menus word cleared (the program's end, or
  // its asking): true when anything was there.
  bool RemoveAll();
  // Every menu out and the last choice forgotten; the hidden-menus word
  // stays.
  void EmptyBar();
  // Enables or disables an item (item 0: the whole menu), or checks it:
  // 88 when no menu of that id is there, 12 for an item it does not have.
  int SetItemEnabled(int32_t id, int32_t item, bool enabled);
  int SetItemChecked(int32_t id, int32_t item, bool checked);
  // Whether a menu of that id is there.
  bool Has(int32_t id) const;

  // The last item chosen, until it is taken (0 0 when none).
  void RecordChoice(int32_t menu, int32_t item);
  std::pair<int32_t, int32_t> TakeChoice();
  void ClearChoice();

  // Called after each change, on the thread that made it, outside the
  // lock.
  void SetChangeNotice(std::function<void()> notice);

 private:
  void Changed();
  mutable std::mutex lock_;
  ProgramMenuBar bar_;
  int32_t choiceMenu_ = 0;
  int32_t choiceItem_ = 0;
  std::function<void()> notice_;
};

// A task's menus changed: every window of its shell shows them anew (main
// thread).
void ShowProgramMenusOfTask(APLTask& task);

// The user chose item `item` of the program's menu `menu` in a window of
// `task` (null: the first task's).  The choice is recorded for the menu
// family's query and fired as "onMenu" with the menu and the item; when the
// program has a handler for it the recorded choice is cleared again.
void ChooseProgramMenuItem(FrontEnd& frontEnd, APLTask* task, int32_t menu, int32_t item);

}  // namespace zelk
