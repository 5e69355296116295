// The session window driven as a user drives it under a real X server: the
// mouse wheel turned over the text (X buttons 4 and 5, through SDL's wheel
// events, the framework's pane under the pointer, the text pane's scroll),
// the keys that end a selection before a letter is typed, so that the
// session's history stays whole, and a resize by the X server keeping the
// end of the session in view.  The window has no task: the text stands
// in the session as its output would.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/front_end.h"
#include "components/registry/component_registry.h"
#include "environment/session/session_window.h"
#include "host/resources/resource_store.h"
#include "platform/framework/application.h"
#include "platform/os/clock.h"
#include "platform/os/window.h"
#include "platform/os/window_system.h"
#include "support/temporary_folder.h"

extern char** environ;

namespace zelk {
namespace {

// Runs xdotool with the arguments and waits for it, the application
// handling events meanwhile.
void RunXdoTool(LApplication& app, std::vector<std::string> args) {
  std::string program = "xdotool";
  std::vector<char*> argv{program.data()};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) app.ProcessNextEvent(10);
}

// Runs xdotool and answers what it printed, the application handling
// events meanwhile.
std::string XdoToolOutput(LApplication& app, std::vector<std::string> args) {
  std::string program = "xdotool";
  std::vector<char*> argv{program.data()};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "xdotool", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  if (spawned == 0) {
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) app.ProcessNextEvent(10);
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
  }
  close(fds[0]);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

bool PumpUntil(LApplication& app, const std::function<bool()>& done, int ms) {
  const uint64_t end = os::Milliseconds() + uint64_t(ms);
  while (!done() && os::Milliseconds() < end) app.ProcessNextEvent(10);
  return done();
}

class RealXSessionJourney : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(os::StartWindowSystem()) << os::WindowSystemError();
    std::string error;
    auto store = ResourceStore::Load(ZELK_RESOURCE_FILE, &error);
    ASSERT_TRUE(store) << error;
    ResourceStore::SetApplication(std::move(*store));
    RegisterComponentClasses();
    RegisterEnvironmentClasses();
    app_ = std::make_unique<LApplication>();
    frontEnd_.settings = Settings(home_.Folders());
    LoadDefaultSettings(frontEnd_.settings);
    frontEnd_.messageBox = [](const std::string&, const std::string&, int) { return 1; };
    window_ = std::make_unique<TAPLSessionWin>(frontEnd_);
    window_->Show();
    window_->Select();
    PumpUntil(*app_, [] { return false; }, 300);
  }
  void TearDown() override {
    window_.reset();
    app_.reset();
  }

  // The centre of the text pane on the screen.
  os::Point PaneCentreOnScreen() {
    const os::Rect frame = window_->TextPane()->CalcPortFrameRect();
    const os::Rect content = window_->GetSystemWindow()->SystemContentBounds();
    return {content.left + (frame.left + frame.right) / 2, content.top + (frame.top + frame.bottom) / 2};
  }

  test::TemporaryFolder home_;
  FrontEnd frontEnd_;
  std::unique_ptr<LApplication> app_;
  std::unique_ptr<TAPLSessionWin> window_;
};

