// The name-list dialog: the list of variables, OK while one is selected,
// and a cascade of windows for the names chosen.
#include "environment/dialogs/name_list_dialog.h"

#include <memory>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/front_end.h"
#include "app/main_form.h"
#include "components/lists/list_box.h"
#include "environment/dialogs/form_panes.h"
#include "environment/inspection/workspace_inspector.h"
#include "host/exchange/char_translation.h"
#include "platform/os/desktop.h"

namespace zelk {

namespace {

constexpr int kVariableClass = 3;
// How far each further window opens right of and below the one before.
constexpr int32_t kCascadeStep = 16;

}  // namespace

TAPLNameListDlg::TAPLNameListDlg(TComponent* owner, APLShell* shell, int16_t viewId)
    : TAPLStdDialog(owner, viewId), shell_(shell) {
  handlers_.dialog = this;
  FindControls();
  FrontEnd* frontEnd = FrontEnd::Current();
  if (frontEnd && frontEnd->mainForm) {
    if (TFont* font = frontEnd->mainForm->GetDialogFont()) list_->Font.Set(font);
  }
  DefaultButton->SetEnabled(false);
}

void TAPLNameListDlg::FindControls() {
  RequiredChildPane<TControl>(*this, kNoteLabelPane);
  list_ = RequiredChildPane<TListBox>(*this, kNameListPane);
  list_->SetMultiSelect(true);
  list_->SetBorderStyle(1);
  list_->OnClick.Set(&handlers_, &Handlers::ListClicked);
  BindDoubleClickToOK(list_);
  // The list has the keys when the dialog opens: an arrow chooses the first
  // name, the arrows move on from it, Return opens what is chosen.
  list_->SetArrowsStartSelection(true);
  list_->SetFocus();
}

void TAPLNameListDlg::FillList() {
  // The workspace is read only while its task waits for a line.
  APLTask* task = shell_ ? shell_->task : nullptr;
  if (!task || task->IsBusy()) return;
  std::unique_ptr<WorkspaceInspector> inspector = MakeWorkspaceInspector(task);
  if (!inspector) return;
  for (const ExplorerSymbol& symbol : inspector->NamedSymbols()) {
    if ((symbol.nameClass & 0x7F) != kVariableClass) continue;
    std::vector<uint8_t> value;
    if (NeedsValue()) {
      const intptr_t handle = inspector->LookupSymbol(HostToInternalString(symbol.name));
      if (handle == 0 || !inspector->VariableValue(handle, value)) continue;
    }
    if (Accepts(value)) list_->GetItems()->Add(AnsiString(symbol.name.c_str()));
  }
}

void TAPLNameListDlg::UpdateOKButton() { DefaultButton->SetEnabled(list_->GetSelCount() > 0); }

void TAPLNameListDlg::OKClick(TObject*) {
  FrontEnd* frontEnd = FrontEnd::Current();
  if (!frontEnd || !shell_) {
    ModalResult = 1;
    return;
  }
  SettingsBlock& settings = frontEnd->settings.block;
  const int32_t savedX = settings.watch_win_default_x, savedY = settings.watch_win_default_y;
  const os::Rect area = os::WorkArea();
  for (int32_t row = 0; row < list_->GetItems()->GetCount(); ++row) {
    if (!list_->GetSelected(row)) continue;
    // A place off the work area, or too near its far edge, starts again
    // at its top left.
    if (settings.watch_win_default_y < area.top || settings.watch_win_default_y > area.bottom - kCascadeStep)
      settings.watch_win_default_y = area.top;
    if (settings.watch_win_default_x < area.left || settings.watch_win_default_x > area.right - kCascadeStep)
      settings.watch_win_default_x = area.left;
    const Launch launch = Open(*shell_, list_->GetItems()->Get(row).ToStdString());
    if (launch == Launch::kNotMade) break;
    if (launch == Launch::kShown) {
      settings.watch_win_default_x += kCascadeStep;
      settings.watch_win_default_y += kCascadeStep;
    }
  }
  settings.watch_win_default_x = savedX;
  settings.watch_win_default_y = savedY;
  ModalResult = 1;
}

}  // namespace zelk
