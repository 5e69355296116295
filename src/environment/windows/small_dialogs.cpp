// The window list and the edit dialog.
#include "environment/windows/small_dialogs.h"

#include <algorithm>
#include <memory>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/front_end.h"
#include "app/shell_window.h"
#include "app/window_menu.h"
#include "components/controls/buttons.h"
#include "components/controls/edit.h"
#include "components/controls/label.h"
#include "components/lists/list_box.h"
#include "environment/dialogs/form_panes.h"
#include "environment/dialogs/reported_making.h"
#include "environment/inspection/editor_task_link.h"
#include "environment/windows/edit_window.h"

namespace zelk {

namespace {

constexpr size_t kLongestName = 30;
constexpr size_t kLongestTitle = 50;
constexpr int kErrorBox = 65;

}  // namespace

// --- the window list ---------------------------------------------------------------------

TAPLWindowListDialog::TAPLWindowListDialog(TComponent* owner) : TAPLStdDialog(owner, kViewId) {
  list_ = RequiredChildPane<TListBox>(*this, 5004);
  BindDoubleClickToOK(list_);
}

int32_t TAPLWindowListDialog::Run(APLShell* shell) {
  list_->Clear();
  if (shell) {
    for (TAPLShellWindow* window : shell->Windows()) {
      std::string title = window->GetDescriptor();
      list_->GetItems()->Add(AnsiString(title.substr(0, std::min(title.size(), kLongestTitle)).c_str()));
    }
  }
  if (list_->GetItems()->GetCount() > 0) list_->SetItemIndex(0);
  if (ShowModal() != 1) return -1;
  return list_->GetItemIndex();
}

void InstallWindowListDialog(FrontEnd& frontEnd) {
  frontEnd.makers.windowListDialog = [&frontEnd](TAPLShellWindow* window) -> int {
    if (window == nullptr || window->shell == nullptr) return -1;
    std::unique_ptr<TAPLWindowListDialog> dialog(MakeOrReport<TAPLWindowListDialog>(
        &frontEnd, "Cannot display window list", [&] { return new TAPLWindowListDialog(window); }));
    if (!dialog) return -1;
    const int32_t chosen = dialog->Run(window->shell);
    const std::vector<TAPLShellWindow*>& own = window->shell->Windows();
    if (chosen < 0 || size_t(chosen) >= own.size()) return -1;
    // The list numbers its shell's windows; the menu numbers every shell's.
    const std::vector<WindowMenuEntry> entries = WindowMenuEntries(frontEnd);
    for (size_t n = 0; n < entries.size(); ++n)
      if (entries[n].window == own[size_t(chosen)]) return int(n);
    return -1;
  };
}

// --- the edit dialog -----------------------------------------------------------------------

TAPLEditDialog::TAPLEditDialog(TComponent* owner, APLShell* shell) : TAPLStdDialog(owner, kViewId), shell_(shell) {
  handlers_.dialog = this;
  RequiredChildPane<TLabel>(*this, 5004);
  RequiredChildPane<TLabel>(*this, 5005);
  list_ = RequiredChildPane<TListBox>(*this, 5006);
  functionsButton_ = RequiredChildPane<TRadioButton>(*this, 5007);
  variablesButton_ = RequiredChildPane<TRadioButton>(*this, 5008);
  nameField_ = RequiredChildPane<TEdit>(*this, 5009);
  list_->SetMultiSelect(true);
  list_->OnClick.Set(&handlers_, &Handlers::ListClicked);
  BindDoubleClickToOK(list_);
  nameField_->OnChange.Set(&handlers_, &Handlers::TextChanged);
  functionsButton_->OnClick.Set(&handlers_, &Handlers::Functions);
  variablesButton_->OnClick.Set(&handlers_, &Handlers::Variables);
  FillList();
  DefaultButton->SetEnabled(false);
  LCommander::SwitchTarget(nameField_);
}

void TAPLEditDialog::FillList() {
  list_->Clear();
  std::unique_ptr<EditorTaskLink> link = MakeEditorTaskLink(shell_ ? shell_->task : nullptr);
  if (!link) return;
  for (const std::string& name : link->Names(nameClass_)) {
    list_->GetItems()->Add(AnsiString(name.substr(0, std::min(name.size(), kLongestName)).c_str()));
  }
}

void TAPLEditDialog::SetNameClass(int nameClass) {
  if (nameClass == nameClass_) return;
  nameClass_ = nameClass;
  FillList();
}

void TAPLEditDialog::SelectionChanged() {
  filling_ = true;
  std::string text;
  for (int32_t i = 0; i < list_->GetItems()->GetCount(); ++i) {
    if (!list_->GetSelected(i)) continue;
    if (!text.empty()) text += ' ';
    text += list_->GetItems()->Get(i).ToStdString();
  }
  nameField_->SetText(AnsiString(text.c_str()));
  DefaultButton->SetEnabled(!text.empty());
  filling_ = false;
}

void TAPLEditDialog::NameTextChanged() {
  if (!filling_ && nameField_->Modified) {
    for (int32_t i = 0; i < list_->GetItems()->GetCount(); ++i) list_->SetSelected(i, false);
  }
  DefaultButton->SetEnabled(!nameField_->GetText().ToStdString().empty());
}

std::vector<std::string> TAPLEditDialog::SplitNames(const std::string& text) {
  std::vector<std::string> names;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > start) names.push_back(text.substr(start, std::min(i - start, kLongestName)));
  }
  return names;
}

void TAPLEditDialog::OKClick(TObject*) {
  const std::string text = nameField_->GetText().ToStdString();
  if (text.empty()) return;
  FrontEnd* frontEnd = FrontEnd::Current();
  if (!frontEnd || !shell_ || !shell_->sessionWindow) {
    ModalResult = 1;
    return;
  }
  SettingsBlock& s = frontEnd->settings.block;
  const int32_t savedX = s.edit_win_default_x, savedY = s.edit_win_default_y;
  for (const std::string& name : SplitNames(text)) {
    if (TAPLShellWindow* open = shell_->FindWindowByName(name)) {
      SelectShellWindow(open);
      continue;
    }
    TAPLEditWin* editor = nullptr;
    try {
      editor = new TAPLEditWin(shell_->sessionWindow);
    } catch (...) {
      frontEnd->MessageBox("Out of memory - Cannot edit function/operator/variable", "ZELK Error", kErrorBox);
      break;
    }
    if (editor->Open(name, nameClass_, shell_) != 0) {
      delete editor;
      continue;
    }
    editor->Show();
    // The next new window is placed 16 pixels lower and further right.
    s.edit_win_default_x += 16;
    s.edit_win_default_y += 16;
  }
  s.edit_win_default_x = savedX;
  s.edit_win_default_y = savedY;
  ModalResult = 1;
}

}  // namespace zelk
