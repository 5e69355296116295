// Window > Tile Windows on a small screen (1024 by 768, a server of the
// journey's own, with a window manager when the suite runs with one): six
// windows, the Workspace Explorer last, in the third column of the usual
// grid, whose least width is more than a third of the screen, each end on
// the screen and apart, the session's input line in view in its tile.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "x11/journey.h"

namespace zelk::journey {
namespace {

std::string Text(const os::Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

TEST(TileJourney, WindowsOnASmallScreenTileOnItAndApart) {
  OwnDisplay display("1024x768x24");
  ASSERT_TRUE(display.Running()) << "Xvfb did not start";
  std::optional<StartedWindowManager> manager;
  if (WindowManagerRuns()) {
    manager.emplace();
    ASSERT_TRUE(manager->Running()) << "openbox did not start";
  }
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  // More session than a tile holds: its input line is at the end.
  app.TypeLine("60 1⍴⍳60");
  ASSERT_TRUE(app.WaitForSessionText("\n60\n      ")) << app.SessionText();
  app.TypeLine("⎕EDIT 'A' ⋄ ⎕EDIT 'B' ⋄ ⎕EDIT 'C' ⋄ ⎕EDIT 'D'");
  for (const char* name : {"Edit CLEAR WS:A", "Edit CLEAR WS:B", "Edit CLEAR WS:C", "Edit CLEAR WS:D"})
    ASSERT_TRUE(app.WaitForWindow(name)) << name;
  ASSERT_TRUE(app.WaitForActive("Edit CLEAR WS:")) << app.ActiveTitle();
  ASSERT_TRUE(app.ChooseMenu("Options", "Workspace Explorer"));
  ASSERT_TRUE(app.WaitForActive("WS Explorer")) << app.ActiveTitle();
  ASSERT_TRUE(app.ChooseMenu("Window", "Tile Windows"));

  const char* const names[] = {"ZELK Session",    "Edit CLEAR WS:A", "Edit CLEAR WS:B",
                               "Edit CLEAR WS:C", "Edit CLEAR WS:D", "WS Explorer"};
  // Settled: two reads alike.
  std::vector<WindowRow> tiled;
  const bool settled = app.WaitFor([&] {
    std::vector<WindowRow> now;
    for (const char* name : names)
      if (std::optional<WindowRow> row = app.FindWindow(name)) now.push_back(*row);
    const bool same = now.size() == std::size(names) && now.size() == tiled.size() &&
                      std::equal(now.begin(), now.end(), tiled.begin(),
                                 [](const WindowRow& a, const WindowRow& b) { return a.bounds == b.bounds; });
    tiled = now;
    return same;
  }, 8000);
  app.Screenshot("tiled-small-screen");
  ASSERT_TRUE(settled) << "the windows did not settle";
  // The session's input line stays in view in its smaller tile.
  EXPECT_EQ(app.Ask("caretshown ZELK Session"), "yes");
  const os::Rect screen{0, 0, 768, 1024};
  for (const WindowRow& window : tiled) {
    EXPECT_EQ(window.bounds.Intersect(screen), window.bounds)
        << window.title << " at " << Text(window.bounds) << " is not on the screen";
    for (const WindowRow& other : tiled)
      if (&other != &window)
        EXPECT_TRUE(window.bounds.Intersect(other.bounds).IsEmpty())
            << window.title << " at " << Text(window.bounds) << " over " << other.title << " at "
            << Text(other.bounds);
  }
  EXPECT_TRUE(app.Running()) << app.Errors();
}

}  // namespace
}  // namespace zelk::journey
