// Journeys of help tags: an APL program gives a button of its form a tooltip;
// the user rests the pointer on the button and the tag shows below the
// pointer, moves away and it goes.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "x11/journey.h"

namespace zelk::journey {
namespace {

constexpr int kTooltipKind = 7;  // os::WindowKind::Tooltip

std::optional<WindowRow> ShownTag(App& app) {
  for (const WindowRow& row : app.Windows())
    if (row.kind == kTooltipKind && row.visible) return row;
  return std::nullopt;
}

void MoveMouse(os::Point global) {
  RunTool({"xdotool", "mousemove", std::to_string(global.h), std::to_string(global.v)});
}

TEST(TooltipJourney, ATagShowsOnHoverAndGoesOnLeave) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("⎕FX 'MAKE' '''F'' ⎕WI ''new'' ''Form'' (''caption'' ''Tag journey'') (''scale'' 3) (''size'' 120 260)' "
               "'''F.B'' ⎕WI ''new'' ''Button'' (''caption'' ''Save'') (''where'' 20 20 30 100)' "
               "'''F.B'' ⎕WI ''tooltip'' ''Saves the file'''");
  ASSERT_TRUE(app.WaitForSessionText("\nMAKE\n", 15000)) << app.SessionText();
  app.TypeLine("MAKE ⋄ X←⎕WE 'F' ⋄ 'wait ended'");
  ASSERT_TRUE(app.WaitForWindow("Tag journey"));
  ASSERT_TRUE(app.WaitForActive("Tag journey"));
  const std::optional<WindowRow> form = app.FindWindow("Tag journey");
  ASSERT_TRUE(form.has_value());
  const os::Point away{form->bounds.left + 200, form->bounds.top + 90};
  const os::Point onButton{form->bounds.left + 60, form->bounds.top + 35};
  MoveMouse(away);
  EXPECT_FALSE(app.WaitFor([&] { return ShownTag(app).has_value(); }, 800));

  // Resting on the button brings the tag, below the pointer.
  MoveMouse(onButton);
  ASSERT_TRUE(app.WaitFor([&] { return ShownTag(app).has_value(); }, 5000));
  const std::optional<WindowRow> tag = ShownTag(app);
  ASSERT_TRUE(tag.has_value());
  EXPECT_GE(tag->bounds.top, onButton.v);
  EXPECT_NEAR(tag->bounds.left, onButton.h, 4);
  app.Screenshot("tag-shown");

  // Leaving the button takes it away.
  MoveMouse(away);
  EXPECT_TRUE(app.WaitFor([&] { return !ShownTag(app).has_value(); }, 5000));
  app.Screenshot("tag-gone");

  ASSERT_TRUE(app.CloseBox("Tag journey"));
  EXPECT_TRUE(app.WaitForSessionText("\nwait ended\n")) << app.SessionText();
}

}  // namespace
}  // namespace zelk::journey