// A notch of the wheel towards the user (button 5) scrolls three lines
// down, away from the user (button 4) three lines up; the view stops at the
// top and the caret stays where it stood.
TEST_F(RealXSessionJourney, TheWheelScrollsTheSessionThreeLinesANotch) {
  TAPLTextPane& pane = *window_->TextPane();
  std::string text;
  for (int i = 1; i <= 300; ++i) text += std::to_string(i) + "\r";
  window_->AppendSystemText(text + "      ");
  pane.ScrollToOffset(pane.GetTextLength());
  PumpUntil(*app_, [] { return false; }, 200);
  const int32_t caret = pane.GetSelStart();
  const int32_t line = pane.GetLineHeight(0);
  const int32_t bottom = pane.GetScrollPosition().v;
  ASSERT_GT(bottom, 10 * line);

  const os::Point centre = PaneCentreOnScreen();
  RunXdoTool(*app_, {"mousemove", std::to_string(centre.h), std::to_string(centre.v)});
  RunXdoTool(*app_, {"click", "4"});
  EXPECT_TRUE(PumpUntil(*app_, [&] { return pane.GetScrollPosition().v == bottom - 3 * line; }, 2000))
      << pane.GetScrollPosition().v << " from " << bottom;
  RunXdoTool(*app_, {"click", "--repeat", "2", "--delay", "30", "4"});
  EXPECT_TRUE(PumpUntil(*app_, [&] { return pane.GetScrollPosition().v == bottom - 9 * line; }, 2000))
      << pane.GetScrollPosition().v << " from " << bottom;
  RunXdoTool(*app_, {"click", "5"});
  EXPECT_TRUE(PumpUntil(*app_, [&] { return pane.GetScrollPosition().v == bottom - 6 * line; }, 2000))
      << pane.GetScrollPosition().v << " from " << bottom;
  // Far more notches than lines: the view stops at the top.
  RunXdoTool(*app_, {"click", "--repeat", "120", "--delay", "2", "4"});
  EXPECT_TRUE(PumpUntil(*app_, [&] { return pane.GetScrollPosition().v == 0; }, 4000)) << pane.GetScrollPosition().v;
  EXPECT_EQ(pane.GetSelStart(), caret);
}

// Select All, then End, then a letter: End ends the selection, so the
// letter goes at the end of the prompt line and the history stays; typed
// over the whole selection the letter is refused.
TEST_F(RealXSessionJourney, SelectAllEndAndALetterKeepTheHistory) {
  TAPLTextPane& pane = *window_->TextPane();
  window_->AppendSystemText("      A\r1\r      B\r2\r      ");
  const std::string before = pane.CopyText();
  RunXdoTool(*app_, {"key", "--delay", "30", "ctrl+a", "End", "z"});
  EXPECT_TRUE(PumpUntil(*app_, [&] { return pane.CopyText() == before + "z"; }, 2000)) << pane.CopyText();
  RunXdoTool(*app_, {"key", "--delay", "30", "ctrl+a", "y", "BackSpace"});
  PumpUntil(*app_, [&] { return pane.CopyText() != before + "z"; }, 500);
  EXPECT_EQ(pane.CopyText(), before + "z");
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

// The window made taller and shorter by the X server (as a window manager
// or the user's drag would): the end of the session stays in view, and a
// taller window shows more of the text above rather than empty space below.
TEST_F(RealXSessionJourney, AResizeKeepsTheEndOfTheSessionInView) {
  TAPLTextPane& pane = *window_->TextPane();
  std::string text;
  for (int i = 1; i <= 300; ++i) text += std::to_string(i) + "\r";
  window_->AppendSystemText(text + "      ");
  pane.ScrollToOffset(pane.GetTextLength());
  window_->SetTitle("session resized by X");
  PumpUntil(*app_, [] { return false; }, 200);
  const std::string id = XdoToolOutput(*app_, {"search", "--name", "session resized by X"});
  ASSERT_FALSE(id.empty());
  const auto endShown = [&] {
    gfx::Rect end;
    pane.GetOffsetRect(pane.GetTextLength(), end);
    const gfx::Rect frame = pane.GetVisibleImageRect();
    return end.top >= frame.top && end.bottom <= frame.bottom && frame.bottom - end.bottom <= frame.Height() / 2;
  };
  ASSERT_TRUE(endShown());
  for (const auto& size : {std::pair{600, 700}, std::pair{500, 250}, std::pair{700, 780}}) {
    const int width = size.first, height = size.second;
    RunXdoTool(*app_, {"windowsize", id, std::to_string(width), std::to_string(height)});
    EXPECT_TRUE(PumpUntil(*app_, [&, wanted = height] { return window_->GetSystemWindow()->SystemContentBounds().Height() == wanted; },
                          3000))
        << width << "x" << height;
    PumpUntil(*app_, [] { return false; }, 100);
    EXPECT_TRUE(endShown()) << width << "x" << height;
  }
}

}  // namespace
}  // namespace zelk
