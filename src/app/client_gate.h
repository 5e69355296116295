// ClientGate: everything a server session asks of this machine passes
// here.  A session whose interpreter runs in an interpreter server is a
// stranger to this machine: it reaches files only inside the library
// folders and the Documents folder (real paths, checked by prefix), and
// starts a local child task, runs a shell command, calls native code, sets
// or reads the function keys, uses the clipboard, reaches the network or
// changes a file it did not make itself only as the user's settings allow
// (host/settings/server_policy.h): refused, asked each time, or allowed.
// No name a hangup save may take (CONTINUE and its numbered and suffixed
// forms, the texts beside them) is ever its to make, rename to or delete,
// and the preferences folder lies outside what it reaches.  Every file it
// makes goes into the client's record of server-made files
// (host/files/server_made_files.h): a workspace among them runs no latent
// expression when a session of this machine loads it.  The remote task serves its
// server's file, workspace, shell, external-call and function-key requests
// through its gate, and the session's interface objects (which live in
// this process) ask the same gate before they open a file the program
// named, start a task, touch the clipboard or are made to reach the
// network.  The gate keeps the session's print settings apart from the
// user's.
//
// A question is a box that holds nothing but the session asking: the
// session waits for the answer, while every window, its own session window
// included, goes on (its interrupt and its close withdraw the question, as
// a refusal).  The box names the server and the session, shows the whole
// text asked about, and offers to refuse that kind of reach for the rest
// of the session, after which it is refused without a box; a refusal also
// keeps the same question away for a while (QuestionPace).  The session's
// program's own boxes and dialogs come the same way: holding nothing but
// the session, named as its, at a pace of their own (FormPace).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/front_end.h"
#include "app/session_forms.h"
#include "components/dialogs/printer.h"
#include "components/model/form.h"
#include "host/files/server_made_files.h"
#include "host/files/whole_files.h"
#include "host/settings/server_policy.h"

namespace zelk {

class APLTask;

// What a server session asks, as its box shows it: what it asks to do
// (host characters), the text that is about (UTF-8, whole; empty when
// there is none) and the question that ends it (host characters).
struct GateQuestion {
  std::string asks;    // "asks to run this shell command on this computer:"
  std::string what;    // the command, the path
  std::string ending;  // "Run it?"
};

// How often one kind of question of one session comes to the user.  After
// a refusal the same kind is refused without a box for a while: 5 seconds,
// twice as long after each refusal in a row, at most 80; the session's next
// wait for a typed line ends the while (the user is at it again), and an
// answer of Yes starts the count anew.  Refused for the rest of the
// session, it is never asked again.  Times are milliseconds of a steady
// clock.
class QuestionPace {
 public:
  static constexpr uint64_t kFirstQuietMs = 5000, kLongestQuietMs = 80000;
  // Whether a question may be put now; else it is refused without a box.
  bool MayAsk(uint64_t nowMs) const { return !refusedForSession_ && nowMs >= quietUntil_; }
  bool RefusedForSession() const { return refusedForSession_; }
  void Answered(ServerAnswer answer, uint64_t nowMs);
  void SessionWaitsForInput() { quietUntil_ = 0; }

 private:
  uint64_t quietUntil_ = 0;
  uint64_t nextQuietMs_ = kFirstQuietMs;
  bool refusedForSession_ = false;
};

// How often the boxes and dialogs of a server session's program come to the
// user.  The first comes at once; one the user answered within kGlanceMs of
// its coming (cleared as soon as it came, as a box after box is) keeps the
// next away for kFirstQuietMs, twice as long after each such answer in a
// row, at most kLongestQuietMs; one he kept up longer, and the session's
// next wait for a typed line, start the count anew.  Times are
// milliseconds of a steady clock.
class FormPace {
 public:
  static constexpr uint64_t kGlanceMs = 2000, kFirstQuietMs = 1000, kLongestQuietMs = 16000;
  // When the next form may come.
  uint64_t ShowAt() const { return showAt_; }
  void Answered(uint64_t shownMs, uint64_t answeredMs);
  void SessionWaitsForInput() {
    showAt_ = 0;
    nextQuietMs_ = kFirstQuietMs;
  }

