// Chart windows opened by ⎕CHART in the session: the arrays charted and
// refused, the series the window makes of them, the chart description, the
// Chart menu, and the chart saved, copied and printed.
#include "environment/windows/chart_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/apl_shell.h"
#include "components/charts/chart.h"
#include "components/dialogs/printer.h"
#include "components/graphics/graphic.h"
#include "environment/inspection/chart_data.h"
#include "environment/pdf_reading.h"
#include "environment/printing/printing.h"
#include "environment/session_test_support.h"
#include "platform/gfx/gfx_test_support.h"

namespace zelk::testing {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ChartWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.Ready());
  }
  // A chart window comes to the front: the session is brought back before
  // each line is typed into it.
  bool Enter(const std::string& line) {
    h.Window()->Select();
    h.RunUntil([] { return false; }, 0.05);
    return h.Enter(line);
  }
  std::vector<TAPLChart*> Charts() {
    std::vector<TAPLChart*> charts;
    for (TAPLShellWindow* window : h.frontEnd.FirstShell()->Windows())
      if (auto* chart = dynamic_cast<TAPLChart*>(window)) charts.push_back(chart);
    return charts;
  }
  TAPLChart* Last() {
    auto charts = Charts();
    return charts.empty() ? nullptr : charts.back();
  }
  std::vector<std::string> Captions(TAPLChart& window) {
    std::vector<std::string> captions;
    for (const auto& s : window.Chart()->Series()) captions.push_back(s->HasCaption ? s->Caption : "-");
    return captions;
  }
  SessionHarness h;
};

TEST_F(ChartWindows, ChartableArraysOpenAWindowEachAndTheOthersAreRefused) {
  // A refusal is a DOMAIN ERROR that says why (its reason begins so).
  struct Case {
    const char* line;
    const char* refusal;
  } cases[] = {
      {"⎕CHART 3 1 4 1 5", nullptr},
      {"⎕CHART 2 4⍴⍳8", nullptr},
      {"⎕CHART 1 3⍴7 8 9", nullptr},
      {"⎕CHART 3 1⍴7 8 9", nullptr},
      {"⎕CHART 2 2⍴1 0 1 1", nullptr},
      {"⎕CHART 2 3⍴'Jan' 'Feb' 'Mar' 10 20 30", nullptr},
      {"⎕CHART 3 2⍴10 'x' 20 'y' 30 'z'", nullptr},
      {"⎕CHART 5", "A chart shows a vector or a matrix of numbers"},
      {"⎕CHART ,5", "A chart needs at least 2 numbers"},
      {"⎕CHART ⍳0", "A chart needs at least 2 numbers"},
      {"⎕CHART 1 2⍴5 6", "A matrix of one row is charted with at least 3"},
      {"⎕CHART 1 1⍴5", "A matrix of one row is charted with at least 3"},
      {"⎕CHART 2 1⍴5 6", "A matrix of one column is charted with at"},
      {"⎕CHART 0 3⍴5", "A chart needs numbers to show"},
      {"⎕CHART 'chart'", "A chart shows numbers, or a nested matrix"},
      {"⎕CHART 'abc'", "A chart shows numbers, or a nested matrix"},
      {"⎕CHART 2 2 2⍴⍳8", "A chart shows a vector or a matrix, and"},
      {"⎕CHART (1 2)(3 4)", "A chart shows numbers, or a nested matrix"},
      {"⎕CHART 2 2⍴'a' 'b' 'c' 'd'", "A chart shows numbers, or a nested matrix"},
      {"⎕CHART 2 2⍴'a' 'b' 1 2", nullptr},
  };
  size_t open = 0;
  for (const Case& c : cases) {
    ASSERT_TRUE(Enter(c.line)) << c.line;
    if (c.refusal == nullptr) ++open;
    EXPECT_EQ(Charts().size(), open) << c.line;
  }
  const std::string text = h.Text();
  for (const Case& c : cases)
    if (c.refusal != nullptr)
      EXPECT_TRUE(Contains(text, std::string("      ") + c.line + "\nDOMAIN ERROR: " + c.refusal)) << c.line << "\n" << text;
  // A chart prints nothing (its result is shy).
  EXPECT_TRUE(Contains(text, "      ⎕CHART 3 1 4 1 5\n      ⎕CHART 2 4⍴⍳8\n")) << text;
  for (TAPLChart* chart : Charts()) EXPECT_TRUE(chart->IsVisible());
  EXPECT_TRUE(h.boxes.empty());
}

