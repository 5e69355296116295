// The standard menus of each window kind, read from the 'MENU' resources,
// and the filter an APL program's suppression word applies to them.
#include "environment/menus/menu_bar_sets.h"

#include <algorithm>
#include <memory>

#include "app/apl_task.h"
#include "app/front_end.h"
#include "app/program_menus.h"
#include "app/shell_window.h"
#include "components/application/menus.h"
#include "components/graphics/color_icon.h"
#include "host/calls/resource_family.h"
#include "host/resources/exception.h"
#include "host/resources/resource_store.h"
#include "host/resources/stream.h"

namespace zelk {

class StandardMenuBar : public TMainMenu {
 public:
  explicit StandardMenuBar(TComponent* owner) : TMainMenu(owner) {}
  ~StandardMenuBar() override {
    // Children first: each item leaves its menu as it goes.
    while (!items_.empty()) items_.pop_back();
  }
  TMenuItem* Keep(std::unique_ptr<TMenuItem> item) {
    items_.push_back(std::move(item));
    return items_.back().get();
  }

 private:
  std::vector<std::unique_ptr<TMenuItem>> items_;
};

namespace {

// Menus nested deeper than this are taken as a damaged resource (a menu
// naming itself as its own submenu).
constexpr int kDeepestSubmenu = 4;

struct MenuRecord {
  std::string text;
  uint8_t icon = 0;  // 0, or the icon number: its resource id less 256
  uint8_t key = 0;
  uint8_t style = 0;  // QuickDraw's face bits
  int32_t command = 0;
  int16_t submenu = 0;
};

// A menu item's icon from a resource's bytes: a colour icon, else a
// one-bit one.
std::shared_ptr<const ColorIcon> MenuIconOf(std::optional<std::span<const uint8_t>> colour,
                                            std::optional<std::span<const uint8_t>> blackAndWhite) {
  if (colour)
    if (auto icon = ColorIcon::ReadColourResource(*colour)) return icon;
  if (blackAndWhite)
    if (auto icon = ColorIcon::ReadBlackAndWhite(*blackAndWhite)) return icon;
  return nullptr;
}

bool ReadMenuResource(int16_t id, std::string& title, std::vector<MenuRecord>& records) {
  auto bytes = ResourceStore::Application().Find(OSType("MENU"), id);
  if (!bytes) return false;
  try {
    LStream in(*bytes);
    in.ReadS16();
    title = in.ReadPString();
    uint16_t count = in.ReadU16();
    for (uint16_t i = 0; i < count; ++i) {
      MenuRecord record;
      record.text = in.ReadPString();
      record.icon = in.ReadU8();
      record.key = in.ReadU8();
      in.ReadU8();  // mark
      record.style = in.ReadU8();
      record.command = in.ReadS32();
      record.submenu = in.ReadS16();
      records.push_back(std::move(record));
    }
  } catch (const LException&) {
    return false;
  }
  return true;
}

bool AddItems(StandardMenuBar& bar, TMenuItem& parent, int16_t id, int depth) {
  std::string title;
  std::vector<MenuRecord> records;
  if (depth > kDeepestSubmenu || !ReadMenuResource(id, title, records)) return false;
  bool whole = true;
  for (const MenuRecord& record : records) {
    TMenuItem* item = bar.Keep(std::make_unique<TMenuItem>(nullptr, record.command == 0 ? -1 : record.command));
    if (record.command == 0) item->Command = 0;
    item->Caption.Set(AnsiString(record.text.c_str()));
    if (record.key) item->SetShortCut(static_cast<char>(record.key));
    item->Face = record.style;
    if (record.icon != 0) {
      const int16_t icon = int16_t(program_menu::kFirstIconResource + record.icon);
      item->Icon = MenuIconOf(ResourceStore::Application().Find(OSType("cicn"), icon),
                              ResourceStore::Application().Find(OSType("ICON"), icon));
    }
    parent.Add(item);
    if (record.submenu != 0) whole = AddItems(bar, *item, record.submenu, depth + 1) && whole;
  }
  return whole;
}

bool IsSessionOrEditor(int kind) {
  return kind == window_kind::kSession || kind == window_kind::kFunctionEditor ||
         kind == window_kind::kVariableEditor;
}

}  // namespace

std::vector<int16_t> StandardMenuList(int kind) {
  using namespace menu_id;
  switch (kind) {
    case window_kind::kFunctionEditor:
    case window_kind::kVariableEditor:
      return {kEditorFile, kEdit, kOptions, kWindow};
    case window_kind::kWatch:
    case window_kind::kDisplay:
      return {kWatchFile, kEdit, kOptions, kWindow};
    case window_kind::kDebugger:
      return {kEditorFile, kEdit, kDebugger, kOptions, kWindow};
    case window_kind::kChart:
      return {kChartFile, kChartEdit, kChart, kWindow};
    default:
      return {kSessionFile, kEdit, kSessionDebug, kOptions, kWindow};
  }
}

std::vector<int16_t> KeptStandardMenus(int kind, uint32_t suppression) {
  std::vector<int16_t> list = StandardMenuList(kind);
  if ((suppression & 0xFF) == 0) return list;
  std::vector<int16_t> kept;
  for (size_t i = 0; i < list.size(); ++i) {
    const int16_t id = list[i];
    bool keep;
    if (i == 0 && (id == menu_id::kRuntimeFile || id == menu_id::kSessionFile || id == menu_id::kEditorFile)) {
      keep = (suppression & 0x04) == 0;
    } else if (id == menu_id::kEdit) {
      keep = (suppression & 0x08) == 0;
    } else if (i + 1 == list.size() && id == menu_id::kWindow) {
      keep = (suppression & 0x80) == 0;
    } else {
      keep = !IsSessionOrEditor(kind);
    }
    if (keep) kept.push_back(id);
  }
  return kept;
}

std::optional<int16_t> StandardMenusInsertBefore(const std::vector<APLMenuPlace>& aplMenus) {
  std::optional<APLMenuPlace> best;
  for (const APLMenuPlace& menu : aplMenus) {
    if (menu.id == menu_id::kFirstAPL && menu.order >= 999999999) continue;
    if (!best || menu.order < best->order || (menu.order == best->order && menu.id < best->id)) best = menu;
  }
  if (!best) return std::nullopt;
  return best->id;
}

std::vector<std::pair<std::string, int32_t>> MenuResourceCommands(int16_t id) {
  std::string title;
  std::vector<MenuRecord> records;
  std::vector<std::pair<std::string, int32_t>> lines;
  if (!ReadMenuResource(id, title, records)) return lines;
  for (MenuRecord& record : records) lines.emplace_back(std::move(record.text), record.command);
  return lines;
}

bool AddMenuItemsFromResource(StandardMenuBar& bar, TMenuItem& parent, int16_t id) {
  return AddItems(bar, parent, id, 0);
}

TMainMenu* MakeStandardMenuBar(TComponent* owner, int kind, uint32_t suppression, bool runtime) {
  auto bar = std::make_unique<StandardMenuBar>(owner);
  std::vector<int16_t> ids = runtime ? std::vector<int16_t>{menu_id::kRuntimeFile, menu_id::kEdit, menu_id::kWindow}
                                     : KeptStandardMenus(kind, suppression);
  if (!runtime) ids.push_back(menu_id::kHelp);
  for (int16_t id : ids) {
    std::string title;
    std::vector<MenuRecord> records;
    if (!ReadMenuResource(id, title, records)) continue;
    TMenuItem* menu = bar->Keep(std::make_unique<TMenuItem>(nullptr, -1));
    menu->Command = 0;
    menu->SetTag(id);
    menu->Caption.Set(AnsiString(title.c_str()));
    bar->Add(menu);
    AddItems(*bar, *menu, id, 0);
  }
  return bar.release();
}

namespace {

bool IsStandardMenu(int32_t tag) { return tag >= 128 && tag <= 179; }

// A caption as it stands: the item takes "&" markers out of what it is
// given, so each "&" goes to it doubled.
AnsiString ItemCaption(const std::string& text) {
  std::string marked;
  for (char c : text) {
    marked += c;
    if (c == '&') marked += c;
  }
  return AnsiString(marked.c_str());
}

// The icon of a program's menu item: the colour icon of its resource id
// from the program's resource file or the application's, else the one-bit
// icon; null when neither is there.
std::shared_ptr<const ColorIcon> ProgramMenuIcon(FrontEnd& frontEnd, int16_t number) {
  const int16_t id = int16_t(program_menu::kFirstIconResource + number);
  const auto colour = CurrentResourceBytes(frontEnd.programResources, frontEnd.settings.folders, OSType("cicn"), id);
  const auto blackAndWhite =
      CurrentResourceBytes(frontEnd.programResources, frontEnd.settings.folders, OSType("ICON"), id);
  auto span = [](const std::optional<std::vector<uint8_t>>& bytes) {
    return bytes ? std::optional<std::span<const uint8_t>>(*bytes) : std::nullopt;
  };
  return MenuIconOf(span(colour), span(blackAndWhite));
}

}  // namespace

void ShowProgramMenus(TAPLShellWindow& window, bool runtime) {
  window.DropProgramMenuItems();
  TMainMenu* bar = window.GetMenu();
  // A bar of the program's own (a form's) is not an environment bar.
  if (bar == nullptr) return;
  ProgramMenuBar menus;
  if (window.task != nullptr) menus = window.task->programMenus.Snapshot();
  // In runtime mode the bar stays as it was built: no standard menu is
  // left out.
  const uint32_t hidden = runtime ? 0 : menus.hiddenMenus;

  std::vector<TMenuItem*> standard;
  TMenuItem* help = nullptr;
  for (TMenuItem* top : bar->TopItems(false)) {
    if (!IsStandardMenu(top->GetTag())) continue;
    if (top->GetTag() == menu_id::kHelp)
      help = top;
    else
      standard.push_back(top);
  }
  // The standard menus the hidden-menus word leaves out (only touched when
  // a word is or was in force, so that a bar no program changed stays as
  // it is).
  if (hidden != 0 || window.programHiddenMenus != 0) {
    const std::vector<int16_t> kept = KeptStandardMenus(window.WindowKind(), hidden);
    for (TMenuItem* top : standard)
      top->Visible = std::find(kept.begin(), kept.end(), int16_t(top->GetTag())) != kept.end();
    window.programHiddenMenus = hidden;
  }

  // The program's menus, each a title with its items.
  std::vector<TMenuItem*> program;
  std::vector<APLMenuPlace> places;
  for (const ProgramMenu& menu : menus.menus) {
    auto title = std::make_unique<TMenuItem>(nullptr, -1);
    TMenuItem* top = title.get();
    top->Command = 0;
    top->SetTag(menu.id);
    top->Caption.Set(ItemCaption(menu.title));
    top->Enabled = menu.enabled;
    bar->Add(top);
    window.programMenuItems.push_back(std::move(title));
    for (size_t k = 0; k < menu.items.size(); ++k) {
      const ProgramMenuItem& line = menu.items[k];
      const bool separator = line.text.starts_with("-");
      auto item = std::make_unique<TMenuItem>(
          nullptr, separator ? -1 : program_menu::CommandOf(menu.id, int32_t(k + 1)));
      if (separator) item->Command = 0;
      item->Caption.Set(separator ? AnsiString("-") : ItemCaption(line.text));
      item->Enabled = menu.enabled && line.enabled;
      item->Checked = line.checked;
      if (line.key != 0) item->SetShortCut(line.key);
      item->Face = line.face;
      if (line.icon != 0 && window.task != nullptr) item->Icon = ProgramMenuIcon(window.task->GetFrontEnd(), line.icon);
      top->Add(item.get());
      window.programMenuItems.push_back(std::move(item));
    }
    program.push_back(top);
    if (menu.sequence >= 0) places.push_back({int16_t(menu.id), int32_t(std::min<int64_t>(menu.sequence, 999999998))});
  }

  // The standard menus go in front of the program's first kept menu (or
  // after all of the program's), Help stays last.
  std::vector<TMenuItem*> order;
  const std::optional<int16_t> before = StandardMenusInsertBefore(places);
  size_t split = program.size();
  if (before) {
    for (size_t k = 0; k < program.size(); ++k) {
      if (program[k]->GetTag() == *before) split = k;
    }
  }
  order.insert(order.end(), program.begin(), program.begin() + std::ptrdiff_t(split));
  order.insert(order.end(), standard.begin(), standard.end());
  order.insert(order.end(), program.begin() + std::ptrdiff_t(split), program.end());
  if (help) order.push_back(help);
  // Any other title of the bar keeps its place behind these.
  for (size_t k = 0; k < order.size(); ++k) bar->Move(order[k], k);
  bar->Changed();
}

void InstallWindowMenuBars(FrontEnd& frontEnd) {
  frontEnd.menuBarOfKind = [&frontEnd](TComponent* owner, int kind) {
    return MakeStandardMenuBar(owner, kind, 0, frontEnd.runtimeMode);
  };
  frontEnd.showProgramMenus = [&frontEnd](TAPLShellWindow& window) {
    ShowProgramMenus(window, frontEnd.runtimeMode);
  };
}

}  // namespace zelk
