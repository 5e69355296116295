#include "app/remote_session_test_support.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/front_end.h"
#include "app/main_form.h"
#include "platform/gfx/font_catalog.h"

namespace zelk::testing {

bool GiveServerKey(FrontEnd& frontEnd, const LinkKey& key) {
  return test::WriteLinkKeyFile(frontEnd.settings.folders.preferences, key);
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool AnyFileNamed(const std::string& folder, const std::string& prefix) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->path().filename().string().starts_with(prefix)) return true;
  return false;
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

void RemoteSessionHarness::Submit(const std::string& utf8) {
  waits_ = task->inputWaits;
  // The line is typed on the window's last line.
  echoLine_ = window->droppedLines + window->Lines().size() - 1;
  TypeLine(*window, utf8);
}

bool RemoteSessionHarness::Done(double seconds) { return WaitPast(waits_, seconds); }

bool RemoteSessionHarness::Line(const std::string& utf8) {
  Submit(utf8);
  if (!Done()) return false;
  answers_[utf8] = Answer();
  return true;
}

bool RemoteSessionHarness::LocalLine(const std::string& utf8) {
  APLTask* first = h.frontEnd.FirstShell()->task;
  const int waits = first->inputWaits;
  TypeLine(*h.Session(), utf8);
  return h.RunUntil([&] { return first->inputWaits > waits && first->IsWaitingForInput(); });
}

std::string RemoteSessionHarness::Text() const { return SessionTextOf(*window); }

std::string RemoteSessionHarness::Answer() const {
  // The lines after the echo, however many lines the window has dropped
  // from its front since (a long output may drop the echo itself).
  const std::string t = Text();
  const size_t skip = echoLine_ + 1 > window->droppedLines ? echoLine_ + 1 - window->droppedLines : 0;
  size_t at = 0;
  for (size_t i = 0; i < skip; ++i) {
    at = t.find('\n', at);
    if (at == std::string::npos) return std::string();
    ++at;
  }
  return t.substr(at);
}

std::string RemoteSessionHarness::After(const std::string& line) const {
  const auto found = answers_.find(line);
  return found == answers_.end() ? std::string() : found->second;
}

std::string RemoteSessionHarness::Failure() const {
  return server.ErrorText() + "\n" + (h.logs.empty() ? "" : h.logs[0]) + "\n" +
         (h.boxes.empty() ? "" : h.boxes[0]);
}

bool ClientLibrarySession::Open() {
  if (!Start()) return false;
  library = h.home.path() + "/clientlib";
  outside = h.home.path() + "/elsewhere";
  std::filesystem::create_directories(library);
  std::filesystem::create_directories(outside);
  h.frontEnd.settings.block.library0 = library;
  return Connect();
}

std::string ClientLibrarySession::ServerHome() const {
  const std::string config = server.configFolder();
  return config.substr(0, config.rfind("/config/"));
}

}  // namespace zelk::testing
