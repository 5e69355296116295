// The standard menus of each window kind, read from the 'MENU' resources,
// and the filter an APL program's suppression word applies to them.
#include "environment/menu_bar_sets.h"

#include <memory>

#include "app/front_end.h"
#include "components/menus.h"
#include "platform/framework/exception.h"
#include "platform/framework/resource_store.h"
#include "platform/framework/stream.h"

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
  uint8_t key = 0;
  int32_t command = 0;
  int16_t submenu = 0;
};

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
      in.ReadU8();  // icon
      record.key = in.ReadU8();
      in.ReadU8();  // mark
      in.ReadU8();  // style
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
    menu->Caption.Set(AnsiString(title.c_str()));
    bar->Add(menu);
    AddItems(*bar, *menu, id, 0);
  }
  return bar.release();
}

void InstallWindowMenuBars(FrontEnd& frontEnd) {
  frontEnd.menuBarOfKind = [&frontEnd](TComponent* owner, int kind) {
    return MakeStandardMenuBar(owner, kind, 0, frontEnd.runtimeMode);
  };
}

}  // namespace zelk
