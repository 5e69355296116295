// Journeys of the APL keyboard on a real X server: ⍬ typed by a key of its
// own (Alt+Shift+T, above the ~ of Alt+T) arrives in the session in the
// standard and the unified layout, and the keyboard-layout window shows it
// on that key; the window closed by its close box opens again, and the
// Window menu names it by the layout it shows.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/os/key_codes.h"
#include "platform/os/window.h"
#include "x11/journey.h"

namespace zelk::journey {
namespace {

// Options > APL Keyboard Layout > Unified APL: the submenu opens beside its
// line, and its second (last) line is clicked.
bool ChooseUnifiedLayout(App& app) {
  if (!app.ChooseMenu("Options", "APL Keyboard Layout")) return false;
  std::optional<os::Rect> submenu;
  app.WaitFor([&] {
    int popups = 0;
    for (const WindowRow& row : app.Windows()) {
      if (!row.visible || row.kind != int(os::WindowKind::Popup)) continue;
      ++popups;
      if (!submenu || row.bounds.left > submenu->left) submenu = row.bounds;
    }
    return popups == 2;
  });
  if (!submenu) return false;
  app.Click({submenu->left + 40, submenu->top + submenu->Height() * 3 / 4});
  return true;
}

TEST(KeyboardJourney, ZildeIsTypedByItsKeyAndShownOnTheKeyboard) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  // The key pressed as a user presses it: Alt+R is ⍴, Alt+Shift+T is ⍬.
  app.Key("alt+r alt+shift+t Return");
  ASSERT_TRUE(app.WaitForSessionText("      ⍴⍬\n0\n      ")) << app.SessionText();
  app.Screenshot("typed");

  ASSERT_TRUE(app.ChooseMenu("Help", "Keyboard Layout"));
  ASSERT_TRUE(app.WaitForWindow("Keyboard Layout - Standard (classic) APL")) << app.ActiveTitle();
  EXPECT_EQ(app.Ask("legends " + std::to_string(os::keycode::kT)), "tT~⍬");
  app.Screenshot("standard-layout");

  // The unified layout has it on the same key; the window, closed and
  // opened again, follows.
  ASSERT_TRUE(app.CloseBox("Keyboard Layout"));
  ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
  ASSERT_TRUE(ChooseUnifiedLayout(app));
  ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
  app.Key("alt+shift+t alt+shift+semicolon alt+shift+t Return");
  ASSERT_TRUE(app.WaitForSessionText("      ⍬≡⍬\n1\n      ")) << app.SessionText();
  ASSERT_TRUE(app.ChooseMenu("Help", "Keyboard Layout"));
  ASSERT_TRUE(app.WaitForWindow("Keyboard Layout - Unified APL")) << app.ActiveTitle();
  EXPECT_EQ(app.Ask("legends " + std::to_string(os::keycode::kT)), "tT~⍬");
  app.Screenshot("unified-layout");

  // The Window menu names the window by the layout it shows, and follows
  // Ctrl+N to the user's own keyboard.
  ASSERT_TRUE(app.ChooseMenu("Window", "ZELK Session"));
  ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
  ASSERT_TRUE(app.ChooseMenu("Window", "  Keyboard Layout - Unified APL")) << app.Ask("titles");
  ASSERT_TRUE(app.WaitForActive("Keyboard Layout - Unified APL")) << app.ActiveTitle();
  app.Key("ctrl+n");
  ASSERT_TRUE(app.WaitForActive("Keyboard Layout - Default non-APL")) << app.ActiveTitle();
  ASSERT_TRUE(app.OpenMenu("Window"));
  EXPECT_TRUE(app.WaitFor([&] { return !app.Ask("item   Keyboard Layout - Default non-APL").empty(); }));
  app.Screenshot("window-menu");
  app.Key("Escape");
  EXPECT_TRUE(app.Running()) << app.Errors();
}

}  // namespace
}  // namespace zelk::journey
