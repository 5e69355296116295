// Menus: menu items, the menu bar of a form and pop-up menus.  A menu item
// is one node of a tree: a command of a menu, or a submenu holding further
// items.  It keeps its state (caption without its "&" markers, enabled,
// checked, visible, Ctrl key) in its own fields; the menu bar draws from
// them.  A form's menu bar is drawn by us at the top of its window (there
// is no global menu bar): a press on a title or F10 opens a menu, the mouse
// and the arrows move between menus, items and submenus (menu_track.h), and
// Ctrl with an item's key runs its command.  Alt stays the Option key, so
// there are no Alt mnemonics.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/controls/menu_track.h"
#include "components/model/component.h"
#include "components/model/form.h"
#include "platform/framework/commander.h"
#include "platform/framework/pane.h"

namespace zelk {

class ColorIcon;
class TMainMenu;
class TMenuBarView;

// Menu ids: top-level menus take theirs from 128 to 32766, submenus from 1
// to 235.  Answers 0 when every id of the range is in use.
int16_t NextFreeMenuID(bool submenu);
// Ids handed out are in use until released.
void ReleaseMenuID(int16_t id);
// Forgets every id in use and restarts the counters (tests).
void ResetMenuIDs();

// A caption with its "&" markers taken out: "&" alone is dropped, "&&"
// becomes "&".
std::string StripAmpersands(std::string_view caption);

class TMenuItem : public TFirstClass, public TComponent {
 public:
  // Command 0 takes the next automatic number (from 10000).
  TMenuItem(TComponent* owner, int32_t command = 0);
  ~TMenuItem() override;

  // The mark of a checked item: the bullet (0xA5 in the original character
  // set) for a radio item, else the check mark (0x12); uses_mark reports a
  // mark once shown so that a later report clears it.
  static constexpr uint8_t kBulletMark = 0xA5, kCheckMark = 0x12;
  virtual void GetCommandStatus(bool& enabled, bool& uses_mark, uint8_t& mark, std::string& text);
  bool GetChecked() const { return Checked; }
  virtual bool SetChecked(bool value);
  virtual int32_t GetIndex() const { return MenuPosition - 1; }
  virtual int32_t SetIndex(int32_t index) { MenuPosition = static_cast<int16_t>(index + 1); return index; }
  bool GetVisible() const { return Visible; }
  virtual bool SetVisible(bool value);
  // Adds a child at the end of this item's menu; nothing for an item with
  // no menu of its own and no parent to make one under.
  virtual void Add(TMenuItem* child);
  virtual void Reset();
  virtual void SetMenuPosition(int16_t menu_id, int16_t position);
  virtual char GetShortCut() const { return static_cast<char>(ShortCut); }
  virtual char SetShortCut(char c);
  virtual TMainMenu* FindOwnerMenu() const;
  const AnsiString& SetCaption(const AnsiString& text) override;

  // The children in the order their menu shows them.
  std::vector<TMenuItem*> MenuItems() const;
  // The next automatic command number.
  static int32_t NextAutomaticCommand() { return automatic_command_; }
  static void ResetAutomaticCommands() { automatic_command_ = 10000; }

  bool Enabled = true;
  int32_t GroupIndex = 0;
  bool RadioItem = false;
  bool MarkUsed = false;
  bool CaptionChanged = false;
  int16_t SubMenu = 0;  // the id of this item's own menu, 0 when none
  TMainMenu* OwnerMenu = nullptr;
  TMenuItem* ParentItem = nullptr;
  TMenuItem* NextSibling = nullptr;
  TMenuItem* FirstChild = nullptr;  // newest first
  int32_t Command = 0;
  bool Checked = false;
  // The mark a command status last gave a checked item (kBulletMark,
  // kCheckMark, or another code, shown as the bullet); 0: none given, the
  // item's own kind decides (a radio item's bullet, else a check mark).
  uint8_t Mark = 0;
  bool Visible = true;
  int16_t MenuID = 0;
  int16_t MenuPosition = 0;
  int16_t ShortCut = 0;
  // The caption's face (QuickDraw's face bits) and the icon shown before
  // it (null: none).
  uint16_t Face = 0;
  std::shared_ptr<const ColorIcon> Icon;

