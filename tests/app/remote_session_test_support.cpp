#include "app/remote_session_test_support.h"

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/front_end.h"
#include "app/main_form.h"
#include "platform/gfx/font_catalog.h"

namespace zelk::testing {

bool GiveServerKey(FrontEnd& frontEnd, const LinkKey& key) {
  return test::WriteLinkKeyFile(frontEnd.settings.folders.preferences, key);
}

void TypeLine(TAPLPlainSession& session, const std::string& utf8) {
  session.TypeText(gfx::FontCatalog::Shared().HostTextOf(utf8.c_str()));
  session.SubmitInput();
}

bool RemoteSessionHarness::Start() { return h.Start() && h.SessionReady(); }

bool RemoteSessionHarness::Connect() {
  if (!GiveServerKey(h.frontEnd, server.Key())) return false;
  shell = OpenRemoteSession(h.frontEnd, "127.0.0.1", server.port(), h.Session());
  if (!shell) return false;
  task = shell->task;
  window = dynamic_cast<TAPLPlainSession*>(shell->sessionWindow);
  return window && Waiting();
}

bool RemoteSessionHarness::Waiting(double seconds) {
  return h.RunUntil([&] { return task->IsWaitingForInput(); }, seconds);
}

bool RemoteSessionHarness::WaitPast(int waits, double seconds) {
  return h.RunUntil([&] { return task->inputWaits > waits && task->IsWaitingForInput(); }, seconds);
}

bool RemoteSessionHarness::Line(const std::string& utf8) {
  const int waits = task->inputWaits;
  TypeLine(*window, utf8);
  return WaitPast(waits);
}

bool RemoteSessionHarness::LocalLine(const std::string& utf8) {
  APLTask* first = h.frontEnd.FirstShell()->task;
  const int waits = first->inputWaits;
  TypeLine(*h.Session(), utf8);
  return h.RunUntil([&] { return first->inputWaits > waits && first->IsWaitingForInput(); });
}

std::string RemoteSessionHarness::Text() const { return SessionTextOf(*window); }

std::string RemoteSessionHarness::After(const std::string& line) const {
  const std::string t = Text();
  const size_t at = t.rfind("      " + line + "\n");
  return at == std::string::npos ? std::string() : t.substr(at + line.size() + 7);
}

std::string RemoteSessionHarness::Failure() const {
  return server.ErrorText() + "\n" + (h.logs.empty() ? "" : h.logs[0]) + "\n" +
         (h.boxes.empty() ? "" : h.boxes[0]);
}

}  // namespace zelk::testing
