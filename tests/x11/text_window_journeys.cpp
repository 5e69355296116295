// Journeys through the APL text windows on a real X server: the editor's
// line-number margin following its text however it scrolls, and ⍬ typed
// from the keyboard's layout (a character the host set lacks) kept by the
// session and the editor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "x11/journey.h"

namespace zelk::journey {
namespace {

// Types text as the keyboard's layout gives it.  Each character no key has
// is first given a key of its own that stays mapped (some of the last key
// codes, rare media keys): xdotool would otherwise map a key for the moment
// and map it back at once, and a program that reads the new map only after
// the change back sees a key with no character when the machine is busy.
void TypeFromLayout(const std::string& utf8) {
  std::vector<char32_t> extra;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char lead = utf8[i];
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length && i + k < utf8.size(); ++k) c = c << 6 | (utf8[i + k] & 0x3F);
    if (c >= 0x80 && std::find(extra.begin(), extra.end(), c) == extra.end()) extra.push_back(c);
    i += length;
  }
  ASSERT_LE(extra.size(), 12u) << "more characters than spare keys";
  std::vector<std::string> map{"xmodmap"};
  int keycode = 255;
  for (char32_t c : extra) {
    char keysym[16];
    std::snprintf(keysym, sizeof keysym, "U%04X", unsigned(c));
    map.push_back("-e");
    map.push_back("keycode " + std::to_string(keycode--) + " = " + keysym + " " + keysym);
  }
  if (!extra.empty()) ASSERT_EQ(RunTool(map), 0) << "xmodmap could not map the keys";
  RunTool({"xdotool", "type", "--delay", "40", utf8});
}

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
