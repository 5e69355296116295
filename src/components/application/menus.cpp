// Menu items, menu bars and pop-up menus.
#include "components/application/menus.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "components/application/application.h"
#include "components/base/text_clipboard.h"
#include "components/controls/menu_track.h"
#include "platform/framework/theme_painter.h"
#include "platform/framework/window.h"
#include "platform/os/event_loop.h"

namespace zelk {

// ----- menu ids

namespace {

struct MenuIdRange {
  int16_t first, last, start;
};
constexpr MenuIdRange kTopLevelIds{128, 32766, 256};
constexpr MenuIdRange kSubmenuIds{1, 235, 170};

std::set<int16_t>& IdsInUse() {
  static std::set<int16_t> ids;
  return ids;
}
int16_t last_top_level_id = kTopLevelIds.start;
int16_t last_submenu_id = kSubmenuIds.start;

}  // namespace

int16_t NextFreeMenuID(bool submenu) {
  const MenuIdRange& range = submenu ? kSubmenuIds : kTopLevelIds;
  int16_t& last = submenu ? last_submenu_id : last_top_level_id;
  int16_t id = last;
  do {
    id = id >= range.last ? range.first : static_cast<int16_t>(id + 1);
    if (!IdsInUse().count(id)) {
      IdsInUse().insert(id);
      last = id;
      return id;
    }
  } while (id != last);
  // Every id of the range is in use: handing one out again would make two
  // menus answer to it.
  return 0;
}

void ReleaseMenuID(int16_t id) { IdsInUse().erase(id); }

void ResetMenuIDs() {
  IdsInUse().clear();
  last_top_level_id = kTopLevelIds.start;
  last_submenu_id = kSubmenuIds.start;
}

std::string StripAmpersands(std::string_view caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += caption[i];
  }
  return out;
}

// ----- TMenuItem

int32_t TMenuItem::automatic_command_ = 10000;

namespace {

// Every item of a tree, depth first: an item, its children, its next
// sibling.
template <typename F>
void WalkItems(const std::vector<TMenuItem*>& items, F&& f) {
  for (TMenuItem* item : items) {
    f(item);
    WalkItems(item->MenuItems(), f);
  }
}

}  // namespace

TMenuItem::TMenuItem(TComponent* owner, int32_t command) : TComponent(owner), Command(command) {
  if (Command == 0) Command = automatic_command_++;
}

TMenuItem::~TMenuItem() {
  if (OwnerMenu) {
    OwnerMenu->Remove(this);
  } else if (ParentItem) {
    Unlink();
  }
  for (TMenuItem* child = FirstChild; child; child = child->NextSibling) child->ParentItem = nullptr;
  if (SubMenu) ReleaseMenuID(SubMenu);
}

void TMenuItem::Unlink() {
  if (!ParentItem) return;
  TMenuItem** link = &ParentItem->FirstChild;
  while (*link && *link != this) link = &(*link)->NextSibling;
  if (*link) *link = NextSibling;
  // The positions after this one close up.
  for (TMenuItem* other = ParentItem->FirstChild; other; other = other->NextSibling) {
    if (other->MenuPosition > MenuPosition) --other->MenuPosition;
  }
  TMainMenu* menu = ParentItem->FindOwnerMenu();
  ParentItem = nullptr;
  NextSibling = nullptr;
  MenuPosition = 0;
  MenuID = 0;
  if (menu) menu->Changed();
}

void TMenuItem::Detach() {
  if (OwnerMenu) {
    OwnerMenu->Remove(this);
  } else {
    Unlink();
  }
}

std::vector<TMenuItem*> TMenuItem::MenuItems() const {
  std::vector<TMenuItem*> items;
  for (TMenuItem* child = FirstChild; child; child = child->NextSibling) items.push_back(child);
  std::sort(items.begin(), items.end(), [](TMenuItem* a, TMenuItem* b) { return a->MenuPosition < b->MenuPosition; });
  return items;
}

void TMenuItem::GetCommandStatus(bool& enabled, bool& uses_mark, uint8_t& mark, std::string& text) {
  enabled = Enabled;
  if (Checked) {
    uses_mark = true;
    mark = RadioItem ? kBulletMark : kCheckMark;
    MarkUsed = true;
  } else {
    uses_mark = MarkUsed;
    mark = 0;
  }
  if (CaptionChanged) {
    text = caption.ToStdString();
    CaptionChanged = false;
  }
}

