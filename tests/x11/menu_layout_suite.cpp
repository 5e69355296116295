// Menus and window layout as a user meets them under a real X server, with
// the openbox window manager and without one: the window application runs
// as a process of its own in a fresh home, xdotool presses its keys and
// clicks its titles, and what is on the screen is read back from the server
// (the windows of the application, its menu lists among them, with their
// places and names).
//
// Checked: a menu opens on the press and follows the mouse across the
// titles; a submenu cascades beside its line while its parent stays; F10 and
// the arrows move through menus and submenus and the keys go back to the
// session afterwards; a menu opened by F10 starts on its first line wherever
// the pointer rests; the first click on the menu bar of a window behind
// another opens its menu; a second editor opens cascaded from the first; the
// Window menu lists the open windows and nothing more; Cascade after Tile
// keeps every window on the screen; a narrow session reaches the menus its
// bar cannot show; a message box opens centred over the session, on the
// screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "components/application/menus.h"
#include "components/controls/menu_track.h"
#include "platform/os/geometry.h"
#include "support/temporary_folder.h"

extern char** environ;

namespace zelk {
namespace {

using Clock = std::chrono::steady_clock;

// Runs a program to its end and answers its standard output.
std::string Output(std::vector<std::string> args) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
  close(fds[0]);
  if (spawned == 0) waitpid(pid, nullptr, 0);
  return out;
}

void Xdo(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  Output(std::move(args));
}

bool WaitFor(const std::function<bool()>& done, double seconds = 10) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (Clock::now() > deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Ends a process we started: asked first, then made to.
void EndProcess(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  if (WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 3)) return;
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
}

// The openbox window manager for the length of a test, started and ended
// by its PID.
class Openbox {
 public:
  Openbox() {
    std::string program = "openbox", flag = "--sm-disable";
    std::vector<char*> argv{program.data(), flag.data(), nullptr};
    if (posix_spawnp(&pid_, "openbox", nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
    running_ = pid_ > 0 && WaitFor([] {
                 // The manager's check window names it.
                 const std::string root = Output({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
                 const size_t at = root.find("window id # ");
                 if (at == std::string::npos) return false;
                 const std::string id = root.substr(at + 12, root.find_first_of(" \n", at + 12) - at - 12);
                 return Output({"xprop", "-id", id, "_NET_WM_NAME"}).find("Openbox") != std::string::npos;
               });
  }
  ~Openbox() { EndProcess(pid_); }
  bool Running() const { return running_; }

 private:
  pid_t pid_ = 0;
  bool running_ = false;
};

// A window of the application on the screen: its content's place (global)
// and its name (menu lists have none).
struct ScreenWindow {
  unsigned long id = 0;
  os::Rect bounds;
  std::string name;
};

// The window application, started in a fresh home and ended with the test.
class WindowApplication {
 public:
  WindowApplication() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_", 0) == 0) continue;
      env.push_back(entry);
    }
    env.push_back("HOME=" + home_.path());
    env.push_back("XDG_CONFIG_HOME=" + home_ / "config");
    env.push_back("XDG_DATA_HOME=" + home_ / "data");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = ZELK_WINDOW_BINARY;
    std::vector<char*> argv{program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~WindowApplication() { EndProcess(pid_); }

  bool Alive() const { return pid_ > 0 && kill(pid_, 0) == 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

  // The application's windows that are on the screen, in the server's
  // order.
  std::vector<ScreenWindow> Windows() const {
    std::vector<ScreenWindow> windows;
    std::istringstream ids(Output({"xdotool", "search", "--onlyvisible", "--classname", "zelk-window"}));
    unsigned long id;
    while (ids >> id) {
      ScreenWindow w;
      w.id = id;
      // The client window's own place (what xdotool reports of a window
      // in a manager's frame is not).
      const std::string info = Output({"xwininfo", "-id", std::to_string(id)});
      int32_t x = 0, y = 0, width = 0, height = 0;
      std::istringstream lines(info);
      std::string line;
      auto value = [&](const char* key, int32_t& out) {
        const size_t at = line.find(key);
        if (at != std::string::npos) out = std::stoi(line.substr(at + std::strlen(key)));
      };
      while (std::getline(lines, line)) {
        value("Absolute upper-left X:", x);
        value("Absolute upper-left Y:", y);
        value("Width:", width);
        value("Height:", height);
      }
      w.bounds = {y, x, y + height, x + width};
      w.name = Output({"xdotool", "getwindowname", std::to_string(id)});
      while (!w.name.empty() && w.name.back() == '\n') w.name.pop_back();
      windows.push_back(w);
    }
    return windows;
  }
  // The menu lists open now, left to right.
  std::vector<ScreenWindow> Lists() const {
    std::vector<ScreenWindow> lists;
    for (const ScreenWindow& w : Windows())
      if (w.name.empty()) lists.push_back(w);
    std::sort(lists.begin(), lists.end(), [](const ScreenWindow& a, const ScreenWindow& b) {
      return a.bounds.left < b.bounds.left;
    });
    return lists;
  }
  // The first window whose name begins with the text (id 0: none).
  ScreenWindow Named(const std::string& prefix) const {
    for (const ScreenWindow& w : Windows())
      if (w.name.rfind(prefix, 0) == 0) return w;
    return {};
  }
  bool WaitForWindow(const std::string& prefix, ScreenWindow& found, double seconds = 20) {
    return WaitFor([&] { return (found = Named(prefix)).id != 0; }, seconds);
  }
  // The window found, once a window manager has stopped placing it: two
  // reads in a row give the same bounds.
  bool WaitForPlacedWindow(const std::string& prefix, ScreenWindow& found) {
    if (!WaitForWindow(prefix, found)) return false;
    return WaitFor([&] {
      const ScreenWindow before = found;
      found = Named(prefix);
      return found.id == before.id && found.bounds == before.bounds;
    });
  }
  bool WaitForLists(size_t count, std::vector<ScreenWindow>& lists) {
    return WaitFor([&] { return (lists = Lists()).size() == count; });
  }

 private:
  test::TemporaryFolder home_;
  pid_t pid_ = 0;
};

// Where a title of a window's menu bar is: its centre, global.
os::Point TitleCentre(const ScreenWindow& window, const std::vector<std::string>& titles, size_t index) {
  int32_t left = window.bounds.left + TMenuBarView::kBarLeft;
  for (size_t i = 0; i < index; ++i) left += TMenuBarView::TitleWidth(titles[i]);
  return {left + TMenuBarView::TitleWidth(titles[index]) / 2, window.bounds.top + TMenuBarView::kHeight / 2};
}
int32_t TitleLeft(const ScreenWindow& window, const std::vector<std::string>& titles, size_t index) {
  return TitleCentre(window, titles, index).h - TMenuBarView::TitleWidth(titles[index]) / 2;
}

const std::vector<std::string> kSessionTitles = {"File", "Edit", "Debug", "Options", "Window", "Help"};
const std::vector<std::string> kEditorTitles = {"File", "Edit", "Options", "Window", "Help"};

void MoveTo(os::Point p) { Xdo({"mousemove", std::to_string(p.h), std::to_string(p.v)}); }

// Types a line into the window (a click in its text, near its bottom right
// corner where the editors that open at the top left leave it free, first
// gives it the keys) and presses Return.
void TypeLine(const ScreenWindow& window, const std::string& line) {
  MoveTo({window.bounds.right - 80, window.bounds.bottom - 60});
  Xdo({"click", "1"});
  Xdo({"type", "--delay", "30", line});
  Xdo({"key", "Return"});
}

// Each test runs without a window manager and under openbox.
class MenusAndLayout : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      openbox_ = std::make_unique<Openbox>();
      ASSERT_TRUE(openbox_->Running()) << "openbox did not start";
    }
    app_ = std::make_unique<WindowApplication>();
    ASSERT_TRUE(app_->WaitForWindow("ZELK Session", session_)) << "no session window";
    // The session takes typed lines once its task waits: a name given with
    // )WSID shows in its title.
    ASSERT_TRUE(WaitFor([&] {
      TypeLine(session_, ")WSID READY");
      return WaitFor([&] { return app_->Named("ZELK Session 1: READY").id != 0; }, 2);
    }, 20));
    session_ = app_->Named("ZELK Session");
  }
  void TearDown() override {
    EXPECT_TRUE(app_->Alive()) << "the application ended";
    app_.reset();
    openbox_.reset();
  }

  std::unique_ptr<Openbox> openbox_;
  std::unique_ptr<WindowApplication> app_;
  ScreenWindow session_;
};

TEST_P(MenusAndLayout, MenusFollowTheMouseAndSubmenusCascade) {
  std::vector<ScreenWindow> lists;
  // The press opens File under its title; the release leaves it open.
  MoveTo(TitleCentre(session_, kSessionTitles, 0));
  Xdo({"mousedown", "1"});
  ASSERT_TRUE(app_->WaitForLists(1, lists));
  EXPECT_EQ(lists[0].bounds.top, session_.bounds.top + TMenuBarView::kHeight);
  EXPECT_NEAR(lists[0].bounds.left, TitleLeft(session_, kSessionTitles, 0), 1);
  Xdo({"mouseup", "1"});
  // Resting on Session History, its second line: the submenu opens beside
  // the line, the parent stays.
  const ScreenWindow file = lists[0];
  MoveTo({file.bounds.left + 30, file.bounds.top + 1 + kMenuLineHeight + kMenuLineHeight / 2});
  ASSERT_TRUE(app_->WaitForLists(2, lists)) << "no submenu";
  EXPECT_EQ(lists[0].bounds, file.bounds);
  EXPECT_EQ(lists[1].bounds.left, file.bounds.right - 3);
  EXPECT_EQ(lists[1].bounds.top, file.bounds.top + kMenuLineHeight);
  // Onto the Edit title: its menu replaces File's.
  MoveTo(TitleCentre(session_, kSessionTitles, 1));
  ASSERT_TRUE(WaitFor([&] {
    lists = app_->Lists();
    return lists.size() == 1 && std::abs(lists[0].bounds.left - TitleLeft(session_, kSessionTitles, 1)) <= 1;
  })) << "Edit's menu did not open";
  Xdo({"key", "Escape"});
  ASSERT_TRUE(app_->WaitForLists(0, lists));
}

TEST_P(MenusAndLayout, KeysMoveThroughMenusAndGoBackToTheSession) {
  std::vector<ScreenWindow> lists;
  MoveTo({session_.bounds.left + 400, session_.bounds.top + 300});
  Xdo({"key", "F10"});
  ASSERT_TRUE(app_->WaitForLists(1, lists)) << "F10 opened nothing";
  const ScreenWindow file = lists[0];
  EXPECT_NEAR(file.bounds.left, TitleLeft(session_, kSessionTitles, 0), 1);
  // Down to Session History, Right into its submenu, Left out of it.
  Xdo({"key", "Down", "Right"});
  ASSERT_TRUE(app_->WaitForLists(2, lists)) << "Right did not open the submenu";
  EXPECT_EQ(lists[1].bounds.left, file.bounds.right - 3);
  Xdo({"key", "Left"});
  ASSERT_TRUE(app_->WaitForLists(1, lists)) << "Left did not close the submenu";
  // Up to New Session, which has none: Right goes to the next menu.
  Xdo({"key", "Up", "Right"});
  ASSERT_TRUE(WaitFor([&] {
    lists = app_->Lists();
    return lists.size() == 1 && std::abs(lists[0].bounds.left - TitleLeft(session_, kSessionTitles, 1)) <= 1;
  })) << "Right did not go to Edit";
  Xdo({"key", "Escape"});
  ASSERT_TRUE(app_->WaitForLists(0, lists));
  // The keys reach the session again.
  Xdo({"type", "--delay", "30", ")WSID KEYS"});
  Xdo({"key", "Return"});
  EXPECT_TRUE(WaitFor([&] { return app_->Named("ZELK Session 1: KEYS").id != 0; }));
}

// A menu opened with F10 starts on its first line with no submenu open,
// wherever the pointer rests: here on the line of Session History, where
// the File menu opens under it.
TEST_P(MenusAndLayout, F10StartsOnTheFirstLineWhereverThePointerRests) {
  std::vector<ScreenWindow> lists;
  MoveTo(TitleCentre(session_, kSessionTitles, 0));
  Xdo({"click", "1"});
  ASSERT_TRUE(app_->WaitForLists(1, lists));
  const ScreenWindow file = lists[0];
  Xdo({"key", "Escape"});
  ASSERT_TRUE(app_->WaitForLists(0, lists));
  MoveTo({file.bounds.left + 30, file.bounds.top + 1 + kMenuLineHeight + kMenuLineHeight / 2});
  Xdo({"key", "F10"});
  ASSERT_TRUE(app_->WaitForLists(1, lists)) << "F10 opened nothing";
  EXPECT_EQ(lists[0].bounds, file.bounds);
  // Down to Session History, its second line, and Right into its submenu.
  Xdo({"key", "Down", "Right"});
  ASSERT_TRUE(app_->WaitForLists(2, lists)) << "the keys did not start on the first line";
  EXPECT_EQ(lists[1].bounds.top, file.bounds.top + kMenuLineHeight);
  // Left out of it, Up to New Session, which has none: Right goes on to
  // the Edit menu.
  Xdo({"key", "Left", "Up", "Right"});
  ASSERT_TRUE(WaitFor([&] {
    lists = app_->Lists();
    return lists.size() == 1 && std::abs(lists[0].bounds.left - TitleLeft(session_, kSessionTitles, 1)) <= 1;
  })) << "Right did not go to Edit";
  Xdo({"key", "Escape"});
  ASSERT_TRUE(app_->WaitForLists(0, lists));
}

TEST_P(MenusAndLayout, TheFirstClickOnTheBarOfAWindowBehindOpensItsMenu) {
  TypeLine(session_, ")EDIT FOO");
  ScreenWindow editor;
  ASSERT_TRUE(app_->WaitForWindow("Edit READY:FOO", editor));
  // The editor aside, the session's bar in sight; the editor in front.  A
  // window manager still placing the new editor (a loaded machine) may put
  // it back where it chose: the move is asked again until it holds.
  const auto movedAside = [&] { return app_->Named("Edit READY:FOO").bounds.left >= 690; };
  for (int attempt = 0; attempt < 10 && !movedAside(); ++attempt) {
    Xdo({"windowmove", std::to_string(editor.id), "700", "420"});
    WaitFor(movedAside, 1);
  }
  ASSERT_TRUE(movedAside());
  editor = app_->Named("Edit READY:FOO");
  MoveTo({editor.bounds.left + 200, editor.bounds.top + 200});
  Xdo({"click", "1"});
  std::vector<ScreenWindow> lists;
  MoveTo(TitleCentre(session_, kSessionTitles, 0));
  Xdo({"click", "1"});
  ASSERT_TRUE(app_->WaitForLists(1, lists)) << "the click only brought the session forward";
  EXPECT_EQ(lists[0].bounds.top, session_.bounds.top + TMenuBarView::kHeight);
  EXPECT_NEAR(lists[0].bounds.left, TitleLeft(session_, kSessionTitles, 0), 1);
  Xdo({"key", "Escape"});
  ASSERT_TRUE(app_->WaitForLists(0, lists));
}

TEST_P(MenusAndLayout, ASecondEditorOpensCascadedFromTheFirst) {
  ScreenWindow first, second;
  TypeLine(session_, ")EDIT AAA");
  ASSERT_TRUE(app_->WaitForWindow("Edit READY:AAA", first));
  TypeLine(app_->Named("ZELK Session"), ")EDIT BBB");
  ASSERT_TRUE(app_->WaitForWindow("Edit READY:BBB", second));
  // A window manager may still be placing the new window when it is first
  // seen: read both again until they settle where the cascade puts them.
  WaitFor([&] {
    first = app_->Named("Edit READY:AAA");
    second = app_->Named("Edit READY:BBB");
    return second.bounds.left == first.bounds.left + 16 && second.bounds.top == first.bounds.top + 16;
  });
  EXPECT_EQ(second.bounds.left, first.bounds.left + 16);
  EXPECT_EQ(second.bounds.top, first.bounds.top + 16);
  EXPECT_EQ(second.bounds.Width(), first.bounds.Width());
}

TEST_P(MenusAndLayout, AMessageBoxOpensCentredOverTheSessionOnTheScreen) {
  TypeLine(session_, "A←1");
  // Quit asks first: the workspace has contents.
  ASSERT_TRUE(WaitFor([&] {
    Xdo({"key", "ctrl+q"});
    return WaitFor([&] { return app_->Named("ZELK Warning").id != 0; }, 2);
  }, 15));
  // A window manager may still be framing and placing the box when it is
  // first seen (on a loaded machine for a while): read both again until the
  // box stands centred, or the wait ends and the checks below tell where.
  ScreenWindow box;
  const auto centred = [&] {
    box = app_->Named("ZELK Warning");
    session_ = app_->Named("ZELK Session");
    const int32_t across = (box.bounds.left + box.bounds.right) - (session_.bounds.left + session_.bounds.right);
    const int32_t down = (box.bounds.top + box.bounds.bottom) - (session_.bounds.top + session_.bounds.bottom);
    return std::abs(across) <= 8 && std::abs(down) <= 8;
  };
  WaitFor(centred);
  // Centred frame over frame: the contents' centres differ by no more than
  // the frames do.
  EXPECT_NEAR(box.bounds.left + box.bounds.Width() / 2, session_.bounds.left + session_.bounds.Width() / 2, 4);
  EXPECT_NEAR(box.bounds.top + box.bounds.Height() / 2, session_.bounds.top + session_.bounds.Height() / 2, 4);
  const std::string screen = Output({"xdotool", "getdisplaygeometry"});
  int32_t width = 0, height = 0;
  std::istringstream(screen) >> width >> height;
  EXPECT_GE(box.bounds.left, 0);
  EXPECT_GE(box.bounds.top, 0);
  EXPECT_LE(box.bounds.right, width);
  EXPECT_LE(box.bounds.bottom, height);
  // Cancel: the session goes on.
  Xdo({"key", "Escape"});
  EXPECT_TRUE(WaitFor([&] { return app_->Named("ZELK Warning").id == 0; }));
}

// The centre of a line of an open list, global (separators are lower than
// lines).
os::Point LineCentre(const ScreenWindow& list, const std::vector<bool>& separators, size_t index) {
  int32_t top = list.bounds.top + 1;
  for (size_t i = 0; i < index; ++i) top += separators[i] ? kMenuSeparatorHeight : kMenuLineHeight;
  return {list.bounds.left + 30, top + kMenuLineHeight / 2};
}

// The Window menu's lines up to its window list: which are separators.
const std::vector<bool> kWindowMenuLines = {false, false, true,  false, false, false,
                                            true,  false, false, false, true};
constexpr size_t kZoomLine = 3, kTileLine = 7, kCascadeLine = 8;

// The screen's size, as the server has it.
os::Point ScreenSize() {
  os::Point size{0, 0};
  std::istringstream(Output({"xdotool", "getdisplaygeometry"})) >> size.h >> size.v;
  return size;
}

TEST_P(MenusAndLayout, TheWindowMenuListsTheOpenWindowsAndCascadeKeepsThemOnTheScreen) {
  std::vector<ScreenWindow> lists;
  // The Window menu of the session alone: one window line.
  MoveTo(TitleCentre(session_, kSessionTitles, 4));
  Xdo({"click", "1"});
  ASSERT_TRUE(app_->WaitForLists(1, lists));
  const int32_t alone = lists[0].bounds.Height();
  Xdo({"key", "Escape"});
  ASSERT_TRUE(app_->WaitForLists(0, lists));

  ScreenWindow first, second;
  TypeLine(session_, ")EDIT AAA");
  ASSERT_TRUE(app_->WaitForWindow("Edit READY:AAA", first));
  TypeLine(app_->Named("ZELK Session"), ")EDIT BBB");
  ASSERT_TRUE(app_->WaitForPlacedWindow("Edit READY:BBB", second));
  // Three windows: two lines more, and nothing else.
  MoveTo(TitleCentre(second, kEditorTitles, 3));
  Xdo({"click", "1"});
  ASSERT_TRUE(app_->WaitForLists(1, lists));
  EXPECT_EQ(lists[0].bounds.Height(), alone + 2 * kMenuLineHeight);
  // Tile, then Cascade: the windows, tiled at the screen's full height,
  // cascade from its top left corner and stay on it.
  MoveTo(LineCentre(lists[0], kWindowMenuLines, kTileLine));
  Xdo({"click", "1"});
  ASSERT_TRUE(WaitFor([&] {
    const ScreenWindow now = app_->Named("Edit READY:BBB");
    return now.bounds.Height() > second.bounds.Height() + 40;
  })) << "Tile Windows did not tile";
  const os::Point screen = ScreenSize();
  // A fourth window, opened from the session tiled beside the others:
  // Tile makes two rows, the lower one on the screen too, each window in
  // its own quarter.
  ScreenWindow fourth;
  TypeLine(app_->Named("ZELK Session"), ")EDIT CCC");
  ASSERT_TRUE(app_->WaitForPlacedWindow("Edit READY:CCC", fourth));
  MoveTo(TitleCentre(fourth, kEditorTitles, 3));
  Xdo({"click", "1"});
  ASSERT_TRUE(app_->WaitForLists(1, lists));
  MoveTo(LineCentre(lists[0], kWindowMenuLines, kTileLine));
  Xdo({"click", "1"});
  const char* const four[] = {"ZELK Session", "Edit READY:AAA", "Edit READY:BBB", "Edit READY:CCC"};
  ASSERT_TRUE(WaitFor([&] {
    size_t lower = 0;
    for (const char* name : four) lower += app_->Named(name).bounds.top > screen.v / 2;
    return lower == 2;
  })) << "Tile Windows made no second row";
  // Settled: two reads alike.
  std::vector<ScreenWindow> tiled;
  WaitFor([&] {
    std::vector<ScreenWindow> now;
    for (const char* name : four) now.push_back(app_->Named(name));
    const bool same = now.size() == tiled.size() &&
                      std::equal(now.begin(), now.end(), tiled.begin(),
                                 [](const ScreenWindow& a, const ScreenWindow& b) { return a.bounds == b.bounds; });
    tiled = now;
    return same;
  });
  for (const ScreenWindow& window : tiled) {
    EXPECT_GE(window.bounds.top, 0) << window.name;
    EXPECT_LE(window.bounds.right, screen.h) << window.name;
    EXPECT_LE(window.bounds.bottom, screen.v) << window.name;
    EXPECT_GE(window.bounds.Height(), screen.v / 2 - 80) << window.name;
    for (const ScreenWindow& other : tiled)
      if (&other != &window) EXPECT_TRUE(window.bounds.Intersect(other.bounds).IsEmpty()) << window.name << " " << other.name;
  }
  second = app_->Named("Edit READY:BBB");
  MoveTo(TitleCentre(second, kEditorTitles, 3));
  Xdo({"click", "1"});
  ASSERT_TRUE(app_->WaitForLists(1, lists));
  MoveTo(LineCentre(lists[0], kWindowMenuLines, kCascadeLine));
  Xdo({"click", "1"});
  std::vector<ScreenWindow> windows;
  ASSERT_TRUE(WaitFor([&] {
    windows.clear();
    for (const char* name : {"ZELK Session", "Edit READY:AAA", "Edit READY:BBB"}) windows.push_back(app_->Named(name));
    std::sort(windows.begin(), windows.end(),
              [](const ScreenWindow& a, const ScreenWindow& b) { return a.bounds.left < b.bounds.left; });
    return windows[1].bounds.left == windows[0].bounds.left + 16 && windows[2].bounds.left == windows[1].bounds.left + 16;
  })) << "Cascade Windows did not cascade";
  for (size_t i = 0; i < windows.size(); ++i) {
    if (i > 0) {
      EXPECT_EQ(windows[i].bounds.top, windows[i - 1].bounds.top + 16) << windows[i].name;
    }
    EXPECT_LE(windows[i].bounds.right, screen.h) << windows[i].name;
    EXPECT_LE(windows[i].bounds.bottom, screen.v) << windows[i].name;
  }
}

TEST_P(MenusAndLayout, ANarrowSessionStillReachesItsLastMenus) {
  Xdo({"windowsize", std::to_string(session_.id), "260", "300"});
  ASSERT_TRUE(WaitFor([&] { return app_->Named("ZELK Session").bounds.Width() == 260; }));
  session_ = app_->Named("ZELK Session");
  // Window and Help no longer fit: the last title holds them.
  std::vector<ScreenWindow> lists;
  MoveTo({session_.bounds.right - 12, session_.bounds.top + TMenuBarView::kHeight / 2});
  Xdo({"click", "1"});
  ASSERT_TRUE(app_->WaitForLists(1, lists)) << "the last title opened nothing";
  EXPECT_GT(lists[0].bounds.left, TitleLeft(session_, kSessionTitles, 3));
  // Resting on its first line, Window: its menu opens beside it, and its
  // Zoom Window line zooms the session.
  const ScreenWindow gathered = lists[0];
  MoveTo({gathered.bounds.left + 20, gathered.bounds.top + 1 + kMenuLineHeight / 2});
  ASSERT_TRUE(app_->WaitForLists(2, lists)) << "no Window menu";
  EXPECT_EQ(lists[1].bounds.left, gathered.bounds.right - 3);
  MoveTo(LineCentre(lists[1], kWindowMenuLines, kZoomLine));
  Xdo({"click", "1"});
  EXPECT_TRUE(WaitFor([&] { return app_->Named("ZELK Session").bounds.Width() > 600; })) << "Zoom Window did nothing";
  ASSERT_TRUE(app_->WaitForLists(0, lists));
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, MenusAndLayout, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Openbox") : std::string("NoWindowManager");
                         });

}  // namespace
}  // namespace zelk
