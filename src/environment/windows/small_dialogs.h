// Two small dialogs of the environment: the window list (choose one of the
// session's windows and bring it to the front) and the edit dialog (choose
// or type the names of functions, operators or variables and open an editor
// for each).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "environment/dialogs/std_dialog.h"

namespace zelk {

class APLShell;
class FrontEnd;
class TEdit;
class TListBox;
class TRadioButton;

class TAPLWindowListDialog : public TAPLStdDialog {
 public:
  static constexpr int16_t kViewId = 1022;
  explicit TAPLWindowListDialog(TComponent* owner);
  // Lists the shell's windows by title and runs the dialog: the index of
  // the line chosen, or -1 (cancelled or nothing selected).
  int32_t Run(APLShell* shell);
  TListBox* List() const { return list_; }

 private:
  TListBox* list_ = nullptr;
};

class TAPLEditDialog : public TAPLStdDialog {
 public:
  static constexpr int16_t kViewId = 1005;
  // Takes the shell of the window that opens it.
  TAPLEditDialog(TComponent* owner, APLShell* shell);

  // The names of the class chosen (0 functions and operators, 1 variables).
  void FillList();
  void SelectionChanged();
  void NameTextChanged();
  void SetNameClass(int nameClass);
  // Opens an editor for each name typed (or brings an open one forward).
  void OKClick(TObject* sender) override;

  TListBox* List() const { return list_; }
  TEdit* NameField() const { return nameField_; }
  int NameClass() const { return nameClass_; }

  // The names of a text: split at blanks, each cut to 30 characters.
  static std::vector<std::string> SplitNames(const std::string& text);

 private:
  struct Handlers : TObject {
    TAPLEditDialog* dialog = nullptr;
    void ListClicked(TObject*) { dialog->SelectionChanged(); }
    void TextChanged(TObject*) { dialog->NameTextChanged(); }
    void Functions(TObject*) { dialog->SetNameClass(0); }
    void Variables(TObject*) { dialog->SetNameClass(1); }
  } handlers_;

  APLShell* shell_;
  TListBox* list_ = nullptr;
  TRadioButton* functionsButton_ = nullptr;
  TRadioButton* variablesButton_ = nullptr;
  TEdit* nameField_ = nullptr;
  int nameClass_ = 0;
  bool filling_ = false;
};

// Window > More Windows...: the window list of the asking window's shell,
// which answers the chosen window's number in the Window menu's numbering
// (every shell's windows), or -1.
void InstallWindowListDialog(FrontEnd& frontEnd);

}  // namespace zelk