bool TMenuItem::SetChecked(bool value) {
  if (value == Checked) return value;
  TMainMenu* menu = FindOwnerMenu();
  if (value && menu) {
    menu->CheckRadioItem(this);
  } else {
    Checked = value;
  }
  if (menu) menu->Changed();
  return value;
}

bool TMenuItem::SetVisible(bool value) {
  if (value == Visible) return value;
  if (OwnerMenu) {
    Visible = value;
    value ? OwnerMenu->ShowMenu(this) : OwnerMenu->HideMenu(this);
    return value;
  }
  Visible = value;
  if (TMainMenu* menu = FindOwnerMenu()) menu->Changed();
  return value;
}

void TMenuItem::Add(TMenuItem* child) {
  if (!child || child == this) return;
  child->Detach();
  if (child->caption.IsEmpty()) child->caption = AnsiString("Menu Item");
  if (!SubMenu) {
    // A submenu is made only under an item that shows in a menu.
    if (!ParentItem || !ParentItem->SubMenu) return;
    SubMenu = NextFreeMenuID(true);
    if (!SubMenu) return;  // every submenu id is taken: nothing is added
  }
  int16_t count = 0;
  for (TMenuItem* c = FirstChild; c; c = c->NextSibling) ++count;
  child->MenuPosition = static_cast<int16_t>(count + 1);
  child->MenuID = SubMenu;
  child->ParentItem = this;
  child->NextSibling = FirstChild;
  FirstChild = child;
  if (TMainMenu* menu = FindOwnerMenu()) menu->Changed();
}

void TMenuItem::Reset() {
  Checked = false;
  Enabled = true;
  Visible = true;
  MarkUsed = false;
  CaptionChanged = false;
  MenuID = 0;
  MenuPosition = 0;
}

void TMenuItem::SetMenuPosition(int16_t menu_id, int16_t position) {
  Reset();
  MenuID = menu_id;
  MenuPosition = position;
}

char TMenuItem::SetShortCut(char c) {
  ShortCut = static_cast<uint8_t>(c);
  if (TMainMenu* menu = FindOwnerMenu()) menu->Changed();
  return c;
}

TMainMenu* TMenuItem::FindOwnerMenu() const {
  for (const TMenuItem* item = this; item; item = item->ParentItem) {
    if (item->OwnerMenu) return item->OwnerMenu;
  }
  return nullptr;
}

const AnsiString& TMenuItem::SetCaption(const AnsiString& text) {
  caption = AnsiString(StripAmpersands(text.ToStdString()));
  CaptionChanged = true;
  if (TMainMenu* menu = FindOwnerMenu()) menu->Changed();
  return caption;
}

void ChooseMenuItem(TMenuItem* item) {
  if (!item) return;
  if (item->RadioItem && item->GroupIndex != 0) item->SetChecked(true);
  item->OnClick.Fire(item);
}

// ----- TMainMenu

TMainMenu::TMainMenu(TComponent* owner) : TComponent(owner) {}

TMainMenu::~TMainMenu() {
  while (!top_.empty()) Remove(top_.front());
  if (bar_view_) {
    TMenuBarView* view = bar_view_;
    bar_view_ = nullptr;
    delete view;
  }
  for (TForm* form : TForm::AllForms()) {
    if (form->FormMenu == this) form->FormMenu = nullptr;
  }
  if (TApplication* app = TApplication::Application(); app && app->GetCurrentMenuBar() == this) {
    app->SetFormMenu(nullptr);
  }
}

void TMainMenu::Renumber() {
  for (size_t i = 0; i < top_.size(); ++i) top_[i]->MenuPosition = static_cast<int16_t>(i + 1);
}

void TMainMenu::Changed() {
  if (bar_view_) bar_view_->Refresh();
}

void TMainMenu::Add(TMenuItem* item) {
  if (!item) return;
  if (item->SubMenu) {
    if (item->OwnerMenu) item->OwnerMenu->Remove(item);
    ReleaseMenuID(item->SubMenu);
    item->SubMenu = 0;
  } else {
    item->Detach();
  }
  int16_t id = NextFreeMenuID(false);
  if (!id) return;  // no menu id left: the bar stays as it is
  if (item->caption.IsEmpty()) item->caption = AnsiString("Menu");
  item->SubMenu = id;
  item->OwnerMenu = this;
  item->NextSibling = nullptr;
  top_.push_back(item);
  Renumber();
  Changed();
}

