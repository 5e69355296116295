// TAPLFindDialog: the one modeless find dialog of the program.  It searches
// the text of its target window (the APL text window last active or last
// asked to find) for a string forwards or backwards, with or without case,
// for whole APL names only, wrapping round the end or stopping there, and
// replaces the match found or every match.  Its status line tells what the
// last operation found.
#pragma once

#include <cstdint>
#include <string>

#include "components/dialogs/colour_dialog.h"
#include "environment/editor/find_replace.h"

namespace zelk {

class FrontEnd;
class MRichEdit;
class TCheckBox;
class TControl;
class TEdit;
class TGroupBox;
class TLabel;
class TRadioButton;

class TAPLFindDialog : public TOKBottomDlg {
 public:
  static constexpr int16_t kViewId = 1001;
  explicit TAPLFindDialog(TComponent* owner);

  // The window searched and its text; a closing window forgets itself.
  void SetTarget(TForm* window, MRichEdit* text) {
    target_ = window;
    targetText_ = text;
  }
  TForm* Target() const { return target_; }
  void ForgetTarget(TForm* window) {
    if (target_ == window) SetTarget(nullptr, nullptr);
  }

  // Find and Replace…: the window becomes the target, the dialog shows with
  // the search text selected.
  void ShowFor(TForm* window, MRichEdit* text);
  // The operations on the target (Find Next, Replace and Find Next, Replace
  // All) and Find Selection on a window.  Asked from the target window, a
  // match brings it to the front with its text taking the keys; asked from
  // the dialog's own buttons (`fromDialog`), the dialog keeps the front and
  // the keys, and the window shows the match where it stands.
  void FindNext(bool fromDialog = false);
  void ReplaceAndFindNext(bool fromDialog = false);
  void ReplaceAll(bool fromDialog = false);
  void FindSelection(TForm* window, MRichEdit* text);

  void UpdateButtons();
  void OKClick(TObject* sender) override;
  void CancelClick(TObject* sender) override;
  // Close Window hides the dialog; the APL keyboard switch (its command,
  // and its key, which reaches the dialog though it has no menu bar) flips
  // the keyboard its fields type with.
  bool ObeyCommand(CommandT command, void* parameter) override;
  void FindCommandStatus(CommandT command, CommandStatus& status) override;
  bool HandleKeyPress(const os::Event& event) override;

  // What the dialog's fields ask for.
  FindRequest Request() const;
  // The status line.
  std::string StatusText() const;
  bool StatusProminent() const;

  TEdit* SearchField() const { return searchField_; }
  TEdit* ReplaceField() const { return replaceField_; }

 private:
  struct Handlers : TObject {
    TAPLFindDialog* dialog = nullptr;
    void TextChanged(TObject*) { dialog->SearchTextChanged(); }
    void Up(TObject*) { dialog->DirectionChanged(true); }
    void Down(TObject*) { dialog->DirectionChanged(false); }
    void Replace(TObject*) { dialog->ReplaceAndFindNext(true); }
    void ReplaceEvery(TObject*) { dialog->ReplaceAll(true); }
    void Activated(TObject*) { dialog->UpdateButtons(); }
  } handlers_;

  void BindPanes();
  void SearchTextChanged();
  void DirectionChanged(bool up);
  void ShowStatus(const FindStatus& status);

  TForm* target_ = nullptr;
  MRichEdit* targetText_ = nullptr;
  TControl* replaceButton_ = nullptr;
  TControl* replaceAllButton_ = nullptr;
  TEdit* searchField_ = nullptr;
  TEdit* replaceField_ = nullptr;
  TCheckBox* wholeWordBox_ = nullptr;
  TCheckBox* matchCaseBox_ = nullptr;
  TGroupBox* directionGroup_ = nullptr;
  TLabel* searchLabel_ = nullptr;
  TLabel* replaceLabel_ = nullptr;
  TRadioButton* upButton_ = nullptr;
  TRadioButton* downButton_ = nullptr;
  TGroupBox* endGroup_ = nullptr;
  TRadioButton* wrapButton_ = nullptr;
  TRadioButton* stopButton_ = nullptr;
  TLabel* statusLabel_ = nullptr;
};

// Makes the find dialog the front end's start-up makes.
void InstallFindDialog(FrontEnd& frontEnd);
// The front end's find dialog (null before start-up made it).
TAPLFindDialog* FindDialogOf(FrontEnd* frontEnd);

}  // namespace zelk
