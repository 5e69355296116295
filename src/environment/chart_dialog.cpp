// The chart dialog: the workspace's chartable variables, and a chart
// window for each one chosen.
#include "environment/chart_dialog.h"

#include <memory>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/front_end.h"
#include "app/main_form.h"
#include "components/list_box.h"
#include "app/chartable_arrays.h"
#include "environment/chart_window.h"
#include "environment/form_panes.h"
#include "environment/workspace_inspector.h"
#include "host/char_translation.h"
#include "platform/os/desktop.h"

namespace zelk {

namespace {

constexpr int kVariableClass = 3;
// How far each further window opens right of and below the one before.
constexpr int32_t kCascadeStep = 16;

}  // namespace

TAPLChartDlg::TAPLChartDlg(TComponent* owner, APLShell* shell) : TAPLStdDialog(owner, kViewId), shell_(shell) {
  handlers_.dialog = this;
  FindControls();
  FrontEnd* frontEnd = FrontEnd::Current();
  if (frontEnd && frontEnd->mainForm) {
    if (TFont* font = frontEnd->mainForm->GetDialogFont()) list_->Font.Set(font);
  }
  DefaultButton->SetEnabled(false);
  FillList();
}

void TAPLChartDlg::FindControls() {
  RequiredChildPane<TControl>(*this, kNoteLabelPane);
  list_ = RequiredChildPane<TListBox>(*this, kNameListPane);
  list_->SetMultiSelect(true);
  list_->SetBorderStyle(1);
  list_->OnClick.Set(&handlers_, &Handlers::ListClicked);
  BindDoubleClickToOK(list_);
}

void TAPLChartDlg::FillList() {
  // The workspace is read only while its task waits for a line.
  APLTask* task = shell_ ? shell_->task : nullptr;
  if (!task || task->IsBusy()) return;
  std::unique_ptr<WorkspaceInspector> inspector = MakeWorkspaceInspector(task);
  if (!inspector) return;
  for (const ExplorerSymbol& symbol : inspector->NamedSymbols()) {
    if ((symbol.nameClass & 0x7F) != kVariableClass) continue;
    std::vector<uint8_t> value;
    const intptr_t handle = inspector->LookupSymbol(HostToInternalString(symbol.name));
    if (handle == 0 || !inspector->VariableValue(handle, value)) continue;
    if (IsChartableArray(value.data(), value.size())) list_->GetItems()->Add(AnsiString(symbol.name.c_str()));
  }
}

void TAPLChartDlg::UpdateOKButton() { DefaultButton->SetEnabled(list_->GetSelCount() > 0); }

void TAPLChartDlg::OKClick(TObject*) {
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
    const ChartLaunch launch =
        OpenChartWindow(*shell_, list_->GetItems()->Get(row).ToStdString(), "Cannot chart variable");
    if (launch == ChartLaunch::kNotMade) break;
    if (launch == ChartLaunch::kShown) {
      settings.watch_win_default_x += kCascadeStep;
      settings.watch_win_default_y += kCascadeStep;
    }
  }
  settings.watch_win_default_x = savedX;
  settings.watch_win_default_y = savedY;
  ModalResult = 1;
}

}  // namespace zelk
