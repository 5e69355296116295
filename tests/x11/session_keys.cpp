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

#include "app/apl_keyboard.h"
#include "app/front_end.h"
#include "components/base/text_clipboard.h"
#include "components/registry/component_registry.h"
#include "environment/session/session_window.h"
#include "host/resources/resource_store.h"
#include "platform/framework/application.h"
#include "platform/os/clock.h"
#include "platform/os/key_codes.h"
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

  // The APL keyboard: the letter key whose Option layer types ⍳ in the
  // keymap in use, pressed with Alt.
  frontEnd.settings.block.apl_keyboard = true;
  frontEnd.settings.block.unified_keyboard = false;
  LoadKeymaps(frontEnd);
  const struct {
    uint8_t code;
    const char* name;
  } letters[] = {{os::keycode::kA, "a"}, {os::keycode::kB, "b"}, {os::keycode::kC, "c"}, {os::keycode::kD, "d"},
                 {os::keycode::kE, "e"}, {os::keycode::kF, "f"}, {os::keycode::kG, "g"}, {os::keycode::kH, "h"},
                 {os::keycode::kI, "i"}, {os::keycode::kJ, "j"}, {os::keycode::kK, "k"}, {os::keycode::kL, "l"},
                 {os::keycode::kM, "m"}, {os::keycode::kN, "n"}, {os::keycode::kO, "o"}, {os::keycode::kP, "p"},
                 {os::keycode::kQ, "q"}, {os::keycode::kR, "r"}, {os::keycode::kS, "s"}, {os::keycode::kT, "t"},
                 {os::keycode::kU, "u"}, {os::keycode::kV, "v"}, {os::keycode::kW, "w"}, {os::keycode::kX, "x"},
                 {os::keycode::kY, "y"}, {os::keycode::kZ, "z"}};
  const uint8_t iota = HostCharacterOfUnicode(0x2373);
  const char* iotaLetter = nullptr;
  for (const auto& letter : letters)
    if (TranslateKey(frontEnd, 0, letter.code, os::modifier::kOption) == iota) iotaLetter = letter.name;
  ASSERT_NE(iotaLetter, nullptr);
  pane.SetText("");
  XdoTool(app, {"key", std::string("alt+") + iotaLetter, "5"});
  const std::string expected = std::string(1, char(iota)) + "5";
  PumpUntil(app, [&] { return pane.CopyText() == expected; }, 2000);
  EXPECT_EQ(pane.CopyText(), expected);
  window.reset();
}

}  // namespace
}  // namespace zelk