 private:
  uint64_t showAt_ = 0;
  uint64_t nextQuietMs_ = kFirstQuietMs;
};

// What a server session would do to a file in the folders it reaches.
// A hold keeps the user's own programs from the file while it lasts, as a
// write would change it.
enum class FileChange { kReplace, kWrite, kRename, kDelete, kRetype, kHold };

// What a server session is told of a change refused where programs of
// this machine read files unasked, and of one to a program of the user's.
inline constexpr char kStartUpPlaceRefusal[] =
    "Refused by the client: programs read files there as settings or code";
inline constexpr char kProgramRefusal[] = "Refused by the client: the file is a program of the client's user";
inline constexpr char kOtherNamesRefusal[] =
    "Refused by the client: the file has other names, which the client cannot see";

// Why the gate refused a change to a file.
enum class ChangeRefusal : uint8_t {
  kNone,
  kKeptName,        // a name a hangup save keeps for another's save (never the session's)
  kRecordFailed,    // the record of server-made files cannot note what it makes
  kUserFiles,       // the user's file, refused by the setting server_user_files
  kUserAnswer,      // the user's file, and the user answered No (or was not asked again yet)
  kStartUpPlace,    // a place where programs of this machine read files unasked (start_up_places.h)
  kProgram,         // a program of the user's (a file he may run), whatever the settings
  kOtherNames,      // a file of more than one name (hard links), not the session's, whatever the settings
};

class ClientGate {
 public:
  // The gate of the server session `task`: its boxes are shown on the main
  // thread, asked for from the task's own thread, which waits for them.
  explicit ClientGate(APLTask& task);
  // Closes a box still up (main thread).
  ~ClientGate();
  ClientGate(const ClientGate&) = delete;
  ClientGate& operator=(const ClientGate&) = delete;

  // The server as the boxes name it ("127.0.0.1 port 1134").
  void SetServerName(std::string name) { server_ = std::move(name); }

  // --- the session's windows ---
  // The session's party among the windows (LWindow): the windows its
  // requests make and its session's windows are its own, and while its
  // requests are served nothing comes forward or takes the keys from a
  // window not its own.  Every gate has a number of its own.
  uint64_t Party() const { return party_; }
  // What the title of a window of its program's choosing begins with:
  // "From SESSION on SERVER: ", as its boxes are titled (main thread).
  std::string WindowTitleMark() const;

  // Whether the server may do this now: the setting, or the user's answer
  // to a box asking `question` (No the default).  A question is put on
  // the session's own thread, which waits for the answer.  Asked on the
  // main thread (a window request of the session's objects runs there,
  // and the main thread waits for nobody), it is refused for now and
  // kept: the request's thread then puts it (AskDeferredQuestion) and
  // makes the request again, which the answer Yes lets through once.
  bool Allows(ServerReach reach, const GateQuestion& question);
  // Puts the question kept from the main thread (the session's thread):
  // true when the user allowed it, and the request is to be made again.
  bool AskDeferredQuestion();
  // Forgets a question kept, and an answer Yes not yet used.
  void ForgetDeferredQuestion();
  // Withdraws the question that is up (the session is interrupted, or
  // ends): it is refused, and the box goes; so does a form of the
  // program's the session waits on (or waits to show).  Answers whether a
  // question was up.  Main thread.
  bool WithdrawQuestion();
  // Whether a question put since ForgetWithdrawnQuestion went unanswered
  // because the session was interrupted or ends (withdrawn, its box's
  // interrupt keys, the session's ending): the request that asked is
  // refused here all the same, and answers the server INTERRUPT, not a
  // refusal, so that the program stops where it waited as at any other
  // box.  The session's thread.
  bool QuestionWithdrawn() const { return questionWithdrawn_; }
  // Each request of the server's begins with none withdrawn.
  void ForgetWithdrawnQuestion() { questionWithdrawn_ = false; }
  // Brings the box of the question that is up, or the program's form the
  // session waits on, to the front (the user went to the session from the
  // Window menu).  Main thread.
  void BringQuestionToFront();

