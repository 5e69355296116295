// Journeys of how a program's own form looks and answers on a real X
// server: clicks and the focus events its handlers hear, its controls'
// fonts, and the marks of its menu items.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/window.h"
#include "x11/journey.h"

namespace zelk::journey {
namespace {

// The dark pixels of a rectangle of the screen (its ink), counted by rows:
// how many rows hold any.
int InkRows(const os::Rect& global) {
  const std::vector<int> pixels = ScreenPixels(global);
  if (pixels.empty()) return -1;
  int rows = 0;
  for (int32_t y = 0; y < global.Height(); ++y) {
    bool ink = false;
    for (int32_t x = 0; x < global.Width() && !ink; ++x) {
      const int p = pixels[size_t(y) * size_t(global.Width()) + size_t(x)];
      ink = (((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF)) / 10 < 0x60;
    }
    rows += ink;
  }
  return rows;
}

// A click on a button leaves the focus where it was, with no focus event;
// a click on another edit then moves it with both events.
TEST(ProgramLooksJourney, AClickOnAButtonLeavesTheFocusAndItsEvents) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  ASSERT_TRUE(Answers(app, "⎕FX 'NOTE' '⍞←⎕WSELF,'' '',(⍕⎕EV[2]),'' '''", "NOTE"));
  app.TypeLine("'#' ⎕WI 'scale' 3 ⋄ 'F' ⎕WI 'New' 'Form' ('caption' 'Focus journey') ('size' 60 420) ⋄ "
               "H←('onFocus' 'NOTE') ('onUnFocus' 'NOTE') ⋄ "
               "'F.E' ⎕WI 'New' 'Edit' ('where' 16 10 24 120),H ⋄ "
               "'F.B2' ⎕WI 'New' 'Button' ('where' 16 150 24 100) ('caption' 'B2') ('onClick' 'NOTE'),H ⋄ "
               "'F.E2' ⎕WI 'New' 'Edit' ('where' 16 280 24 120),H ⋄ X←⎕WE 'F'");
  ASSERT_TRUE(app.WaitForWindow("Focus journey"));
  ASSERT_TRUE(app.WaitForActive("Focus journey"));
  app.Screenshot("focus-form");
  for (const int left : {70, 200, 340}) {
    ASSERT_TRUE(app.ClickIn("Focus journey", {.h = left, .v = 28}));
    if (left == 70) ASSERT_TRUE(app.WaitForSessionText("F.E 7 ")) << app.SessionText();
    if (left == 200) ASSERT_TRUE(app.WaitForSessionText("F.B2 24 ")) << app.SessionText();
  }
  EXPECT_TRUE(app.WaitForSessionText("F.E 7 F.B2 24 F.E 8 F.E2 7 ")) << app.SessionText();
  app.Screenshot("focus-after-clicks");
  ASSERT_TRUE(app.CloseBox("Focus journey"));
}

// A grid draws its cells in its font, as an edit beside it in the same
// font draws its text: both stand as tall.
TEST(ProgramLooksJourney, AGridDrawsInItsFont) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("'#' ⎕WI 'scale' 3 ⋄ 'F' ⎕WI 'New' 'Form' ('caption' 'Font journey') ('size' 140 420) ⋄ "
               "'F.G' ⎕WI 'New' 'Grid' ('where' 10 10 120 250) ('font' ('' 24)) ⋄ 'F.G' ⎕WI 'rowsize' 0 40 ⋄ "
               "'F.G' ⎕WI 'text' 1 1 'Hg' ⋄ "
               "'F.E' ⎕WI 'New' 'Edit' ('where' 10 280 40 120) ('font' ('' 24)) ('text' 'Hg') ⋄ X←⎕WE 'F'");
  ASSERT_TRUE(app.WaitForWindow("Font journey"));
  app.Screenshot("font-form");
  const std::optional<WindowRow> form = app.FindWindow("Font journey");
  ASSERT_TRUE(form.has_value());
  const int32_t left = form->bounds.left, top = form->bounds.top;
  // The first body cell (below the head row, right of the head column; the
  // default column is 64 wide) and the edit's inside.
  const os::Rect cell{top + 10 + 40 + 3, left + 10 + 64 + 3, top + 10 + 80 - 3, left + 10 + 128 - 3};
  const os::Rect edit{top + 10 + 4, left + 280 + 4, top + 10 + 40 - 4, left + 280 + 116};
  int gridRows = -1, editRows = -1;
  ASSERT_TRUE(app.WaitFor([&] {
    gridRows = InkRows(cell);
    editRows = InkRows(edit);
    return gridRows > 0 && editRows > 0;
  }));
  app.Screenshot("grid-and-edit-in-24");
  EXPECT_GE(gridRows, 14) << "the grid's text is " << gridRows << " rows tall, the edit's " << editRows;
  EXPECT_NEAR(gridRows, editRows, 4) << "the grid's text is " << gridRows << " rows tall, the edit's " << editRows;
  ASSERT_TRUE(app.CloseBox("Font journey"));
}

// A checked item of a program's menu shows a check mark, a chosen radio
// item a bullet: the two marks differ.
TEST(ProgramLooksJourney, ACheckItemShowsACheckMarkARadioItemABullet) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("'#' ⎕WI 'scale' 3 ⋄ 'F' ⎕WI 'New' 'Form' ('caption' 'Menu journey') ('size' 120 300) ⋄ "
               "'F.M' ⎕WI 'New' 'Menu' ('caption' 'Marks') ⋄ "
               "'F.M.C' ⎕WI 'New' 'Menu' ('caption' 'Checked') ('style' 1) ('value' 1) ⋄ "
               "'F.M.R' ⎕WI 'New' 'Menu' ('caption' 'Chosen') ('group' 1) ('value' 1) ⋄ X←⎕WE 'F'");
  ASSERT_TRUE(app.WaitForWindow("Menu journey"));
  ASSERT_TRUE(app.WaitForActive("Menu journey"));
  ASSERT_TRUE(app.OpenMenu("Marks")) << app.Ask("titles");
  std::optional<WindowRow> list;
  ASSERT_TRUE(app.WaitFor([&] {
    for (const WindowRow& row : app.Windows())
      if (row.visible && row.kind == int(os::WindowKind::Popup)) list = row;
    return list.has_value();
  }));
  app.Screenshot("menu-marks");
  // The mark column of each line: 18 pixels a line, the mark within the
  // first 16 pixels.
  auto mark = [&](int line) {
    const int32_t top = list->bounds.top + 18 * line;
    return ScreenPixels({top + 2, list->bounds.left + 3, top + 16, list->bounds.left + 16});
  };
  const std::vector<int> check = mark(0), bullet = mark(1);
  ASSERT_FALSE(check.empty());
  ASSERT_EQ(check.size(), bullet.size());
  EXPECT_NE(check, bullet);
  const auto dark = [](const std::vector<int>& pixels) {
    return std::count_if(pixels.begin(), pixels.end(), [](int p) { return (p & 0xFF) < 0x60; });
  };
  EXPECT_GT(dark(check), 4);
  EXPECT_GT(dark(bullet), 4);
  app.Key("Escape");
  ASSERT_TRUE(app.CloseBox("Menu journey"));
}

}  // namespace
}  // namespace zelk::journey

