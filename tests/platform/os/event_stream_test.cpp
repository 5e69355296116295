#include <gtest/gtest.h>

#include <thread>

#include "components/window_test_support.h"
#include "platform/os/clipboard.h"
#include "platform/os/clock.h"
#include "platform/os/cursor.h"
#include "platform/os/desktop.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"
#include "platform/os/window.h"
#include <sys/stat.h>
#include <filesystem>
#include "support/temporary_folder.h"

namespace zelk::os {
namespace {

class EventStream : public ::testing::Test {
 protected:
  void SetUp() override { zelk::testing::StartHeadlessWindows(); }
};

TEST(KeyCodes, TheTableIsPositionalAndReversible) {
  for (uint8_t code : {keycode::kA, keycode::kZ, keycode::k1, keycode::kReturn, keycode::kTab, keycode::kF1,
                       keycode::kF15, keycode::kLeftArrow, keycode::kKeypad0, keycode::kIsoSection}) {
    int scancode = ScancodeFromVirtualKey(code);
    ASSERT_NE(scancode, 0) << int(code);
    EXPECT_EQ(VirtualKeyFromScancode(scancode), code);
  }
  EXPECT_EQ(VirtualKeyFromScancode(-1), keycode::kNone);
  EXPECT_EQ(VirtualKeyFromScancode(100000), keycode::kNone);
  EXPECT_EQ(ControlCharacterOfKey(keycode::kReturn), 13);
  EXPECT_EQ(ControlCharacterOfKey(keycode::kKeypadEnter), 3);
  EXPECT_EQ(ControlCharacterOfKey(keycode::kUpArrow), 30);
  EXPECT_EQ(ControlCharacterOfKey(keycode::kA), 0);
  EXPECT_EQ(UsCharacterOfKey(keycode::k2, true), '@');
  EXPECT_EQ(UsCharacterOfKey(keycode::kSlash, false), '/');
}

TEST_F(EventStream, KeysTakeTheWholeRoad) {
  Window window(WindowKind::Document, {100, 100, 200, 300}, "keys", 0);
  InjectSystemKey(&window, keycode::kA, true, modifier::kShift, "A");
  InjectSystemKey(&window, keycode::kA, false, modifier::kShift);
  InjectSystemKey(&window, keycode::kQ, true, modifier::kCommand);
  InjectSystemKey(&window, keycode::kReturn, true, modifier::kOption | modifier::kRightOption);
  Event e;
  ASSERT_TRUE(WaitNextEvent(e, 0));
  EXPECT_EQ(e.kind, EventKind::KeyDown);
  EXPECT_EQ(e.window, &window);
  EXPECT_EQ(e.key_code, keycode::kA);
  EXPECT_EQ(e.char_code, 'A');
  EXPECT_EQ(e.text, "A");
  EXPECT_TRUE(e.modifiers & modifier::kShift);
  ASSERT_TRUE(WaitNextEvent(e, 0));
  EXPECT_EQ(e.kind, EventKind::KeyUp);
  ASSERT_TRUE(WaitNextEvent(e, 0));
  EXPECT_EQ(e.char_code, 'q') << "a Command key carries the US character";
  EXPECT_TRUE(e.modifiers & modifier::kCommand);
  ASSERT_TRUE(WaitNextEvent(e, 0));
  EXPECT_EQ(e.char_code, 13);
  EXPECT_EQ(e.modifiers & (modifier::kOption | modifier::kRightOption), modifier::kOption | modifier::kRightOption);
  EXPECT_FALSE(WaitNextEvent(e, 0));
}

TEST_F(EventStream, ClicksCountWithinTimeAndDistance) {
  Window window(WindowKind::Document, {100, 100, 200, 300}, "clicks", 0);
  struct Step {
    uint64_t wait_ms;
    Point at;
    uint8_t count;
  } steps[] = {{0, {10, 10}, 1}, {200, {12, 13}, 2}, {200, {12, 13}, 3}, {600, {12, 13}, 1}, {100, {30, 13}, 1}};
  for (const Step& step : steps) {
    AdvanceFakeClock(step.wait_ms);
    InjectSystemMouse(&window, EventKind::MouseDown, step.at);
    InjectSystemMouse(&window, EventKind::MouseUp, step.at);
    Event down, up;
    ASSERT_TRUE(WaitNextEvent(down, 0));
    ASSERT_TRUE(WaitNextEvent(up, 0));
    EXPECT_EQ(down.click_count, step.count);
    EXPECT_EQ(down.global, (Point{100 + step.at.h, 100 + step.at.v}));
    EXPECT_EQ(down.local, step.at);
  }
}

TEST_F(EventStream, TimersRunOnTheFakeClockWithoutCatchingUp) {
  std::vector<uint64_t> fired;
  uint64_t start = Milliseconds();
  uint64_t repeating = AddTimer(100, 100, [&] { fired.push_back(Milliseconds() - start); });
  uint64_t cancelled = AddTimer(150, 0, [&] { fired.push_back(99999); });
  CancelTimer(cancelled);
  Event e;
  EXPECT_FALSE(WaitNextEvent(e, 250)) << "the wait runs to its end";
  EXPECT_EQ(fired, (std::vector<uint64_t>{100, 200}));
  AdvanceFakeClock(1000);
  RunDueTimers();
  EXPECT_EQ(fired.size(), 3u) << "missed intervals are not made up";
  CancelTimer(repeating);
}

TEST_F(EventStream, WakeEndsAWaitFromAnotherThread) {
  UseFakeClock(false);
  auto started = std::chrono::steady_clock::now();
  std::thread waker([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Wake();
  });
  Event e;
  bool got = WaitNextEvent(e, 5000);
  waker.join();
  UseFakeClock(true);
  EXPECT_TRUE(got);
  EXPECT_EQ(e.kind, EventKind::Wake);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
}

TEST_F(EventStream, MotionIsCoalescedAndTrackingLeavesOtherEvents) {
  Window window(WindowKind::Document, {100, 100, 200, 300}, "motion", 0);
  InjectSystemKey(&window, keycode::kB, true, 0, "b");
  InjectSystemMouse(&window, EventKind::MouseMoved, {1, 1});
  InjectSystemMouse(&window, EventKind::MouseMoved, {2, 2});
  InjectSystemMouse(&window, EventKind::MouseUp, {3, 3});
  Event e;
  ASSERT_TRUE(WaitMouseEvent(e, 0));
  EXPECT_EQ(e.kind, EventKind::MouseMoved);
  EXPECT_EQ(e.local, (Point{2, 2}));
  ASSERT_TRUE(WaitMouseEvent(e, 0));
  EXPECT_EQ(e.kind, EventKind::MouseUp);
  ASSERT_TRUE(WaitNextEvent(e, 0));
  EXPECT_EQ(e.kind, EventKind::KeyDown);
}

TEST_F(EventStream, AWindowThatGoesTakesItsQueuedEventsWithIt) {
  auto* window = new Window(WindowKind::Document, {100, 100, 200, 300}, "gone", 0);
  Window stays(WindowKind::Document, {100, 100, 200, 300}, "stays", 0);
  InjectSystemMouse(window, EventKind::MouseDown, {5, 5});
  InjectSystemKey(&stays, keycode::kC, true, 0, "c");
  Event posted;
  posted.kind = EventKind::CloseBox;
  posted.window = window;
  PostEvent(posted);
  delete window;
  Event e;
  ASSERT_TRUE(WaitNextEvent(e, 0));
  EXPECT_EQ(e.window, &stays);
  EXPECT_FALSE(WaitNextEvent(e, 0));
}

TEST_F(EventStream, WindowsKeepTheirGeometry) {
  Window window(WindowKind::Document, {100, 120, 300, 420}, "geometry", window_attribute::kResizable);
  EXPECT_EQ(window.ContentBounds(), (Rect{100, 120, 300, 420}));
  EXPECT_EQ(window.FrameBounds(), (Rect{78, 119, 301, 421})) << "the nominal frame of a titled window";
  Window popup(WindowKind::Popup, {10, 10, 50, 50}, "", 0);
  EXPECT_EQ(popup.FrameBounds(), popup.ContentBounds());
  window.SetSizeLimits(100, 50, 400, 300);
  window.ResizeContentTo(1000, 10);
  EXPECT_EQ(window.ContentBounds().Width(), 400);
  EXPECT_EQ(window.ContentBounds().Height(), 50);
  // A size given from outside (no window manager keeps to the limits) goes
  // back within them, on the system's window too.
  window.NoteSystemResize(30, 1000);
  EXPECT_EQ(window.ContentBounds().Width(), 100);
  EXPECT_EQ(window.ContentBounds().Height(), 300);
  EXPECT_EQ(window.SystemContentBounds().Width(), 100);
  EXPECT_EQ(window.SystemContentBounds().Height(), 300);
  window.MoveContentTo(10, 20);
  Rect user = window.ContentBounds();
  window.ZoomTo(true, {0, 0, 300, 400});
  EXPECT_TRUE(window.IsZoomed());
  EXPECT_EQ(window.ContentBounds(), (Rect{0, 0, 300, 400}));
  window.ZoomTo(false, {});
  EXPECT_EQ(window.ContentBounds(), user);
}

TEST_F(EventStream, TheStoreIsPresentedByDirtyRectangles) {
  Window window(WindowKind::Plain, {0, 0, 40, 40}, "", 0);
  window.Show();
  EXPECT_EQ(window.TakeUpdateRegion(), std::vector<Rect>{(Rect{0, 0, 40, 40})}) << "a window shown is drawn whole";
  window.Present();
  uint64_t presents = window.PresentCount();
  window.Present();
  EXPECT_EQ(window.PresentCount(), presents) << "nothing dirty, nothing presented";
  window.InvalidateRect({5, 5, 10, 10});
  EXPECT_TRUE(window.HasUpdateRegion());
  std::vector<Rect> update = window.TakeUpdateRegion();
  ASSERT_EQ(update.size(), 1u);
  EXPECT_EQ(update[0], (Rect{5, 5, 10, 10}));
  cairo_t* cr = cairo_create(window.BackingStore());
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_rectangle(cr, 5, 5, 5, 5);
  cairo_fill(cr);
  cairo_destroy(cr);
  window.MarkDirty(update[0]);
  window.Present();
  EXPECT_EQ(window.PresentCount(), presents + 1);
  std::vector<uint32_t> pixels = window.Snapshot();
  EXPECT_EQ(pixels[6 * 40 + 6], 0xFFFF0000u);
  EXPECT_EQ(pixels[0], 0xFFFFFFFFu);
  window.ResizeContentTo(60, 40);
  std::vector<Rect> grown = window.TakeUpdateRegion();
  ASSERT_EQ(grown.size(), 1u);
  EXPECT_EQ(grown[0], (Rect{0, 40, 40, 60})) << "only the new part needs drawing";
}

// The store holds what the screens show of the window, in whole blocks: a
// window sized far beyond the screen costs the screen's part, a hidden one
// a pixel, and what comes into view is reported for drawing while what
// stays in view keeps its pixels.
TEST_F(EventStream, TheStoreHoldsWhatTheScreenShows) {
  const Rect screen = AllScreensBounds();
  const int32_t width = 1600, height = 1200;
  // Its corner 100 by 50 pixels inside the screen's bottom right.
  Window window(WindowKind::Document, RectFromSize(screen.right - 100, screen.bottom - 50, width, height), "", 0);
  EXPECT_EQ(window.StoreBytes(), 4u) << "a window never shown keeps one pixel";
  window.Show();
  EXPECT_EQ(window.StoreBounds(), (Rect{0, 0, kStoreGrain, 2 * kStoreGrain}));
  EXPECT_EQ(window.StoreBytes(), uint64_t(kStoreGrain) * 2 * kStoreGrain * 4);
  EXPECT_EQ(window.TakeUpdateRegion(), std::vector<Rect>{window.StoreBounds()});
  EXPECT_EQ(window.Snapshot().size(), size_t(width) * size_t(height)) << "a picture shows the whole window";

  // Past the left edge: the store holds the right part, from a block edge.
  window.MoveContentTo(screen.left - 1000, screen.top);
  const Rect right{0, 1000 / kStoreGrain * kStoreGrain, screen.Height(), width};
  EXPECT_EQ(window.StoreBounds(), right);
  EXPECT_EQ(window.StoreOrigin(), (Point{right.left, 0}));
  EXPECT_EQ(window.TakeUpdateRegion(), std::vector<Rect>{right}) << "nothing of it was held before";
  cairo_t* cr = cairo_create(window.BackingStore());
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_rectangle(cr, 1020 - right.left, 10, 4, 4);  // the window's point (1020, 10)
  cairo_fill(cr);
  cairo_destroy(cr);
  EXPECT_EQ(window.Snapshot()[10 * width + 1021], 0xFFFF0000u);
  EXPECT_EQ(window.Snapshot()[10 * width + 10], 0xFFFFFFFFu);

  // Back at the screen's corner: the pixels still in view stay, the rest is
  // reported for drawing.
  window.MoveContentTo(screen.left, screen.top);
  const Rect shown{0, 0, screen.Height(), screen.Width()};
  EXPECT_EQ(window.StoreBounds(), shown);
  EXPECT_EQ(window.StoreBytes(), uint64_t(screen.Width()) * uint64_t(screen.Height()) * 4);
  EXPECT_EQ(window.Snapshot()[10 * width + 1021], 0xFFFF0000u);
  std::vector<Rect> update = window.TakeUpdateRegion();
  int64_t reported = 0;
  for (const Rect& r : update) {
    reported += int64_t(r.Width()) * r.Height();
    EXPECT_TRUE(r.Intersect({0, right.left, screen.Height(), screen.Width()}).IsEmpty()) << "kept pixels redrawn";
  }
  EXPECT_EQ(reported, int64_t(right.left) * screen.Height());

  // A picture of the whole window holds the whole store for as long.
  window.HoldWholeStore();
  EXPECT_EQ(window.StoreBytes(), uint64_t(width) * height * 4);
  window.ReleaseWholeStore();
  EXPECT_EQ(window.StoreBounds(), shown);
  // Hidden again, it keeps what it showed.
  window.Hide();
  EXPECT_EQ(window.StoreBounds(), shown);
  EXPECT_EQ(window.Snapshot()[10 * width + 1021], 0xFFFF0000u);

  // A size past what X can place is cut to it, and a window never shown
  // keeps its pixel whatever its size.
  Window unshown(WindowKind::Document, RectFromSize(0, 0, 10, 10), "", 0);
  unshown.ResizeContentTo(INT32_MAX, INT32_MAX);
  EXPECT_EQ(unshown.ContentBounds().Width(), kLongestWindowSide);
  EXPECT_EQ(unshown.StoreBytes(), 4u);
}

TEST_F(EventStream, CursorsFromCursData) {
  std::vector<uint8_t> data(68, 0);
  data[0] = 0x80;    // image: the top-left pixel
  data[32] = 0xC0;   // mask: the two top-left pixels
  data[64] = 0;
  data[65] = 3;      // hot spot v 3
  data[66] = 0;
  data[67] = 40;     // h beyond the square: pinned to 15
  Cursor cursor(data);
  ASSERT_TRUE(cursor.Valid());
  EXPECT_EQ(cursor.HotSpot(), (Point{15, 3}));
  EXPECT_EQ(cursor.ImageRows()[0], 0x8000);
  EXPECT_EQ(cursor.MaskRows()[0], 0xC000);
  cursor.Show();
  EXPECT_EQ(CurrentCursor(), &cursor);
  EXPECT_FALSE(Cursor(std::span<const uint8_t>(data.data(), 67)).Valid());
}

TEST_F(EventStream, ClipboardKeepsFlavoursAndConvertsText) {
  ClearClipboard();
  PutClipboardFlavor(kFlavorUnicode, Utf16FromUtf8("⍴A\rb"));
  PutClipboardFlavor(FourCC("PICT"), {1, 2, 3});
  auto text = GetClipboardFlavor(kFlavorUnicode);
  ASSERT_TRUE(text);
  EXPECT_EQ(Utf8FromUtf16(*text), "⍴A\rb");
  EXPECT_EQ(GetClipboardFlavor(FourCC("PICT")), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(GetClipboardFlavor(FourCC("none")));
  EXPECT_EQ(Latin1FromUtf8("é⍴"), (std::vector<uint8_t>{0xE9, '?'}));
  EXPECT_EQ(Utf8FromLatin1({0xE9, 'x'}), "éx");
  EXPECT_EQ(Utf8FromUtf16(Utf16FromUtf8("𝔸")), "𝔸");
  EXPECT_EQ(Latin1FromUtf8("\xC3"), (std::vector<uint8_t>{'?'})) << "a broken sequence";
}

TEST(OpenUrl, HandsTheAddressAsOneArgumentAndRefusesOptions) {
  zelk::test::TemporaryFolder folder;
  std::string record = folder / "args";
  std::string opener = folder / "opener";
  {
    std::FILE* f = std::fopen(opener.c_str(), "w");
    std::fprintf(f, "#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\"; done > %s\n", record.c_str());
    std::fclose(f);
  }
  chmod(opener.c_str(), 0755);
  SetUrlOpener(opener);
  EXPECT_FALSE(OpenUrl("--help"));
  EXPECT_FALSE(OpenUrl(""));
  EXPECT_FALSE(OpenUrl("http://x/\n"));
  ASSERT_TRUE(OpenUrl("http://example.invalid/a b;$(touch x)"));
  // The opener runs on its own: its record is looked for until its line has
  // come whole (the bound only ends a hang; a busy machine may start it late).
  std::string got;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((got.empty() || got.back() != '\n') && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::FILE* f = std::fopen(record.c_str(), "r");
    if (!f) continue;
    char line[256] = {};
    if (std::fgets(line, sizeof line, f)) got = line;
    std::fclose(f);
  }
  SetUrlOpener("xdg-open");
  EXPECT_EQ(got, "http://example.invalid/a b;$(touch x)\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "x"));
}

}  // namespace
}  // namespace zelk::os
