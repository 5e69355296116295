// The OK-Cancel dialog form and the colour dialog: its panes, the RGB and
// HSV conversions, the sliders, the basic colours, OK and Cancel.
#include <gtest/gtest.h>

#include <functional>

#include "components/controls/range_controls.h"
#include "components/dialogs/colour_dialog.h"
#include "components/window_test_support.h"
#include "host/resources/exception.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"

namespace zelk::testing {
namespace {

TEST(ColourConversions, HSVAndBack) {
  struct Case {
    uint8_t r, g, b;
    HSV hsv;
  };
  const Case cases[] = {
      {255, 0, 0, {0, 100, 100}},   {0, 255, 0, {120, 100, 100}}, {0, 0, 255, {240, 100, 100}},
      {255, 255, 0, {60, 100, 100}}, {0, 0, 0, {0, 0, 0}},         {255, 255, 255, {0, 0, 100}},
      {128, 128, 128, {0, 0, 50}},   {255, 128, 0, {30, 100, 100}},
  };
  for (const Case& c : cases) {
    HSV hsv = HSVFromRGB(c.r, c.g, c.b);
    EXPECT_EQ(hsv.hue, c.hsv.hue) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(hsv.saturation, c.hsv.saturation);
    EXPECT_EQ(hsv.value, c.hsv.value);
    uint8_t r, g, b;
    RGBFromHSV(c.hsv, r, g, b);
    EXPECT_NEAR(r, c.r, 1);
    EXPECT_NEAR(g, c.g, 1);
    EXPECT_NEAR(b, c.b, 1);
  }
}

class ColourDialogs : public ::testing::Test {
 protected:
  void SetUp() override { StartHeadlessWindows(); }
  bool Run(TColorDialog& dialog, std::function<void(TColourForm&)> act) {
    uint64_t timer = os::AddTimer(100, 0, [&] {
      TColourForm* form = RunningColourForm();
      ASSERT_NE(form, nullptr);
      act(*form);
    });
    bool chosen = dialog.Execute();
    os::CancelTimer(timer);
    return chosen;
  }
  static void Key(TForm& form, uint8_t code) {
    os::InjectSystemKey(form.GetSystemWindow(), code, true, 0);
    os::InjectSystemKey(form.GetSystemWindow(), code, false, 0);
  }
  TestApplication app_;
};

TEST_F(ColourDialogs, TheOKCancelFormNeedsBothPanes) {
  TOKBottomDlg dialog(nullptr, 2012);
  EXPECT_EQ(dialog.DefaultButton->GetName().ToStdString(), "OK");
  EXPECT_EQ(dialog.CancelButton->GetName().ToStdString(), "Cancel");
  EXPECT_THROW(TOKBottomDlg(nullptr, 2013), LException);
}

TEST_F(ColourDialogs, SlidersAndSwatchesChooseAndCancelKeeps) {
  TColorDialog dialog;
  dialog.Color = 0x000080FF;
  EXPECT_TRUE(Run(dialog, [&](TColourForm& form) {
    EXPECT_EQ(form.Slider(0)->Position.Get(), 255);
    EXPECT_EQ(form.Slider(1)->Position.Get(), 128);
    EXPECT_EQ(form.Slider(3)->Position.Get(), 30);
    app_.UpdateWindows();
    EXPECT_TRUE(WindowMatchesGolden(form, "colour_dialog", 8));
    // Blue up to 255 through its slider: the HSV sliders follow.
    form.Slider(2)->TrackAction(part_code::kThumb, 255);
    EXPECT_EQ(form.GetColour(), 0x00FF80FF);
    EXPECT_EQ(form.Slider(4)->Position.Get(), 50);
    // Value down to 0 through its slider: black.
    form.Slider(5)->TrackAction(part_code::kThumb, 0);
    EXPECT_EQ(form.GetColour(), 0);
    form.SetColour(0x00123456);
    Key(form, os::keycode::kReturn);
  }));
  EXPECT_EQ(dialog.Color, 0x00123456);
  EXPECT_FALSE(Run(dialog, [&](TColourForm& form) {
    form.SetColour(0x00FFFFFF);
    Key(form, os::keycode::kEscape);
  }));
  EXPECT_EQ(dialog.Color, 0x00123456);
}

}  // namespace
}  // namespace zelk::testing
