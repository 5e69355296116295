// The real-X suite: run by .ci/run under an Xvfb of its own (no window
// manager), never by ctest.  Window positions, popups, the clipboard between
// two processes (text both ways, and a PNG image through the X11 adjunct)
// and one real key press made with xdotool.
//
// The same program is the other process of the clipboard tests:
//   zelk_x11_tests --clipboard-read FLAVOR       prints what it reads
//   zelk_x11_tests --clipboard-write TEXT [S]    holds TEXT for 3 seconds (S)
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/image_codecs.h"
#include "platform/os/clipboard.h"
#include "platform/os/clock.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"
#include "platform/os/key_legends.h"
#include "platform/os/window.h"
#include "platform/os/window_system.h"
#include "platform/os/x11_link.h"

// After the window layer's headers: Xlib's macros name nothing of ours.
#include <X11/Xlib.h>

extern char** environ;

namespace zelk::os {
namespace {

std::string self_path;

// Lets the event loop run for a while (so SDL and the adjunct answer the
// X server's requests).
void Pump(int ms) {
  Event e;
  uint64_t end = Milliseconds() + static_cast<uint64_t>(ms);
  while (Milliseconds() < end) WaitNextEvent(e, 10);
}

// Runs this program with arguments, pumping events while it runs; answers
// its standard output.
std::string RunOther(std::vector<std::string> args, int* status = nullptr) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  std::vector<char*> argv{self_path.data()};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn(&pid, self_path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  int child_status = 0;
  Event e;
  for (int i = 0; i < 1000; ++i) {
    WaitNextEvent(e, 10);
    if (waitpid(pid, &child_status, WNOHANG) == pid) break;
  }
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  if (status) *status = child_status;
  return out;
}

class RealX : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartWindowSystem()) << WindowSystemError();
    ASSERT_EQ(VideoDriver(), "x11");
  }
};

TEST_F(RealX, WindowsAndPopupsStandWhereTheyArePut) {
  Window document(WindowKind::Document, {90, 120, 290, 420}, "positions", window_attribute::kCloseBox);
  document.Show();
  Window popup(WindowKind::Popup, {150, 200, 250, 300}, "", 0);
  popup.Show();
  Window tip(WindowKind::Tooltip, {300, 130, 320, 230}, "", 0);
  tip.Show();
  Pump(300);
  EXPECT_EQ(document.SystemContentBounds(), (Rect{90, 120, 290, 420}));
  EXPECT_EQ(popup.SystemContentBounds(), (Rect{150, 200, 250, 300}));
  EXPECT_EQ(tip.SystemContentBounds(), (Rect{300, 130, 320, 230}));
  document.MoveContentTo(40, 50);
  Pump(200);
  EXPECT_EQ(document.SystemContentBounds(), (Rect{50, 40, 250, 340}));
  EXPECT_EQ(document.ContentBounds(), document.SystemContentBounds());
}

