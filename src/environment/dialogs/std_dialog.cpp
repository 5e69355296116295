// The standard dialog base: binds the OK, Cancel and third buttons of the
// view to the dialog's click operations.
#include "environment/dialogs/std_dialog.h"

#include "components/application/application.h"
#include "components/application/message_box.h"
#include "components/lists/list_box.h"
#include "components/model/control.h"
#include "host/resources/exception.h"

namespace zelk {

TAPLStdDialog::TAPLStdDialog(TComponent* owner, int16_t view_id) : TOKBottomDlg(owner, view_id) {
  BindButtons();
}

void TAPLStdDialog::BindButtons() {
  DefaultButton->OnClick.Set(this, &TAPLStdDialog::OKClick);
  CancelButton->OnClick.Set(this, &TAPLStdDialog::CancelClick);
  third_button_ = dynamic_cast<TControl*>(FindPaneByID(kThirdPane));
  if (!third_button_) throw LException(OSType("nilP"));
  third_button_->SetParent(this);
  third_button_->OnClick.Set(this, &TAPLStdDialog::ThirdButtonClick);
}

void TAPLStdDialog::Show() {
  if (!placed_ && !IsVisible()) {
    placed_ = true;
    PlaceOverFrontWindow(*this);
  }
  TOKBottomDlg::Show();
}

void TAPLStdDialog::OKClick(TObject*) { ModalResult = 1; }

void TAPLStdDialog::CancelClick(TObject*) { ModalResult = 2; }

void TAPLStdDialog::ThirdButtonClick(TObject*) {
  if (TApplication* application = TApplication::Application()) application->ContextRequest(HelpContext);
}

void TAPLStdDialog::ClickOK() { OKClick(DefaultButton); }

void TAPLStdDialog::BindDoubleClickToOK(TListBox* list) {
  list->OnDblClick.Set(this, &TAPLStdDialog::ListDoubleClicked);
}

void TAPLStdDialog::ListDoubleClicked(TObject* sender) {
  // The press that ended the double click fell below the last row: the
  // first click has taken the selection away, and nothing is chosen.
  if (auto* list = dynamic_cast<TListBox*>(sender); list && list->PressedItem() < 0) return;
  ClickOK();
}

}  // namespace zelk
