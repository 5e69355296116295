// The window application's save at a hangup.
#include "app/hangup_save.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/apl_task_local.h"
#include "app/apl_task_remote.h"
#include "app/application.h"
#include "app/front_end.h"
#include "app/shell_window.h"
#include "components/controls/menu_track.h"
#include "components/model/form.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_error_text.h"
#include "host/exchange/host_text.h"
#include "host/files/hangup_signals.h"
#include "host/files/host_folders.h"
#include "host/files/whole_files.h"
#include "interpreter/commands/workspace_task.h"
#include "interpreter/engine/header.h"
#include "platform/framework/application.h"
#include "platform/framework/window.h"
#include "platform/os/event_loop.h"
#include "platform/os/window_system.h"

namespace zelk {
namespace {

// How often the main thread looks.
constexpr uint32_t kLookMs = 100;
// A session that has not come to its prompt this long after the hangup
// holds back the saves of the sessions before it no longer.
constexpr uint32_t kStuckMs = 3000;
// Nor one whose save has not ended this long after it.
constexpr uint32_t kLongestWaitMs = 10000;
constexpr char kContinueName[] = "CONTINUE";
// The least time between two attentions to a server session that computes.
constexpr uint32_t kServerAttentionMs = 1000;
constexpr int kCancel = 2;  // a modal run's answer
// The names a server session's save at an ending tries after the first,
// each taken by another process's file just before it.
constexpr int kMostNamesTaken = 100;

// The task of the front-most shown window of a session of this machine;
// the first such session's when none is shown.
APLTask* ActiveLocalTask(FrontEnd& frontEnd) {
  for (LWindow* window : LWindow::AllWindows()) {
    auto* shellWindow = dynamic_cast<TAPLShellWindow*>(window);
    if (shellWindow && shellWindow->IsVisible() && shellWindow->shell && shellWindow->shell->task &&
        shellWindow->shell->task->Kind() != task_kind::kRemote)
      return shellWindow->shell->task;
  }
  for (APLShell* shell : frontEnd.Shells())
    if (shell->task && shell->task->Kind() != task_kind::kRemote) return shell->task;
  return nullptr;
}

bool Alive(FrontEnd& frontEnd, APLTask* task) {
  const auto& tasks = frontEnd.Tasks();
  return std::find(tasks.begin(), tasks.end(), task) != tasks.end() && !task->sessionEnded;
}

bool ShellAlive(FrontEnd& frontEnd, APLShell* shell) {
  const auto& shells = frontEnd.Shells();
  return std::find(shells.begin(), shells.end(), shell) != shells.end();
}

// Waits at the prompt of immediate execution.
bool AtPrompt(APLTask& task) {
  return task.IsWaitingForInput() && (task.GetState() & APLTask::kBusyStateBits) == 0;
}

// Waits for a line of a function being defined (the ∇ editor).
bool AtDefinitionPrompt(APLTask& task) {
  return task.IsWaitingForInput() && (task.GetState() & APLTask::kBusyStateBits) == exec::kDefinitionMode;
}

// Nobody answers a dialog now: the innermost one that holds the
// application is cancelled.
void CancelModalDialog() {
  auto* form = dynamic_cast<TForm*>(LApplication::FrontModalWindow());
  if (form && form->ModalResult == 0) form->ModalResult = kCancel;
}

// Why the last save of a local task at its prompt failed, in words.
std::string LastSaveFailure(APLTask& task) {
  Workspace* ws = static_cast<APLTaskLocal&>(task).GetWorkspace();
  const std::string failure = ws != nullptr ? WorkspaceFilesOf(*ws).lastSaveFailure : std::string();
  return failure.empty() ? "the save was refused" : failure;
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

}  // namespace

HangupSave::HangupSave(FrontEnd& frontEnd) : frontEnd_(frontEnd) {
  if (hangup::Catching()) timer_ = os::AddTimer(kLookMs, kLookMs, [this] { Step(); });
}

HangupSave::~HangupSave() {
  if (timer_ != 0) os::CancelTimer(timer_);
  // The run ends when its last session has: the saves' outcome is told now
  // when the timer had no look since.
  if (stage_ == Stage::kSaving) Step();
}

void HangupSave::Step() {
  // A display that went away ends the program as a hangup does.
  if (os::WindowSystemLost()) hangup::Note(SIGHUP);
  const int signal = hangup::PendingSignal();
  if (signal == 0) {
    StepServerEndings();
    return;
  }
  if (stage_ == Stage::kEnding) return;
  // The texts of the editors are taken before any dialog is cancelled: an
  // editor run as a dialog goes with its answer.
  if (stage_ == Stage::kWatching && !Begin(hangup::SignalName(signal))) return;
  // A menu held open would keep the tasks' steps from the main thread,
  // and so every save from its end.  A program waiting on a box, dialog or
  // menu is told first that the ending took it away: its request ends
  // interrupted, where it waits, and is not answered as the user would
  // (a session's turn to stop may come at a later look than this one).
  for (const SessionSave& session : sessions_)
    if (session.step != SessionSave::Step::kDone && Alive(frontEnd_, session.task) && !AtPrompt(*session.task))
      session.task->EndProgramWaitsForAnEnding();
  CancelModalDialog();
  DismissOpenMenus();
  for (SessionSave& session : sessions_) Advance(session);
  // A session opened from another (the task of a program's APL object)
  // ends with the session that opened it, and was opened after it: the
  // saves go from the last session to the first, each once those after it
  // are done, or seem stuck (not at their prompts within kStuckMs, not
  // saved within kLongestWaitMs): the session in front is saved whatever
  // another does.
  const auto waited = std::chrono::steady_clock::now() - began_;
  bool later = false;  // a later session still to be saved
  for (auto it = sessions_.rbegin(); it != sessions_.rend(); ++it) {
    if (it->step == SessionSave::Step::kReady && !later) {
      if (AtPrompt(*it->task)) {
        SubmitSave(*it);
      } else {
        it->step = SessionSave::Step::kStopping;
      }
    }
    const bool stuck = waited >= std::chrono::milliseconds(kLongestWaitMs) ||
                       (it->step == SessionSave::Step::kStopping && waited >= std::chrono::milliseconds(kStuckMs));
    if (it->step != SessionSave::Step::kDone && !stuck) later = true;
  }
  bool done = true;
  for (const SessionSave& session : sessions_) done = done && session.step == SessionSave::Step::kDone;
  if (done) Finish();
}

bool HangupSave::Begin(const std::string& signalName) {
  // Before start-up has made a task there is nothing to save yet.
  if (frontEnd_.Tasks().empty() || frontEnd_.Shells().empty()) return false;
  signalName_ = signalName;
  began_ = std::chrono::steady_clock::now();
  library_ = LibraryFolder(frontEnd_.settings, 0);
  std::error_code ignored;
  std::filesystem::create_directories(library_, ignored);
  APLTask* active = ActiveLocalTask(frontEnd_);
  // A server session being saved for its server goes on as it was.
  std::vector<SessionSave> underWay = std::move(serverEndings_);
  serverEndings_.clear();
  for (APLShell* shell : frontEnd_.Shells()) {
    if (!shell->task || !Alive(frontEnd_, shell->task)) continue;
    auto begun = std::find_if(underWay.begin(), underWay.end(),
                              [&](const SessionSave& s) { return s.task == shell->task; });
    if (begun != underWay.end()) {
      sessions_.push_back(std::move(*begun));
      continue;
    }
    SessionSave session;
    session.task = shell->task;
    session.shell = shell;
    session.number = shell->number;
    session.active = shell->task == active;
    session.remote = shell->task->Kind() == task_kind::kRemote;
    session.ending = signalName_;
    sessions_.push_back(std::move(session));
  }
  std::sort(sessions_.begin(), sessions_.end(),
            [](const SessionSave& a, const SessionSave& b) { return a.number < b.number; });
  std::fprintf(stderr, "ZELK: %s: saving the work of every session\n", signalName_.c_str());
  // Names are chosen one after another, so that no two sessions take the
  // same free name.
  for (SessionSave& session : sessions_) {
    if (!session.name.empty()) continue;
    session.name = session.active   ? kContinueName
                   : session.remote ? FreshWorkspaceName(ServerSessionSaveName(*session.task, session.number))
                                    : FreshWorkspaceName(kContinueName + std::to_string(session.number));
    session.folder = library_;
    KeepHeldTexts(session);
  }
  std::fflush(stderr);
  stage_ = Stage::kSaving;
  return true;
}

std::string ServerSessionSaveName(APLTask& task, int number) {
  const auto* remote = dynamic_cast<const APLTaskRemote*>(&task);
  std::string name = "SERVER-" + (remote ? remote->HostName() + "-" + std::to_string(remote->Port()) : "") +
                     "-SESSION" + std::to_string(number);
  // Only what a workspace name holds in any folder and form of path.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_') c = '_';
  return name;
}

std::string HangupSave::FreshWorkspaceName(const std::string& base) const {
  std::string name = base;
  auto taken = [this](const std::string& candidate) {
    if (FileExists(library_ + candidate)) return true;
    for (const SessionSave& other : sessions_)
      if (other.name == candidate) return true;
    for (const SessionSave& other : serverEndings_)
      if (other.name == candidate) return true;
    return false;
  };
  for (int suffix = 2; taken(name); ++suffix) name = base + "_" + std::to_string(suffix);
  return name;
}

void HangupSave::KeepHeldTexts(SessionSave& session) {
  // A copy: a fix broadcasts to the windows, and none of them may go.
  const std::vector<TAPLShellWindow*> windows = session.shell->Windows();
  for (TAPLShellWindow* window : windows) {
    std::optional<TAPLShellWindow::HeldWork> work = window->WorkNotInWorkspace();
    if (!work) continue;
    HeldText text;
    text.window = window;
    text.name = work->name;
    // The text goes to a file at once, so that an ending cut short keeps
    // it too; the file goes again once the workspace it was fixed into has
    // been saved.
    text.file = WriteHeldText(session.name, text, work->utf8Text, text.writeFailure);
    // An editor whose task waits at its prompt (or waits on the editor
    // itself) takes its fix now; the others are fixed once their task has
    // been brought to its prompt.
    text.refusal = window->FixWorkWithoutAsking();
    text.fixed = text.refusal.empty();
    session.texts.push_back(std::move(text));
  }
}

const std::string& HangupSave::PrivateFolder() {
  if (!privateTried_) {
    privateTried_ = true;
    privateFolder_ = MakePrivateSaveFolder(privateFailure_);
  }
  return privateFolder_;
}

std::string HangupSave::WriteHeldText(const std::string& workspace, const HeldText& text,
                                      const std::vector<uint8_t>& utf8, std::string& failure) {
  // The library first; where it takes no file (a full or read-only disc),
  // the home folder, then the private folder.
  std::vector<std::string> folders = {library_};
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
    folders.push_back(std::string(home) + "/");
  folders.push_back({});
  int error = 0;
  for (std::string folder : folders) {
    // Made only when the others took nothing.
    if (folder.empty() && (folder = PrivateFolder()).empty()) break;
    const std::string base = folder + workspace + "-" + text.name;
    std::string path = base + ".txt";
    for (int suffix = 2;; ++suffix) {
      error = WriteNewWholeFile(path, utf8);
      if (error != EEXIST) break;
      path = base + "-" + std::to_string(suffix) + ".txt";
    }
    if (error == 0) return path;
  }
  failure = HostErrorText(error);
  return {};
}

void HangupSave::FixWrittenTexts(SessionSave& session) {
  for (HeldText& text : session.texts) {
    if (text.fixed || !ShellAlive(frontEnd_, session.shell)) continue;
    const auto& windows = session.shell->Windows();
    if (std::find(windows.begin(), windows.end(), text.window) == windows.end()) continue;
    text.refusal = text.window->FixWorkWithoutAsking();
    text.fixed = text.refusal.empty();
  }
}

void HangupSave::Advance(SessionSave& session) {
  using Step = SessionSave::Step;
  // A server session whose link has gone is saved no more: its task ends.
  if (session.remote && session.step != Step::kDone && Alive(frontEnd_, session.task) &&
      static_cast<APLTaskRemote*>(session.task)->LinkLost())
    session.failure = "the connection to the interpreter server was lost";
  switch (session.step) {
    case Step::kStopping:
      if (!Alive(frontEnd_, session.task)) {
        if (session.remote && session.failure.empty()) session.failure = "the session ended before it could be saved";
        session.step = Step::kDone;
        return;
      }
      // The ∇ given to close a definition is taken before anything more.
      if (session.definitionClosed && session.task->inputWaits <= session.inputWaitsAtSubmit) return;
      if (AtDefinitionPrompt(*session.task)) {
        // A function being defined keeps the lines typed so far: ∇ closes
        // it into the workspace.  One that stays open could never be saved.
        if (session.definitionClosed) {
          session.step = Step::kDone;
          return;
        }
        session.task->Interrupt(false);
        session.definitionClosed = true;
        if (!Submit(session, "∇")) session.step = Step::kDone;
        return;
      }
      if (!AtPrompt(*session.task)) {
        // Attention after attention: what runs stops at once, and a wait
        // for ⎕, ⍞ or events ends.  A server session that computes has one
        // a second (each may reach the server only once what ran has
        // stopped, however late: the line read at its prompt, the save,
        // runs all the same); a wait of its for ⎕ or ⍞ ends at once, by the
        // interrupted line.
        const auto now = std::chrono::steady_clock::now();
        if (session.remote && !session.task->IsWaitingForInput() &&
            now - session.interruptedAt < std::chrono::milliseconds(kServerAttentionMs))
          return;
        session.interruptedAt = now;
        // A box or dialog the program asked for is not answered for it:
        // its request ends with the interrupt, where the program waits (a
        // server session's too: the editor or menu its program waits on).
        session.task->EndProgramWaitsForAnEnding();
        session.task->Interrupt(true);
        session.task->Wake();
        return;
      }
      session.task->Interrupt(false);
      FixWrittenTexts(session);
      // A session with nothing in it is saved over nothing (the user's
      // earlier CONTINUE stays), nor anywhere else.
      if (!session.task->WorkspaceHasContents()) {
        session.nothingToSave = true;
        session.step = Step::kDone;
        return;
      }
      session.step = Step::kReady;
      return;
    case Step::kReady:
      // Its turn comes (Step); meanwhile it may still end.
      if (!Alive(frontEnd_, session.task)) session.step = Step::kDone;
      return;
    case Step::kSaving: {
      // A saved CONTINUE ends its session; a refused save (its message in
      // the session) brings the prompt back, as a server's )SAVE always does.
      if (!Alive(frontEnd_, session.task)) {
        session.saved = !session.remote;
        // A server session ends once its save is told, never before.
        if (session.remote && session.failure.empty())
          session.failure = "the session ended before its save had written the file";
        // The name the save took: another process's file may have held
        // the one it was given.
        if (session.saved && session.savedAs && !session.savedAs->empty()) {
          const size_t slash = session.savedAs->rfind('/');
          session.name = session.savedAs->substr(slash + 1);
          session.folder = session.savedAs->substr(0, slash + 1);
        }
        session.step = Step::kDone;
        return;
      }
      if (session.task->inputWaits <= session.inputWaitsAtSubmit || !AtPrompt(*session.task)) return;
      if (!session.remote) {
        // The library did not take it: the home folder may, or the
        // private folder.
        if (SaveElsewhere(session)) return;
        session.step = Step::kDone;
        return;
      }
      // The server wrote the file through this client, where nothing was.
      // A file another process's ending put under the name first (the
      // save never takes its place) sends it to the next free name.
      const int outcome = static_cast<APLTaskRemote*>(session.task)->EndingSaveOutcome();
      session.saved = outcome == 0;
      if (!session.saved && (outcome == EEXIST || FileExists(session.folder + session.name)) &&
          session.namesTaken < kMostNamesTaken) {
        ++session.namesTaken;
        session.name = FreshWorkspaceName(ServerSessionSaveName(*session.task, session.number));
        SubmitSave(session);
        return;
      }
      if (!session.saved)
        session.failure = outcome == EEXIST ? "every name tried was taken by another file"
                          : outcome != -1
                              ? "the file could not be written here: " + APLTaskRemote::EndingSaveFailureText(outcome)
                              : "the interpreter server's save wrote no file here";
      session.step = Submit(session, ")OFF") ? Step::kEnding : Step::kDone;
      return;
    }
    case Step::kEnding:
      if (!Alive(frontEnd_, session.task) ||
          (session.task->inputWaits > session.inputWaitsAtSubmit && AtPrompt(*session.task)))
        session.step = Step::kDone;
      return;
    case Step::kDone:
      return;
  }
}

void HangupSave::SubmitSave(SessionSave& session) {
  if (session.remote) {
    // The server's own save, into the user's library under the session's
    // name: CONTINUE there is the user's own.
    static_cast<APLTaskRemote*>(session.task)->SaveAtEndingAs(session.folder + session.name);
    session.step = Submit(session, ")SAVE " + session.name) ? SessionSave::Step::kSaving : SessionSave::Step::kDone;
    if (session.step == SessionSave::Step::kDone) session.failure = "the session took no line to save it";
    return;
  }
  // The task waits at its prompt: its workspace is the main thread's to
  // touch (the baton).
  if (Workspace* ws = static_cast<APLTaskLocal*>(session.task)->GetWorkspace()) {
    TaskWorkspaceFiles& files = WorkspaceFilesOf(*ws);
    if (!session.active) files.continueName = HostTextToInternal(session.name);
    files.lastSaveFailure.clear();
    files.continueSavedAs->clear();
    session.savedAs = files.continueSavedAs;
  }
  session.step = Submit(session, ")CONTINUE") ? SessionSave::Step::kSaving : SessionSave::Step::kDone;
}

bool HangupSave::SaveElsewhere(SessionSave& session) {
  Workspace* ws = static_cast<APLTaskLocal*>(session.task)->GetWorkspace();
  if (ws == nullptr) return false;
  TaskWorkspaceFiles& files = WorkspaceFilesOf(*ws);
  // Only a save the disc did not take goes elsewhere.
  const bool disc = !files.lastSaveFailure.empty();
  if (session.folder != library_)
    session.refused.push_back({session.folder, LastSaveFailure(*session.task)});
  else if (disc)
    session.libraryFailure = LastSaveFailure(*session.task);
  if (!disc) return false;
  std::string folder;
  while (folder.empty() && session.foldersTried < 3) {
    if (++session.foldersTried == 2) {
      if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') folder = std::string(home) + "/";
      if (folder == library_) folder.clear();
    } else if ((folder = PrivateFolder()).empty()) {
      session.refused.push_back({TemporaryFolderBase() + "/", privateFailure_});
    }
  }
  if (folder.empty()) return false;
  // Never over a file there, nor over a name another session takes (the
  // save itself passes over a file another process puts there first).
  std::string name = session.name;
  auto taken = [&](const std::string& candidate) {
    if (FileExists(folder + candidate)) return true;
    for (const SessionSave& other : sessions_)
      if (&other != &session && other.folder == folder && other.name == candidate) return true;
    return false;
  };
  for (int suffix = 2; taken(name); ++suffix) name = session.name + "_" + std::to_string(suffix);
  session.name = name;
  session.folder = folder;
  files.continueName = HostTextToInternal(name);
  files.continueFolder = folder;
  files.continueSavedAs->clear();
  session.savedAs = files.continueSavedAs;
  session.step = Submit(session, ")CONTINUE") ? SessionSave::Step::kSaving : SessionSave::Step::kDone;
  return session.step == SessionSave::Step::kSaving;
}

bool HangupSave::Submit(SessionSave& session, const std::string& hostLine) {
  const std::string line = HostTextToInternal(hostLine);
  session.inputWaitsAtSubmit = session.task->inputWaits;
  if (session.task->SubmitLine(line) != 0) return false;
  // The window shows the line in the screen's characters (a ∇ among them).
  if (session.shell->sessionWindow)
    session.shell->sessionWindow->ShowSubmittedLine(InternalToScreenString(line, frontEnd_.settings.translationPair));
  return true;
}

void HangupSave::Finish() {
  // The private folder made for the saves goes again when it took nothing.
  if (!privateFolder_.empty()) rmdir(privateFolder_.c_str());
  for (const SessionSave& session : sessions_) TellOutcome(session);
  std::fflush(stderr);
  hangup::NoteSavesDone();
  stage_ = Stage::kEnding;
  EndEverySession(frontEnd_);
}

void HangupSave::TellOutcome(const SessionSave& session) {
  // Every line is UTF-8, whatever characters a name or a refusal holds.
  auto tell = [](const std::string& line) {
    const std::string text = MessageTextAsUtf8(line);
    std::fwrite(text.data(), 1, text.size(), stderr);
  };
  const std::string head = "ZELK: " + session.ending + ": ";
  const std::string of =
      "session " + std::to_string(session.number) + (session.remote ? " (on an interpreter server)" : "");
  // Why the library did not take it, when it did not, and each folder
  // tried after it (the last of them, when the save was not made).
  std::string refused;
  if (!session.libraryFailure.empty()) {
    refused = " (the library " + library_ + " did not take it: " + session.libraryFailure;
    if (session.saved)
      for (const auto& other : session.refused) refused += ", nor " + other.folder + ": " + other.why;
    refused += ")";
  }
  if (session.saved) {
    tell(head + "the workspace of " + of + " was saved as " + session.name + " in " + session.folder + refused + "\n");
  } else if (session.nothingToSave) {
    tell(head + of + " held nothing to save\n");
  } else {
    std::string line = head + "the workspace of " + of + " could not be saved as " + session.name + refused;
    for (const auto& other : session.refused) line += ", nor in " + other.folder + ": " + other.why;
    if (!session.failure.empty()) line += ": " + session.failure;
    tell(line + "\n");
  }
  for (const HeldText& text : session.texts) {
    const std::string in = " in session " + std::to_string(session.number);
    if (text.fixed && session.saved) {
      // Saved with its workspace: the file is not needed.
      if (!text.file.empty()) unlink(text.file.c_str());
      tell(head + "the unsaved text of " + text.name + in + " was fixed into its workspace\n");
    } else if (!text.file.empty()) {
      const std::string why = text.fixed ? "its workspace could not be saved" : "it does not fix (" + text.refusal + ")";
      tell(head + "the unsaved text of " + text.name + in + " was written to " + text.file + ": " + why + "\n");
    } else {
      tell(head + "the unsaved text of " + text.name + in + " could not be kept: " + text.writeFailure + "\n");
    }
  }
}

void HangupSave::StepServerEndings() {
  for (APLShell* shell : frontEnd_.Shells()) {
    APLTask* task = shell->task;
    if (task == nullptr || task->Kind() != task_kind::kRemote || !Alive(frontEnd_, task)) continue;
    if (std::any_of(serverEndings_.begin(), serverEndings_.end(),
                    [&](const SessionSave& s) { return s.task == task; }))
      continue;
    auto* remote = static_cast<APLTaskRemote*>(task);
    // Also from inside a menu's tracking, where the idle look does not come.
    remote->HearServerEndingAtProgramWait();
    if (!remote->ServerAsksToEnd()) continue;
    library_ = LibraryFolder(frontEnd_.settings, 0);
    std::error_code ignored;
    std::filesystem::create_directories(library_, ignored);
    SessionSave session;
    session.task = task;
    session.shell = shell;
    session.number = shell->number;
    session.active = false;
    session.remote = true;
    session.ending = "the interpreter server at " + remote->HostName() + " port " + std::to_string(remote->Port()) +
                     " was told to end";
    session.name = FreshWorkspaceName(ServerSessionSaveName(*task, session.number));
    session.folder = library_;
    serverEndings_.push_back(std::move(session));
    KeepHeldTexts(serverEndings_.back());
  }
  for (auto it = serverEndings_.begin(); it != serverEndings_.end();) {
    SessionSave& session = *it;
    Advance(session);
    if (session.step == SessionSave::Step::kReady) {
      if (AtPrompt(*session.task))
        SubmitSave(session);
      else
        session.step = SessionSave::Step::kStopping;
    }
    if (session.step != SessionSave::Step::kDone) {
      ++it;
      continue;
    }
    TellOutcome(session);
    std::fflush(stderr);
    // Saved or not, the session ends: its server is going.
    if (Alive(frontEnd_, session.task)) session.task->RequestSessionEnd();
    it = serverEndings_.erase(it);
  }
}

}  // namespace zelk
