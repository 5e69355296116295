// The display dialog: every variable of the workspace; a display window
// for each one chosen.
#include "environment/windows/display_dialog.h"

#include "environment/windows/display_window.h"

namespace zelk {

TAPLDisplayDlg::TAPLDisplayDlg(TComponent* owner, APLShell* shell) : TAPLNameListDlg(owner, shell, kViewId) {
  FillList();
}

TAPLNameListDlg::Launch TAPLDisplayDlg::Open(APLShell& shell, const std::string& name) {
  switch (OpenDisplayWindow(shell, name, "Cannot display variable")) {
    case DisplayLaunch::kShown: return Launch::kShown;
    case DisplayLaunch::kNotMade: return Launch::kNotMade;
    case DisplayLaunch::kRefused: break;
  }
  return Launch::kRefused;
}

}  // namespace zelk