void TMainMenu::Remove(TMenuItem* item) {
  if (!item) return;
  auto it = std::find(top_.begin(), top_.end(), item);
  if (it != top_.end()) top_.erase(it);
  Renumber();
  item->OwnerMenu = nullptr;
  Changed();
}

void TMainMenu::Move(TMenuItem* item, size_t index) {
  auto it = std::find(top_.begin(), top_.end(), item);
  if (it == top_.end()) return;
  top_.erase(it);
  top_.insert(top_.begin() + std::ptrdiff_t(std::min(index, top_.size())), item);
  Renumber();
  Changed();
}

void TMainMenu::HideMenu(TMenuItem* item) {
  if (item && item->SubMenu) Changed();
}

void TMainMenu::ShowMenu(TMenuItem* item) {
  if (item && item->SubMenu) Changed();
}

void TMainMenu::CheckRadioItem(TMenuItem* item) {
  if (!item) return;
  WalkItems(top_, [&](TMenuItem* other) {
    if (other->RadioItem && other->GroupIndex == item->GroupIndex) other->Checked = false;
  });
  item->Checked = true;
}

TMenuItem* TMainMenu::FindItem(CommandT command) const {
  TMenuItem* found = nullptr;
  WalkItems(top_, [&](TMenuItem* item) {
    if (!found && item->Command == command) found = item;
  });
  return found;
}

bool TMainMenu::HandleCommand(CommandT command, void*) {
  TMenuItem* item = FindItem(command);
  if (!item) return false;
  ChooseMenuItem(item);
  return true;
}

bool TMainMenu::GetCommandStatus(CommandT command, CommandStatus& status) {
  TMenuItem* item = FindItem(command);
  if (!item) return false;
  uint8_t mark = 0;
  item->GetCommandStatus(status.enabled, status.uses_mark, mark, status.name);
  status.mark = mark;
  return true;
}

std::vector<TMenuItem*> TMainMenu::TopItems(bool shown_only) const {
  std::vector<TMenuItem*> items;
  for (TMenuItem* item : top_) {
    if (!shown_only || item->Visible) items.push_back(item);
  }
  return items;
}

CommandT TMainMenu::FindShortCut(char key) const {
  if (key == 0) return 0;
  int wanted = std::toupper(static_cast<unsigned char>(key));
  CommandT command = 0;
  // Only items that show and are enabled, under menus that show.
  std::function<void(const std::vector<TMenuItem*>&)> walk = [&](const std::vector<TMenuItem*>& items) {
    for (TMenuItem* item : items) {
      if (command || !item->Visible || !item->Enabled) continue;
      if (item->ShortCut && std::toupper(item->ShortCut & 0xFF) == wanted) {
        command = item->Command;
        return;
      }
      walk(item->MenuItems());
    }
  };
  walk(TopItems(true));
  return command;
}

// ----- the bar in the window

namespace {

constexpr int32_t kTitlePadding = 10;
constexpr gfx::RGBColor kBarBack{0xEEEE, 0xEEEE, 0xEEEE};
constexpr gfx::RGBColor kBarLine{0xAAAA, 0xAAAA, 0xAAAA};
constexpr gfx::RGBColor kOpenBack{0x3333, 0x6666, 0xCCCC};

int32_t MeasureTitle(const std::string& title) {
  gfx::Bitmap scratch(1, 1, 32);
  gfx::Port port(scratch);
  port.TextFont(ThemePainter::kControlFont);
  port.TextSize(ThemePainter::kControlFontSize);
  return port.StringWidth(title) + 2 * kTitlePadding;
}

std::vector<TMenuItem*> ShownItems(TMenuItem* parent) {
  std::vector<TMenuItem*> shown;
  for (TMenuItem* item : parent->MenuItems()) {
    if (item->Visible) shown.push_back(item);
  }
  return shown;
}


// The item a path of lines leads to from a parent's shown items.
TMenuItem* ItemOfPath(TMenuItem* parent, const std::vector<int32_t>& path, size_t from = 0) {
  TMenuItem* item = nullptr;
  for (size_t i = from; i < path.size(); ++i) {
    std::vector<TMenuItem*> items = ShownItems(parent);
    if (path[i] < 0 || static_cast<size_t>(path[i]) >= items.size()) return nullptr;
    item = items[static_cast<size_t>(path[i])];
    parent = item;
  }
  return item;
}

void RunChosen(TMenuItem* item) {
  if (!item || !item->Enabled) return;
  if (LCommander* target = LCommander::GetTarget()) {
    if (target->ProcessCommand(item->Command, nullptr)) return;
  }
  if (TMainMenu* menu = item->FindOwnerMenu()) {
    menu->HandleCommand(item->Command, nullptr);
  } else {
    ChooseMenuItem(item);
  }
}

// The title of the menu that holds the titles a narrow bar has no room for.
std::string OverflowTitle() {
  const uint8_t guillemet = HostCharacterOfUnicode(0x00BB);
  return guillemet != 0 ? std::string(1, static_cast<char>(guillemet)) : std::string(">>");
}

}  // namespace

