// Bringing the text windows' shared items up to date.
#include "environment/menus/text_window_menus.h"

#include <array>
#include <memory>

#include "components/application/menus.h"
#include "components/base/mem_ini_file.h"
#include "environment/inspection/editor_task_link.h"
#include "environment/menus/workspace_menu_commands.h"

namespace zelk {

namespace {

constexpr std::array<int, 10> kFontSizes = {8, 9, 10, 11, 12, 14, 16, 18, 24, 28};

TMenuItem* Item(const TMainMenu& bar, int32_t command) { return bar.FindItem(command); }

void SetEnabled(const TMainMenu& bar, int32_t command, bool on) {
  if (TMenuItem* item = Item(bar, command)) item->Enabled = on;
}
void SetChecked(const TMainMenu& bar, int32_t command, bool on) {
  if (TMenuItem* item = Item(bar, command); item && item->Checked != on) item->SetChecked(on);
}
void SetCaption(const TMainMenu& bar, int32_t command, const std::string& text) {
  TMenuItem* item = Item(bar, command);
  if (item && item->GetCaption().ToStdString() != StripAmpersands(text)) item->Caption.Set(AnsiString(text.c_str()));
}

}  // namespace

int FontSizeOfCommand(int32_t command) {
  if (command < menu_command::kFirstFontSize || command > menu_command::kLastFontSize) return 0;
  const int size = kFontSizes[static_cast<size_t>(command - menu_command::kFirstFontSize)];
  return size == 24 ? 20 : size;
}

std::optional<int32_t> FontSizeCommand(int size) {
  if (size == 20) size = 24;
  for (size_t i = 0; i < kFontSizes.size(); ++i) {
    if (kFontSizes[i] == size) return menu_command::kFirstFontSize + static_cast<int32_t>(i);
  }
  return std::nullopt;
}

void UpdateOptionsMenu(TMainMenu& bar, const OptionsMenuState& state) {
  using namespace menu_command;
  SetEnabled(bar, kExplorer, state.taskIdle);
  const std::optional<int32_t> checked = FontSizeCommand(state.fontSize);
  for (int32_t command = kFirstFontSize; command <= kLastFontSize; ++command) {
    SetChecked(bar, command, checked && *checked == command);
  }
  SetCaption(bar, kSwitchKeyboard, KeyboardItemCaption(state.aplKeyboard));
  if (!state.aplKeyboard) {
    SetEnabled(bar, kLayoutMenu, false);
    SetChecked(bar, kStandardLayout, false);
    SetChecked(bar, kUnifiedLayout, false);
  } else {
    SetEnabled(bar, kLayoutMenu, true);
    SetChecked(bar, kStandardLayout, !state.unifiedKeyboard);
    SetChecked(bar, kUnifiedLayout, state.unifiedKeyboard);
  }
}

void UpdateRecentFunctionItems(TMainMenu& bar, const TMemIniFile& desktop, const std::string& workspaceName,
                               const std::function<bool(const std::string& name)>& hasDefinition) {
  using namespace menu_command;
  const std::vector<std::string> sections = IniSectionNames(desktop);
  const std::string prefix = workspaceName + ":";
  int32_t next = kFirstRecentFunction;
  for (auto it = sections.rbegin(); it != sections.rend() && next <= kLastRecentFunction; ++it) {
    if (it->compare(0, prefix.size(), prefix) != 0) continue;
    const std::string name = it->substr(prefix.size());
    if (name.empty() || !hasDefinition(name)) continue;
    if (TMenuItem* item = Item(bar, next)) {
      item->Caption.Set(AnsiString(name.c_str()));
      item->Enabled = true;
      item->SetVisible(true);
    }
    ++next;
  }
  if (next == kFirstRecentFunction) {
    if (TMenuItem* item = Item(bar, next)) {
      item->Caption.Set(AnsiString("(empty)"));
      item->Enabled = false;
      item->SetVisible(true);
    }
    ++next;
  }
  for (; next <= kLastRecentFunction; ++next) {
    if (TMenuItem* item = Item(bar, next)) {
      item->Enabled = false;
      item->SetVisible(false);
    }
  }
}

void UpdateRecentFunctionMenu(TMainMenu& bar, const TMemIniFile* desktop, APLTask* task, bool taskIdle,
                              const std::string& workspaceName) {
  // The submenu is offered only while the task waits for an ordinary line;
  // its items keep their texts meanwhile.
  SetEnabled(bar, menu_command::kEditRecent, task && taskIdle);
  // The definitions are read from the task's workspace, which is still
  // only while the task waits for a line.
  if (!desktop || !task || !taskIdle) return;
  std::unique_ptr<EditorTaskLink> link = MakeEditorTaskLink(task);
  if (!link) return;
  const auto hasDefinition = [&link](const std::string& name) {
    std::string text;
    return link->GetDefinition(name, text) >= 0 && !text.empty();
  };
  UpdateRecentFunctionItems(bar, *desktop, workspaceName, hasDefinition);
}

std::vector<std::string> RecentFunctionNames(const TMainMenu& bar) {
  std::vector<std::string> names;
  for (int32_t command = menu_command::kFirstRecentFunction; command <= menu_command::kLastRecentFunction;
       ++command) {
    TMenuItem* item = Item(bar, command);
    if (item && item->Visible && item->Enabled) names.push_back(item->GetCaption().ToStdString());
  }
  return names;
}

std::string KeyboardItemCaption(bool aplKeyboard) {
  return aplKeyboard ? "Switch to Non-APL &Keyboard" : "Switch to APL &Keyboard";
}

std::string EditItemCaption(SelectedNameKind kind, const std::string& name) {
  switch (kind) {
    case SelectedNameKind::kTextVariable: return "&Edit Text Variable: " + name;
    case SelectedNameKind::kOperator: return "&Edit Operator: " + name;
    case SelectedNameKind::kFunction: return "&Edit Function: " + name;
    case SelectedNameKind::kNone: break;
  }
  return "&Edit Function/Operator/Variable...";
}

std::string DisplayItemCaption(const std::string& variable) {
  return variable.empty() ? "Display &Variable..." : "Display &Variable: " + variable;
}

std::string ChartItemCaption(const std::string& chartableVariable) {
  return chartableVariable.empty() ? "C&hart Variable..." : "C&hart Variable: " + chartableVariable;
}

}  // namespace zelk