  // --- the boxes and dialogs of the session's program ---
  // A dialog's form (a MsgBox, a file, folder, colour or print dialog) run
  // while the main thread serves one of the session's window requests is
  // not run there: a modal run would hold the whole application.  It is
  // kept, the dialog answers as if cancelled, and the session's thread
  // shows it (RunDeferredForm): named as the session's, at the pace of
  // FormPace, holding nothing but the session, which waits for its answer;
  // the user may interrupt the session from it (its button, Command-period)
  // or close the session instead.  The request is then made again, and
  // its dialogs answered, in order, with the forms that ran.
  // Installs a dialogs' runner for its lifetime and puts the one before it
  // back; none installs nothing.  Main thread.
  class ScopedFormRunner {
   public:
    explicit ScopedFormRunner(DialogFormRunner* runner);
    ~ScopedFormRunner();
    ScopedFormRunner(const ScopedFormRunner&) = delete;
    ScopedFormRunner& operator=(const ScopedFormRunner&) = delete;

   private:
    DialogFormRunner* previous_ = nullptr;
    bool set_ = false;
  };
  // Main thread, around a window request's step: the dialogs' runner.
  class HeldDialogs : ScopedFormRunner {
   public:
    explicit HeldDialogs(ClientGate* gate);
  };
  // The session's thread: shows the form kept, waits for its answer and
  // keeps it for the request made again (true); false when none was kept,
  // or the session was interrupted or ended first (the form goes).
  bool RunDeferredForm();
  // Whether the session was interrupted while a form of its request was
  // up (or waited to come up): the request then fails with INTERRUPT.
  bool FormInterrupted() const { return formInterrupted_; }
  // The forms kept for a request go (the request is done).  The session's
  // thread.
  void ForgetForms();
  // Whether `window` is a form of the program's the session waits on.
  bool WaitsOn(const LWindow* window) const;
  // Whether a form of the program's is up, the session waiting on its
  // answer.  Main thread.
  bool HoldsProgramForm() const { return held_ && !held_->done && !held_->withdrawn; }
  // Whether a question of the gate's (may the server do this?) waits for
  // the user's answer.  Main thread.
  bool AsksQuestion() const { return pending_ && !pending_->answered; }
  // A box nobody waits for (a failure of the program's told after its
  // request: FrontEnd::Notify), shown while one lives, holds nothing: it
  // is named as the session's and comes once the session's box before it
  // has gone (at most kMostNoticesWaiting wait; more go to the log).  Main
  // thread.
  class Notices : ScopedFormRunner {
   public:
    explicit Notices(ClientGate* gate);
  };
  static constexpr size_t kMostNoticesWaiting = 8;
  // The pace of the program's forms (tests).
  const FormPace& ProgramFormPace() const { return formPace_; }
  // The session waits for a typed line: questions refused a moment ago
  // may be put again, and its program's forms come at once (task's
  // thread).
  void SessionWaitsForInput();
  // The pace of one kind of question (tests).
  const QuestionPace& Pace(ServerReach reach) { return paces_[reach]; }

  // The folders a server's path may reach (real paths): the library
  // folders and the Documents folder.
  std::vector<std::string> AllowedFolders() const;
  // The real path a server's path stands for when it lies inside an allowed
  // folder (the file itself need not exist, its folder must); empty when
  // it does not.  A relative path is taken from this process's folder.  A
  // link that leads nowhere is refused: what an open of it made would lie
  // wherever the link points.  The path answered has no link in it, so
  // that what opens it need follow none (the file roads open without
  // following a last link: one put there since is refused).  Nothing in
  // the preferences folder is reached, whatever folder holds it.
  std::string ConfinedPath(const std::string& path) const;

