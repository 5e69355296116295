// TAPLChart: a window that draws a chart of an APL array.  It keeps its own
// copy of the array, decides how the array is cut into series (the rows or
// the columns; a row or column of x values), and lets the user change that,
// the chart type and the scales from its Chart menu.  The chart saves as a
// PNG or picture file, copies and prints.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell_window.h"

namespace zelk {

class APLShell;
class ChartData;
class MChart;
class WorkspaceInspector;

namespace chart_command {
constexpr int32_t kSaveAs = 15700, kPageSetup = 15701, kPrint = 15702, kClose = 15703, kCopy = 15800,
                  kRows = 15900, kColumns = 15901, kFirst = 16000, kLast = 16001, kImplicit = 16002,
                  kLine = 16100, kScatter = 16101, kArea = 16102, kStair = 16103, kBar = 16104,
                  kHorizontalBar = 16105, kPie = 16106, kXLinear = 16200, kXLog = 16201, kYLinear = 16300,
                  kYLog = 16301;
}

class TAPLChart : public TAPLShellWindow {
 public:
  static constexpr int16_t kView = 1032;

  // Hidden, without a chart, outside any shell.
  explicit TAPLChart(TComponent* owner);
  ~TAPLChart() override;

  // The environment's openers: the variable of that name (host
  // characters; looked up through the inspector when symbol is 0).  0, or
  // 12 not a chartable variable, 24 runtime mode, 28 no such name, 68 out
  // of memory.
  WorkspaceInspector* inspector = nullptr;
  int ShowVariable(const std::string& name, intptr_t symbol);
  // ⎕CHART: the value (an exchange array), the chart description (null for
  // none) and the variable's name (host characters, empty for none).  On
  // a result other than 0 the window stays hidden and the caller frees it.
  int ChartValue(const uint8_t* value, uint64_t bytes, const uint8_t* description, uint64_t descriptionBytes,
                 const std::string& name);

  void HandleSessionMessage(int message, intptr_t argument1, intptr_t argument2) override;
  bool ObeyCommand(CommandT command, void* parameter) override;
  void FindCommandStatus(CommandT command, CommandStatus& status) override;

  // Writes the chart to a file in the format its name asks for (a name
  // without an extension: a picture file when `picture`, else a PNG file).
  // 0, or 68 when it cannot be written, with the cause in `failure`.
  int SaveChartFile(const std::string& path, bool picture = false, std::string* failure = nullptr);
  // Prints the chart on one page within the margins of the settings:
  // empty when done, else what went wrong.
  std::string PrintChartPage();

  MChart* Chart() const { return chart_; }
  ChartData* Data() const { return data_.get(); }

 private:
  void SaveAsPicture();
  void PrintChart();
  void Rebuild();
  void Redraw();

  MChart* chart_ = nullptr;
  std::unique_ptr<ChartData> data_;
};

// How a chart window's launch ended.
enum class ChartLaunch {
  kShown,    // the window shows the variable
  kNotMade,  // the window could not be made (reported with the given text)
  kRefused,  // the window could not chart the name and is gone
};

// Opens a chart window of the shell on a variable (host name, looked up
// afresh).  A window that cannot be made is reported with
// `creationFailure`; one that refuses the name is deleted silently.
ChartLaunch OpenChartWindow(APLShell& shell, const std::string& name, const char* creationFailure);

// Installs the chart request of ⎕CHART into the front end.
class FrontEnd;
void InstallChartWindows(FrontEnd& frontEnd);

}  // namespace zelk