 private:
  friend class TMainMenu;
  void Unlink();
  void Detach();
  static int32_t automatic_command_;
};

// The lines a menu list shows for items (each submenu with its own lines):
// their texts, states and marks.
std::vector<MenuLine> MenuLinesOf(const std::vector<TMenuItem*>& items);

class TMainMenu : public TComponent {
 public:
  explicit TMainMenu(TComponent* owner);
  ~TMainMenu() override;

  virtual void Add(TMenuItem* item);
  virtual void Remove(TMenuItem* item);
  // Moves a top-level item to a place in the bar, from 0 (past the end:
  // the last place).
  void Move(TMenuItem* item, size_t index);
  virtual void HideMenu(TMenuItem* item);
  virtual void ShowMenu(TMenuItem* item);
  virtual void NotifyMenu() {}
  virtual void CheckRadioItem(TMenuItem* item);
  virtual bool HandleCommand(CommandT command, void* parameter);
  virtual bool GetCommandStatus(CommandT command, CommandStatus& status);
  virtual TMenuItem* FindItem(CommandT command) const;
  // The command of a Ctrl key in this bar (an enabled, visible item with
  // that key, letters without case), 0 for none.
  CommandT FindShortCut(char key) const;
  // The top-level items in bar order, shown ones only when asked.
  std::vector<TMenuItem*> TopItems(bool shown_only) const;
  TMenuBarView* GetBarView() const { return bar_view_; }
  void SetBarView(TMenuBarView* view) { bar_view_ = view; }
  // Redraws the bar where it is shown.
  void Changed();

 private:
  void Renumber();
  std::vector<TMenuItem*> top_;
  std::vector<TMenuItem*> hidden_;  // top-level items whose menus are out of the bar
  TMenuBarView* bar_view_ = nullptr;
};

// The bar a form shows at the top of its window.  A bar too narrow for its
// titles shows those that fit and, last, an overflow title whose menu holds
// the menus there was no room for, each as a submenu.
class TMenuBarView : public LPane {
 public:
  static constexpr int32_t kHeight = 20;
  // The margins before the first title and after the last.
  static constexpr int32_t kBarLeft = 4, kBarRight = 4;
  TMenuBarView(TForm* form, TMainMenu* menu);
  ~TMenuBarView() override;

  void DrawSelf(gfx::Port& port) override;
  void ClickSelf(const SMouseDownEvent& event) override;
  // Opens the menu of a title (an index of the titles as shown, the
  // overflow title last) and carries out the choice.
  void OpenMenu(int32_t index, bool by_keyboard);
  // The title under a local horizontal position, -1 for none.
  int32_t TitleAt(int32_t h) const;
  // The titles as shown: the menus that fit, then the overflow title when
  // some do not.
  int32_t TitleCount() const;
  std::string TitleText(int32_t index) const;
  os::Rect TitleRect(int32_t index) const;
  bool Overflows() const;
  // The width that shows every title, and the width of one title.
  int32_t NaturalWidth() const;
  static int32_t TitleWidth(const std::string& title);
  TMainMenu* GetMenu() const { return menu_; }
  void SetMenu(TMainMenu* menu);
  int32_t OpenIndex() const { return open_; }

 private:
  std::vector<TMenuItem*> ShownTitles() const;
  int32_t FittingTitles() const;
  bool TitleEnabled(int32_t index) const;
  void ShowOpen(int32_t index);
  TMainMenu* menu_;
  int32_t open_ = -1;
};

class TPopupMenu : public TMenuItem {
 public:
  TPopupMenu(TComponent* owner, int16_t menu_id);
  // Shows the menu with its top-left at the global point and runs the
  // chosen item's click.
  virtual void Popup(int32_t x, int32_t y);
  EventClosure<> OnPopup;
};

// Runs an item: its radio group first, then its click.  Used for every
// choice from a menu.
void ChooseMenuItem(TMenuItem* item);
// The framework's hooks for forms' menus and the application's Command
// keys (called by the application's constructor).
void InstallMenuHooks();

}  // namespace zelk
