// The client's gate for a server session: the policy's answers, the box
// that asks the user, and the confinement of paths.
#include "app/client_gate.h"

#include <limits.h>
#include <stdlib.h>

#include <algorithm>

#include "app/apl_task.h"
#include "app/front_end.h"
#include "components/application/message_box.h"
#include "host/settings/settings.h"
#include "host/system/system_services.h"

namespace zelk {
namespace {

// A box with the caution icon and the buttons Yes and No, No the default:
// a Return typed by habit allows nothing.
constexpr int kCautionYesNo = mb_flag::kIcon2 | mb_flag::kYesNo | mb_flag::kDefault2;
// The most characters a message box shows.
constexpr size_t kLongestBoxText = 254;

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// Whether `path` is `folder` or lies below it.
bool Inside(const std::string& path, const std::string& folder) {
  if (folder.empty()) return false;
  if (folder == "/") return true;
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

}  // namespace

bool ClientGate::Allows(ServerReach reach, const std::string& question) {
  switch (ServerReachMode(task_.GetFrontEnd().settings.block, reach)) {
    case ReachMode::kAllow: return true;
    case ReachMode::kRefuse: return false;
    case ReachMode::kAsk: break;
  }
  // The box is the main thread's; the server waits for the answer without
  // a time limit, so the user may take his time.
  int answer = msgbox::kAnswerNo;
  auto ask = [&] { answer = task_.GetFrontEnd().MessageBox(question, kWarningCaption, kCautionYesNo); };
  if (tasks::Task::Current() == &task_)
    task_.OnMain(ask);
  else
    ask();
  return answer == msgbox::kAnswerYes;
}

std::string ClientGate::Question(const std::string& asks, const std::string& what, const std::string& ending) {
  const size_t room = kLongestBoxText - asks.size() - ending.size();
  if (what.size() <= room) return asks + what + ending;
  const std::string note = "... (" + std::to_string(what.size()) + " characters in all)";
  return asks + what.substr(0, room - note.size()) + note + ending;
}

std::vector<std::string> ClientGate::AllowedFolders() const {
  std::vector<std::string> folders;
  const Settings& settings = task_.GetFrontEnd().settings;
  for (int i = 0; i < 10; ++i) folders.push_back(LibraryFolder(settings, i));
  folders.push_back(DocumentsFolderPath(""));
  std::vector<std::string> real;
  for (const std::string& folder : folders) {
    const std::string r = RealPath(folder);
    if (!r.empty() && std::find(real.begin(), real.end(), r) == real.end()) real.push_back(r);
  }
  return real;
}

std::string ClientGate::PrintFolder() const {
  const std::vector<std::string> allowed = AllowedFolders();
  const std::string documents = RealPath(DocumentsFolderPath(""));
  if (!documents.empty() && std::find(allowed.begin(), allowed.end(), documents) != allowed.end()) return documents;
  return allowed.empty() ? std::string() : allowed.front();
}

TPrintSpecification& ClientGate::PrintRecord() {
  if (!printRecord_) {
    printRecord_ = std::make_unique<TPrintSpecification>(AppPrintSpec());
    printRecord_->settings.pdfPath.clear();
    printRecord_->sessionOpen = false;
  }
  return *printRecord_;
}

std::string ClientGate::ConfinedPath(const std::string& path) const {
  if (path.empty() || path.find('\0') != std::string::npos) return {};
  std::string real = RealPath(path);
  if (real.empty()) {
    // A file to be made: its folder must exist, its name be a plain one.
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return {};
    const std::string folder = RealPath(slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash));
    if (folder.empty()) return {};
    real = (folder == "/" ? folder : folder + "/") + name;
  }
  for (const std::string& allowed : AllowedFolders())
    if (Inside(real, allowed)) return real;
  return {};
}

}  // namespace zelk
