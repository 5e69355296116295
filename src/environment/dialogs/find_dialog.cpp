// The find dialog and its operations on the target window's text.
#include "environment/dialogs/find_dialog.h"

#include "app/front_end.h"
#include "components/application/message_box.h"
#include "components/controls/buttons.h"
#include "components/controls/edit.h"
#include "components/controls/label.h"
#include "components/text/apl_rich_edit.h"
#include "environment/dialogs/form_panes.h"
#include "environment/dialogs/keyboard_switch.h"
#include "platform/os/desktop.h"

namespace zelk {

namespace {

// The text of an APL text window as the find operations see it.  Asked from
// the window (Find Next, Find Selection), a match found brings the window
// to the front with its text taking the keys; asked from the dialog's own
// buttons, the dialog stays in front with the keys (so that Return finds
// again and Escape puts it away) and the window shows the match where it
// stands.
class ShellTextTarget : public FindTarget {
 public:
  ShellTextTarget(TForm& window, MRichEdit& pane, bool fromDialog = false)
      : window_(window), pane_(pane), fromDialog_(fromDialog) {}
  std::string FindText() const override { return pane_.CopyText(); }
  int32_t SelectionStart() const override {
    int32_t start = 0, end = 0;
    pane_.GetSelection(start, end);
    return start;
  }
  int32_t SelectionLength() const override {
    int32_t start = 0, end = 0;
    pane_.GetSelection(start, end);
    return end - start;
  }
  void SelectRange(int32_t start, int32_t length) override { pane_.SetSelection(start, start + length); }
  void ReplaceSelectionText(std::string_view text) override {
    pane_.InsertText(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), -1);
  }
  bool IsReadOnly() const override { return !pane_.HasOption(text_option::kEditable); }
  void BringToFront() override {
    if (!fromDialog_) window_.Select();
  }
  void FocusText() override {
    if (!fromDialog_) LCommander::SwitchTarget(&pane_);
  }
  void ShowTextOffset(int32_t offset) override { pane_.ScrollToOffset(offset); }

 private:
  TForm& window_;
  MRichEdit& pane_;
  bool fromDialog_;
};

constexpr CommandT kCloseWindow = 13100;

}  // namespace

TAPLFindDialog::TAPLFindDialog(TComponent* owner) : TOKBottomDlg(owner, kViewId) {
  handlers_.dialog = this;
  BindPanes();
  ShowStatus({kFindDidNotWrap, false, false});
}

void TAPLFindDialog::BindPanes() {
  OnActivate.Set(&handlers_, &Handlers::Activated);
  DefaultButton->OnClick.Set(this, &TAPLFindDialog::OKClick);
  CancelButton->OnClick.Set(this, &TAPLFindDialog::CancelClick);
  if (auto* third = dynamic_cast<TControl*>(FindPaneByID(5003))) third->SetParent(this);
  searchLabel_ = RequiredChildPane<TLabel>(*this, 5004);
  replaceLabel_ = RequiredChildPane<TLabel>(*this, 5005);
  statusLabel_ = RequiredChildPane<TLabel>(*this, 5006);
  directionGroup_ = RequiredChildPane<TGroupBox>(*this, 5007);
  upButton_ = RequiredChildPane<TRadioButton>(*this, 5008);
  downButton_ = RequiredChildPane<TRadioButton>(*this, 5009);
  replaceButton_ = RequiredChildPane<TControl>(*this, 5010);
  replaceAllButton_ = RequiredChildPane<TControl>(*this, 5011);
  searchField_ = RequiredChildPane<TEdit>(*this, 5012);
  replaceField_ = RequiredChildPane<TEdit>(*this, 5013);
  wholeWordBox_ = RequiredChildPane<TCheckBox>(*this, 5014);
  matchCaseBox_ = RequiredChildPane<TCheckBox>(*this, 5015);
  endGroup_ = RequiredChildPane<TGroupBox>(*this, 5016);
  wrapButton_ = RequiredChildPane<TRadioButton>(*this, 5017);
  stopButton_ = RequiredChildPane<TRadioButton>(*this, 5018);
  searchField_->OnChange.Set(&handlers_, &Handlers::TextChanged);
  replaceField_->OnChange.Set(&handlers_, &Handlers::TextChanged);
  upButton_->OnClick.Set(&handlers_, &Handlers::Up);
  downButton_->OnClick.Set(&handlers_, &Handlers::Down);
  replaceButton_->OnClick.Set(&handlers_, &Handlers::Replace);
  replaceAllButton_->OnClick.Set(&handlers_, &Handlers::ReplaceEvery);
}

FindRequest TAPLFindDialog::Request() const {
  FindRequest request;
  request.pattern = searchField_->GetText().ToStdString();
  request.replacement = replaceField_->GetText().ToStdString();
  request.options.backwards = upButton_->GetChecked();
  request.options.wrap = wrapButton_->GetChecked();
  request.options.matchCase = matchCaseBox_->GetChecked();
  request.options.wholeWord = wholeWordBox_->GetChecked();
  return request;
}

std::string TAPLFindDialog::StatusText() const { return statusLabel_->GetCaption().ToStdString(); }
bool TAPLFindDialog::StatusProminent() const { return statusLabel_->GetEnabled(); }

