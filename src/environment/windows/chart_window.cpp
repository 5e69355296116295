// The chart window: a chart of a copy of an APL array, its Chart menu, and
// its files, clipboard and printing.
#include "environment/windows/chart_window.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/chartable_arrays.h"
#include "app/front_end.h"
#include "components/charts/chart.h"
#include "components/dialogs/file_dialogs.h"
#include "components/dialogs/printer.h"
#include "environment/dialogs/reported_making.h"
#include "environment/inspection/chart_data.h"
#include "environment/inspection/workspace_inspector.h"
#include "environment/printing/printing.h"
#include "environment/windows/watch_window.h"
#include "host/exchange/char_translation.h"
#include "host/resources/exception.h"

namespace zelk {

namespace {

namespace code {
constexpr int kDone = 0, kDomain = 12, kNonce = 24, kValue = 28, kNoMemory = 68;
}
constexpr uint16_t kCheckMark = 0x12;
constexpr size_t kLongestName = 51;
constexpr char kChartFont[] = "ZELK Mac";

// The smallest value of a series' values, open, high and low values.
bool SmallestOf(const ChartSeries& s, bool xValues, double& smallest) {
  double lo, hi;
  const int result = xValues ? ChartSeriesXRange(s, lo, hi) : ChartSeriesYRange(s, lo, hi);
  smallest = lo;
  return result == 0 && lo <= hi;
}

}  // namespace

TAPLChart::TAPLChart(TComponent* owner) : TAPLShellWindow(owner, kView, window_kind::kChart) {
  PlaceAtWatchWindowDefault(*this);
}

TAPLChart::~TAPLChart() = default;

int TAPLChart::ShowVariable(const std::string& name, intptr_t symbol) {
  FrontEnd* frontEnd = FrontEnd::Current();
  if (frontEnd && frontEnd->runtimeMode) return code::kNonce;
  if (name.empty() || name[0] == '\0') return code::kDomain;
  if (inspector == nullptr) return code::kNoMemory;
  try {
    if (symbol == 0) {
      const std::string lookup = name.substr(0, std::min<size_t>(name.find(' '), 100));
      symbol = inspector->LookupSymbol(HostToInternalString(lookup));
      if (symbol == 0) return code::kValue;
    }
    if ((inspector->NameClass(symbol) & 0x7F) != 3) return code::kDomain;
    std::vector<uint8_t> value;
    if (!inspector->VariableValue(symbol, value)) return code::kDomain;
    return ChartValue(value.data(), value.size(), nullptr, 0, name);
  } catch (const std::bad_alloc&) {
    return code::kNoMemory;
  } catch (const LException&) {
    return code::kNoMemory;
  }
}

int TAPLChart::ChartValue(const uint8_t* value, uint64_t bytes, const uint8_t* description, uint64_t descriptionBytes,
                          const std::string& name) {
  if (!IsChartableArray(value, bytes)) return code::kDomain;
  try {
    if (!chart_) {
      chart_ = new MChart(this);
      chart_->ParentControl.Set(this);
      chart_->Align.Set(align::kClient);
    }
    const uint32_t length = uint32_t(value[4]) | uint32_t(value[5]) << 8 | uint32_t(value[6]) << 16 |
                            uint32_t(value[7]) << 24;
    const int origin = task ? task->GetIndexOrigin() : 1;
    data_ = std::make_unique<ChartData>(std::vector<uint8_t>(value, value + std::min<uint64_t>(length, bytes)),
                                        name.substr(0, kLongestName), origin);
    data_->AnalyseLayout(*chart_);
    if (const int result = data_->ApplyOptions(*chart_, description, descriptionBytes, 0)) return result;
    data_->BuildSeries(*chart_);
    if (const int result = data_->ApplyOptions(*chart_, description, descriptionBytes, 1)) return result;
    chart_->TitleFont = std::make_unique<TFont>();
    chart_->TitleFont->Assign(chart_->Font);
    chart_->TitleFont->SetName(kChartFont);
    chart_->TitleFont->SetStyle(1);
    chart_->LegendFont = std::make_unique<TFont>();
    chart_->LegendFont->Assign(chart_->Font);
    chart_->LegendFont->SetName(kChartFont);
    chart_->LegendSizeRatio = 0.05;
  } catch (const std::bad_alloc&) {
    return code::kNoMemory;
  } catch (const LException&) {
    return code::kNoMemory;
  }
  if (shell) shell->AddWindow(this);
  HandleSessionMessage(session_message::kWorkspaceRenamed, 0, 0);
  chart_->BackColour = 0xFFFFFF;
  chart_->GridColour = 0xC0C0C0;
  chart_->Border = false;
  const int32_t type = chart_->ChartType;
  if (type != chart_kind::kBar && type != chart_kind::kHorizBar && type != chart_kind::kPie)
    chart_->Style |= chart_style::kXMajorGrid | chart_style::kYMajorGrid;
  Show();
  return code::kDone;
}

void TAPLChart::HandleSessionMessage(int message, intptr_t argument1, intptr_t argument2) {
  if (message != session_message::kWorkspaceRenamed) {
    TAPLShellWindow::HandleSessionMessage(message, argument1, argument2);
    return;
  }
  if (IsShuttingDown()) return;
  const std::string workspace = task ? task->GetWorkspaceName() : std::string();
  const std::string& title = data_ && !data_->ChartTitle().empty() ? data_->ChartTitle()
                             : data_                               ? data_->VariableName()
                                                                   : std::string();
  SetTitle("Chart " + workspace + ":" + title);
}

void TAPLChart::Rebuild() {
  if (chart_ && data_) data_->BuildSeries(*chart_);
}

void TAPLChart::Redraw() {
  if (chart_) chart_->Refresh();
}

bool TAPLChart::ObeyCommand(CommandT command, void* parameter) {
  using namespace chart_command;
  if (command < kSaveAs || command > kYLog || (command > kCopy && command < kRows))
    return TAPLShellWindow::ObeyCommand(command, parameter);
  if (command == kClose) {
    Close();
    return true;
  }
  if (command == kPageSetup) {
    if (FrontEnd* frontEnd = task ? &task->GetFrontEnd() : FrontEnd::Current()) DoPageSetup(*frontEnd);
    return true;
  }
  if (!chart_ || !data_) return true;
  auto leavePie = [&] {
    if (!data_->pieMode) return;
    data_->pieMode = false;
    chart_->LegendPlacement = chart_placement::kTop;
    chart_->Style &= ~(chart_style::kPieCaption | chart_style::kPieValue);
    Rebuild();
  };
  auto type = [&](int32_t kind, bool grids) {
    leavePie();
    SetChartType(*chart_, kind, grids);
  };
  switch (command) {
    case kSaveAs: SaveAsPicture(); return true;
    case kPrint: PrintChart(); return true;
    case kCopy: chart_->CopyToClipboard(); return true;
    case kRows: data_->seriesByRows = true; Rebuild(); break;
    case kColumns: data_->seriesByRows = false; Rebuild(); break;
    case kFirst: data_->xValuesMode = 1; Rebuild(); break;
    case kLast: data_->xValuesMode = 2; Rebuild(); break;
    case kImplicit: data_->xValuesMode = 0; Rebuild(); break;
    case kLine: type(chart_kind::kLine, true); break;
    case kScatter: type(chart_kind::kScatter, true); break;
    case kArea: type(chart_kind::kArea, true); break;
    case kStair: type(chart_kind::kStair, true); break;
    case kBar: type(chart_kind::kBar, false); break;
    case kHorizontalBar: type(chart_kind::kHorizBar, false); break;
    case kPie:
      if (!data_->pieMode) {
        data_->pieMode = true;
        Rebuild();
      }
      SetChartType(*chart_, chart_kind::kPie, false);
      break;
    case kXLinear: chart_->XLogScale = false; break;
    case kXLog: chart_->XLogScale = true; break;
    case kYLinear: chart_->YLogScale = false; break;
    case kYLog: chart_->YLogScale = true; break;
    default: return true;
  }
  Redraw();
  return true;
}

void TAPLChart::FindCommandStatus(CommandT command, CommandStatus& status) {
  using namespace chart_command;
  if (command < kSaveAs || command > kYLog || (command > kCopy && command < kRows)) {
    TAPLShellWindow::FindCommandStatus(command, status);
    return;
  }
  status = CommandStatus{};
  if (command == kClose || command == kPageSetup) {
    status.enabled = true;
    return;
  }
  if (!chart_ || !data_) return;
  if (command == kSaveAs || command == kCopy) {
    status.enabled = true;
    return;
  }
  if (command == kPrint) {
    status.enabled = !IsPrinterInUse();
    return;
  }
  const ChartData& d = *data_;
  MChart& chart = *chart_;
  auto check = [&](bool on) {
    status.uses_mark = true;
    status.mark = on ? kCheckMark : 0;
  };
  if (d.pieMode) {
    status.enabled = command >= kLine && command <= kPie;
    check(command == kPie);
    return;
  }
  const bool bars = chart.ChartType == chart_kind::kBar || chart.ChartType == chart_kind::kHorizBar;
  if (bars) chart.XLogScale = chart.YLogScale = false;
  const ChartSeries* first = chart.Series().empty() ? nullptr : chart.Series().front().get();
  double smallest = 0;
  switch (command) {
    case kRows:
      status.enabled = d.columns > 1;
      check(d.seriesByRows);
      return;
    case kColumns:
      status.enabled = d.rows > 1;
      check(!d.seriesByRows);
      return;
    case kFirst:
    case kLast: {
      status.enabled = d.seriesByRows ? d.rows > 1 : d.columns > 1;
      const bool first_ = command == kFirst;
      status.name = std::string(first_ ? "First " : "Last ") + (d.seriesByRows ? "Row" : "Column");
      check(d.xValuesMode == (first_ ? 1 : 2));
      return;
    }
    case kImplicit:
      status.enabled = true;
      check(d.xValuesMode == 0);
      return;
    case kPie:
      status.enabled = d.IsNested() || d.rows == 1 || d.columns == 1;
      check(false);
      return;
    case kXLinear: status.enabled = true; check(!chart.XLogScale); return;
    case kYLinear: status.enabled = true; check(!chart.YLogScale); return;
    case kXLog:
      status.enabled = !bars && first && SmallestOf(*first, true, smallest) && smallest > 0;
      check(chart.XLogScale);
      return;
    case kYLog:
      status.enabled = !bars && first && SmallestOf(*first, false, smallest) && smallest > 0;
      check(chart.YLogScale);
      return;
    default: {
      status.enabled = true;
      int32_t shown = chart_kind::kLine;
      switch (chart.ChartType) {
        case chart_kind::kScatter: shown = kScatter; break;
        case chart_kind::kBar: shown = kBar; break;
        case chart_kind::kStair: shown = kStair; break;
        case chart_kind::kArea: shown = kArea; break;
        case chart_kind::kHorizBar: shown = kHorizontalBar; break;
        default: shown = kLine; break;
      }
      check(command == shown);
      return;
    }
  }
}

int TAPLChart::SaveChartFile(const std::string& path, bool picture, std::string* failure) {
  if (!chart_) return code::kNoMemory;
  return chart_->SaveToFile(path, picture ? 0 : 2, failure);
}

void TAPLChart::SaveAsPicture() {
  TSaveDialog dialog;
  dialog.Filter = "PNG files|PNG;*.png|PICT files|PICT;*.pict";
  dialog.DefaultExt = "png";
  dialog.FileName = "Untitled.png";
  if (!dialog.Execute()) return;
  const std::string path = PosixFromColon(dialog.FileName.ToStdString());
  FrontEnd* frontEnd = task ? &task->GetFrontEnd() : FrontEnd::Current();
  // The format its name asks for; a name without an extension, the one
  // the dialog's Format names.
  std::string failure;
  if (path.empty()) {
    failure = "the name is no path this system can use";
  } else if (SaveChartFile(path, dialog.FilterIndex == 2, &failure) == code::kDone) {
    return;
  }
  if (frontEnd)
    frontEnd->MessageBox("The chart could not be saved as " + (path.empty() ? dialog.FileName.ToStdString() : path) +
                             (failure.empty() ? std::string() : ": " + failure),
                         "Error", msgbox::kError);
}

std::string TAPLChart::PrintChartPage() {
  if (!chart_) return "There is no chart to print";
  FrontEnd* frontEnd = task ? &task->GetFrontEnd() : FrontEnd::Current();
  const SettingsBlock* settings = frontEnd ? &frontEnd->settings.block : nullptr;
  auto points = [&](int32_t margin) { return ThousandthsToPoints(MarginToThousandths(margin)); };
  const int32_t marginLeft = points(settings ? settings->print_margin_left : 2540);
  const int32_t marginRight = points(settings ? settings->print_margin_right : 2540);
  const int32_t marginTop = points(settings ? settings->print_margin_top : 2540);
  const int32_t marginBottom = points(settings ? settings->print_margin_bottom : 2540);
  TPrinter& printer = Printer();
  if (std::string failure = BeginPrintJob(printer, GetTitle().empty() ? "Chart" : GetTitle()); !failure.empty())
    return failure;
  const PageFormat& format = AppPrintSpec().pageFormat;
  const gfx::Rect paper = format.PaperRect();
  const gfx::Rect printable = format.PageRect();
  // Margins measured from the paper's edge, within the printable page.
  const int32_t left = std::max(0, marginLeft - (printable.left - paper.left));
  const int32_t top = std::max(0, marginTop - (printable.top - paper.top));
  const int32_t right = marginRight, bottom = marginBottom;
  int32_t width = (printable.right - printable.left) - left - right;
  int32_t height = (printable.bottom - printable.top) - top - bottom;
  const int32_t cw = std::max<int32_t>(1, chart_->GetClientWidth()), ch = std::max<int32_t>(1, chart_->GetClientHeight());
  const double a = double(cw) / ch;
  if (height > 0 && a <= double(width) / height) width = int32_t(height * a);
  else height = int32_t(width / a);
  std::string failure;
  if (width > 0 && height > 0) {
    TCanvas& canvas = *printer.Canvas();
    const int32_t keep[4] = {chart_->MarginLeft, chart_->MarginRight, chart_->MarginTop, chart_->MarginBottom};
    chart_->MarginLeft += left;
    chart_->MarginTop += top;
    chart_->MarginRight += right;
    chart_->MarginBottom += bottom;
    const int32_t surfaceW = width + left + right, surfaceH = height + top + bottom;
    try {
      canvas.Pen()->SetStyle(chart_->Border ? 0 : 5);
      canvas.Brush()->SetColor(chart_->BackColour);
      canvas.Brush()->SetStyle(0);
      canvas.Rectangle(left, top, surfaceW - right, surfaceH - bottom);
      chart_->DrawChart(canvas, surfaceH, surfaceW, chart_->MarginTop, chart_->MarginBottom, chart_->MarginLeft,
                        chart_->MarginRight);
    } catch (...) {
      failure = "Printing failed";
    }
    chart_->MarginLeft = keep[0];
    chart_->MarginRight = keep[1];
    chart_->MarginTop = keep[2];
    chart_->MarginBottom = keep[3];
  }
  try {
    if (failure.empty()) printer.EndDoc();
    else printer.Abort();
  } catch (const LException& e) {
    return "Printing failed (error " + std::to_string(e.Code()) + ")";
  }
  return failure.empty() ? printer.LastError() : failure;
}

void TAPLChart::PrintChart() {
  FrontEnd* frontEnd = task ? &task->GetFrontEnd() : FrontEnd::Current();
  if (!AcquirePrinter()) return;  // the printer is busy: nothing is printed
  struct Release {
    ~Release() { ReleasePrinter(); }
  } release;
  TPrintDialog dialog;
  if (!dialog.Execute()) return;
  const std::string failure = PrintChartPage();
  if (!failure.empty() && frontEnd) frontEnd->MessageBox(failure, "Error", msgbox::kError);
  if (failure.empty() && frontEnd) TellWherePagesWent(*frontEnd);
}

ChartLaunch OpenChartWindow(APLShell& shell, const std::string& name, const char* creationFailure) {
  FrontEnd* frontEnd = shell.task ? &shell.task->GetFrontEnd() : FrontEnd::Current();
  TAPLChart* chart = MakeOrReport<TAPLChart>(frontEnd, creationFailure, [&] { return new TAPLChart(shell.sessionWindow); });
  if (chart == nullptr) return ChartLaunch::kNotMade;
  std::unique_ptr<WorkspaceInspector> inspector = MakeWorkspaceInspector(shell.task);
  chart->shell = &shell;
  chart->task = shell.task;
  chart->inspector = inspector.get();
  const int result = chart->ShowVariable(name, 0);
  chart->inspector = nullptr;
  if (result == 0) return ChartLaunch::kShown;
  delete chart;
  return ChartLaunch::kRefused;
}

namespace {

int OpenChartForRequest(APLTask& task) {
  APLShell* shell = task.shell;
  if (!shell || !shell->sessionWindow) return code::kNoMemory;
  TAPLChart* chart = MakeOrReport<TAPLChart>(&task.GetFrontEnd(), "Can't create chart window",
                                             [&] { return new TAPLChart(shell->sessionWindow); });
  if (chart == nullptr) return code::kNoMemory;
  chart->shell = shell;
  chart->task = &task;
  // The title is the program's: a server session's says whose it is.
  chart->MarkTitle();
  const std::vector<uint8_t>& description = task.chartRequestDescription;
  const int result = chart->ChartValue(task.chartRequestData.data(), task.chartRequestData.size(),
                                       description.empty() ? nullptr : description.data(), description.size(),
                                       task.chartRequestName);
  if (result != 0) delete chart;
  return result;
}

}  // namespace

void InstallChartWindows(FrontEnd& frontEnd) { frontEnd.chartRequest = OpenChartForRequest; }

}  // namespace zelk
