// The help search dialog: the words to find, all of them or any, and the
// words whose pages are left out.  Search runs the help search and leaves
// the dialog open to refine the words; Cancel hides it.  Made on the first
// request by the help object, which keeps it for the rest of the run; it
// opens over the window it was asked from.
#pragma once

#include "components/base/property.h"
#include "components/dialogs/colour_dialog.h"

namespace zelk {

class FrontEnd;
class HelpViewer;
class TEdit;
class TRadioButton;

class TAPLHelpSearchDialog : public TOKBottomDlg {
 public:
  static constexpr int16_t kViewId = 1029;
  static constexpr PaneIDT kWordsLabelPane = 5004, kExcludeLabelPane = 5005, kNotePane = 5006,
                           kWordsPane = 5007, kExcludePane = 5008, kAllWordsPane = 5009,
                           kAnyWordPane = 5010;
  static constexpr CommandT kCloseCommand = 13100;

  TAPLHelpSearchDialog(TComponent* owner, HelpViewer& help, FrontEnd* frontEnd);

  // Each time it opens (it is hidden, not closed, between searches) the
  // dialog stands centred over the window in front, the one it was asked
  // from, on the screen.
  void Show() override;
  void OKClick(TObject* sender = nullptr) override;
  void CancelClick(TObject* sender = nullptr) override;
  bool ObeyCommand(CommandT command, void* parameter) override;
  void FindCommandStatus(CommandT command, CommandStatus& status) override;
  // The APL keyboard switch's key reaches the dialog, which has no menu bar.
  bool HandleKeyPress(const os::Event& event) override;

  TEdit* WordsField() const { return words_; }
  TEdit* ExcludeField() const { return exclude_; }
  TRadioButton* AllWordsButton() const { return allWords_; }
  TRadioButton* AnyWordButton() const { return anyWord_; }

 private:
  HelpViewer& help_;
  FrontEnd* frontEnd_;
  TEdit* words_ = nullptr;
  TEdit* exclude_ = nullptr;
  TRadioButton* allWords_ = nullptr;
  TRadioButton* anyWord_ = nullptr;
};

}  // namespace zelk
