// The client's gate for a server session: the policy's answers, the
// questions put to the user and their pace, the confinement of paths and
// the files the session made.
#include "app/client_gate.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <typeinfo>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/hangup_save.h"
#include "app/shell_window.h"
#include "components/application/message_box.h"
#include "host/files/host_folders.h"
#include "host/exchange/host_error_text.h"
#include "host/files/server_made_files.h"
#include "host/settings/settings.h"
#include "host/settings/start_up_places.h"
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
    case FileChange::kHold:
      return "asks to hold this file of yours, which it did not make, keeping your own programs from it while it "
             "holds it:";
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

void FormPace::Answered(uint64_t shownMs, uint64_t answeredMs) {
  if (answeredMs >= shownMs + kGlanceMs) {
    SessionWaitsForInput();
    return;
  }
  showAt_ = answeredMs + nextQuietMs_;
  nextQuietMs_ = std::min(nextQuietMs_ * 2, kLongestQuietMs);
}

// --- questions ----------------------------------------------------------------------------

namespace {
// The party of the next gate; 0 is the user's.
std::atomic<uint64_t> nextParty{1};
}  // namespace

ClientGate::ClientGate(APLTask& task) : task_(task), party_(nextParty++) {}

std::string ClientGate::WindowTitleMark() const { return SessionFormTitle(SessionName(), server_, ""); }

ClientGate::~ClientGate() {
  if (pending_ && !pending_->answered && pending_->box.withdraw) pending_->box.withdraw();
  // The forms go with the gate; a watch still looking at one stops.
  if (held_) held_->withdrawn = true;
  if (noticeHeld_) noticeHeld_->withdrawn = true;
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
    // The question is the client's own, the user's to answer: it comes in
    // front as any box of the client's does.
    LWindow::ActingFor client(0, {});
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
    pending->answer = ServerAnswer::kInterrupt;
    task_.OnMain([pending] {
      if (pending->box.withdraw) pending->box.withdraw();
    });
  }
  pending_.reset();
  if (pending->answer == ServerAnswer::kInterrupt) questionWithdrawn_ = true;
  return pending->answer;
}

bool ClientGate::WithdrawQuestion() {
  if (held_ && !held_->done && !held_->withdrawn) {
    held_->withdrawn = true;
    if (held_->form) held_->form->Hide();
    task_.Wake();
  }
  if (!pending_ || pending_->answered) return false;
  const std::shared_ptr<Pending> pending = pending_;
  pending->answered = true;
  pending->answer = ServerAnswer::kInterrupt;
  if (pending->box.withdraw) pending->box.withdraw();
  task_.Wake();
  return true;
}

void ClientGate::BringQuestionToFront() {
  if (pending_ && !pending_->answered && pending_->box.front) pending_->box.front();
  if (held_ && held_->form && !held_->done && !held_->withdrawn && held_->form->IsVisible()) held_->form->Select();
}

void ClientGate::SessionWaitsForInput() {
  for (auto& [reach, pace] : paces_) pace.SessionWaitsForInput();
  formPace_.SessionWaitsForInput();
}

// --- the program's boxes and dialogs --------------------------------------------------------

std::string ClientGate::SessionName() const {
  return task_.shell && task_.shell->sessionWindow ? task_.shell->sessionWindow->GetDescriptor() : std::string();
}

ClientGate::ScopedFormRunner::ScopedFormRunner(DialogFormRunner* runner) {
  if (runner == nullptr) return;
  previous_ = SetDialogFormRunner(runner);
  set_ = true;
}

ClientGate::ScopedFormRunner::~ScopedFormRunner() {
  if (set_) SetDialogFormRunner(previous_);
}

ClientGate::HeldDialogs::HeldDialogs(ClientGate* gate) : ScopedFormRunner(gate ? &gate->formRunner_ : nullptr) {
  if (gate != nullptr) gate->nextAnswered_ = 0;
}

TForm* ClientGate::FormRunner::Run(std::unique_ptr<TForm> form, int32_t& answer) {
  answer = 0;
  ClientGate& gate = gate_;
  // The request made again: its dialogs take the forms that ran, in order.
  if (gate.nextAnswered_ < gate.answeredForms_.size()) {
    auto& [ran, result] = gate.answeredForms_[gate.nextAnswered_++];
    // Another kind of dialog than came the first time is taken as cancelled.
    if (typeid(*ran) != typeid(*form)) return nullptr;
    answer = result;
    return ran.get();
  }
  // A request that keeps coming to new dialogs runs no more of them than
  // this; the rest are taken as cancelled.
  constexpr size_t kMostFormsOfARequest = 16;
  if (!gate.deferredForm_ && gate.answeredForms_.size() < kMostFormsOfARequest) gate.deferredForm_ = std::move(form);
  return nullptr;
}

