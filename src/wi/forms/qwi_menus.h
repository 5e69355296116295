// Menus (class 21): one class for three roles, chosen by the parent.  Under
// a window the object is a title of the window's menu bar; under another
// Menu it is an item of that menu (which becomes a submenu); under the
// System object it is a popup menu, whose items are Menus made under it.
// Choosing an item queues onClick for the item and onMenu for the window
// (or the System object of a popup) with the title's place in the bar and
// the item's path below it, two decimal digits a level.
#pragma once

#include <cstdint>
#include <string_view>

#include "wi/model/qwi_object.h"

namespace zelk {

class TMainMenu;
class TMenuItem;
class TPopupMenu;

class QwiMenu : public QwiObj {
 public:
  // Throws the integer 0 when the menu cannot be made (also under a parent
  // that holds no menus).
  QwiMenu(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  ~QwiMenu() override;

  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
  void NotifyClick() override;
  void UndoMaking() override;
  virtual void NotifyPopup();

  // The closures' targets.
  void ClickClosure(TObject* sender);
  void PopupClosure(TObject* sender);

  TMenuItem* item = nullptr;    // owned; none for a popup menu
  TPopupMenu* popup = nullptr;  // owned; only a popup menu has one
  int32_t style = 0;            // 1: choosing the item toggles its check mark

 private:
  // The menu bar this menu, its window's first title, made for it; null
  // when the bar was there already.
  TMainMenu* madeBar_ = nullptr;

  int SetOrder(QwiArg argument);
  int SetShortcut(QwiArg argument);
  int ShowPopup(bool atMouse, QwiArg argument);
};

QwiObj* QwiMakeMenu(QwiTaskSite* task, std::string_view name, QwiObj* parent);

}  // namespace zelk