  // --- the files the session changes (confined paths) ---
  // Whether the session may change the file at `path` so: one that is not
  // there, or one the session made itself, freely; a name a hangup save may
  // take never (IsHangupSaveName); nothing where programs of this machine
  // read files unasked (ReadUnasked), nor a file of a name programs load
  // as code (CodeNameOf) to make, write or retype, nor a program of the
  // user's (a file with an execute bit), nor a file of more than one name
  // (another name of it may lie anywhere, outside every folder the session
  // reaches), whatever the settings;
  // any other as the user's setting for his own files says, a box naming
  // the file when it says ask.
  bool MayChange(const std::string& path, FileChange change);
  // Whether the file open as `fd` (at `path`, as MayChange allowed it)
  // may be changed through that descriptor: not when it has more than one
  // name and is not the file the session made there.  Asked of the file
  // opened, since a name may be given to it between the look at the path
  // and the open.
  bool MayChangeOpen(const std::string& path, int fd);
  // Why a file at `path` (a confined path) would be read unasked, as
  // settings or code, by something other than the session's own later use:
  // a hidden name (one beginning with ".") below the served folder that
  // holds it, or a place of start_up_places.h (the home folder's hidden
  // entries, the XDG folders, the search paths the environment names,
  // ZELK's own folders); nullptr when nothing reads it so.
  const char* ReadUnasked(const std::string& path) const;
  // Whether an object of the session's may make a new file at `path` (a
  // confined path) under a name of its own choosing (a mail's attachment):
  // not under a name kept for another's save (IsKeptName), nor where it
  // would be read unasked (ReadUnasked), nor under a name programs load as
  // code (CodeNameOf), nor when the record cannot note it.
  bool MayMakeNew(const std::string& path);
  // Why the last MayChange refused (kNone after one it allowed).
  ChangeRefusal LastChangeRefusal() const { return lastChangeRefusal_; }
  // The file open as `fd` is the session's from now on, at `path`: the
  // client's record of server-made files names it (as `kind`), and no
  // other file put there later is the session's.  Noted before the file
  // has the name (it is still to take it), or while it is open there
  // before the session changes it: no ending leaves it unnoted.  False
  // when the record cannot note it (the reason is logged): the caller takes
  // the file back (closes it, and removes it when it made it) and refuses
  // the request, since an unmarked file would be taken for the user's.
  [[nodiscard]] bool NoteMade(const std::string& path, int fd, MadeFileKind kind = MadeFileKind::kMade);
  // A note of NoteMade is taken back: the file did not take the name.
  void ForgetNote(const std::string& path, int fd);
  // Whether the client's record of server-made files can note a file now
  // (the session makes none when it cannot); the reason logged when not.
  bool RecordWritable();
  // A watch over the files written whole for the session (its objects'
  // saves, its workspace saves): each is the session's, and is noted in
  // the record, just before it takes its name, and only when it does; a
  // write refused or failed notes nothing.  It watches the paths and
  // folders added to it (AddPath, AddFolder), or, set on one writer,
  // that writer's file.  It outlives the gate harmlessly: a file written
  // after the gate is gone is still noted in the record.
  class WriteWatch;
  std::shared_ptr<WriteWatch> WatchWrites();
  // The user has chosen to replace the file at `path` in a dialog: the
  // session may replace it (the file it writes there is noted then).
  void NoteChosenByUser(const std::string& path);
  // The path no longer names a file of the session's (its temporary took
  // another name): forgotten here only.
  void ForgetMade(const std::string& path);
  // Before the file at `from` is renamed `to`: the record notes the marks
  // at both names, so that none is lost whether the rename happens or not.
  // False when the record cannot be written (the reason logged, `error`
  // set): the rename is refused, since it would lose a mark.
  [[nodiscard]] bool PrepareRename(const std::string& from, const std::string& to, int& error);
  // The file at `from` has been renamed `to` (called after the rename).
  void NoteRenamed(const std::string& from, const std::string& to);
  // The file at `path` has been removed: it leaves the session's files and
  // the record.
  void NoteRemoved(const std::string& path);
  // Whether `path` has a name a hangup save of the user's sessions may take
  // (any folder, any case): CONTINUE and every name beginning with it (its
  // numbered and suffixed forms, CONTINUE2_2, and the texts saved beside
  // them, CONTINUE-FOO.txt).
  static bool IsHangupSaveName(const std::string& path);
  // Whether `path` has a name that is never this session's to make, write,
  // rename to or delete: a hangup save's of the user's sessions
  // (IsHangupSaveName), or the copy a hangup saves of another server
  // session ("SERVER-" in any case, unless it begins with this session's
  // own ServerSessionSaveName, followed by its end or a character that is
  // no digit: SERVER-127.0.0.1-1134-SESSION2_2, never ...-SESSION21).  A
  // copy under another server's name would have the user take it for that
  // server's work.
  bool IsKeptName(const std::string& path) const;
  // The client's record of server-made files (empty when there is no
  // preferences folder).
  std::string MadeFilesRecord() const;

  // Where the server's printed pages go when no file was named, and pages
  // a printer did not take are kept: the Documents folder when it is one
  // of the allowed folders, else the first of them; never one where files
  // are read unasked (empty when none is left).
  std::string PrintFolder() const;
  // The session's own print record, which its printing uses and its
  // programs and dialogs set (page format, destination, copies, a file
  // named), so that the user's own sessions keep theirs.  Made at first
  // use from the user's record, less the file he named there: the
  // session's pages go to PrintFolder until a file is named in its own
  // print dialog.
  TPrintSpecification& PrintRecord();

