#include "environment/session_test_support.h"

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "components/application/menus.h"
#include "environment/assembly/environment.h"
#include "host/exchange/host_text.h"
#include "platform/gfx/font_catalog.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"

namespace zelk::testing {

SessionHarness::SessionHarness() { InstallEnvironment(frontEnd); }

bool SessionHarness::Start() {
  const bool started = AppHarness::Start();
  // Errors in functions are reported in the session only: a test that
  // wants the stopped dialog or the debugger at an error asks for it, so
  // no other test waits on a modal dialog nobody answers.
  frontEnd.settings.block.function_error_action = 0;
  return started;
}

TAPLSessionWin* SessionHarness::Window() const {
  APLShell* shell = frontEnd.FirstShell();
  return shell ? dynamic_cast<TAPLSessionWin*>(shell->sessionWindow) : nullptr;
}

std::string Utf8OfHost(const std::string& host) {
  const auto& unicode = gfx::FontCatalog::Shared().HostUnicode();
  std::string text;
  for (char c : host) {
    if (c == '\r') {
      text += '\n';
      continue;
    }
    AppendUtf8(text, unicode[uint8_t(c)] ? unicode[uint8_t(c)] : uint8_t(c));
  }
  return text;
}

std::string SessionHarness::Text() const {
  TAPLSessionWin* window = Window();
  return window ? Utf8OfHost(window->TextPane()->CopyText()) : std::string();
}

std::string SessionHarness::LastLine() const {
  const std::string text = Text();
  const size_t at = text.rfind('\n');
  return at == std::string::npos ? text : text.substr(at + 1);
}

int32_t SessionHarness::ColourOfLine(const std::string& utf8) const {
  TAPLSessionWin* window = Window();
  if (!window) return -1;
  TAPLTextPane& pane = *window->TextPane();
  for (int32_t line = pane.LastLine(); line >= 0; --line) {
    if (Utf8OfHost(pane.LineText(line)) == utf8 && !utf8.empty())
      return pane.GetColorAt(pane.StartOfLine(line));
  }
  return -1;
}

bool SessionHarness::Ready(double seconds) { return SessionReady(seconds) && Window(); }

void SessionHarness::Text(const std::string& utf8) { PostText(utf8); }

void SessionHarness::Key(uint8_t keyCode, uint16_t modifiers) { PostKey(keyCode, modifiers); }

int SessionHarness::Waits() const {
  APLShell* shell = frontEnd.FirstShell();
  return shell && shell->task ? shell->task->inputWaits : -1;
}

bool SessionHarness::WaitPast(int waits, double seconds) {
  return RunUntil([&] { return Waits() > waits && AwaitingInput(); }, seconds);
}

bool SessionHarness::Enter(const std::string& utf8, double seconds) { return TypeLine(utf8, seconds); }

std::vector<std::string> MenuTitles(TMainMenu* bar) {
  std::vector<std::string> titles;
  if (bar)
    for (TMenuItem* item : bar->TopItems(true)) titles.push_back(item->GetCaption().ToStdString());
  return titles;
}

}  // namespace zelk::testing
