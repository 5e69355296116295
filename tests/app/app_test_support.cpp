#include "app/app_test_support.h"

#include <chrono>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/main_form.h"
#include "app/reports.h"
#include "base/unicode_map.h"
#include "components/window_test_support.h"
#include "host/exchange/host_text.h"
#include "platform/framework/window.h"
#include "platform/gfx/font_catalog.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"

namespace zelk::testing {

AppHarness::AppHarness() {
  StartHeadlessWindows();
  frontEnd.settings = Settings(home.Folders());
  frontEnd.application = ApplicationFilesOf(ZELK_WINDOW_BINARY);
  frontEnd.messageBox = [this](const std::string& text, const std::string& caption, int) {
    boxes.push_back(caption + ": " + text);
    return boxAnswer;
  };
  frontEnd.serverQuestion = [this](const ServerQuestion& q) {
    boxes.push_back("Question from " + q.session + " on " + q.server + ": " + q.asks + "\r\r" + q.what + "\r\r" +
                    q.ending);
    if (boxAnswer == kRefuseForSession) return ServerAnswer::kRefuseForSession;
    return boxAnswer == msgbox::kAnswerYes ? ServerAnswer::kYes : ServerAnswer::kNo;
  };
  frontEnd.exitProcess = [this](int status) {
    exited = true;
    exitStatus = status;
    throw ProcessExit{status};
  };
  frontEnd.log = [this](const std::string& line) { logs.push_back(line); };
}

AppHarness::~AppHarness() {
  if (app) app->Finish();
  delete frontEnd.mainForm;
  app.reset();
}

bool AppHarness::Start() {
  app = std::make_unique<CZELK>(frontEnd);
  try {
    const bool started = app->Start();
    aborted = !started;
    return started;
  } catch (const ProcessExit&) {
    return false;
  }
}

bool AppHarness::RunUntil(const std::function<bool()>& done, double seconds) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (!app->Running() || std::chrono::steady_clock::now() > deadline) return done();
    try {
      app->RunOneRound();
    } catch (const AbortRun&) {
      aborted = true;
      return done();
    } catch (const ProcessExit&) {
      return done();
    }
  }
  return true;
}

bool AppHarness::Settle(double seconds) {
  return RunUntil([] { return !os::EventAvailable(); }, seconds);
}

TAPLShellWindow* AppHarness::SessionWindow() const {
  APLShell* shell = frontEnd.FirstShell();
  return shell ? shell->sessionWindow : nullptr;
}

TAPLPlainSession* AppHarness::Session() const { return dynamic_cast<TAPLPlainSession*>(SessionWindow()); }

bool AppHarness::SessionReady(double seconds) {
  return RunUntil([&] { return SessionWindow() && AwaitingInput() && SessionWindow()->IsVisible(); }, seconds);
}

std::string SessionTextOf(TAPLPlainSession& session) {
  std::string text;
  // The lines and the input are kept in internal characters (they may hold
  // characters the host set lacks).
  auto add = [&](const std::string& codes) {
    for (char c : codes) {
      const uint32_t unicode = InternalCharToUnicode(uint8_t(c));
      AppendUtf8(text, unicode ? unicode : uint8_t(c));
    }
  };
  for (size_t i = 0; i < session.Lines().size(); ++i) {
    add(session.Lines()[i]);
    if (i + 1 < session.Lines().size()) text += "\n";
  }
  add(session.InputCodes());
  return text + "\n";
}

std::string AppHarness::SessionText() const {
  TAPLPlainSession* session = Session();
  return session ? SessionTextOf(*session) : std::string();
}

bool AppHarness::AwaitingInput() const {
  APLShell* shell = frontEnd.FirstShell();
  // The task's thread sets its waiting state before the step that tells the
  // windows (output shown, menus and buttons brought up to date) runs on the
  // main thread: it waits once that step has run too.
  return shell && shell->task && shell->task->IsWaitingForInput() && !shell->task->wakeUpPending &&
         !shell->task->HasPostedCall();
}

void PostTextTo(os::Window* window, const std::string& utf8) {
  os::Event event;
  event.kind = os::EventKind::TextInput;
  event.window = window;
  event.text = utf8;
  os::PostEvent(event);
}

void PostKeyTo(os::Window* window, uint8_t keyCode, uint16_t modifiers) {
  os::Event event;
  event.kind = os::EventKind::KeyDown;
  event.window = window;
  event.key_code = keyCode;
  event.modifiers = modifiers;
  event.char_code = os::ControlCharacterOfKey(keyCode);
  os::PostEvent(event);
}

void AppHarness::PostText(const std::string& utf8) {
  if (TAPLShellWindow* window = SessionWindow()) PostTextTo(window->GetSystemWindow(), utf8);
}

void AppHarness::PostKey(uint8_t keyCode, uint16_t modifiers) {
  if (TAPLShellWindow* window = SessionWindow()) PostKeyTo(window->GetSystemWindow(), keyCode, modifiers);
}

bool AppHarness::PostLine(const std::string& utf8, double seconds) {
  // Keys go to the session window once the splash has given way to it.
  if (!SessionReady(seconds)) return false;
  PostText(utf8);
  PostKey(os::keycode::kReturn);
  return true;
}

bool AppHarness::TypeLine(const std::string& utf8, double seconds) {
  if (!SessionReady(seconds)) return false;
  APLTask* task = frontEnd.FirstShell()->task;
  const int waits = task->inputWaits;
  PostLine(utf8, seconds);
  // The line is taken, then the task asks again.
  return RunUntil([&] { return task->inputWaits > waits && AwaitingInput(); }, seconds);
}

}  // namespace zelk::testing
