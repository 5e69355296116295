// Menus: construction by the parent's class, the members, and the choice
// of an item reported as onClick and onMenu.
#include "wi/forms/qwi_menus.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "components/application/menus.h"
#include "components/model/form.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "wi/forms/qwi_visible.h"
#include "wi/forms/qwi_windows.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_events.h"
#include "wi/model/qwi_host_text.h"
#include "wi/model/qwi_members.h"

namespace zelk {

namespace {

constexpr uint32_t kMaxCaption = 255;
constexpr int16_t kPopupMenuId = 150;
constexpr int32_t kMenuClass = 21;
constexpr int32_t kSystemClass = 19;
constexpr int kEventMenu = 5;
constexpr int kEventPopup = 19;
constexpr int kEventClick = 24;

// Members of an item.
constexpr int kValue = 2;
constexpr int kStyle = 13;
constexpr int kGroup = 25;
constexpr int kOrder = 60;
constexpr int kShortcut = 61;
constexpr int kSeparator = 62;
constexpr int kPopup = 296;

// Redraws whatever shows the item: its menu bar, or nothing for a popup's
// item (a popup is drawn afresh each time it opens).
void ItemChanged(TMenuItem* item) {
  if (TMainMenu* bar = item->FindOwnerMenu()) bar->Changed();
}

// The item's place in its menu, counted from 1.
int32_t PlaceOf(const TMenuItem* item) { return item->GetIndex() + 1; }

// Moves an item of a menu (not a title of a bar) to a place from 0; the
// others close up behind it.
void MoveWithinMenu(TMenuItem* item, size_t index) {
  TMenuItem* parent = item->ParentItem;
  if (parent == nullptr) return;
  std::vector<TMenuItem*> items = parent->MenuItems();
  items.erase(std::remove(items.begin(), items.end(), item), items.end());
  items.insert(items.begin() + std::ptrdiff_t(std::min(index, items.size())), item);
  for (size_t k = 0; k < items.size(); ++k) items[k]->MenuPosition = int16_t(k + 1);
  ItemChanged(item);
}

// Gives an item a caption as it stands: the item takes "&" markers out of
// what it is given, so each "&" goes to it doubled.
void SetItemCaption(TMenuItem* item, const std::string& text) {
  std::string marked;
  for (char c : text) {
    marked += c;
    if (c == '&') marked += c;
  }
  item->Caption.Set(AnsiString(marked));
}

int ReadFlag(QwiArg argument, bool& flag) {
  return XArrayGetBool(argument.array, argument.bytes, flag) != 0 ? qwi_error::kDomain : 0;
}

// A shortcut key from a character argument: its one character, in upper
// case, in the host's set (a NUL, or a character the host set has none
// for, is no key).
int KeyOfCharacter(QwiArg argument, int32_t& key) {
  std::string text;
  if (int code = XArrayGetRawText(argument.array, argument.bytes, text, 1); code != 0) return code;
  if (text.empty()) return qwi_error::kLength;
  const uint8_t host = InternalToHostChar(uint8_t(text[0]));
  if (host == 0 || HostToInternalChar(host) != uint8_t(text[0])) return qwi_error::kDomain;
  key = std::toupper(host);
  return 0;
}

// The members of the menu item itself, which a menu without one refuses.
bool IsItemMember(int member) {
  switch (member) {
    case qwi::kMemberCaption:
    case qwi::kMemberVisible:
    case qwi::kMemberEnabled:
    case kValue:
    case kGroup:
    case kOrder:
    case kShortcut:
    case kSeparator: return true;
    default: return false;
  }
}

}  // namespace

QwiMenu::QwiMenu(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiObj(task, parentObject) {
  classNumber = kMenuClass;
  name = std::string(objectName);
  if (parentObject == nullptr) throw 0;
  try {
    if (parentObject->classNumber == kSystemClass) {
      popup = new TPopupMenu(nullptr, kPopupMenuId);
      popup->OnPopup.Set(this, &QwiMenu::PopupClosure);
      return;
    }
    if (parentObject->classNumber == 0) {
      // A title of the window's menu bar, made with the first of them.
      auto* window = dynamic_cast<QwiWindow*>(parentObject);
      TForm* form = window ? window->Form() : nullptr;
      if (form == nullptr) throw 0;
      if (window->menuBar == nullptr) {
        window->menuBar = madeBar_ = new TMainMenu(form);
        form->Menu.Set(window->menuBar);
      }
      item = new TMenuItem(window->menuBar);
      window->menuBar->Add(item);
    } else if (auto* menu = dynamic_cast<QwiMenu*>(parentObject)) {
      // An item of a menu (the parent becomes a submenu), or of a popup.
      TMenuItem* holder = menu->item ? menu->item : menu->popup;
      if (holder == nullptr) throw 0;
      item = new TMenuItem(holder);
      holder->Add(item);
    } else {
      throw 0;  // a parent that holds no menus
    }
  } catch (int) {
    delete item;
    delete popup;
    throw;
  } catch (...) {
    delete item;
    delete popup;
    throw 0;
  }
  std::string caption = InternalToScreenString(name);
  if (caption.size() > kMaxCaption) caption.resize(kMaxCaption);
  SetItemCaption(item, caption);
  visible = true;
  shownWithOpening = true;
  item->OnClick.Set(this, &QwiMenu::ClickClosure);
}

QwiMenu::~QwiMenu() {
  delete item;
  delete popup;
}

void QwiMenu::UndoMaking() {
  // A bar made for this title alone goes with it: the form's content
  // stays where it was.
  auto* window = dynamic_cast<QwiWindow*>(parent);
  if (madeBar_ == nullptr || window == nullptr || window->menuBar != madeBar_) return;
  delete item;
  item = nullptr;
  if (TForm* form = window->Form()) form->Menu.Set(nullptr);
  delete madeBar_;
  window->menuBar = madeBar_ = nullptr;
}

void QwiMenu::ClickClosure(TObject*) { NotifyClick(); }
void QwiMenu::PopupClosure(TObject*) { NotifyPopup(); }
void QwiMenu::NotifyPopup() { QwiFireEvent(this, kEventPopup); }

void QwiMenu::NotifyClick() {
  if (item != nullptr) {
    if (style == 1) item->SetChecked(!item->GetChecked());
    if (item->GroupIndex != 0) item->SetChecked(true);
  }
  QwiFireEvent(this, kEventClick);
  // The path below the top menu object: two decimal digits a level, the
  // chosen item's place last.
  int32_t path = 0;
  int32_t factor = 1;
  QwiObj* top = this;
  while (top->parent != nullptr && top->parent->classNumber == kMenuClass) {
    if (auto* menu = dynamic_cast<QwiMenu*>(top); menu && menu->item) path += PlaceOf(menu->item) * factor;
    factor *= 100;
    top = top->parent;
  }
  auto* topMenu = dynamic_cast<QwiMenu*>(top);
  const int32_t title = topMenu && topMenu->item ? PlaceOf(topMenu->item) : 0;
  if (top->parent != nullptr) QwiFireEvent(top->parent, kEventMenu, title, path);
}

int QwiMenu::Get(int member, uint8_t* result, int64_t room) {
  if (IsItemMember(member)) {
    if (item == nullptr) return qwi_error::kDomain;
  } else {
    switch (member) {
      case 129:
      case 130:
      case 131: return qwi_error::kDomain;
      case kStyle:
        if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
        return XArrayMakeBool(result, style != 0);
      case kPopup: {
        if (room < int64_t(xarray::kEmptyMatrixBytes)) return qwi_error::kWsFull;
        if (int code = ShowPopup(true, {}); code != 0) return code;
        return XArrayMakeEmptyMatrix(result);
      }
      default: return QwiObj::Get(member, result, room);
    }
  }
  if (room < int64_t(xarray::kIntegerPairBytes)) return qwi_error::kWsFull;
  switch (member) {
    case qwi::kMemberCaption: return QwiScreenTextResult(result, item->GetCaption(), room);
    case qwi::kMemberVisible: return XArrayMakeBool(result, visible);
    case qwi::kMemberEnabled: return XArrayMakeBool(result, item->Enabled);
    case kValue: return XArrayMakeBool(result, item->GetChecked());
    case kGroup: return XArrayMakeInt(result, item->GroupIndex);
    case kOrder: return XArrayMakeInt(result, PlaceOf(item));
    case kShortcut: return XArrayMakeIntPair(result, uint8_t(item->GetShortCut()), 2);
    default: return XArrayMakeBool(result, item->GetCaption().ToStdString().starts_with("-"));
  }
}

int QwiMenu::Set(int member, QwiArg argument) {
  if (IsItemMember(member)) {
    if (item == nullptr) return qwi_error::kDomain;
  } else {
    switch (member) {
      case 129:
      case 130:
      case 131: return qwi_error::kDomain;
      case kStyle: {
        int32_t value = 0;
        if (XArrayGetInt(argument.array, argument.bytes, value) != 0 || (value != 0 && value != 1))
          return qwi_error::kDomain;
        style = value;
        return 0;
      }
      case kPopup: return ShowPopup(false, argument);
      default: return QwiObj::Set(member, argument);
    }
  }
  switch (member) {
    case qwi::kMemberCaption: {
      std::string text;
      if (int code = QwiGetStringNoAmpersands(ownerTask, argument, text, kMaxCaption); code != 0) return code;
      SetItemCaption(item, text);
      return 0;
    }
    case qwi::kMemberVisible: {
      int32_t value = 0;
      if (XArrayGetInt(argument.array, argument.bytes, value) != 0 || value < -1 || value > 1)
        return qwi_error::kDomain;
      visible = value == 1;
      // An item not opened yet shows when it opens.
      if (!visible || opened) item->SetVisible(visible);
      return 0;
    }
    case qwi::kMemberEnabled: {
      bool flag = false;
      if (int code = ReadFlag(argument, flag); code != 0) return code;
      item->Enabled = flag;
      ItemChanged(item);
      return 0;
    }
    case kValue: {
      bool flag = false;
      if (int code = ReadFlag(argument, flag); code != 0) return code;
      item->SetChecked(flag);
      return 0;
    }
    case kGroup: {
      int32_t value = 0;
      if (XArrayGetInt(argument.array, argument.bytes, value) != 0 || value < 0 || value > 255)
        return qwi_error::kDomain;
      item->GroupIndex = value;
      item->RadioItem = value != 0;
      ItemChanged(item);
      return 0;
    }
    case kOrder: return SetOrder(argument);
    case kShortcut: return SetShortcut(argument);
    default: {
      bool flag = false;
      if (int code = ReadFlag(argument, flag); code != 0) return code;
      if (flag) item->Caption.Set(AnsiString("-"));
      return 0;
    }
  }
}

int QwiMenu::SetOrder(QwiArg argument) {
  double value = 0;
  uint32_t count = 0;
  if (int code = QwiReadNumbers(argument, &value, 1, count); code != 0) return code;
  if (count == 0) return 0;
  const double place = std::ceil(value) - 1;
  const size_t index = place <= 0 ? 0 : place >= 32767 ? 32767 : size_t(place);
  if (item->OwnerMenu != nullptr)
    item->OwnerMenu->Move(item, index);
  else
    MoveWithinMenu(item, index);
  return 0;
}

int QwiMenu::SetShortcut(QwiArg argument) {
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape)) return qwi_error::kDomain;
  int32_t key = 0;
  if (shape.type == xarray::kCharacter) {
    if (int code = KeyOfCharacter(argument, key); code != 0) return code;
  } else {
    // A character and a number (read and not used), or one or two numbers
    // (the second read and not used).
    std::vector<QwiArg> items;
    QwiArrayShape first;
    if (shape.type == xarray::kNested && shape.rank == 1 && QwiNestedItems(argument, items) &&
        items.size() == 2 && QwiReadShape(items[0], first) && first.type == xarray::kCharacter) {
      if (int code = KeyOfCharacter(items[0], key); code != 0) return code;
      int32_t unused = 0;
      if (XArrayGetInt(items[1].array, items[1].bytes, unused) != 0) return qwi_error::kDomain;
    } else {
      double values[2] = {0, 0};
      uint32_t count = 0;
      if (int code = QwiReadNumbers(argument, values, 2, count); code != 0) return code;
      if (count == 0) return 0;
      if (values[0] != std::floor(values[0]) || values[0] < 0 || values[0] > 255) return qwi_error::kDomain;
      key = int32_t(values[0]);
    }
  }
  item->SetShortCut(char(key));
  return 0;
}