 private:
  // A question the session waits for; shared with the box's answer, which
  // may come after the session has stopped waiting.
  struct Pending {
    bool answered = false;
    ServerAnswer answer = ServerAnswer::kNo;
    ServerQuestionBox box;
  };
  // The user's answer to a box (the session's thread waits for it).
  ServerAnswer Ask(const GateQuestion& question);
  // Whether the file at `path` is one the session made.
  bool Made(const std::string& path);

  struct Deferred {
    ServerReach reach;
    GateQuestion question;
  };

  // Runs the dialogs of the session's window requests (HeldDialogs).
  class FormRunner : public DialogFormRunner {
   public:
    explicit FormRunner(ClientGate& gate) : gate_(gate) {}
    TForm* Run(std::unique_ptr<TForm> form, int32_t& answer) override;

   private:
    ClientGate& gate_;
  };
  // Takes the boxes of Notices.
  class NoticeRunner : public DialogFormRunner {
   public:
    explicit NoticeRunner(ClientGate& gate) : gate_(gate) {}
    TForm* Run(std::unique_ptr<TForm> form, int32_t& answer) override;

   private:
    ClientGate& gate_;
  };
  // Shows the next notice waiting, when none is up.
  void ShowNextNotice();
  // The session's window name, as its boxes name it (main thread).
  std::string SessionName() const;

  APLTask& task_;
  const uint64_t party_;
  std::string server_;
  FormRunner formRunner_{*this};
  NoticeRunner noticeRunner_{*this};
  // The notices waiting, and the one up.
  std::deque<std::unique_ptr<TForm>> notices_;
  std::unique_ptr<TForm> noticeUp_;
  std::shared_ptr<HeldForm> noticeHeld_;
  // The form a request's dialog left to be shown, those that have run for
  // the request (with their answers), in the order its dialogs came, and
  // the next of them to answer a dialog of the request made again.
  std::unique_ptr<TForm> deferredForm_;
  std::vector<std::pair<std::unique_ptr<TForm>, int32_t>> answeredForms_;
  size_t nextAnswered_ = 0;
  // The form shown now, which the session waits on.
  std::unique_ptr<TForm> shownForm_;
  std::shared_ptr<HeldForm> held_;
  bool formInterrupted_ = false;
  FormPace formPace_;
  std::map<ServerReach, QuestionPace> paces_;
  std::shared_ptr<Pending> pending_;
  // The question kept from the main thread, and the reach the user has
  // just allowed for the request made again.
  std::optional<Deferred> deferred_;
  std::optional<ServerReach> allowedOnce_;
  // The files the session made, by path; shared with its watches.
  using MadeFiles = std::map<std::string, MadeFileIdentity>;
  std::shared_ptr<MadeFiles> made_ = std::make_shared<MadeFiles>();
  // The files noted that may still be taken back (NoteMade, ForgetNote).
  void LogRecordFailure(const std::string& path, int error);
  std::unique_ptr<TPrintSpecification> printRecord_;
  ChangeRefusal lastChangeRefusal_ = ChangeRefusal::kNone;
  bool questionWithdrawn_ = false;
};

// The watch ClientGate::WatchWrites makes.
class ClientGate::WriteWatch final : public WholeFileWatch {
 public:
  WriteWatch(std::string record, std::string server, std::weak_ptr<MadeFiles> made)
      : record_(std::move(record)), server_(std::move(server)), made_(std::move(made)) {}
  void AddPath(const std::string& path) { paths_.push_back(path); }
  void AddFolder(const std::string& folder) { folders_.push_back(folder); }
  bool Watches(const std::string& target) const override;
  int BeforePlacing(const std::string& target, int fd) override;
  void NotPlaced(const std::string& target) override;
  void Removed(const std::string& path) override;

 private:
  std::string record_, server_;
  std::weak_ptr<MadeFiles> made_;
  std::vector<std::string> paths_, folders_;
  // What was noted for each file that is still to take its name.
  std::map<std::string, MadeFileIdentity> noted_;
};

}  // namespace zelk
