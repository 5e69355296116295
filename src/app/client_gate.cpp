// The client's gate for a server session: the policy's answers, the
// questions put to the user and their pace, the confinement of paths and
// the files the session made.
#include "app/client_gate.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/shell_window.h"
#include "host/settings/settings.h"
#include "host/system/system_services.h"

namespace zelk {
namespace {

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

uint64_t NowMs() {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// What the box asks of a file, by the change.
const char* FileQuestion(FileChange change) {
  switch (change) {
    case FileChange::kReplace: return "asks to replace this file of yours, which it did not make:";
    case FileChange::kWrite: return "asks to write into this file of yours, which it did not make:";
    case FileChange::kRename: return "asks to rename this file of yours, which it did not make:";
    case FileChange::kDelete: return "asks to delete this file of yours, which it did not make:";
    case FileChange::kRetype: return "asks to change the type of this file of yours, which it did not make:";
  }
  return "";
}

}  // namespace

// --- the pace of questions ----------------------------------------------------------------

void QuestionPace::Answered(ServerAnswer answer, uint64_t nowMs) {
  switch (answer) {
    case ServerAnswer::kYes:
      nextQuietMs_ = kFirstQuietMs;
      return;
    case ServerAnswer::kRefuseForSession:
      refusedForSession_ = true;
      return;
    case ServerAnswer::kNo:
    case ServerAnswer::kInterrupt:
      quietUntil_ = nowMs + nextQuietMs_;
      nextQuietMs_ = std::min(nextQuietMs_ * 2, kLongestQuietMs);
      return;
  }
}

// --- questions ----------------------------------------------------------------------------

ClientGate::~ClientGate() {
  if (pending_ && !pending_->answered && pending_->box.withdraw) pending_->box.withdraw();
}

bool ClientGate::Allows(ServerReach reach, const GateQuestion& question) {
  switch (ServerReachMode(task_.GetFrontEnd().settings.block, reach)) {
    case ReachMode::kAllow: return true;
    case ReachMode::kRefuse: return false;
    case ReachMode::kAsk: break;
  }
  if (allowedOnce_ == reach) {
    allowedOnce_.reset();
    return true;
  }
  QuestionPace& pace = paces_[reach];
  if (!pace.MayAsk(NowMs())) return false;
  if (tasks::Task::Current() != &task_) {
    if (!deferred_) deferred_ = Deferred{reach, question};
    return false;
  }
  const ServerAnswer answer = Ask(question);
  pace.Answered(answer, NowMs());
  return answer == ServerAnswer::kYes;
}

bool ClientGate::AskDeferredQuestion() {
  if (!deferred_ || tasks::Task::Current() != &task_) return false;
  const Deferred asked = std::move(*deferred_);
  deferred_.reset();
  const ServerAnswer answer = Ask(asked.question);
  paces_[asked.reach].Answered(answer, NowMs());
  if (answer != ServerAnswer::kYes) return false;
  allowedOnce_ = asked.reach;
  return true;
}

void ClientGate::ForgetDeferredQuestion() {
  deferred_.reset();
  allowedOnce_.reset();
}

ServerAnswer ClientGate::Ask(const GateQuestion& question) {
  auto pending = std::make_shared<Pending>();
  pending_ = pending;
  ServerQuestion shown{server_, {}, question.asks, question.what, question.ending};
  // The box is the main thread's; the session waits for its answer without
  // a time limit, so the user may take his time, and meanwhile every window
  // goes on.
  task_.OnMain([this, pending, &shown] {
    if (task_.shell && task_.shell->sessionWindow) shown.session = task_.shell->sessionWindow->GetDescriptor();
    FrontEnd& frontEnd = task_.GetFrontEnd();
    pending->box = frontEnd.AskServerQuestion(shown, [this, pending](ServerAnswer answer) {
      if (pending->answered) return;
      pending->answered = true;
      pending->answer = answer;
      // The interrupt keys in the box interrupt the session asking.
      if (answer == ServerAnswer::kInterrupt) task_.Interrupt(true);
      task_.Wake();
    });
  });
  while (!pending->answered && !task_.sessionEndingRequested) task_.Suspend();
  if (!pending->answered) {
    // The session ends: its question goes unanswered.
    pending->answered = true;
    task_.OnMain([pending] {
      if (pending->box.withdraw) pending->box.withdraw();
    });
  }
  pending_.reset();
  return pending->answer;
}

bool ClientGate::WithdrawQuestion() {
  if (!pending_ || pending_->answered) return false;
  const std::shared_ptr<Pending> pending = pending_;
  pending->answered = true;
  pending->answer = ServerAnswer::kNo;
  if (pending->box.withdraw) pending->box.withdraw();
  task_.Wake();
  return true;
}

void ClientGate::BringQuestionToFront() {
  if (pending_ && !pending_->answered && pending_->box.front) pending_->box.front();
}

void ClientGate::SessionWaitsForInput() {
  for (auto& [reach, pace] : paces_) pace.SessionWaitsForInput();
}

// --- folders and paths --------------------------------------------------------------------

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
    // Something that is there but does not resolve is a link to nowhere
    // (or a loop of links): an open would follow it wherever it points,
    // past every check made here.
    struct stat there {};
    if (lstat(path.c_str(), &there) == 0) return {};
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

// --- the files the session changes --------------------------------------------------------

bool ClientGate::IsContinue(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return name == "CONTINUE";
}

bool ClientGate::Made(const std::string& path) {
  const auto it = made_.find(path);
  if (it == made_.end()) return false;
  struct stat now {};
  if (lstat(path.c_str(), &now) != 0) return false;
  Identity& made = it->second;
  if (!made.known) {
    made = {true, uint64_t(now.st_dev), uint64_t(now.st_ino)};
    return true;
  }
  return made.device == uint64_t(now.st_dev) && made.inode == uint64_t(now.st_ino);
}

bool ClientGate::MayChange(const std::string& path, FileChange change) {
  if (path.empty() || IsContinue(path)) return false;
  struct stat there {};
  if (lstat(path.c_str(), &there) != 0 || Made(path)) return true;
  return Allows(ServerReach::kUserFiles, {FileQuestion(change), path, "Allow it?"});
}

void ClientGate::NoteMade(const std::string& path) {
  Identity identity;
  struct stat now {};
  if (lstat(path.c_str(), &now) == 0) identity = {true, uint64_t(now.st_dev), uint64_t(now.st_ino)};
  made_[path] = identity;
}

void ClientGate::NoteRenamed(const std::string& from, const std::string& to) {
  // The file has its new name now: it is the one the session made when it
  // is the same file (a rename keeps it).
  const auto it = made_.find(from);
  if (it == made_.end()) return;
  const Identity made = it->second;
  made_.erase(it);
  struct stat now {};
  if (lstat(to.c_str(), &now) != 0) return;
  if (!made.known || (made.device == uint64_t(now.st_dev) && made.inode == uint64_t(now.st_ino)))
    made_[to] = {true, uint64_t(now.st_dev), uint64_t(now.st_ino)};
}

}  // namespace zelk
