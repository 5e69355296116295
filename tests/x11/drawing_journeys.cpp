// A program draws on a form; another window covers the form and goes away
// again: the screen shows the drawing where it was, with a window manager
// and without one.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "x11/journey.h"

namespace zelk::journey {
namespace {

// The colour of one pixel of the screen as 0xRRGGBB; -1 when it cannot be
// read.
int ScreenPixel(os::Point global) {
  std::string out;
  const std::string crop = "1x1+" + std::to_string(global.h) + "+" + std::to_string(global.v);
  if (RunTool({"import", "-window", "root", "-crop", crop, "txt:-"}, 10000, &out) != 0) return -1;
  const size_t hash = out.find('#');
  if (hash == std::string::npos || hash + 7 > out.size()) return -1;
  return int(std::stoul(out.substr(hash + 1, 6), nullptr, 16));
}

bool Answers(App& app, const std::string& line, const std::string& answer) {
  app.TypeLine(line);
  return app.WaitForSessionText("      " + line + "\n" + answer + "\n");
}

TEST(DrawingJourney, ADrawingSurvivesBeingCoveredAndUncovered) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("'F' ⎕WI 'new' 'Form' ⋄ 'F' ⎕WI 'caption' 'Drawing' ⋄ 'F' ⎕WI 'scale' 3 ⋄ "
               "'F' ⎕WI 'where' 120 160 200 300");
  ASSERT_TRUE(app.WaitForWindow("Drawing"));
  ASSERT_TRUE(Answers(app, "'F' ⎕WI 'draw' ('brush' 1 255) ('rect' 20 20 100 150) ⋄ 1", "1"));
  const auto form = app.FindWindow("Drawing");
  ASSERT_TRUE(form.has_value());
  // The middle of the red rectangle, in screen coordinates.
  const os::Point inside{form->bounds.left + 95, form->bounds.top + 70};
  ASSERT_TRUE(app.WaitFor([&] { return ScreenPixel(inside) == 0xFF0000; })) << ScreenPixel(inside);
  app.Screenshot("drawn");

  // Another window over it.
  app.TypeLine("'G' ⎕WI 'new' 'Form' ⋄ 'G' ⎕WI 'caption' 'Cover' ⋄ 'G' ⎕WI 'scale' 3 ⋄ "
               "'G' ⎕WI 'where' 100 140 240 340");
  ASSERT_TRUE(app.WaitForWindow("Cover"));
  EXPECT_TRUE(app.WaitFor([&] { return ScreenPixel(inside) != 0xFF0000; })) << ScreenPixel(inside);
  app.Screenshot("covered");

  // Gone again: the drawing is back.
  app.TypeLine("'G' ⎕WI 'close'");
  ASSERT_TRUE(app.WaitForNoWindow("Cover"));
  EXPECT_TRUE(app.WaitFor([&] { return ScreenPixel(inside) == 0xFF0000; })) << ScreenPixel(inside);
  app.Screenshot("uncovered");

  // Resized, the drawing is still there; a user scale follows the size.
  ASSERT_TRUE(Answers(app, "'F' ⎕WI 'draw' ('scale' 100 100) ('brush' 1 65280) ('rect' 80 80 20 20) ⋄ 1", "1"));
  app.TypeLine("'F' ⎕WI 'size' 300 400");
  ASSERT_TRUE(app.WaitFor([&] {
    const auto now = app.FindWindow("Drawing");
    return now && now->bounds.Width() == 400 && now->bounds.Height() == 300;
  }));
  const auto resized = app.FindWindow("Drawing");
  ASSERT_TRUE(resized.has_value());
  const os::Point corner{resized->bounds.left + 390, resized->bounds.top + 290};
  EXPECT_TRUE(app.WaitFor([&] { return ScreenPixel(corner) == 0x00FF00; })) << ScreenPixel(corner);
  EXPECT_EQ(ScreenPixel({resized->bounds.left + 95, resized->bounds.top + 70}), 0xFF0000);
  app.Screenshot("resized");
  EXPECT_TRUE(app.Running());
}

}  // namespace
}  // namespace zelk::journey
