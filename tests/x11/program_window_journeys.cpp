// Journeys of an APL program's own windows on a real X server: a form with
// a menu bar whose items the user picks with the mouse and with their
// shortcut keys while the program waits in ⎕WE, a message box answered by
// a click, a timer ticking while the program waits, and a form the start-up
// workspace opens, in front where it was put.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/temporary_folder.h"
#include "x11/journey.h"

namespace zelk::journey {
namespace {

// Types a line and waits until its answer (or, with an empty answer, the
// next prompt) stands in the session.
bool Answers(App& app, const std::string& line, const std::string& answer) {
  app.TypeLine(line);
  return app.WaitForSessionText("      " + line + "\n" + answer + (answer.empty() ? "      " : "\n"));
}

TEST(ProgramWindowJourney, MenuItemsChosenWithTheMouseAndTheirKeysReachOnMenu) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  // A form opens when the task next waits for a line or enters ⎕WE: the
  // program is one line, so that the session keeps the keys while it is
  // typed.
  ASSERT_TRUE(Answers(app, "⎕FX 'R←ON' 'R←''⎕←''''picked '''',⍕⎕EV[6 7]'''", "ON"));
  app.TypeLine("'F' ⎕WI 'new' 'Form' ('caption' 'Orders') ('scale' 3) ('size' 150 320) ('onMenu' ON) ⋄ "
               "'F.File' ⎕WI 'new' 'Menu' ('caption' '&File') ⋄ 'F.View' ⎕WI 'new' 'Menu' ⋄ "
               "'F.File.New' ⎕WI 'new' 'Menu' ('caption' 'New order') ('shortcut' 'n') ⋄ "
               "'F.File.Last' ⎕WI 'new' 'Menu' ('caption' 'Last order') ⋄ "
               "'F.View.Wide' ⎕WI 'new' 'Menu' ('style' 1) ⋄ X←⎕WE 'F'");
  ASSERT_TRUE(app.WaitForActive("Orders")) << app.ActiveTitle();
  app.Screenshot("form-with-menu-bar");

  ASSERT_TRUE(app.OpenMenu("File"));
  app.Screenshot("file-menu-open");
  app.Key("Escape");
  ASSERT_TRUE(app.ChooseMenu("File", "Last order"));
  EXPECT_TRUE(app.WaitForSessionText("picked 1 2\n")) << app.SessionText();
  ASSERT_TRUE(app.ChooseMenu("View", "Wide"));
  EXPECT_TRUE(app.WaitForSessionText("picked 2 1\n")) << app.SessionText();

  // The item's key, with the form in front.
  ASSERT_TRUE(app.WaitForActive("Orders"));
  app.Key("ctrl+n");
  EXPECT_TRUE(app.WaitForSessionText("picked 1 1\n")) << app.SessionText();
  app.Screenshot("after-choices");

  // Closing the form ends the wait.
  ASSERT_TRUE(app.CloseBox("Orders"));
  ASSERT_TRUE(app.WaitForNoWindow("Orders"));
  EXPECT_TRUE(app.WaitForSessionText("X←⎕WE 'F'\n")) << app.SessionText();
  EXPECT_TRUE(app.Running());
}

TEST(ProgramWindowJourney, AMessageBoxAnswersTheButtonClicked) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  ASSERT_TRUE(Answers(app, "'M' ⎕WI 'new' 'MsgBox' ('style' 4) ('text' 'Ship the order?') ('caption' 'Shipping')", ""));
  app.TypeLine("'answer ',⍕'M' ⎕WI 'show'");
  ASSERT_TRUE(app.WaitForWindow("Shipping")) << app.ActiveTitle();
  app.Screenshot("message-box");
  ASSERT_TRUE(app.ClickControl("Shipping", "No"));
  EXPECT_TRUE(app.WaitForSessionText("\nanswer 7\n")) << app.SessionText();
  EXPECT_TRUE(app.WaitForNoWindow("Shipping"));
}

