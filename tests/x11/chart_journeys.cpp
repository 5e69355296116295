// A chart window on a real X server: ⎕CHART typed in the session opens a
// chart window in front of it, the window is resized (the chart is drawn
// again at the new size) and closed with its close box, after which the
// session takes the keys again.  Its Save As writes the format the name
// typed asks for, or says why it cannot and writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "x11/journey.h"

namespace zelk::journey {
namespace {

TEST(ChartJourney, QuadChartOpensAChartInFrontThatResizesAndCloses) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("RAIN←2 6⍴80 60 55 40 30 20 50 45 50 35 25 15");
  ASSERT_TRUE(app.WaitForSessionText("15\n      "));
  app.TypeLine("⎕CHART RAIN");
  ASSERT_TRUE(app.WaitForWindow("Chart ", 8000)) << app.ActiveTitle();
  ASSERT_TRUE(app.WaitForActive("Chart ")) << app.ActiveTitle();
  std::optional<WindowRow> chart = app.FindWindow("Chart ");
  ASSERT_TRUE(chart);
  EXPECT_NE(chart->title.find("RAIN"), std::string::npos) << chart->title;
  app.Screenshot("opened");

  const std::string id = std::to_string(chart->handle);
  ASSERT_EQ(RunTool({"xdotool", "windowsize", id, "360", "260"}), 0);
  EXPECT_TRUE(app.WaitFor([&] {
    chart = app.FindWindow("Chart ");
    return chart && chart->bounds.Width() == 360;
  }, 5000));
  app.Screenshot("small");
  ASSERT_EQ(RunTool({"xdotool", "windowsize", id, "760", "520"}), 0);
  EXPECT_TRUE(app.WaitFor([&] {
    chart = app.FindWindow("Chart ");
    return chart && chart->bounds.Width() == 760;
  }, 5000));
  app.Screenshot("large");

  ASSERT_TRUE(app.CloseBox("Chart "));
  ASSERT_TRUE(app.WaitForNoWindow("Chart ")) << app.ActiveTitle();
  ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
  app.TypeLine("1+1");
  EXPECT_TRUE(app.WaitForSessionText("      1+1\n2\n"));
  EXPECT_TRUE(app.Running()) << app.Errors();
}

namespace fs = std::filesystem;

// The file of that name anywhere under the application's home; empty for
// none.
std::string FileNamed(App& app, const std::string& name) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(app.Home(), error), end; it != end; it.increment(error)) {
    if (error) break;
    if (it->is_regular_file(error) && it->path().filename() == name) return it->path().string();
  }
  return {};
}

// Save As from the chart window: a name asking for JPEG is refused with
// the reason (no file), a name asking for PNG is written as PNG.
TEST(ChartJourney, SaveAsWritesTheFormatTheNameAsksForOrSaysWhyNot) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("RAIN←2 6⍴80 60 55 40 30 20 50 45 50 35 25 15");
  ASSERT_TRUE(app.WaitForSessionText("15\n      "));
  app.TypeLine("⎕CHART RAIN");
  ASSERT_TRUE(app.WaitForActive("Chart ", 8000)) << app.ActiveTitle();
  ASSERT_TRUE(app.ChooseMenu("File", "Save As"));
  ASSERT_TRUE(app.WaitForActive("Save")) << app.ActiveTitle();
  app.Key("ctrl+a");
  app.Type("dlg.jpg");
  app.Key("Return");
  ASSERT_TRUE(app.WaitForActive("Error")) << app.ActiveTitle();
  app.Screenshot("refused-jpeg");
  app.Key("Return");
  ASSERT_TRUE(app.WaitForActive("Chart ")) << app.ActiveTitle();
  EXPECT_EQ(FileNamed(app, "dlg.jpg"), "");

  ASSERT_TRUE(app.ChooseMenu("File", "Save As"));
  ASSERT_TRUE(app.WaitForActive("Save")) << app.ActiveTitle();
  app.Key("ctrl+a");
  app.Type("dlg.png");
  app.Key("Return");
  ASSERT_TRUE(app.WaitForActive("Chart ")) << app.ActiveTitle();
  std::string png;
  ASSERT_TRUE(app.WaitFor([&] { return !(png = FileNamed(app, "dlg.png")).empty(); }));
  std::ifstream in(png, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1A\n");
  EXPECT_TRUE(app.Running()) << app.Errors();
}

}  // namespace
}  // namespace zelk::journey