namespace zelk::journey {
namespace {

// The first modal Dialog on a display where no window manager has run is
// drawn whole at once: its face, not the session behind it, fills it
// around its button.
TEST(ProgramLooksJourney, TheFirstModalDialogIsDrawnWhole) {
  if (WindowManagerRuns()) GTEST_SKIP() << "the journey runs on a display of its own, without a manager";
  OwnDisplay display;
  ASSERT_TRUE(display.Running()) << "Xvfb did not start";
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  // Session text where the dialog will stand.
  app.TypeLine("⍳300");
  ASSERT_TRUE(app.WaitForSessionText(" 300\n      "));
  app.TypeLine("'#' ⎕WI 'scale' 3 ⋄ 'D' ⎕WI 'new' 'Dialog' ('caption' 'First dialog') ('where' 60 60 160 300) ⋄ "
               "'D.B' ⎕WI 'new' 'Button' ('caption' 'Done') ('where' 120 190 24 100) ⋄ X←'D' ⎕WI 'wait'");
  ASSERT_TRUE(app.WaitForWindow("First dialog"));
  const std::optional<WindowRow> dialog = app.FindWindow("First dialog");
  ASSERT_TRUE(dialog.has_value());
  // Above the button: the dialog's face only.
  const os::Rect& d = dialog->bounds;
  const os::Rect face{d.top + 4, d.left + 4, d.top + 100, d.right - 4};
  std::vector<int> pixels;
  const auto whole = [&] {
    pixels = ScreenPixels(face);
    return !pixels.empty() && std::count(pixels.begin(), pixels.end(), pixels.front()) == std::ssize(pixels);
  };
  EXPECT_TRUE(app.WaitFor(whole, 3000)) << "the dialog's face is not drawn whole";
  app.Screenshot("first-dialog");
}

}  // namespace
}  // namespace zelk::journey
