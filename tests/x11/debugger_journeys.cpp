// Journeys through the debugger window on a real X server: where it opens
// beside the session window, and its buttons after Window > Tile has made
// it narrow.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/os/window.h"
#include "x11/journey.h"

namespace zelk::journey {
namespace {

// Types a line and waits for its echo and the next prompt.
bool Runs(App& app, const std::string& line) {
  app.TypeLine(line);
  return app.WaitForSessionText("      " + line + "\n      ");
}

// The frame of a control on the screen, from the program's probe.
std::optional<os::Rect> ControlFrame(App& app, const std::string& title, const std::string& caption) {
  os::Rect r;
  if (std::sscanf(app.Ask("controlrect " + title + "\t" + caption).c_str(), "%d %d %d %d", &r.left, &r.top, &r.right,
                  &r.bottom) != 4)
    return std::nullopt;
  return r;
}

std::string Text(const os::Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// G fails on its line 3; the stopped dialog's Debug opens the debugger
// there.  The session stands at the screen's top left, so that the screen
// has room beside it.
TEST(DebuggerJourney, OpensBesideTheSessionAndItsButtonsFitATiledWidth) {
  App app("*session_win_default_x: 0\n*session_win_default_y: 0\n*session_win_default_w: 640\n"
          "*session_win_default_h: 480\n");
  ASSERT_TRUE(app.Started()) << app.Errors();
  ASSERT_TRUE(Runs(app, ")EDIT H"));
  ASSERT_TRUE(app.WaitForActive("Edit"));
  ASSERT_TRUE(app.CloseBox("Edit"));
  ASSERT_TRUE(app.WaitForActive("ZELK Session"));
  app.TypeLine("⎕FX 'G' 'A←1' 'B←2' 'C←1÷0' 'D←4'");
  ASSERT_TRUE(app.WaitForSessionText("'D←4'\nG\n      ")) << app.SessionText();
  app.TypeLine("G");
  ASSERT_TRUE(app.WaitForActive("Execution stopped")) << app.ActiveTitle();
  ASSERT_TRUE(app.ClickControl("Execution stopped", "Debug"));
  ASSERT_TRUE(app.WaitForActive("Debug")) << app.ActiveTitle();
  const std::optional<WindowRow> session = app.FindWindow("ZELK Session");
  std::optional<WindowRow> debugger = app.FindWindow("Debug");
  ASSERT_TRUE(session && debugger);
  app.Screenshot("beside-the-session");
  EXPECT_TRUE(session->bounds.Intersect(debugger->bounds).IsEmpty())
      << "session " << Text(session->bounds) << ", debugger " << Text(debugger->bounds);
  // The keys are in the line field as the debugger opens; F10 opens its
  // menu bar there as anywhere.
  const auto menuOpen = [&] {
    for (const WindowRow& row : app.Windows())
      if (row.visible && row.kind == int(os::WindowKind::Popup)) return true;
    return false;
  };
  app.Key("F10");
  EXPECT_TRUE(app.WaitFor(menuOpen)) << "F10 opened no menu";
  app.Screenshot("f10");
  app.Key("Escape");
  EXPECT_TRUE(app.WaitFor([&] { return !menuOpen(); }));
  ASSERT_TRUE(app.WaitForActive("Debug")) << app.ActiveTitle();

  // An editor open as well: Tile gives each window a third of the width.
  ASSERT_TRUE(app.ClickIn("ZELK Session", {100, 100}));
  ASSERT_TRUE(app.WaitForActive("ZELK Session"));
  app.Key("ctrl+End");
  ASSERT_TRUE(Runs(app, ")EDIT H"));
  ASSERT_TRUE(app.WaitForActive("Edit"));
  ASSERT_TRUE(app.ChooseMenu("Window", "Tile Windows"));
  const int32_t wide = debugger->bounds.Width();
  ASSERT_TRUE(app.WaitFor([&] {
    debugger = app.FindWindow("Debug");
    return debugger && debugger->bounds.Width() < wide;
  })) << Text(debugger->bounds);
  app.Screenshot("tiled");
  EXPECT_LT(debugger->bounds.Width(), 500);
  for (const char* caption : {"Resume", "Step Over", "Step In", "Run to End", "Interrupt", "Clear Stack", "Line:"}) {
    const std::optional<os::Rect> frame = ControlFrame(app, "Debug", caption);
    ASSERT_TRUE(frame) << caption;
    EXPECT_EQ(frame->Intersect(debugger->bounds), *frame)
        << caption << " at " << Text(*frame) << " is cut off by the window at " << Text(debugger->bounds);
  }
  // The last button works where it now stands: the stack is cleared and the
  // debugger goes.
  ASSERT_TRUE(app.ClickControl("Debug", "Clear Stack"));
  ASSERT_TRUE(app.WaitForNoWindow("Debug"));
  ASSERT_TRUE(app.ClickIn("ZELK Session", {100, 100}));
  ASSERT_TRUE(app.WaitForActive("ZELK Session"));
  app.Key("ctrl+End");
  EXPECT_TRUE(Runs(app, ")SI")) << app.SessionText();
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// Command-period with the debugger in front stops a function that runs,
// wherever in the debugger the keys are (its stack list or its code text,
// clicked), not the session.
TEST(DebuggerJourney, CommandPeriodInTheDebuggerInterruptsARunningFunction) {
  App app("*session_win_default_x: 0\n*session_win_default_y: 0\n*session_win_default_w: 640\n"
          "*session_win_default_h: 480\n");
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("⎕FX 'G' 'A←1' 'B←1÷0'");
  ASSERT_TRUE(app.WaitForSessionText("'B←1÷0'\nG\n      ")) << app.SessionText();
  app.TypeLine("⎕FX 'L' ':While 1' 'X←⎕DL 0.1' ':EndWhile'");
  ASSERT_TRUE(app.WaitForSessionText("':EndWhile'\nL\n      ")) << app.SessionText();
  app.TypeLine("G");
  ASSERT_TRUE(app.WaitForActive("Execution stopped")) << app.ActiveTitle();
  ASSERT_TRUE(app.ClickControl("Execution stopped", "Debug"));
  ASSERT_TRUE(app.WaitForActive("Debug")) << app.ActiveTitle();
  for (const char* part : {"the stack list", "the code text"}) {
    SCOPED_TRACE(part);
    ASSERT_TRUE(app.ClickIn("ZELK Session", {100, 100}));
    ASSERT_TRUE(app.WaitForActive("ZELK Session"));
    app.Key("ctrl+End");
    const size_t before = Count(app.SessionText(), "INTERRUPT");
    app.TypeLine("L");
    ASSERT_TRUE(app.WaitForSessionText("      L\n")) << app.SessionText();
    const std::optional<WindowRow> debugger = app.FindWindow("Debug");
    ASSERT_TRUE(debugger);
    if (std::string(part) == "the code text") {
      ASSERT_TRUE(app.ClickIn("Debug", {debugger->bounds.Width() * 3 / 4, debugger->bounds.Height() / 2}));
    } else {
      ASSERT_TRUE(app.ClickIn("Debug", {60, debugger->bounds.Height() / 2}));
    }
    ASSERT_TRUE(app.WaitForActive("Debug")) << app.ActiveTitle();
    app.Screenshot(std::string("running-") + (part[4] == 's' ? "list" : "code"));
    app.Key("ctrl+period");
    EXPECT_TRUE(app.WaitFor([&] { return Count(app.SessionText(), "INTERRUPT") > before; }, 5000))
        << app.SessionText();
  }
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// The width of an X window as the server has it.
int ServerWidth(unsigned long handle) {
  std::string out;
  if (RunTool({"xwininfo", "-id", std::to_string(handle)}, 5000, &out) != 0) return -1;
  const size_t at = out.find("Width: ");
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 7);
}

// The debugger made narrower than its limit from outside (no window
// manager keeps a window to its limits) goes back to its least usable
// width: the function shows beside the list, its scroll bars clear of it.
TEST(DebuggerJourney, KeepsItsLeastWidthWhenMadeNarrowFromOutside) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("⎕FX 'G' 'A←1' 'B←2' 'C←1÷0' 'D←4'");
  ASSERT_TRUE(app.WaitForSessionText("'D←4'\nG\n      ")) << app.SessionText();
  app.TypeLine("G");
  ASSERT_TRUE(app.WaitForActive("Execution stopped")) << app.ActiveTitle();
  ASSERT_TRUE(app.ClickControl("Execution stopped", "Debug"));
  ASSERT_TRUE(app.WaitForActive("Debug")) << app.ActiveTitle();
  const unsigned long handle = app.FindWindow("Debug")->handle;
  EXPECT_EQ(RunTool({"xdotool", "windowsize", std::to_string(handle), "300", "400"}), 0);
  std::optional<WindowRow> debugger;
  EXPECT_TRUE(app.WaitFor([&] {
    debugger = app.FindWindow("Debug");
    return debugger && debugger->bounds.Width() == 400 && ServerWidth(handle) == 400;
  })) << (debugger ? Text(debugger->bounds) : "") << ", on the server " << ServerWidth(handle);
  app.Screenshot("narrowed");
  ASSERT_TRUE(debugger);
  for (const char* caption : {"Resume", "Clear Stack", "Line:"}) {
    const std::optional<os::Rect> frame = ControlFrame(app, "Debug", caption);
    ASSERT_TRUE(frame) << caption;
    EXPECT_EQ(frame->Intersect(debugger->bounds), *frame) << caption << " at " << Text(*frame);
  }
  // What the window shows is what drawing it anew shows.
  EXPECT_EQ(app.Ask("fresh Debug"), "0");
  EXPECT_TRUE(app.Running()) << app.Errors();
}

}  // namespace
}  // namespace zelk::journey