int QwiMenu::ShowPopup(bool atMouse, QwiArg argument) {
  if (popup == nullptr) return qwi_error::kDomain;
  int32_t vertical = 0, horizontal = 0;
  if (atMouse) {
    if (ownerTask != nullptr) ownerTask->MousePosition(vertical, horizontal);
  } else {
    double values[2] = {0, 0};
    uint32_t count = 0;
    if (int code = QwiReadNumbers(argument, values, 2, count); code != 0) return code;
    if (count != 2) return qwi_error::kLength;
    double h = 1, v = 1;
    QwiScaleUnits(this, h, v, true);
    const double down = values[0] * v, across = values[1] * h;
    if (!(std::fabs(down) < 1e9) || !(std::fabs(across) < 1e9)) return qwi_error::kDomain;
    vertical = int32_t(down);
    horizontal = int32_t(across);
  }
  popup->Popup(horizontal, vertical);
  return 0;
}

void QwiMenu::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiObj::Describe(memberFlags, eventFlags);
  for (int member : {8, 6, 2, 60, 61, 62, 13, 25, 296, 5, 264}) memberFlags[member] = 1;
  for (int code : {kEventPopup, kEventClick}) eventFlags[code] = 1;
}

QwiObj* QwiMakeMenu(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiMenu(task, name, parent);
}

}  // namespace zelk