std::vector<MenuLine> MenuLinesOf(const std::vector<TMenuItem*>& items) {
  std::vector<MenuLine> lines;
  for (TMenuItem* item : items) {
    MenuLine line;
    line.text = item->GetCaption().ToStdString();
    line.enabled = item->Enabled;
    line.checked = item->Checked;
    line.bullet = item->Mark != 0 ? item->Mark != TMenuItem::kCheckMark : item->RadioItem;
    line.shortcut = static_cast<char>(std::toupper(item->ShortCut & 0xFF));
    line.face = item->Face;
    line.icon = item->Icon;
    if (item->FirstChild) {
      line.submenu = true;
      line.items = MenuLinesOf(ShownItems(item));
      // A submenu with nothing to show cannot open.
      if (line.items.empty()) line.enabled = false;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

TMenuBarView::TMenuBarView(TForm* form, TMainMenu* menu) : menu_(menu) {
  // The bar takes the top of the window: the window grows by the bar's
  // height and what was there keeps its place and size below the bar.  The
  // growth has already moved panes bound to the bottom (and stretched those
  // bound to both edges); the rest move down by the bar's height.
  std::vector<LPane*> below(form->GetSubPanes().begin(), form->GetSubPanes().end());
  form->MenuBarHeight = kHeight;
  form->SetClientHeight(form->GetClientHeight() + kHeight);
  for (LPane* pane : below) {
    auto* control = dynamic_cast<TControl*>(pane);
    if (control && control->GetAlign() != align::kNone) continue;
    const SBooleanRect binding = pane->GetFrameBinding();
    if (!binding.bottom) {
      pane->MoveBy(0, kHeight, false);
    } else if (binding.top) {
      pane->MoveBy(0, kHeight, false);
      pane->ResizeFrameBy(0, -kHeight, false);
    }
  }
  form->AlignControls();
  PutInside(form);
  ResizeFrameTo(form->GetClientWidth(), kHeight, false);
  PlaceInSuperFrameAt(0, 0, false);
  SetFrameBinding({true, true, true, false});
  if (menu_) menu_->SetBarView(this);
  Refresh();
}

TMenuBarView::~TMenuBarView() {
  if (menu_ && menu_->GetBarView() == this) menu_->SetBarView(nullptr);
  if (auto* form = dynamic_cast<TForm*>(GetSuperView()); form && !form->IsBeingDestroyed()) {
    form->MenuBarHeight = 0;
    form->AlignControls();
  }
}

void TMenuBarView::SetMenu(TMainMenu* menu) {
  if (menu_ == menu) return;
  if (menu_ && menu_->GetBarView() == this) menu_->SetBarView(nullptr);
  menu_ = menu;
  if (menu_) menu_->SetBarView(this);
  Refresh();
}

int32_t TMenuBarView::TitleWidth(const std::string& title) { return MeasureTitle(title); }

std::vector<TMenuItem*> TMenuBarView::ShownTitles() const {
  return menu_ ? menu_->TopItems(true) : std::vector<TMenuItem*>{};
}

int32_t TMenuBarView::NaturalWidth() const {
  int32_t width = kBarLeft + kBarRight;
  for (TMenuItem* title : ShownTitles()) width += TitleWidth(title->GetCaption().ToStdString());
  return width;
}

int32_t TMenuBarView::FittingTitles() const {
  const std::vector<TMenuItem*> titles = ShownTitles();
  const int32_t room = CalcLocalFrameRect().Width();
  if (NaturalWidth() <= room) return static_cast<int32_t>(titles.size());
  // Titles up to the last that leaves room for the overflow title.
  int32_t right = kBarLeft + TitleWidth(OverflowTitle()) + kBarRight;
  int32_t count = 0;
  for (TMenuItem* title : titles) {
    right += TitleWidth(title->GetCaption().ToStdString());
    if (right > room) break;
    ++count;
  }
  return count;
}

bool TMenuBarView::Overflows() const { return FittingTitles() < static_cast<int32_t>(ShownTitles().size()); }

int32_t TMenuBarView::TitleCount() const { return FittingTitles() + (Overflows() ? 1 : 0); }

std::string TMenuBarView::TitleText(int32_t index) const {
  const std::vector<TMenuItem*> titles = ShownTitles();
  const int32_t fitting = FittingTitles();
  if (index >= 0 && index < fitting) return titles[static_cast<size_t>(index)]->GetCaption().ToStdString();
  if (index == fitting && Overflows()) return OverflowTitle();
  return {};
}

os::Rect TMenuBarView::TitleRect(int32_t index) const {
  os::Rect frame = CalcLocalFrameRect();
  int32_t left = frame.left + kBarLeft;
  const int32_t count = TitleCount();
  for (int32_t i = 0; i < count; ++i) {
    int32_t width = TitleWidth(TitleText(i));
    if (i == index) return {frame.top, left, frame.bottom - 1, left + width};
    left += width;
  }
  return {};
}

int32_t TMenuBarView::TitleAt(int32_t h) const {
  const int32_t count = TitleCount();
  for (int32_t i = 0; i < count; ++i) {
    os::Rect r = TitleRect(i);
    if (h >= r.left && h < r.right) return i;
  }
  return -1;
}

bool TMenuBarView::TitleEnabled(int32_t index) const {
  const std::vector<TMenuItem*> titles = ShownTitles();
  const int32_t fitting = FittingTitles();
  if (index >= 0 && index < fitting) return titles[static_cast<size_t>(index)]->Enabled;
  return index == fitting && Overflows();
}

void TMenuBarView::DrawSelf(gfx::Port& port) {
  os::Rect f = CalcLocalFrameRect();
  gfx::RGBColor fore = port.ForeColor();
  gfx::TextState text = port.GetTextState();
  port.RGBForeColor(kBarBack);
  port.PaintRect({f.top, f.left, f.bottom, f.right});
  port.RGBForeColor(kBarLine);
  port.MoveTo(f.left, f.bottom - 1);
  port.LineTo(f.right, f.bottom - 1);
  port.TextFont(ThemePainter::kControlFont);
  port.TextSize(ThemePainter::kControlFontSize);
  port.TextFace(0);
  port.TextMode(gfx::srcOr);
  gfx::FontMetrics m = port.GetFontInfo();
  bool active = IsActive();
  const int32_t count = TitleCount();
  for (int32_t i = 0; i < count; ++i) {
    os::Rect r = TitleRect(i);
    bool open = i == open_;
    if (open) {
      port.RGBForeColor(kOpenBack);
      port.PaintRect({r.top, r.left, r.bottom, r.right});
    }
    bool enabled = TitleEnabled(i) && active;
    port.RGBForeColor(open ? gfx::RGBColor{0xFFFF, 0xFFFF, 0xFFFF}
                           : enabled ? gfx::kBlack : gfx::RGBColor{0x9999, 0x9999, 0x9999});
    port.MoveTo(r.left + kTitlePadding, r.top + (r.Height() - m.ascent - m.descent) / 2 + m.ascent);
    port.DrawString(TitleText(i));
  }
  port.SetTextState(text);
  port.RGBForeColor(fore);
}

void TMenuBarView::ClickSelf(const SMouseDownEvent& event) {
  int32_t index = TitleAt(event.whereLocal.h);
  if (index >= 0) OpenMenu(index, false);
}

void TMenuBarView::ShowOpen(int32_t index) {
  if (open_ == index) return;
  open_ = index;
  Refresh();
  if (!LApplication::Current()) {
    if (LWindow* window = GetWindow()) {
      window->UpdatePort();
      window->GetSystemWindow()->Present();
    }
  }
}

void TMenuBarView::OpenMenu(int32_t index, bool by_keyboard) {
  if (!menu_) return;
  if (TForm* form = dynamic_cast<TForm*>(GetWindow())) form->NotifyMenu();
  if (LApplication* app = LApplication::Current()) app->UpdateMenus();
  const std::vector<TMenuItem*> titles = ShownTitles();
  const int32_t count = TitleCount();
  if (count == 0) return;
  const int32_t fitting = FittingTitles();
  MenuBarTitles bar;
  for (int32_t i = 0; i < count; ++i) {
    os::Rect r = TitleRect(i);
    os::Point top_left{r.left, r.top}, bottom_right{r.right, r.bottom};
    LocalToPortPoint(top_left);
    PortToGlobalPoint(top_left);
    LocalToPortPoint(bottom_right);
    PortToGlobalPoint(bottom_right);
    bar.rects.push_back({top_left.v, top_left.h, bottom_right.v, bottom_right.h});
    bar.enabled.push_back(TitleEnabled(i));
  }
  bar.lines = [&](int32_t title) {
    if (title < fitting) return MenuLinesOf(ShownItems(titles[static_cast<size_t>(title)]));
    // The overflow title: each menu there was no room for, as a submenu.
    std::vector<TMenuItem*> rest(titles.begin() + fitting, titles.end());
    return MenuLinesOf(rest);
  };
  bar.show_open = [this](int32_t title) { ShowOpen(title); };
  index = std::clamp(index, 0, count - 1);
  MenuTrackResult result = TrackMenuBar(bar, index, by_keyboard);
  ShowOpen(-1);
  TMenuItem* chosen = nullptr;
  if (!result.path.empty() && result.title >= 0) {
    if (result.title < fitting) {
      chosen = ItemOfPath(titles[static_cast<size_t>(result.title)], result.path);
    } else if (static_cast<size_t>(fitting + result.path.front()) < titles.size()) {
      chosen = ItemOfPath(titles[static_cast<size_t>(fitting + result.path.front())], result.path, 1);
    }
  }
  if (chosen && chosen->FirstChild) chosen = nullptr;
  RunChosen(chosen);
}

// ----- TPopupMenu

TPopupMenu::TPopupMenu(TComponent* owner, int16_t menu_id) : TMenuItem(owner, 0) { SubMenu = menu_id; }

void TPopupMenu::Popup(int32_t x, int32_t y) {
  OnPopup.Fire(this);
  if (!FirstChild) return;
  std::vector<MenuLine> lines = MenuLinesOf(ShownItems(this));
  const bool by_keyboard = !os::MouseButtonDown();
  MenuTrackResult result = TrackMenuLines(lines, {x, y}, by_keyboard ? NextMenuLine(lines, -1, 1) : -1, by_keyboard);
  TMenuItem* chosen = ItemOfPath(this, result.path);
  if (chosen && !chosen->FirstChild && chosen->Enabled) ChooseMenuItem(chosen);
}

// ----- hooks

namespace {

TMenuBarView* BarViewOf(TForm* form) {
  for (LPane* pane : form->GetSubPanes()) {
    if (auto* view = dynamic_cast<TMenuBarView*>(pane)) return view;
  }
  return nullptr;
}

void InstallFormMenu(TMainMenu* menu) {
  for (TForm* form : TForm::AllForms()) {
    if (form->FormMenu != menu || !menu) continue;
    if (TMenuBarView* view = BarViewOf(form)) {
      view->SetMenu(menu);
    } else {
      new TMenuBarView(form, menu);
    }
  }
  if (TApplication* app = TApplication::Application()) app->NoteMenuBarInstalled(menu);
}

bool OpenMenuBarByKey(TForm* form) {
  if (!form) return false;
  TMenuBarView* view = BarViewOf(form);
  if (!view || !view->GetMenu() || view->GetMenu()->TopItems(true).empty()) return false;
  view->OpenMenu(0, true);
  return true;
}

}  // namespace

void InstallMenuHooks() {
  TForm::menu_obey_command = [](TMainMenu* menu, CommandT command, void* parameter) {
    return menu->HandleCommand(command, parameter);
  };
  TForm::menu_command_status = [](TMainMenu* menu, CommandT command, CommandStatus& status) {
    return menu->GetCommandStatus(command, status);
  };
  TForm::install_form_menu = InstallFormMenu;
  TApplication::menu_key_command = [](TMainMenu* menu, const os::Event& event) -> CommandT {
    return menu ? menu->FindShortCut(static_cast<char>(event.char_code)) : 0;
  };
  TApplication::menu_bar_key = OpenMenuBarByKey;
}

}  // namespace zelk
