// Journeys through the APL text windows on a real X server: the editor's
// line-number margin following its text however it scrolls, and ⍬ typed
// from the keyboard's layout (a character the host set lacks) kept by the
// session and the editor.
#include <gtest/gtest.h>

#include <string>

#include "x11/journey.h"

namespace zelk::journey {
namespace {

// The pixels of a window that differ from drawing it whole anew: 0 when
// nothing was left behind by a scroll.
int Stale(App& app, const std::string& title) {
  const std::string answer = app.Ask("fresh " + title);
  return answer.empty() ? -1 : std::stoi(answer);
}

TEST(TextWindowJourney, TheEditorsMarginFollowsItsText) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("⎕FX (⊂'L'),60⍴⊂'X←1'");
  ASSERT_TRUE(app.WaitForSessionText("      ⎕FX (⊂'L'),60⍴⊂'X←1'\nL\n      ")) << app.SessionText();
  app.TypeLine(")EDIT L");
  ASSERT_TRUE(app.WaitForActive("Edit")) << app.ActiveTitle();
  const std::optional<WindowRow> editor = app.FindWindow("Edit");
  ASSERT_TRUE(editor);
  const os::Point text{editor->bounds.left + 200, editor->bounds.top + 150};
  for (int notch = 0; notch < 6; ++notch)
    RunTool({"xdotool", "mousemove", std::to_string(text.h), std::to_string(text.v), "click", "5"});
  app.Screenshot("wheel");
  EXPECT_EQ(Stale(app, "Edit"), 0);
  app.Key("ctrl+End");
  app.Screenshot("control-end");
  EXPECT_EQ(Stale(app, "Edit"), 0);
  app.Key("ctrl+Home");
  std::string downs;
  for (int press = 0; press < 30; ++press) downs += "Down ";
  app.Key(downs);
  app.Screenshot("thirty-downs");
  EXPECT_EQ(Stale(app, "Edit"), 0);
  EXPECT_TRUE(app.Running()) << app.Errors();
}

TEST(TextWindowJourney, ZildeTypedIsKeptByTheSessionAndTheEditor) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  TypeFromLayout("⍴⍬");
  app.Key("Return");
  ASSERT_TRUE(app.WaitForSessionText("      ⍴⍬\n0\n      ")) << app.SessionText();
  app.TypeLine(")EDIT F");
  ASSERT_TRUE(app.WaitForActive("Edit")) << app.ActiveTitle();
  // The caret stands on the empty line after the header.
  TypeFromLayout("⎕←(⍴⍬),⎕UCS '┌┐⍬'");
  ASSERT_TRUE(app.ChooseMenu("File", "Save (fix) in Workspace"));
  ASSERT_TRUE(app.WaitFor([&] { return app.FindWindow("Edit") && !app.FindWindow("*Edit"); }));
  app.Screenshot("editor");
  ASSERT_TRUE(app.CloseBox("Edit"));
  ASSERT_TRUE(app.WaitForActive("ZELK Session"));
  app.TypeLine("F");
  EXPECT_TRUE(app.WaitForSessionText("      F\n0 9484 9488 9068\n      ")) << app.SessionText();
  EXPECT_TRUE(app.Running()) << app.Errors();
}

}  // namespace
}  // namespace zelk::journey