TEST_F(ChartWindows, AVariablesNameTitlesTheWindowAndNamesTheSeries) {
  // A 5 x 3 matrix whose first column counts evenly: series by columns,
  // the first column gives the x values, the series are named by their
  // columns.
  ASSERT_TRUE(Enter("M←5 3⍴1 10 7 2 20 3 3 30 9 4 40 1 5 50 6"));
  ASSERT_TRUE(Enter("⎕CHART M"));
  TAPLChart* w = Last();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetTitle(), "Chart CLEAR WS:M");
  EXPECT_FALSE(w->Data()->seriesByRows);
  EXPECT_EQ(w->Data()->xValuesMode, 1);
  EXPECT_EQ(Captions(*w), (std::vector<std::string>{"M[;2]", "M[;3]"}));
  EXPECT_TRUE(w->Chart()->Title.empty());
  EXPECT_EQ(w->Chart()->Series()[0]->XValues, (std::vector<double>{1, 2, 3, 4, 5}));
  EXPECT_EQ(w->Chart()->Series()[1]->Values, (std::vector<double>{7, 3, 9, 1, 6}));

  // The last column counts evenly, the first does not: the last gives x.
  ASSERT_TRUE(Enter("N←5 3⍴1 5 10 2 6 20 4 2 30 8 9 40 16 1 50"));
  ASSERT_TRUE(Enter("⎕IO←0"));
  ASSERT_TRUE(Enter("⎕CHART N"));
  w = Last();
  EXPECT_EQ(w->Data()->xValuesMode, 2);
  EXPECT_EQ(Captions(*w), (std::vector<std::string>{"N[;0]", "N[;1]"}));

  // Without x values the points stand at 0 1 2 ..., the chart rules'
  // implicit x values, whatever the index origin (a Series object's, whose
  // values read back from 1, stand at 1 2 3 ...).
  for (const char* origin : {"⎕IO←1", "⎕IO←0"}) {
    ASSERT_TRUE(Enter(origin));
    ASSERT_TRUE(Enter("V←3 1 4"));
    ASSERT_TRUE(Enter("⎕CHART V"));
    w = Last();
    ASSERT_EQ(w->Chart()->Series().size(), 1u) << origin;
    EXPECT_FALSE(w->Chart()->Series()[0]->HasXValues) << origin;
    EXPECT_EQ(w->Chart()->Series()[0]->FirstX, 0) << origin;
  }

  // The value of an expression has no name: the index part alone.
  ASSERT_TRUE(Enter("⎕CHART 3 4⍴5 1 4 2"));
  w = Last();
  EXPECT_EQ(w->GetTitle(), "Chart CLEAR WS:");
  EXPECT_EQ(Captions(*w), (std::vector<std::string>{"[0;]", "[1;]", "[2;]"}));
}

TEST_F(ChartWindows, TheChartDescriptionSetsTypeTitleDataAndNames) {
  ASSERT_TRUE(Enter("V←4 9 2 7"));
  ASSERT_TRUE(Enter("'Type = Pie' ⎕CHART V"));
  TAPLChart* w = Last();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Chart()->ChartType, chart_kind::kPie);
  EXPECT_EQ(Captions(*w), (std::vector<std::string>{"V[1]", "V[2]", "V[3]", "V[4]"}));
  EXPECT_EQ(w->Chart()->LegendPlacement, chart_placement::kNone);

  ASSERT_TRUE(Enter("('title=Rain  ' 'type=bar' 'data=cols' 'seriesname=North') ⎕CHART 4 2⍴3 1 4 1 5 9 2 6"));
  w = Last();
  EXPECT_EQ(w->GetTitle(), "Chart CLEAR WS:Rain  ");
  EXPECT_EQ(w->Chart()->ChartType, chart_kind::kBar);
  EXPECT_EQ(Captions(*w), (std::vector<std::string>{"North", "[;2]"}));

  // Options not recognised refuse the chart: no window opens.
  const size_t before = Charts().size();
  for (const char* line : {"'type=donut' ⎕CHART V", "'colour=red' ⎕CHART V", "'type' ⎕CHART V",
                           "(2 2⍴'ab') ⎕CHART V", "5 ⎕CHART V"}) {
    ASSERT_TRUE(Enter(line)) << line;
    EXPECT_EQ(Charts().size(), before) << line;
  }
  EXPECT_TRUE(Contains(h.Text(), "      'type=donut' ⎕CHART V\nDOMAIN ERROR\n")) << h.Text();
  EXPECT_TRUE(Contains(h.Text(), "      (2 2⍴'ab') ⎕CHART V\nRANK ERROR\n")) << h.Text();
}