TEST_F(RealX, WhatIsPresentedIsOnTheScreen) {
  Window window(WindowKind::Plain, {200, 300, 260, 400}, "", 0);
  window.Show();
  Pump(200);
  cairo_t* cr = cairo_create(window.BackingStore());
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_rectangle(cr, 10, 10, 20, 20);
  cairo_fill(cr);
  cairo_destroy(cr);
  window.MarkDirty({0, 0, 60, 100});
  window.Present();
  Pump(200);
  // The screen as the X server has it, read by ImageMagick's import.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  std::string program = "import", a1 = "-window", a2 = "root", a3 = "png:-";
  std::vector<char*> argv{program.data(), a1.data(), a2.data(), a3.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawnp(&pid, "import", &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  std::vector<uint8_t> png;
  uint8_t buffer[65536];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) png.insert(png.end(), buffer, buffer + n);
  close(pipe_fds[0]);
  waitpid(pid, nullptr, 0);
  std::unique_ptr<gfx::Bitmap> screen;
  ASSERT_EQ(gfx::DecodePng(png, screen), gfx::kImageOk);
  EXPECT_EQ(screen->ReadPixel32(300 + 50, 200 + 40) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(screen->ReadPixel32(300 + 15, 200 + 15) & 0xFFFFFF, 0x0000FFu);
  EXPECT_NE(screen->ReadPixel32(295, 195) & 0xFFFFFF, 0xFF0000u) << "nothing outside the window";
}

TEST_F(RealX, ClipboardTextGoesToAnotherProcessAndBack) {
  Window window(WindowKind::Document, {10, 10, 60, 60}, "clipboard", 0);
  window.Show();
  ClearClipboard();
  PutClipboardFlavor(kFlavorUnicode, Utf16FromUtf8("zelk ⍴ first\rsecond"));
  EXPECT_EQ(RunOther({"--clipboard-read", "utxt"}), "zelk ⍴ first\nsecond") << "LF on the system side";
  std::string other = "from the other ⌽ side";
  pid_t pid = 0;
  std::string flag = "--clipboard-write";
  std::vector<char*> argv{self_path.data(), flag.data(), other.data(), nullptr};
  posix_spawn(&pid, self_path.c_str(), nullptr, nullptr, argv.data(), environ);
  std::string got;
  for (int i = 0; i < 100 && got != other; ++i) {
    Pump(30);
    auto text = GetClipboardFlavor(kFlavorUnicode);
    if (text) got = Utf8FromUtf16(*text);
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(got, other);
}

TEST_F(RealX, PngImagesCrossThroughTheAdjunct) {
  Window window(WindowKind::Document, {10, 10, 60, 60}, "image", 0);
  window.Show();
  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3, 0, 255};
  ClearClipboard();
  PutClipboardFlavor(kFlavorText, {'p', 'i', 'c'});
  PutClipboardFlavor(kFlavorPng, png);
  EXPECT_EQ(RunOther({"--clipboard-read", "PNGf"}), "13 bytes 0x89 ... 0xff");
  EXPECT_EQ(RunOther({"--clipboard-read", "utxt"}), "pic") << "the text stays with the image";
}

TEST_F(RealX, ARealKeyPressArrives) {
  Window window(WindowKind::Document, {100, 100, 200, 300}, "keys", 0);
  window.Show();
  window.Select();
  Pump(300);
  pid_t pid = 0;
  std::string program = "xdotool", verb = "key", key = "a";
  std::vector<char*> argv{program.data(), verb.data(), key.data(), nullptr};
  ASSERT_EQ(posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ), 0);
  Event e;
  bool seen = false;
  for (int i = 0; i < 300 && !seen; ++i) {
    if (WaitNextEvent(e, 10) && e.kind == EventKind::KeyDown) seen = true;
  }
  waitpid(pid, nullptr, 0);
  ASSERT_TRUE(seen);
  EXPECT_EQ(e.window, &window);
  EXPECT_EQ(e.key_code, keycode::kA);
  EXPECT_EQ(e.char_code, 'a');
  EXPECT_EQ(e.text, "a");
}

// Requests naming a window another client has destroyed fail with X
// errors: they are counted and passed over, and the program goes on (Xlib's
// own handler would end it).  The window lets go of the dead one without
// waiting for answers that never come.
TEST_F(RealX, RequestsOnAWindowDestroyedFromOutsideArePassedOver) {
  auto window = std::make_unique<Window>(WindowKind::Document, Rect{100, 100, 200, 300}, "doomed",
                                         window_attribute::kCloseBox);
  window->Show();
  Pump(300);
  const unsigned long handle = window->SystemHandle();
  ASSERT_NE(handle, 0u);
  const uint64_t errors = X11ErrorCount();
  pid_t pid = 0;
  std::string program = "xdotool", verb = "windowclose", id = std::to_string(handle);
  std::vector<char*> argv{program.data(), verb.data(), id.data(), nullptr};
  ASSERT_EQ(posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ), 0);
  waitpid(pid, nullptr, 0);
  // Before the destruction is heard of.
  window->SetTitle("gone");
  window->MoveContentTo(120, 130);
  window->InvalidateAll();
  window->Present();
  Pump(400);
  EXPECT_GT(X11ErrorCount(), errors) << X11LastError();
  window->Hide();
  window.reset();
  Window other(WindowKind::Document, {100, 100, 200, 300}, "after", 0);
  other.Show();
  Pump(200);
  EXPECT_NE(other.SystemHandle(), 0u);
}

