// Real key presses into the session window under a real X server: xdotool
// types into the window that has the focus, and the text arrives in the
// session's text through the whole road (X11, SDL, the event stream, the
// framework's key dispatch, the session window's key filter, the text pane).
// The window has no task here, so the keys edit the text as typed.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/front_end.h"
#include "components/component_registry.h"
#include "environment/session_window.h"
#include "platform/framework/application.h"
#include "platform/framework/resource_store.h"
#include "platform/os/clock.h"
#include "platform/os/window_system.h"
#include "support/temporary_folder.h"

extern char** environ;

namespace zelk {
namespace {

// Runs xdotool with the arguments and waits for it, letting the
// application handle events meanwhile.
void XdoTool(LApplication& app, std::vector<std::string> args) {
  std::string program = "xdotool";
  std::vector<char*> argv{program.data()};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) app.ProcessNextEvent(10);
}

void PumpUntil(LApplication& app, const std::function<bool()>& done, int ms) {
  const uint64_t end = os::Milliseconds() + uint64_t(ms);
  while (!done() && os::Milliseconds() < end) app.ProcessNextEvent(10);
}

TEST(RealXSession, TypedKeysReachTheSessionText) {
  ASSERT_TRUE(os::StartWindowSystem()) << os::WindowSystemError();
  std::string error;
  auto store = ResourceStore::Load(ZELK_RESOURCE_FILE, &error);
  ASSERT_TRUE(store) << error;
  ResourceStore::SetApplication(std::move(*store));
  RegisterComponentClasses();
  RegisterEnvironmentClasses();
  LApplication app;
  test::TemporaryFolder home;
  FrontEnd frontEnd;
  frontEnd.settings = Settings(home.Folders());
  LoadDefaultSettings(frontEnd.settings);
  frontEnd.messageBox = [](const std::string&, const std::string&, int) { return 1; };
  auto window = std::make_unique<TAPLSessionWin>(frontEnd);
  window->Show();
  window->Select();
  PumpUntil(app, [] { return false; }, 300);
  TAPLTextPane& pane = *window->TextPane();
  XdoTool(app, {"type", "--delay", "20", "1+2"});
  PumpUntil(app, [&] { return pane.CopyText() == "1+2"; }, 2000);
  EXPECT_EQ(pane.CopyText(), "1+2");
  // Return with no task to take the line is a line break; Backspace
  // deletes.
  XdoTool(app, {"key", "Return", "x", "BackSpace", "y"});
  PumpUntil(app, [&] { return pane.CopyText() == "1+2\ry"; }, 2000);
  EXPECT_EQ(pane.CopyText(), "1+2\ry");
  window.reset();
}

}  // namespace
}  // namespace zelk