bool ClientGate::RunDeferredForm() {
  if (!deferredForm_ || tasks::Task::Current() != &task_) return false;
  shownForm_ = std::move(deferredForm_);
  auto held = std::make_shared<HeldForm>();
  held->form = shownForm_.get();
  held_ = held;
  // At the pace: box after box does not come faster than the user can
  // turn to the session instead.
  for (uint64_t now = NowMs(); now < formPace_.ShowAt() && !held->withdrawn && !task_.sessionEndingRequested;
       now = NowMs())
    task_.Sleep(uint32_t(std::min<uint64_t>(formPace_.ShowAt() - now, 200)));
  uint64_t shownMs = 0;
  if (!held->withdrawn && !task_.sessionEndingRequested) {
    task_.OnMain([this, held] {
      TForm& form = *held->form;
      MarkAsSessionForm(form, SessionName(), server_, [this] { task_.Interrupt(true); });
      form.Show();
      form.Select();
      WatchSessionForm(held, [this] { task_.Wake(); });
    });
    shownMs = NowMs();
    while (!held->done && !held->withdrawn && !task_.sessionEndingRequested) task_.Suspend();
  }
  held_.reset();
  if (held->done && !held->withdrawn) {
    formPace_.Answered(shownMs, NowMs());
    answeredForms_.emplace_back(std::move(shownForm_), held->answer);
    return true;
  }
  // Interrupted, or the session ends: the form goes unanswered.
  formInterrupted_ = true;
  held->withdrawn = true;
  task_.OnMain([this] {
    if (shownForm_) shownForm_->Hide();
    shownForm_.reset();
  });
  return false;
}

void ClientGate::ForgetForms() {
  nextAnswered_ = 0;
  formInterrupted_ = false;
  if (!deferredForm_ && answeredForms_.empty()) return;
  task_.OnMain([this] {
    deferredForm_.reset();
    answeredForms_.clear();
  });
}

ClientGate::Notices::Notices(ClientGate* gate) : ScopedFormRunner(gate ? &gate->noticeRunner_ : nullptr) {}

TForm* ClientGate::NoticeRunner::Run(std::unique_ptr<TForm> form, int32_t& answer) {
  answer = 0;
  ClientGate& gate = gate_;
  if (gate.notices_.size() >= kMostNoticesWaiting) {
    // Nothing is lost: its text goes to the log.
    const LPane* text = form->FindPaneByID(TMessageBox::kTextPane);
    gate.task_.GetFrontEnd().Log("not shown, " + std::to_string(kMostNoticesWaiting) + " of " + gate.SessionName() +
                                 " on " + gate.server_ + " waiting: " + form->GetDescriptor() + ": " +
                                 (text ? text->GetDescriptor() : std::string()));
    return nullptr;
  }
  gate.notices_.push_back(std::move(form));
  gate.ShowNextNotice();
  return nullptr;
}

void ClientGate::ShowNextNotice() {
  if (noticeUp_ || notices_.empty()) return;
  // A box of the program's: it comes forward only over the session's own.
  LWindow::ActingFor acting(party_, WindowTitleMark());
  noticeUp_ = std::move(notices_.front());
  notices_.pop_front();
  auto held = std::make_shared<HeldForm>();
  held->form = noticeUp_.get();
  noticeHeld_ = held;
  MarkAsSessionForm(*noticeUp_, SessionName(), server_, [this] { task_.Interrupt(true); });
  noticeUp_->Show();
  noticeUp_->Select();
  WatchSessionForm(held, [this] {
    // Gone at the watch's idle moment, out of the click that ended it.
    noticeUp_.reset();
    noticeHeld_.reset();
    ShowNextNotice();
  });
}

bool ClientGate::WaitsOn(const LWindow* window) const {
  return window != nullptr && held_ && !held_->done && !held_->withdrawn &&
         static_cast<const LWindow*>(held_->form) == window;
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
  std::vector<std::string> allowed = AllowedFolders();
  std::erase_if(allowed, [&](const std::string& folder) { return ReadUnasked(folder) != nullptr; });
  const std::string documents = RealPath(DocumentsFolderPath(""));
  if (!documents.empty() && std::find(allowed.begin(), allowed.end(), documents) != allowed.end()) return documents;
  return allowed.empty() ? std::string() : allowed.front();
}

