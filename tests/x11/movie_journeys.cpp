// A program's movie on a real X server: the form shows the movie's first
// picture with the controller bar beneath it; the user clicks the bar's
// button and the movie plays through (the bar's track fills); a button of
// the program opens it again without the bar and plays it, and the
// program hears of its end.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/test_movies.h"
#include "x11/journey.h"

namespace zelk::journey {
namespace {

// The colour of one pixel of the screen as 0xRRGGBB; -1 when it cannot be
// read.
int ScreenPixel(os::Point global) {
  std::string out;
  const std::string crop = "1x1+" + std::to_string(global.h) + "+" + std::to_string(global.v);
  if (RunTool({"import", "-window", "root", "-crop", crop, "-depth", "8", "txt:-"}, 10000, &out) != 0)
    return -1;
  const size_t line = out.find('\n');
  const size_t hash = line == std::string::npos ? line : out.find('#', line);
  if (hash == std::string::npos || hash + 7 > out.size()) return -1;
  const std::string hex = out.substr(hash + 1, 6);
  if (hex.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) return -1;
  return int(std::stoul(hex, nullptr, 16));
}

// The colour bars' second bar (the form around is white or grey).
bool Yellow(int rgb) {
  return rgb >= 0 && ((rgb >> 16) & 0xFF) > 200 && ((rgb >> 8) & 0xFF) > 200 && (rgb & 0xFF) < 60;
}

constexpr int kTrackFill = 0x3366CC;

TEST(MovieJourney, ControllerBarPlaysTheMovieAndTheProgramHearsItsEnd) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  // Two seconds of colour bars, 160 by 120, with a tone.
  const std::string movie = test::MakeTestMovie(app.Home(), "bars.ogg", 40, true, 160, 120);
  ASSERT_FALSE(movie.empty());
  app.TypeLine("M←'" + movie + "'");
  ASSERT_TRUE(app.WaitForSessionText("bars.ogg'\n      ")) << app.SessionText();
  // The form in pixels: the movie at 10 10, the program's button below it.
  app.TypeLine("⎕FX 'MAKE' '''F'' ⎕WI ''new'' ''Form'' (''caption'' ''Movie journey'') (''scale'' 3) (''size'' 200 220)' "
               "'''F.M'' ⎕WI ''new'' ''Movie'' (''where'' 10 10) (''onMovieEnd'' ''ENDED'')' "
               "'''F.M'' ⎕WI ''file'' M' "
               "'''F.B'' ⎕WI ''new'' ''Button'' (''caption'' ''Play alone'') (''where'' 160 10 25 100) (''onClick'' ''ALONE'')'");
  ASSERT_TRUE(app.WaitForSessionText("\nMAKE\n", 15000)) << app.SessionText();
  app.TypeLine("⎕FX 'ALONE' '''F.M'' ⎕WI ''style'' 1 ⋄ ''F.M'' ⎕WI ''file'' M' '⎕←''alone '',⍕''F.M'' ⎕WI ''play'''");
  ASSERT_TRUE(app.WaitForSessionText("\nALONE\n", 15000)) << app.SessionText();
  app.TypeLine("⎕FX 'ENDED' '⎕←''movie ended '',⍕''F.M'' ⎕WI ''playing'''");
  ASSERT_TRUE(app.WaitForSessionText("\nENDED\n", 15000)) << app.SessionText();
  app.TypeLine("MAKE ⋄ X←⎕WE 'F' ⋄ 'wait ended'");
  ASSERT_TRUE(app.WaitForWindow("Movie journey", 8000)) << app.SessionText();
  ASSERT_TRUE(app.WaitForActive("Movie journey"));
  std::optional<WindowRow> form = app.FindWindow("Movie journey");
  ASSERT_TRUE(form.has_value());
  const os::Point origin{form->bounds.left + 10, form->bounds.top + 10};
  // The second bar of the first picture, and the right end of the track
  // in the controller bar beneath the 120 rows of the picture.
  const os::Point inPicture{origin.h + 34, origin.v + 30};
  const os::Point trackEnd{origin.h + 150, origin.v + 120 + 8};
  EXPECT_TRUE(app.WaitFor([&] { return Yellow(ScreenPixel(inPicture)); }, 5000))
      << std::hex << ScreenPixel(inPicture);
  EXPECT_NE(ScreenPixel(trackEnd), kTrackFill);
  app.Screenshot("first-picture-and-bar");

  // The bar's button plays the movie through: the track fills to its end.
  ASSERT_TRUE(app.ClickIn("Movie journey", {.h = 10 + 8, .v = 10 + 120 + 8}));
  EXPECT_TRUE(app.WaitFor([&] { return ScreenPixel(trackEnd) == kTrackFill; }, 10000))
      << std::hex << ScreenPixel(trackEnd);
  app.Screenshot("played-with-bar");
  // With the bar in charge the program hears of no end.
  EXPECT_EQ(app.SessionText().find("\nmovie ended"), std::string::npos) << app.SessionText();

  // Without the bar the program plays it and is told of its end.
  ASSERT_TRUE(app.ClickControl("Movie journey", "Play alone"));
  EXPECT_TRUE(app.WaitForSessionText("alone 1", 8000)) << app.SessionText();
  EXPECT_TRUE(app.WaitForSessionText("movie ended 2", 10000)) << app.SessionText();
  EXPECT_TRUE(Yellow(ScreenPixel(inPicture))) << std::hex << ScreenPixel(inPicture);
  app.Screenshot("ended-without-bar");

  ASSERT_TRUE(app.CloseBox("Movie journey"));
  EXPECT_TRUE(app.WaitForSessionText("\nwait ended\n")) << app.SessionText();
  EXPECT_TRUE(app.Running()) << app.Errors();
}

}  // namespace
}  // namespace zelk::journey
