// TAPLChartDlg: the modal dialog that lists the chartable variables of the
// workspace and opens a chart window for each name chosen.  A text
// window's chart command runs it when no variable is selected, or when the
// selected one cannot be charted.
#pragma once

#include <cstdint>

#include "environment/std_dialog.h"

namespace zelk {

class APLShell;
class TListBox;

class TAPLChartDlg : public TAPLStdDialog {
 public:
  static constexpr int16_t kViewId = 1033;
  static constexpr PaneIDT kNoteLabelPane = 5004;
  static constexpr PaneIDT kNameListPane = 5006;

  // Built hidden, the list filled once from the shell's task; OK stays
  // disabled until a name is selected.
  TAPLChartDlg(TComponent* owner, APLShell* shell);

  // OK is enabled exactly while a row is selected.
  void UpdateOKButton();
  // A chart window for each selected row, cascading from the watch
  // windows' default place; the default is set back afterwards.
  void OKClick(TObject* sender) override;

  TListBox* List() const { return list_; }

 private:
  void FindControls();
  void FillList();

  struct Handlers : TObject {
    TAPLChartDlg* dialog = nullptr;
    void ListClicked(TObject*) { dialog->UpdateOKButton(); }
  } handlers_;

  TListBox* list_ = nullptr;
  APLShell* shell_;
};

}  // namespace zelk