TPrintSpecification& ClientGate::PrintRecord() {
  if (!printRecord_) {
    printRecord_ = std::make_unique<TPrintSpecification>(AppPrintSpec());
    printRecord_->settings.pdfPath.clear();
    printRecord_->sessionOpen = false;
    // Its dialog proposes a new file of its own folder; a file the user
    // names there is one the session may change, as any other road's.
    printRecord_->strangerFolder = PrintFolder();
    printRecord_->namedFileCheck = [this](const std::string& path, std::string& refusal) -> std::string {
      const std::string confined = ConfinedPath(path);
      if (confined.empty()) {
        refusal = "Cannot print to " + path + ": a server session's pages go only into the folders it reaches";
        return {};
      }
      if (MayChange(confined, FileChange::kReplace)) return confined;
      switch (LastChangeRefusal()) {
        case ChangeRefusal::kUserFiles:
          refusal = "Cannot print to " + path + ": Refused by the client's setting server_user_files";
          break;
        case ChangeRefusal::kUserAnswer:
          refusal = "Cannot print to " + path + ": Refused by the client's user";
          break;
        case ChangeRefusal::kStartUpPlace:
          refusal = "Cannot print to " + path + ": " + kStartUpPlaceRefusal;
          break;
        case ChangeRefusal::kProgram:
          refusal = "Cannot print to " + path + ": " + kProgramRefusal;
          break;
        case ChangeRefusal::kOtherNames:
          refusal = "Cannot print to " + path + ": " + kOtherNamesRefusal;
          break;
        default:
          refusal = "Cannot print to " + path + ": Permission denied";
      }
      return {};
    };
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
  // The client's own settings, its key and its record of what server
  // sessions made are never the session's, even where a library folder
  // holds them.
  const std::string preferences = RealPath(task_.GetFrontEnd().settings.folders.preferences);
  if (Inside(real, preferences)) return {};
  for (const std::string& allowed : AllowedFolders())
    if (Inside(real, allowed)) return real;
  return {};
}

// --- the files the session changes --------------------------------------------------------

bool ClientGate::IsHangupSaveName(const std::string& path) {
  static constexpr char kContinue[] = "CONTINUE";
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return name.starts_with(kContinue);
}

bool ClientGate::IsKeptName(const std::string& path) const {
  if (IsHangupSaveName(path)) return true;
  static constexpr char kServerCopy[] = "SERVER-";
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  if (!name.starts_with(kServerCopy)) return false;
  const int number = task_.shell != nullptr ? task_.shell->number : 0;
  std::string own = ServerSessionSaveName(task_, number);
  for (char& c : own)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  const bool ownCopy = number > 0 && name.starts_with(own) &&
                       (name.size() == own.size() || !std::isdigit(static_cast<unsigned char>(name[own.size()])));
  return !ownCopy;
}

std::string ClientGate::MadeFilesRecord() const {
  // Made where it is missing: the session makes no file the record cannot
  // note.
  const HostFolders& folders = task_.GetFrontEnd().settings.folders;
  EnsureFolder(folders.preferences);
  return PathInPreferencesFolder(folders, kServerMadeFilesName);
}

void ClientGate::LogRecordFailure(const std::string& path, int error) {
  task_.GetFrontEnd().Log(SessionName() + " on " + server_ + " may not make " + path +
                          ": the record of files made by sessions on servers cannot be written (" +
                          HostErrorText(error) + ")");
}

bool ClientGate::RecordWritable() {
  int error = 0;
  if (ServerMadeFilesWritable(MadeFilesRecord(), &error)) return true;
  LogRecordFailure("a file", error);
  return false;
}

bool ClientGate::Made(const std::string& path) {
  const auto it = made_->find(path);
  if (it == made_->end()) return false;
  const std::optional<MadeFileIdentity> now = MadeFileIdentityAt(path);
  return now && SameMadeFile(*now, it->second);
}

const char* ClientGate::ReadUnasked(const std::string& path) const {
  // The served folder that holds the path most closely: a name below it
  // that begins with "." is a hidden file or folder, which shells and
  // programs read as their settings wherever the user runs them.
  std::string served;
  for (const std::string& folder : AllowedFolders())
    if (Inside(path, folder) && folder.size() > served.size()) served = folder;
  if (!served.empty() && HiddenBelow(path, served))
    return "shells and programs read hidden files and folders as their settings";
  const StartUpPlaceRow* place = StartUpPlaceOf(FindStartUpPlaces(task_.GetFrontEnd().settings), path);
  return place != nullptr ? place->why : nullptr;
}

bool ClientGate::MayMakeNew(const std::string& path) {
  lastChangeRefusal_ = ChangeRefusal::kKeptName;
  if (path.empty() || IsKeptName(path)) return false;
  lastChangeRefusal_ = ChangeRefusal::kStartUpPlace;
  if (ReadUnasked(path) != nullptr || CodeNameOf(path) != nullptr) return false;
  lastChangeRefusal_ = ChangeRefusal::kRecordFailed;
  if (!RecordWritable()) return false;
  lastChangeRefusal_ = ChangeRefusal::kNone;
  return true;
}

bool ClientGate::MayChange(const std::string& path, FileChange change) {
  lastChangeRefusal_ = ChangeRefusal::kKeptName;
  if (path.empty() || IsKeptName(path)) return false;
  // Where programs of this machine read files unasked, nothing is the
  // session's to make or change, whatever the settings: what it left there
  // would run, or steer what runs, as the user, long after the session.
  lastChangeRefusal_ = ChangeRefusal::kStartUpPlace;
  if (ReadUnasked(path) != nullptr) return false;
  // Nor, in any folder it reaches, a file of a name that programs load as
  // code from the folder they run in (json.py beside a script, a
  // Makefile): the user runs it unasked when he next works there.  Moving
  // or removing one plants nothing.
  if (CodeNameOf(path) != nullptr && change != FileChange::kRename && change != FileChange::kDelete &&
      change != FileChange::kHold)
    return false;
  // A file the session makes, or writes anew, is not made unless the record
  // can note it: one it could not would be taken for the user's.
  lastChangeRefusal_ = ChangeRefusal::kRecordFailed;
  if (change == FileChange::kReplace && !RecordWritable()) return false;
  lastChangeRefusal_ = ChangeRefusal::kNone;
  struct stat there {};
  if (lstat(path.c_str(), &there) != 0 || Made(path)) return true;
  // A file of more than one name (a hard link) may be the same file as one
  // outside every folder the session reaches (~/.ssh/authorized_keys):
  // what the session wrote, moved or removed here would change that one,
  // which no setting lets it reach.
  if (!S_ISDIR(there.st_mode) && there.st_nlink > 1) {
    lastChangeRefusal_ = ChangeRefusal::kOtherNames;
    return false;
  }
  // A program of the user's (a file he may run) is never the session's to
  // change, move or remove: what it wrote there, or put in its place, would
  // run as the user when he next runs it (a replaced file keeps its mode).
  if (S_ISREG(there.st_mode) && (there.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) {
    lastChangeRefusal_ = ChangeRefusal::kProgram;
    return false;
  }
  if (Allows(ServerReach::kUserFiles, {FileQuestion(change), path, "Allow it?"})) return true;
  lastChangeRefusal_ = ServerReachMode(task_.GetFrontEnd().settings.block, ServerReach::kUserFiles) == ReachMode::kRefuse
                           ? ChangeRefusal::kUserFiles
                           : ChangeRefusal::kUserAnswer;
  return false;
}

bool ClientGate::MayChangeOpen(const std::string& path, int fd) {
  struct stat open {};
  if (fstat(fd, &open) != 0) {
    lastChangeRefusal_ = ChangeRefusal::kKeptName;
    return false;
  }
  if (S_ISDIR(open.st_mode) || open.st_nlink <= 1) return true;
  // A file the session made, known by the one identity: a file that took
  // the inode of one it made and removed is another's.
  const auto made = made_->find(path);
  if (made != made_->end())
    if (const std::optional<MadeFileIdentity> opened = MadeFileIdentityOfDescriptor(fd);
        opened && SameMadeFile(made->second, *opened))
      return true;
  lastChangeRefusal_ = ChangeRefusal::kOtherNames;
  return false;
}

bool ClientGate::NoteMade(const std::string& path, int fd, MadeFileKind kind) {
  const std::optional<MadeFileIdentity> identity = MadeFileIdentityOfDescriptor(fd);
  int error = identity ? 0 : errno;
  if (identity && NoteServerMadeFile(MadeFilesRecord(), path, *identity, server_, kind, &error)) {
    (*made_)[path] = *identity;
    return true;
  }
  LogRecordFailure(path, error);
  made_->erase(path);
  return false;
}

void ClientGate::ForgetNote(const std::string& path, int fd) {
  const std::optional<MadeFileIdentity> identity = MadeFileIdentityOfDescriptor(fd);
  if (!identity) return;
  int error = 0;
  ForgetServerMadeFile(MadeFilesRecord(), path, *identity, &error);
  const auto it = made_->find(path);
  if (it != made_->end() && SameMadeFile(it->second, *identity)) made_->erase(it);
}

void ClientGate::NoteChosenByUser(const std::string& path) {
  if (const std::optional<MadeFileIdentity> there = MadeFileIdentityAt(path)) (*made_)[path] = *there;
}

void ClientGate::ForgetMade(const std::string& path) { made_->erase(path); }

std::shared_ptr<ClientGate::WriteWatch> ClientGate::WatchWrites() {
  return std::make_shared<WriteWatch>(MadeFilesRecord(), server_, made_);
}

bool ClientGate::WriteWatch::Watches(const std::string& target) const {
  if (std::find(paths_.begin(), paths_.end(), target) != paths_.end()) return true;
  return std::any_of(folders_.begin(), folders_.end(), [&](const std::string& f) { return Inside(target, f); });
}

void ClientGate::WriteWatch::Removed(const std::string& path) {
  ForgetServerMadeFile(record_, path);
  if (const std::shared_ptr<MadeFiles> made = made_.lock()) made->erase(path);
}

int ClientGate::WriteWatch::BeforePlacing(const std::string& target, int fd) {
  // Whatever writes for the session, under whatever name it chose, puts no
  // file of a name programs load as code.
  if (CodeNameOf(target) != nullptr) return EACCES;
  const std::optional<MadeFileIdentity> identity = MadeFileIdentityOfDescriptor(fd);
  if (!identity) return errno != 0 ? errno : EIO;
  int error = 0;
  if (!NoteServerMadeFile(record_, target, *identity, server_, MadeFileKind::kMade, &error))
    return error != 0 ? error : EIO;
  noted_[target] = *identity;
  if (const std::shared_ptr<MadeFiles> made = made_.lock()) (*made)[target] = *identity;
  return 0;
}

void ClientGate::WriteWatch::NotPlaced(const std::string& target) {
  const auto it = noted_.find(target);
  if (it == noted_.end()) return;
  ForgetServerMadeFile(record_, target, it->second);
  if (const std::shared_ptr<MadeFiles> made = made_.lock()) {
    const auto entry = made->find(target);
    if (entry != made->end() && SameMadeFile(entry->second, it->second)) made->erase(entry);
  }
  noted_.erase(it);
}

bool ClientGate::PrepareRename(const std::string& from, const std::string& to, int& error) {
  error = 0;
  if (NoteServerMadeFilesMoving(MadeFilesRecord(), from, to, &error)) return true;
  LogRecordFailure(to, error);
  return false;
}

void ClientGate::NoteRemoved(const std::string& path) {
  made_->erase(path);
  int error = 0;
  if (!ForgetServerMadeFile(MadeFilesRecord(), path, &error))
    task_.GetFrontEnd().Log("The record of files made by sessions on servers still names " + path +
                            ", which " + SessionName() + " on " + server_ + " removed: it cannot be written (" +
                            HostErrorText(error) + ")");
}

void ClientGate::NoteRenamed(const std::string& from, const std::string& to) {
  // Whatever the record names at `from`, or inside it when it is a folder,
  // is at `to` now: its mark follows it, made by this session or an earlier
  // one.
  int error = 0;
  if (!NoteServerMadeFilesMoved(MadeFilesRecord(), from, to, &error)) LogRecordFailure(to, error);
  // The file has its new name now: it is the one the session made when it
  // is the same file (a rename keeps it).
  const auto it = made_->find(from);
  if (it == made_->end()) return;
  const MadeFileIdentity made = it->second;
  made_->erase(it);
  const std::optional<MadeFileIdentity> now = MadeFileIdentityAt(to);
  if (now && SameMadeFile(*now, made)) (*made_)[to] = made;
}

}  // namespace zelk
