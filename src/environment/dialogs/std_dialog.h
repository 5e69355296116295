// The base of the environment's small dialogs: an OK-Cancel form from a
// view resource whose OK and Cancel buttons end a modal run with 1 and 2,
// whose third button (pane 5003) asks for the form's context help, and
// whose ClickOK lets a list's double click act as the OK button.
#pragma once

#include <cstdint>

#include "components/dialogs/colour_dialog.h"

namespace zelk {

class TControl;
class TListBox;

class TAPLStdDialog : public TOKBottomDlg {
 public:
  static constexpr PaneIDT kThirdPane = 5003;
  // Builds the dialog, hidden, from the view; throws 'nilP' when pane 5001,
  // 5002 or 5003 is missing.
  TAPLStdDialog(TComponent* owner, int16_t view_id);

  // Accept (modal result 1) and cancel (2).  An override that accepts sets
  // the modal result itself; one that leaves it at 0 keeps the dialog open.
  void OKClick(TObject* sender) override;
  void CancelClick(TObject* sender) override;
  // Hands the form's context number to the application's context request
  // (which does nothing in this system).
  virtual void ThirdButtonClick(TObject* sender);

  // OKClick with the OK button as the sender.
  void ClickOK();
  // Binds a list's double click on one of its rows to ClickOK, so that it
  // acts exactly as the OK button does (the override's validation
  // included); a double click on the empty part of the list does nothing.
  void BindDoubleClickToOK(TListBox* list);

  TControl* ThirdButton() const { return third_button_; }

  // The first time it opens, the dialog stands centred over the window in
  // front, the one it was asked from (a window manager may not place it,
  // and the view's place is nowhere in particular).
  void Show() override;

 private:
  // The buttons' closures call the virtual operations themselves, so an
  // override takes the click.
  void BindButtons();
  void ListDoubleClicked(TObject* list);

  TControl* third_button_ = nullptr;
  bool placed_ = false;
};

}  // namespace zelk
