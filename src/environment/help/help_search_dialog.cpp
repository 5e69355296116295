// The help search dialog, and the installation of the help object.
#include "environment/help/help_search_dialog.h"

#include "app/apl_shell.h"
#include "app/front_end.h"
#include "app/main_form.h"
#include "app/reports.h"
#include "components/application/message_box.h"
#include "components/controls/buttons.h"
#include "components/controls/edit.h"
#include "environment/dialogs/form_panes.h"
#include "environment/dialogs/keyboard_switch.h"
#include "environment/help/help_search.h"
#include "environment/help/help_viewer.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"

namespace zelk {

TAPLHelpSearchDialog::TAPLHelpSearchDialog(TComponent* owner, HelpViewer& help, FrontEnd* frontEnd)
    : TOKBottomDlg(owner, kViewId), help_(help), frontEnd_(frontEnd) {
  RequiredChildPane<TControl>(*this, kWordsLabelPane);
  RequiredChildPane<TControl>(*this, kExcludeLabelPane);
  words_ = RequiredChildPane<TEdit>(*this, kWordsPane);
  exclude_ = RequiredChildPane<TEdit>(*this, kExcludePane);
  allWords_ = RequiredChildPane<TRadioButton>(*this, kAllWordsPane);
  anyWord_ = RequiredChildPane<TRadioButton>(*this, kAnyWordPane);
  RequiredChildPane<TControl>(*this, kNotePane);
  if (DefaultButton) DefaultButton->OnClick.Set(this, &TAPLHelpSearchDialog::OKClick);
  if (CancelButton) CancelButton->OnClick.Set(this, &TAPLHelpSearchDialog::CancelClick);
  AddRadio(allWords_);
  AddRadio(anyWord_);
  if (frontEnd_ != nullptr && frontEnd_->mainForm != nullptr) {
    if (TFont* font = frontEnd_->mainForm->GetDialogFont()) {
      words_->Font.Set(font);
      exclude_->Font.Set(font);
    }
  }
  allWords_->SetChecked(true);
  anyWord_->SetChecked(false);
  LCommander::SwitchTarget(words_);
}

void TAPLHelpSearchDialog::Show() {
  if (!IsVisible()) PlaceOverFrontWindow(*this);
  TOKBottomDlg::Show();
}

void TAPLHelpSearchDialog::OKClick(TObject*) {
  // The fields hold the screen set's text; the index and the page of
  // results hold UTF-8.
  SearchHelpIndex(help_, ScreenToHostTextMarked(words_->GetText().ToStdString(), HostTextUse::kText),
                  allWords_->GetChecked(),
                  ScreenToHostTextMarked(exclude_->GetText().ToStdString(), HostTextUse::kText));
}

void TAPLHelpSearchDialog::CancelClick(TObject*) {
  ModalResult = 2;
  Close();
}

bool TAPLHelpSearchDialog::ObeyCommand(CommandT command, void* parameter) {
  if (command == kCloseCommand) {
    CancelClick();
    return true;
  }
  if (command == kKeyboardSwitchCommand) {
    if (frontEnd_ != nullptr) SwitchAplKeyboard(*frontEnd_);
    return true;
  }
  return TOKBottomDlg::ObeyCommand(command, parameter);
}

void TAPLHelpSearchDialog::FindCommandStatus(CommandT command, CommandStatus& status) {
  if (command == kCloseCommand) {
    status.enabled = true;
    return;
  }
  if (command == kKeyboardSwitchCommand && frontEnd_ != nullptr) {
    KeyboardSwitchStatus(*frontEnd_, status);
    return;
  }
  TOKBottomDlg::FindCommandStatus(command, status);
}

bool TAPLHelpSearchDialog::HandleKeyPress(const os::Event& event) {
  if (IsKeyboardSwitchKey(event)) return ObeyCommand(kKeyboardSwitchCommand, nullptr);
  return TOKBottomDlg::HandleKeyPress(event);
}

void InstallHelp(FrontEnd& frontEnd) {
  frontEnd.makers.helpObject = [&frontEnd] {
    HelpViewer::Hooks hooks;
    hooks.messageBox = [&frontEnd](const std::string& text, const std::string& caption, int flags) {
      return frontEnd.MessageBox(text, caption, flags);
    };
    hooks.reportCannot = [&frontEnd](const std::string& what) { ReportOutOfMemory(frontEnd, what, 2); };
    auto help = std::make_shared<HelpViewer>(ApplicationHelpFolder(), std::move(hooks));
    HelpViewer* viewer = help.get();
    // The dialog is the help object's own: it goes when the help object does.
    viewer->SetSearchDialogMaker([viewer, &frontEnd] {
      return static_cast<TForm*>(new TAPLHelpSearchDialog(nullptr, *viewer, &frontEnd));
    });
    frontEnd.helpViewer = std::move(help);
    frontEnd.showHelpTopic = [&frontEnd](const std::string& topic) {
      if (HelpViewer* helpObject = TheHelpViewer(frontEnd)) helpObject->ShowTopic(topic);
    };
    frontEnd.findHelpTopic = [&frontEnd](const std::string& word, std::string* description,
                                         std::string* topic) {
      HelpViewer* helpObject = TheHelpViewer(frontEnd);
      std::string_view d, t;
      // The text windows hold the screen set's characters (⍬ among them);
      // the topics are keyed in Unicode.
      const std::string utf8 = InternalToUtf8(ScreenToInternalString(word));
      if (helpObject == nullptr || !helpObject->FindTopicOfWord(utf8, &d, &t)) return false;
      *description = d;
      *topic = t;
      return true;
    };
  };
}

}  // namespace zelk
