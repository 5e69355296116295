// The chart dialog: the workspace's chartable variables; a chart window
// for each one chosen.
#include "environment/windows/chart_dialog.h"

#include "app/chartable_arrays.h"
#include "environment/windows/chart_window.h"

namespace zelk {

TAPLChartDlg::TAPLChartDlg(TComponent* owner, APLShell* shell) : TAPLNameListDlg(owner, shell, kViewId) {
  FillList();
}

bool TAPLChartDlg::Accepts(const std::vector<uint8_t>& value) const {
  return IsChartableArray(value.data(), value.size());
}

TAPLNameListDlg::Launch TAPLChartDlg::Open(APLShell& shell, const std::string& name) {
  switch (OpenChartWindow(shell, name, "Cannot chart variable")) {
    case ChartLaunch::kShown: return Launch::kShown;
    case ChartLaunch::kNotMade: return Launch::kNotMade;
    case ChartLaunch::kRefused: break;
  }
  return Launch::kRefused;
}

}  // namespace zelk
