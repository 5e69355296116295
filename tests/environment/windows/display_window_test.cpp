// Display windows: a variable's display form shown, titled and joined to
// the shell; the names and kinds refused with their codes (the window then
// stays hidden and outside the shell).
#include "environment/windows/display_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "app/apl_shell.h"
#include "app/app_test_support.h"
#include "components/text/apl_rich_edit.h"
#include "environment/fake_inspector.h"
#include "environment/windows/shell_text.h"
#include "host/exchange/char_translation.h"

namespace zelk::testing {
namespace {

DisplayMatrix Matrix(const std::vector<std::string>& hostRows) {
  DisplayMatrix m;
  m.rows = uint32_t(hostRows.size());
  m.columns = hostRows.empty() ? 0 : uint32_t(hostRows[0].size());
  for (const std::string& row : hostRows) {
    const std::string internal = HostToInternalString(row);
    m.cells.insert(m.cells.end(), internal.begin(), internal.end());
  }
  return m;
}

class DisplayWindows : public ::testing::Test {
 public:
  void SetUp() override {
    RegisterEnvironmentClasses();
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }));
    fake.names["X"] = {1, 3, 0, Matrix({"1 2 3", "4 5 6"})};
    fake.names["QUAD"] = {2, 5, 0, Matrix({"80"})};
    fake.names["F"] = {3, 2, 0, {}};
    fake.names["BIG"] = {4, 3, 4, {}};
    fake.names["EMPTY"] = {5, 3, 0, {}};
    fake.names[std::string(60, 'V')] = {6, 3, 0, Matrix({"7"})};
  }
  // Opens a window as an opener does: the window is deleted on failure.
  int Show(const std::string& name, intptr_t symbol, TAPLDisplay** shown = nullptr) {
    auto* window = new TAPLDisplay(h.Session());
    window->shell = h.frontEnd.FirstShell();
    window->inspector = &fake;
    const int result = window->ShowVariable(name, symbol);
    if (result != 0) {
      EXPECT_FALSE(window->IsVisible());
      const auto& listed = h.frontEnd.FirstShell()->Windows();
      EXPECT_EQ(std::find(listed.begin(), listed.end(), window), listed.end());
      delete window;
    } else if (shown) {
      *shown = window;
    }
    return result;
  }
  AppHarness h;
  FakeInspector fake;
};

TEST_F(DisplayWindows, ShowTheDisplayFormTitledAndInTheShell) {
  TAPLDisplay* window = nullptr;
  ASSERT_EQ(Show("X", 0, &window), 0);
  EXPECT_EQ(window->TextPane()->CopyText(), "1 2 3\r4 5 6");
  EXPECT_TRUE(window->IsVisible());
  EXPECT_EQ(window->GetTitle(), "Display CLEAR WS:X");
  const auto& listed = h.frontEnd.FirstShell()->Windows();
  EXPECT_NE(std::find(listed.begin(), listed.end(), window), listed.end());

  // The symbol the opener knows is used as it is; a fixed system variable
  // is shown too.
  ASSERT_EQ(Show("QUAD", 2, &window), 0);
  EXPECT_EQ(window->TextPane()->CopyText(), "80");
  EXPECT_TRUE(fake.lookedUp.size() == 1);

  // Only the text before a blank is looked up; the title shows it all.
  ASSERT_EQ(Show("X and more", 0, &window), 0);
  EXPECT_EQ(fake.lookedUp.back(), "X");
  EXPECT_EQ(window->GetTitle(), "Display CLEAR WS:X and more");

  // No rows: an empty window, still shown.
  ASSERT_EQ(Show("EMPTY", 0, &window), 0);
  EXPECT_EQ(window->TextPane()->CopyText(), "");

  // A long name is kept to 51 characters, the title to 50.
  ASSERT_EQ(Show(std::string(60, 'V'), 0, &window), 0);
  EXPECT_EQ(window->VariableName(), std::string(51, 'V'));
  EXPECT_EQ(window->GetTitle().size(), 50u);
}

// Rows wider than the window are not wrapped: a horizontal bar scrolls to
// every character shown, up to the "..." after the thousandth.
TEST_F(DisplayWindows, WideRowsScrollSideways) {
  std::string row;
  for (int i = 0; i < 300; ++i) row += std::to_string(i % 10) + "    ";
  fake.names["WIDE"] = {7, 3, 0, Matrix({row, row, row})};
  TAPLDisplay* window = nullptr;
  ASSERT_EQ(Show("WIDE", 0, &window), 0);
  TAPLTextPane& pane = *window->TextPane();
  EXPECT_EQ(pane.GetLineCount(), 3);
  EXPECT_TRUE(pane.HorizontalShown());
  // Fitted to its three lines, the window keeps them clear of the bar.
  EXPECT_GE(pane.GetFrameHeight() - pane.GetBarWidth(), pane.GetImageHeight());
  EXPECT_GT(pane.GetImageWidth(), pane.MonospaceWidth(std::string(1000, '0').c_str()));
  // Scrolled to its right end, the view shows the end of the first row.
  pane.ScrollToOffset(pane.GetLineStart(1) - 1);
  EXPECT_GT(pane.GetScrollPosition().h, 0);
}

TEST_F(DisplayWindows, RefuseWhatCannotBeShown) {
  EXPECT_EQ(Show("", 0), 12);
  EXPECT_EQ(Show("F", 0), 12);       // a function
  EXPECT_EQ(Show("NOSUCH", 0), 28);  // no such name
  EXPECT_EQ(Show("BIG", 0), 4);      // the fetch's own refusal
  h.frontEnd.runtimeMode = true;
  const size_t before = fake.lookedUp.size();
  EXPECT_EQ(Show("X", 0), 24);
  EXPECT_EQ(fake.lookedUp.size(), before);
  h.frontEnd.runtimeMode = false;
}

}  // namespace
}  // namespace zelk::testing
