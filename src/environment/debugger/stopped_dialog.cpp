// The stopped dialog.
#include "environment/debugger/stopped_dialog.h"

#include <memory>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/debugger_stop_text.h"
#include "app/front_end.h"
#include "app/main_form.h"
#include "app/shell_window.h"
#include "components/application/message_box.h"
#include "components/controls/buttons.h"
#include "components/controls/label.h"
#include "components/graphics/fonts.h"
#include "environment/debugger/stop_note.h"
#include "host/resources/exception.h"
#include "platform/os/desktop.h"

namespace zelk {

namespace {

template <typename Pane>
Pane* FindPane(TForm& form, PaneIDT id) {
  auto* pane = dynamic_cast<Pane*>(form.FindPaneByID(id));
  if (pane == nullptr) throw LException(OSType("nilP"));
  return pane;
}

// The icon values of a stop.
constexpr int16_t kErrorIcon = 0, kBreakpointIcon = 2;

}  // namespace

TAPLStoppedDialog::TAPLStoppedDialog(TComponent* owner) : TForm(owner, kView) {
  ok_ = FindPane<TButton>(*this, 5001);
  cancel_ = FindPane<TButton>(*this, 5002);
  third_ = FindPane<TButton>(*this, 5003);
  fourth_ = FindPane<TButton>(*this, 5004);
  place_ = FindPane<TLabel>(*this, 5006);
  message_ = FindPane<TLabel>(*this, 5007);
  iconPane_ = FindPane<TMessageIcon>(*this, 5008);
  ok_->OnClick.Set(this, &TAPLStoppedDialog::OKClick);
  cancel_->OnClick.Set(this, &TAPLStoppedDialog::CancelClick);
  third_->OnClick.Set(this, &TAPLStoppedDialog::ThirdClick);
  fourth_->OnClick.Set(this, &TAPLStoppedDialog::FourthClick);
  if (FrontEnd* frontEnd = FrontEnd::Current(); frontEnd && frontEnd->mainForm) {
    if (TFont* font = frontEnd->mainForm->GetDialogFont()) {
      place_->Font.Set(font);
      message_->Font.Set(font);
    }
  }
  ok_->Default.Set(true);
  cancel_->SetCancel(true);
  CloseClicksCancel = true;
  FrontEnd* frontEnd = FrontEnd::Current();
  third_->Enabled.Set(frontEnd != nullptr && bool(frontEnd->showHelpTopic));
}

void TAPLStoppedDialog::ThirdButtonClick(TObject*) {
  FrontEnd* frontEnd = FrontEnd::Current();
  if (frontEnd && frontEnd->showHelpTopic) frontEnd->showHelpTopic(kHelpTopic);
}

void TAPLStoppedDialog::SetIcon(int16_t icon) {
  icon_ = icon;
  iconPane_->SetIcon(StopIconPicture(icon));
}

void TAPLStoppedDialog::SetStop(const std::string& function, int32_t line,
                                const std::optional<std::string>& error) {
  const std::string place = DebuggerStopHeader(function, line);
  place_->Caption.Set(AnsiString(place.c_str()));
  if (!error) {
    ShowStopNote(*message_, "Breakpoint hit", stop_colour::kStop, false);
    SetIcon(kBreakpointIcon);
    fourth_->Enabled.Set(true);
  } else {
    ShowStopNote(*message_, *error, stop_colour::kError, true);
    SetIcon(kErrorIcon);
    fourth_->Enabled.Set(false);
  }
}

int RunStoppedDialog(APLTask& task, const std::string& function, int32_t line,
                     const std::optional<std::string>& message) {
  TForm* owner = task.shell ? task.shell->sessionWindow : nullptr;
  TAPLStoppedDialog* dialog = nullptr;
  try {
    // A server session's dialog is its gate's to keep, no window's.
    dialog = new TAPLStoppedDialog(task.Gate() ? nullptr : owner);
  } catch (...) {
    return 0;
  }
  dialog->SetStop(function, line, message);
  // Over the session it is about (another session's program may be at work
  // in a window of its own meanwhile).
  if (owner != nullptr && owner->IsVisible()) {
    const os::Rect placed =
        MessageBoxFrame(owner->GetStructureBounds(), dialog->GetWidth(), dialog->GetHeight(), os::WorkArea());
    dialog->SetLeft(placed.left);
    dialog->SetTop(placed.top);
  }
  // Run modally, or (a server session's) put off by its gate, which shows
  // it holding only that session and answers it when the stop is asked
  // again.
  std::unique_ptr<TForm> form(dialog);
  int32_t result = 0;
  const TForm* ran = RunDialogForm(form, result);
  if (form) form.release()->Release();
  if (ran == nullptr) return 0;
  // Typing goes back to the session the dialog came over, unless that
  // session is ending (the dialog went with it).
  if (task.shell && !task.sessionEndingRequested) SelectShellWindow(task.shell->sessionWindow);
  return result;
}

void InstallStoppedDialog(FrontEnd& frontEnd) { frontEnd.stoppedDialog = RunStoppedDialog; }

}  // namespace zelk