// X errors about a window that is not there (as windows go when the window
// manager that framed them ends) are expected on a live desktop: counted,
// not written to standard error.  Any other error is still written there.
TEST_F(RealX, ErrorsAboutGoneWindowsAreCountedAndOthersReported) {
  Window shown(WindowKind::Document, {100, 100, 200, 300}, "shown", 0);
  shown.Show();
  Pump(200);
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  // A window made and destroyed on a connection of our own: its number is
  // one the server has seen and no longer has.
  const ::Window gone = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
  const ::Window unmapped = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(other, gone);
  XSync(other, False);
  struct Case {
    const char* name;
    std::function<void()> request;
    bool reported;
  };
  const Case cases[] = {
      {"a map of a gone window", [&] { XMapWindow(other, gone); }, false},
      {"the geometry of a gone drawable",
       [&] {
         ::Window root = 0;
         int x = 0, y = 0;
         unsigned int w = 0, h = 0, border = 0, depth = 0;
         XGetGeometry(other, gone, &root, &x, &y, &w, &h, &border, &depth);
       },
       false},
      {"the focus given to an unmapped window", [&] { XSetInputFocus(other, unmapped, RevertToParent, CurrentTime); },
       false},
      {"a pixmap freed that never was", [&] { XFreePixmap(other, gone); }, true},
      {"a font closed that never was", [&] { XUnloadFont(other, gone); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t errors = X11ErrorCount(), gone_errors = X11GoneWindowErrorCount();
    // Standard error goes to a file for the request.
    std::fflush(stderr);
    FILE* caught = std::tmpfile();
    ASSERT_NE(caught, nullptr);
    const int saved = dup(2);
    dup2(fileno(caught), 2);
    c.request();
    XSync(other, False);
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::rewind(caught);
    std::string written;
    for (int ch; (ch = std::fgetc(caught)) != EOF;) written += char(ch);
    std::fclose(caught);
    EXPECT_EQ(X11ErrorCount(), errors + 1) << X11LastError();
    EXPECT_EQ(X11GoneWindowErrorCount(), gone_errors + (c.reported ? 0 : 1)) << X11LastError();
    EXPECT_EQ(written.find("X error") != std::string::npos, c.reported) << written;
  }
  XDestroyWindow(other, unmapped);
  XCloseDisplay(other);
  // The program's own window goes on.
  shown.SetTitle("still here");
  Pump(100);
  EXPECT_NE(shown.SystemHandle(), 0u);
}

// An Alt key combination, as the APL keyboard reads it: one key-down with
// the key's position and the Option bit, and no text of its own after it
// that a window could type a second time.
TEST_F(RealX, AnAltKeyComesAsOneKeyWithOption) {
  Window window(WindowKind::Document, {100, 100, 200, 300}, "alt keys", 0);
  window.Show();
  window.Select();
  Pump(300);
  pid_t pid = 0;
  std::string program = "xdotool", verb = "key", key = "alt+i";
  std::vector<char*> argv{program.data(), verb.data(), key.data(), nullptr};
  ASSERT_EQ(posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ), 0);
  Event e;
  int keyDowns = 0, texts = 0;
  Event down;
  for (int i = 0; i < 100; ++i) {
    if (!WaitNextEvent(e, 10)) continue;
    if (e.kind == EventKind::KeyDown && e.key_code == keycode::kI) {
      ++keyDowns;
      down = e;
    }
    if (e.kind == EventKind::TextInput) ++texts;
  }
  waitpid(pid, nullptr, 0);
  ASSERT_EQ(keyDowns, 1);
  EXPECT_NE(down.modifiers & modifier::kOption, 0);
  EXPECT_EQ(texts, 0);
}

// The keyboard-layout window's legends come from the server's own layout.
TEST_F(RealX, KeyLegendsComeFromTheServersLayout) {
  SystemKeyboardLayout layout;
  ASSERT_TRUE(layout.Loaded());
  const KeyLegends a = layout.Legends(keycode::kA);
  EXPECT_EQ(a.plain, uint32_t('a'));
  EXPECT_EQ(a.shift, uint32_t('A'));
  EXPECT_EQ(layout.Legends(keycode::k1).shift, uint32_t('!'));
}

int ClipboardRead(const std::string& flavor_text) {
  if (!StartWindowSystem()) return 2;
  Window window(WindowKind::Plain, {0, 0, 10, 10}, "", 0);
  Pump(50);
  uint32_t flavor = (uint32_t(uint8_t(flavor_text[0])) << 24) | (uint32_t(uint8_t(flavor_text[1])) << 16) |
                    (uint32_t(uint8_t(flavor_text[2])) << 8) | uint8_t(flavor_text[3]);
  auto data = GetClipboardFlavor(flavor);
  if (!data) return 1;
  if (flavor == kFlavorPng) {
    std::printf("%zu bytes 0x%02x ... 0x%02x", data->size(), data->front(), data->back());
  } else {
    std::string text = Utf8FromUtf16(*data);
    for (char& c : text) c = c == '\r' ? '\n' : c;
    std::fputs(text.c_str(), stdout);
  }
  return 0;
}

int ClipboardWrite(const std::string& text, uint32_t hold_ms) {
  if (!StartWindowSystem()) return 2;
  Window window(WindowKind::Plain, {0, 0, 10, 10}, "", 0);
  ClearClipboard();
  PutClipboardFlavor(kFlavorUnicode, Utf16FromUtf8(text));
  Pump(hold_ms);
  return 0;
}

}  // namespace
}  // namespace zelk::os

int main(int argc, char** argv) {
  zelk::os::self_path = argv[0];
  if (argc == 3 && std::strcmp(argv[1], "--clipboard-read") == 0) return zelk::os::ClipboardRead(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--clipboard-write") == 0) return zelk::os::ClipboardWrite(argv[2], 3000);
  if (argc == 4 && std::strcmp(argv[1], "--clipboard-write") == 0)
    return zelk::os::ClipboardWrite(argv[2], uint32_t(std::strtoul(argv[3], nullptr, 10)) * 1000);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