void TAPLFindDialog::ShowStatus(const FindStatus& status) {
  statusLabel_->Caption.Set(AnsiString(status.text.c_str()));
  statusLabel_->SetEnabled(status.prominent);
  if (status.replaceButtonsOff) {
    replaceButton_->SetEnabled(false);
    replaceAllButton_->SetEnabled(false);
  }
}

void TAPLFindDialog::UpdateButtons() {
  const bool hasText = !searchField_->GetText().ToStdString().empty();
  const bool editable = target_ && targetText_ && targetText_->HasOption(text_option::kEditable);
  DefaultButton->SetEnabled(hasText && target_);
  replaceAllButton_->SetEnabled(hasText && editable);
  bool selectionIsPattern = false;
  if (hasText && editable) {
    ShellTextTarget target(*target_, *targetText_);
    selectionIsPattern = SelectionMatches(target, Request());
  }
  replaceButton_->SetEnabled(hasText && editable && selectionIsPattern);
  replaceLabel_->SetEnabled(editable);
  replaceField_->SetEnabled(editable);
}

void TAPLFindDialog::SearchTextChanged() {
  ShowStatus({kFindDidNotWrap, false, false});
  UpdateButtons();
}

void TAPLFindDialog::DirectionChanged(bool up) {
  endGroup_->SetDescriptor(up ? "At start of text " : "At end of text ");
}

void TAPLFindDialog::ShowFor(TForm* window, MRichEdit* text) {
  SetTarget(window, text);
  // Opening, the dialog stands centred over the window it was asked from
  // (on the work area); one already open stays where the user left it.
  if (!IsVisible() && window != nullptr) {
    const os::Rect placed =
        MessageBoxFrame(window->GetStructureBounds(), GetWidth(), GetHeight(), os::WorkArea());
    SetLeft(placed.left);
    SetTop(placed.top);
  }
  Show();
  Select();
  LCommander::SwitchTarget(searchField_);
  searchField_->SetSelection(0, searchField_->GetText().ToStdString().size());
  UpdateButtons();
}

void TAPLFindDialog::FindNext(bool fromDialog) {
  if (!target_ || !targetText_) return;
  ShellTextTarget target(*target_, *targetText_, fromDialog);
  const FindStatus status = FindNextIn(target, Request());
  if (fromDialog && status.text != kFindNotFound) target.ShowTextOffset(target.SelectionStart());
  ShowStatus(status);
}

void TAPLFindDialog::ReplaceAndFindNext(bool fromDialog) {
  if (!target_ || !targetText_) return;
  ShellTextTarget target(*target_, *targetText_, fromDialog);
  const FindStatus status = ReplaceAndFindNextIn(target, Request());
  if (status.text != kFindNotFound) target.ShowTextOffset(target.SelectionStart());
  ShowStatus(status);
}

void TAPLFindDialog::ReplaceAll(bool fromDialog) {
  if (!target_ || !targetText_) return;
  ShellTextTarget target(*target_, *targetText_, fromDialog);
  ShowStatus(ReplaceAllIn(target, Request()));
}

void TAPLFindDialog::FindSelection(TForm* window, MRichEdit* text) {
  SetTarget(window, text);
  if (!window || !text) return;
  ShellTextTarget target(*window, *text);
  if (target.SelectionLength() == 0) return;
  downButton_->SetChecked(true);
  DirectionChanged(false);
  const std::string selected =
      target.FindText().substr(size_t(target.SelectionStart()), size_t(target.SelectionLength()));
  searchField_->SetText(AnsiString(selected.c_str()));
  FindNext();
}

void TAPLFindDialog::OKClick(TObject*) { FindNext(true); }

void TAPLFindDialog::CancelClick(TObject*) { Hide(); }

bool TAPLFindDialog::ObeyCommand(CommandT command, void* parameter) {
  if (command == kCloseWindow) {
    CancelClick(this);
    return true;
  }
  if (command == kKeyboardSwitchCommand) {
    if (FrontEnd* frontEnd = FrontEnd::Current()) SwitchAplKeyboard(*frontEnd);
    return true;
  }
  return TOKBottomDlg::ObeyCommand(command, parameter);
}

void TAPLFindDialog::FindCommandStatus(CommandT command, CommandStatus& status) {
  if (command == kCloseWindow) {
    status.enabled = true;
    return;
  }
  if (command == kKeyboardSwitchCommand) {
    if (const FrontEnd* frontEnd = FrontEnd::Current()) {
      KeyboardSwitchStatus(*frontEnd, status);
      return;
    }
  }
  TOKBottomDlg::FindCommandStatus(command, status);
}

bool TAPLFindDialog::HandleKeyPress(const os::Event& event) {
  if (IsKeyboardSwitchKey(event)) return ObeyCommand(kKeyboardSwitchCommand, nullptr);
  return TOKBottomDlg::HandleKeyPress(event);
}

TAPLFindDialog* FindDialogOf(FrontEnd* frontEnd) {
  return frontEnd ? dynamic_cast<TAPLFindDialog*>(frontEnd->findDialog) : nullptr;
}

void InstallFindDialog(FrontEnd& frontEnd) {
  FrontEnd* owner = &frontEnd;
  frontEnd.makers.findDialog = [owner](TForm* form) { owner->findDialog = new TAPLFindDialog(form); };
}

}  // namespace zelk
