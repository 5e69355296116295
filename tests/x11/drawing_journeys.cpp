// A program draws on a form; another window covers the form and goes away
// again: the screen shows the drawing where it was, with a window manager
// and without one.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "x11/journey.h"

namespace zelk::journey {
namespace {

// Lets the program waiting in GO take its next step: GO n returns once
// the file "go<n>" stands in the home folder.
void Release(App& app, int step) { std::ofstream(app.Home() + "/go" + std::to_string(step)) << step; }

// The program runs as one function, so that its windows in front do not
// take the keys meant for the session: it draws, covers the form with
// another, closes that one and resizes the form.  Between the steps it
// waits until the test has seen the screen of the step before: a program
// that went on after a fixed pause covered the form before a loaded
// machine had shown it, and the test never saw the drawing.
// A new form stays hidden until it is shown, the program waits for events
// or input, or another form is made: "show" puts each in front at once.
// A form's place is in its parent's units: the System object's scale is
// set to pixels first.
TEST(DrawingJourney, ADrawingSurvivesBeingCoveredAndUncovered) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("⎕FX 'GO N;D' 'L:→(0<⍴⎕HOST ''test -e " + app.Home() +
               "/go'',(⍕N),'' && echo y'')/0' 'D←⎕DL 0.05' '→L'");
  ASSERT_TRUE(app.WaitForSessionText("\nGO\n")) << app.SessionText();
  // Each step a function of its own: a session line has a limit.
  app.TypeLine(
      "⎕FX 'SHOWF' "
      "'''#'' ⎕WI ''scale'' 3 ⋄ ''F'' ⎕WI ''new'' ''Form'' (''caption'' ''Drawing'') (''scale'' 3) (''where'' 120 160 200 300)' "
      "'''F'' ⎕WI ''draw'' (''brush'' 1 255) (''rect'' 20 20 100 150) ⋄ ''F'' ⎕WI ''show'''");
  ASSERT_TRUE(app.WaitForSessionText("\nSHOWF\n")) << app.SessionText();
  app.TypeLine(
      "⎕FX 'SHOWG' "
      "'''G'' ⎕WI ''new'' ''Form'' (''caption'' ''Cover'') (''scale'' 3) (''where'' 100 140 240 340)' "
      "'''G'' ⎕WI ''show'''");
  ASSERT_TRUE(app.WaitForSessionText("\nSHOWG\n")) << app.SessionText();
  app.TypeLine(
      "⎕FX 'GROW' "
      "'''F'' ⎕WI ''draw'' (''scale'' 100 100) (''brush'' 1 65280) (''rect'' 80 80 20 20) ⋄ ''F'' ⎕WI ''size'' 300 400'");
  ASSERT_TRUE(app.WaitForSessionText("\nGROW\n")) << app.SessionText();
  app.TypeLine("⎕FX 'RUN' 'SHOWF' 'GO 1' 'SHOWG' 'GO 2' '''G'' ⎕WI ''close''' 'GO 3' 'GROW' 'GO 4' '''F'' ⎕WI ''close'''");
  ASSERT_TRUE(app.WaitForSessionText("\nRUN\n")) << app.SessionText();
  app.TypeLine("RUN");
  // Every wait is for a condition; the bound only ends a test that fails.
  constexpr int kBound = 30000;
  ASSERT_TRUE(app.WaitForWindow("Drawing", kBound));
  const auto form = app.FindWindow("Drawing");
  ASSERT_TRUE(form.has_value());
  // The middle of the red rectangle, in screen coordinates.
  const os::Point inside{form->bounds.left + 95, form->bounds.top + 70};
  SCOPED_TRACE("form at " + std::to_string(form->bounds.left) + "," + std::to_string(form->bounds.top) +
               ", " + std::to_string(form->bounds.Width()) + " by " + std::to_string(form->bounds.Height()));
  // Mapped is not yet painted: the drawing is there once its pixel is.
  EXPECT_TRUE(app.WaitFor([&] { return ScreenPixel(inside) == 0xFF0000; }, kBound)) << ScreenPixel(inside);
  app.Screenshot("drawn");
  Release(app, 1);

  // Another window over it.
  ASSERT_TRUE(app.WaitForWindow("Cover", kBound));
  EXPECT_TRUE(app.WaitFor([&] { return ScreenPixel(inside) != 0xFF0000; }, kBound)) << ScreenPixel(inside);
  app.Screenshot("covered");
  Release(app, 2);

  // Gone again: the drawing is back.
  ASSERT_TRUE(app.WaitForNoWindow("Cover", kBound));
  EXPECT_TRUE(app.WaitFor([&] { return ScreenPixel(inside) == 0xFF0000; }, kBound)) << ScreenPixel(inside);
  app.Screenshot("uncovered");
  Release(app, 3);

  // Resized: the drawing is still there, and a user scale follows the size.
  ASSERT_TRUE(app.WaitFor(
      [&] {
        const auto now = app.FindWindow("Drawing");
        return now && now->bounds.Width() == 400 && now->bounds.Height() == 300;
      },
      kBound))
      << app.FindWindow("Drawing")->bounds.Width() << " by " << app.FindWindow("Drawing")->bounds.Height() << "\n"
      << app.SessionText();
  const auto resized = app.FindWindow("Drawing");
  ASSERT_TRUE(resized.has_value());
  const os::Point corner{resized->bounds.left + 390, resized->bounds.top + 290};
  EXPECT_TRUE(app.WaitFor([&] { return ScreenPixel(corner) == 0x00FF00; }, kBound)) << ScreenPixel(corner);
  EXPECT_EQ(ScreenPixel({resized->bounds.left + 95, resized->bounds.top + 70}), 0xFF0000);
  app.Screenshot("resized");
  Release(app, 4);
  EXPECT_TRUE(app.WaitForNoWindow("Drawing", kBound));
  EXPECT_TRUE(app.Running());
}

}  // namespace
}  // namespace zelk::journey
