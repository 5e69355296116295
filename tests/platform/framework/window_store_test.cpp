// A framework window whose store holds only the part of it on the screen
// draws every pane where it lies, with patterns aligned to the window's
// corner, as a window wholly on the screen draws it; a picture of the
// window still takes all of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "components/window_test_support.h"
#include "platform/framework/window.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/port.h"
#include "platform/gfx/region.h"
#include "platform/os/desktop.h"
#include "platform/os/window.h"

namespace zelk {
namespace {

// A pane that fills its frame with a pixel pattern of 3 by 5 pixels (no
// width that divides a store's block) and lays an 8 by 8 gray over half.
class PatternPane : public LPane {
 public:
  PatternPane() : tile_(3, 5) {
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 3; ++x)
        tile_.SetPixel(x, y, {uint16_t(x * 0x5000), uint16_t(y * 0x3000), 0x8000});
  }
  void DrawSelf(gfx::Port& port) override {
    const os::Rect frame = CalcLocalFrameRect();
    port.FillCRgn(gfx::Region(gfx::Rect{frame.top, frame.left, frame.bottom, frame.right}), tile_);
    port.FillRect({frame.top, frame.left, frame.bottom, (frame.left + frame.right) / 2}, gfx::kGrayPattern);
  }

 private:
  gfx::Bitmap tile_;
};

// A shown window at a global place, with the pane at (310, 20) inside it.
struct PaintedWindow {
  LWindow window;
  PaintedWindow(int32_t left, int32_t top)
      : window(os::WindowKind::Document, os::RectFromSize(left, top, 400, 100), "", 0, nullptr) {
    auto* pane = new PatternPane();
    pane->PutInside(&window);
    pane->ResizeFrameTo(60, 40, false);
    pane->PlaceInSuperImageAt(310, 20, false);
    window.Show();
    window.UpdatePort();
  }
};

TEST(WindowStore, PanesDrawWhereTheyLieWithTheWindowPartlyOffTheScreen) {
  testing::StartHeadlessWindows();
  const os::Rect screen = os::AllScreensBounds();
  PaintedWindow whole(screen.left + 10, screen.top + 10);
  PaintedWindow cut(screen.left - 300, screen.top + 150);
  const os::Window& system = *cut.window.GetSystemWindow();
  ASSERT_EQ(system.StoreOrigin(), (os::Point{256, 0}));
  EXPECT_EQ(system.StoreBytes(), uint64_t(400 - 256) * 100 * 4);

  const std::vector<uint32_t> expected = whole.window.GetSystemWindow()->Snapshot();
  const std::vector<uint32_t> shown = system.Snapshot();
  ASSERT_EQ(shown.size(), expected.size());
  int differing = 0;
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 300; x < 400; ++x) differing += shown[size_t(y * 400 + x)] != expected[size_t(y * 400 + x)];
  EXPECT_EQ(differing, 0) << "the part on the screen is drawn as on a window wholly shown";

  // A picture of the form takes the whole window, the part off the screen
  // drawn for it.
  cut.window.MoveWindowTo(screen.left - 390, screen.top + 150);
  os::Window& moved = *cut.window.GetSystemWindow();
  moved.HoldWholeStore();
  cut.window.UpdatePort();
  EXPECT_EQ(moved.Snapshot(), expected);
  moved.ReleaseWholeStore();
  EXPECT_EQ(moved.StoreBounds(), (os::Rect{0, 384, 100, 400}));
}

}  // namespace
}  // namespace zelk
