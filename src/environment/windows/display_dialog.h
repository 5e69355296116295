// TAPLDisplayDlg: the modal dialog that lists the variables of the
// workspace and opens a display window for each name chosen.  A text
// window's display command runs it when no variable is selected, or when
// the selected one cannot be shown.
#pragma once

#include "environment/dialogs/name_list_dialog.h"

namespace zelk {

class TAPLDisplayDlg : public TAPLNameListDlg {
 public:
  static constexpr int16_t kViewId = 1025;

  // Built hidden, the list filled once from the shell's task.
  TAPLDisplayDlg(TComponent* owner, APLShell* shell);

 protected:
  bool Accepts(const std::vector<uint8_t>&) const override { return true; }
  bool NeedsValue() const override { return false; }
  Launch Open(APLShell& shell, const std::string& name) override;
};

}  // namespace zelk
