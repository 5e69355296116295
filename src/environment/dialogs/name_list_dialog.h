// TAPLNameListDlg: the modal dialog that lists some of the workspace's
// variables and opens a window for each name chosen.  Its kinds differ in
// which variables they list and in the window they open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "environment/dialogs/std_dialog.h"

namespace zelk {

class APLShell;
class TListBox;

class TAPLNameListDlg : public TAPLStdDialog {
 public:
  static constexpr PaneIDT kNoteLabelPane = 5004;
  static constexpr PaneIDT kNameListPane = 5006;

  // How opening a window on one name ended.
  enum class Launch {
    kShown,    // the window shows the variable
    kNotMade,  // the window could not be made (reported already): stop
    kRefused,  // the window could not take the name and is gone
  };

  // OK is enabled exactly while a row is selected.
  void UpdateOKButton();
  // A window for each selected row, cascading from the watch windows'
  // default place; the default is set back afterwards.
  void OKClick(TObject* sender) override;

  TListBox* List() const { return list_; }

 protected:
  // Built hidden, OK disabled; the kind fills the list (FillList) once it
  // is built itself.
  TAPLNameListDlg(TComponent* owner, APLShell* shell, int16_t viewId);

  // The list from the shell's task: every variable the kind accepts.
  void FillList();
  // Whether a variable belongs in the list: its value's bytes.
  virtual bool Accepts(const std::vector<uint8_t>& value) const = 0;
  // Whether Accepts needs the value (reading it costs a copy).
  virtual bool NeedsValue() const = 0;
  // Opens a window on the variable of that host name.
  virtual Launch Open(APLShell& shell, const std::string& name) = 0;

 private:
  void FindControls();

  struct Handlers : TObject {
    TAPLNameListDlg* dialog = nullptr;
    void ListClicked(TObject*) { dialog->UpdateOKButton(); }
  } handlers_;

  TListBox* list_ = nullptr;
  APLShell* shell_;
};

}  // namespace zelk