TEST_F(ChartWindows, TheChartMenuChangesSeriesTypeAndScales) {
  ASSERT_TRUE(Enter("M←3 3⍴1 2 3 4 5 6 7 8 10"));
  ASSERT_TRUE(Enter("⎕CHART M"));
  TAPLChart* w = Last();
  ASSERT_NE(w, nullptr);
  auto status = [&](int32_t command) {
    CommandStatus s;
    w->FindCommandStatus(command, s);
    return s;
  };
  // A square matrix: series by columns; Pie is grey for a 3 x 3 matrix.
  EXPECT_TRUE(status(chart_command::kColumns).mark != 0);
  EXPECT_FALSE(status(chart_command::kPie).enabled);
  EXPECT_EQ(status(chart_command::kFirst).name, "First Column");
  EXPECT_TRUE(w->ObeyCommand(chart_command::kRows, nullptr));
  EXPECT_TRUE(w->Data()->seriesByRows);
  EXPECT_EQ(status(chart_command::kFirst).name, "First Row");
  EXPECT_TRUE(w->ObeyCommand(chart_command::kImplicit, nullptr));
  EXPECT_EQ(w->Chart()->Series().size(), 3u);
  EXPECT_TRUE(w->ObeyCommand(chart_command::kBar, nullptr));
  EXPECT_EQ(w->Chart()->ChartType, chart_kind::kBar);
  EXPECT_FALSE(status(chart_command::kYLog).enabled);
  EXPECT_TRUE(w->ObeyCommand(chart_command::kLine, nullptr));
  EXPECT_TRUE(status(chart_command::kYLog).enabled);
  EXPECT_TRUE(w->ObeyCommand(chart_command::kYLog, nullptr));
  EXPECT_TRUE(w->Chart()->YLogScale);
  EXPECT_TRUE(status(chart_command::kYLog).mark != 0);

  // A vector enters and leaves pie mode, which grey the layout items.
  ASSERT_TRUE(Enter("⎕CHART 5 3 2"));
  w = Last();
  EXPECT_TRUE(status(chart_command::kPie).enabled);
  EXPECT_TRUE(w->ObeyCommand(chart_command::kPie, nullptr));
  EXPECT_EQ(w->Chart()->Series().size(), 3u);
  EXPECT_FALSE(status(chart_command::kRows).enabled);
  EXPECT_TRUE(status(chart_command::kPie).mark != 0);
  EXPECT_TRUE(w->ObeyCommand(chart_command::kScatter, nullptr));
  EXPECT_FALSE(w->Data()->pieMode);
  EXPECT_EQ(w->Chart()->Series().size(), 1u);
  EXPECT_EQ(w->Chart()->ChartType, chart_kind::kScatter);

  // Close takes the window out of the shell.
  const size_t before = Charts().size();
  EXPECT_TRUE(w->ObeyCommand(chart_command::kClose, nullptr));
  ASSERT_TRUE(h.RunUntil([&] { return Charts().size() == before - 1; }));
}

TEST_F(ChartWindows, TheChartSavesCopiesAndPrints) {
  ASSERT_TRUE(Enter("SALES←2 4⍴'North' 'South' 'East' 'West' 12 30 18 7"));
  ASSERT_TRUE(Enter("'title=Sales by region' ⎕CHART SALES"));
  TAPLChart* w = Last();
  ASSERT_NE(w, nullptr);
  h.RunUntil([] { return false; }, 0.2);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zelk_chart_window_test";
  std::filesystem::create_directories(dir);
  // A PNG of the window's size, a picture file.
  const std::string png = (dir / "sales.png").string();
  ASSERT_EQ(w->SaveChartFile(png), 0);
  std::unique_ptr<gfx::Bitmap> read;
  ASSERT_TRUE(gfx::testing::ReadPng(png, read));
  EXPECT_EQ(read->Width(), w->Chart()->GetClientWidth());
  EXPECT_EQ(read->Height(), w->Chart()->GetClientHeight());
  ASSERT_EQ(w->SaveChartFile((dir / "sales.pict").string()), 0);
  EXPECT_GT(std::filesystem::file_size(dir / "sales.pict"), 512u);
  EXPECT_NE(w->SaveChartFile((dir / "none" / "x.png").string()), 0);

  // Copy puts a picture on the clipboard.
  std::optional<std::vector<uint8_t>> copied;
  const ClipboardAccess saved = Clipboard();
  ClipboardAccess recording = saved;
  recording.clear = [] {};
  recording.put = [&](uint32_t, std::vector<uint8_t> data) { copied = std::move(data); };
  SetClipboardAccess(recording);
  EXPECT_TRUE(w->ObeyCommand(chart_command::kCopy, nullptr));
  SetClipboardAccess(saved);
  ASSERT_TRUE(copied.has_value());
  EXPECT_GT(copied->size(), 100u);

  // Printed into a PDF: one page with the title and the labels.
  const TPrintSpecification keep = AppPrintSpec();
  AppPrintSpec() = TPrintSpecification{};
  AppPrintSpec().settings.pdfPath = (dir / "sales.pdf").string();
  ReleasePrinter();
  EXPECT_EQ(w->PrintChartPage(), "");
  AppPrintSpec() = keep;
  const std::string text = test::PdfText((dir / "sales.pdf").string());
  EXPECT_TRUE(Contains(text, "Sales by region")) << text;
  EXPECT_TRUE(Contains(text, "North")) << text;
  EXPECT_TRUE(Contains(text, "West")) << text;
  // Printing leaves the chart's margins as they were.
  EXPECT_EQ(w->Chart()->MarginLeft, 16);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zelk::testing
