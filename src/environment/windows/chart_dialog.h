// TAPLChartDlg: the modal dialog that lists the chartable variables of the
// workspace and opens a chart window for each name chosen.  A text
// window's chart command runs it when no variable is selected, or when the
// selected one cannot be charted.
#pragma once

#include "environment/dialogs/name_list_dialog.h"

namespace zelk {

class TAPLChartDlg : public TAPLNameListDlg {
 public:
  static constexpr int16_t kViewId = 1033;

  // Built hidden, the list filled once from the shell's task.
  TAPLChartDlg(TComponent* owner, APLShell* shell);

 protected:
  bool Accepts(const std::vector<uint8_t>& value) const override;
  bool NeedsValue() const override { return true; }
  Launch Open(APLShell& shell, const std::string& name) override;
};

}  // namespace zelk