TEST(ProgramWindowJourney, ATimerTicksWhileTheProgramWaits) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  ASSERT_TRUE(Answers(app, "⎕FX 'TICK' 'N←N+1' '→(N<3)/0' '''W'' ⎕WI ''delete'''", "TICK"));
  // The program waits on its form; the timer's third tick deletes it.
  app.TypeLine("N←0 ⋄ 'W' ⎕WI 'new' 'Form' ('caption' 'Ticking') ⋄ 'W.T' ⎕WI 'new' 'Timer' ('interval' 100) ('onTimer' 'TICK') ⋄ X←⎕WE 'W' ⋄ 'ticks ',⍕N");
  EXPECT_TRUE(app.WaitForSessionText("\nticks 3\n", 8000)) << app.SessionText();
  EXPECT_TRUE(app.WaitForNoWindow("Ticking"));
}

// The frame's top-left corner of a shown X window, as the X server has it:
// its content's absolute corner less the frame the window manager put round
// it, or without a manager the frame the application takes for a titled
// window (a 22-pixel title bar, one-pixel sides).
std::optional<os::Point> XFrameCorner(unsigned long handle) {
  std::string info, extents;
  if (RunTool({"xwininfo", "-id", std::to_string(handle)}, 5000, &info) != 0) return std::nullopt;
  auto field = [&](const std::string& name) {
    const size_t at = info.find(name);
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + name.size());
  };
  int left = field("Absolute upper-left X:"), top = field("Absolute upper-left Y:");
  if (!WindowManagerRuns()) return os::Point{left - 1, top - 22};
  RunTool({"xprop", "-id", std::to_string(handle), "_NET_FRAME_EXTENTS"}, 5000, &extents);
  const size_t equals = extents.find('=');
  int l = 0, r = 0, t = 0, b = 0;
  if (equals == std::string::npos ||
      std::sscanf(extents.c_str() + equals + 1, " %d, %d, %d, %d", &l, &r, &t, &b) != 4)
    return std::nullopt;
  return os::Point{left - l, top - t};
}

// A form the start-up workspace's latent expression opens comes up while
// the splash shows; when the splash goes, the session comes up behind it
// and the form keeps the keys.  It stands where the program put it, and
// its place reads back as given.
TEST(ProgramWindowJourney, AFormTheLatentExpressionOpensStaysInFrontWhereItWasPut) {
  test::TemporaryFolder folder;
  const std::string workspace = folder.path() + "/LEDGER";
  {
    App first;
    ASSERT_TRUE(first.Started()) << first.Errors();
    first.TypeLine("⎕LX←'''#'' ⎕WI ''scale'' 3 ⋄ ''F'' ⎕WI ''new'' ''Form'' (''caption'' ''Ledger'') "
                   "(''where'' 200 300 150 250) ⋄ X←⎕WE 0'");
    first.TypeLine(")SAVE " + workspace);
    ASSERT_TRUE(first.WaitFor([&] { return std::filesystem::exists(workspace); }, 10000)) << first.SessionText();
  }
  App app("*loadws: " + workspace + "\n", false);
  ASSERT_TRUE(app.Started());
  ASSERT_TRUE(app.WaitForWindow("Ledger", 15000, true)) << app.Errors();
  ASSERT_TRUE(app.WaitForWindow("ZELK Session", 15000)) << app.Errors();
  ASSERT_TRUE(app.WaitForNoWindow("ZELK", 5000, true)) << "the splash stays";
  EXPECT_TRUE(app.StaysActive("Ledger", 1500)) << app.ActiveTitle() << " / " << app.FocusTitle();
  EXPECT_EQ(app.FocusTitle(), "Ledger");
  app.Screenshot("ledger-in-front");
  const std::optional<WindowRow> ledger = app.FindWindow("Ledger", true);
  ASSERT_TRUE(ledger);
  const std::optional<os::Point> corner = XFrameCorner(ledger->handle);
  ASSERT_TRUE(corner);
  EXPECT_EQ(corner->h, 300);
  EXPECT_EQ(corner->v, 200);
  ASSERT_TRUE(app.ClickIn("ZELK Session", {200, 350}));
  ASSERT_TRUE(app.WaitForActive("ZELK Session"));
  EXPECT_TRUE(Answers(app, "'F' ⎕WI 'where'", "200 300 150 250")) << app.SessionText() << app.Errors();
  EXPECT_TRUE(app.Running()) << app.Errors();
}

}  // namespace
}  // namespace zelk::journey
