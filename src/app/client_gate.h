// ClientGate: everything a server session asks of this machine passes
// here.  A session whose interpreter runs in an interpreter server is a
// stranger to this machine: it reaches files only inside the library
// folders and the Documents folder (real paths, checked by prefix), and
// starts a local child task, runs a shell command, calls native code, sets
// or reads the function keys, uses the clipboard, reaches the network or
// changes a file it did not make itself only as the user's settings allow
// (host/settings/server_policy.h): refused, asked each time, or allowed.
// The user's CONTINUE is never its to write.  The remote task serves its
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
// keeps the same question away for a while (QuestionPace).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/front_end.h"
#include "components/dialogs/printer.h"
#include "host/settings/server_policy.h"

namespace zelk {

class APLTask;

// What a server session asks, as its box shows it (host characters): what
// it asks to do, the text that is about (whole; empty when there is none)
// and the question that ends it.
struct GateQuestion {
  std::string asks;    // "asks to run this shell command on this computer:"
  std::string what;    // the command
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

// What a server session would do to a file in the folders it reaches.
enum class FileChange { kReplace, kWrite, kRename, kDelete, kRetype };

class ClientGate {
 public:
  // The gate of the server session `task`: its boxes are shown on the main
  // thread, asked for from the task's own thread, which waits for them.
  explicit ClientGate(APLTask& task) : task_(task) {}
  // Closes a box still up (main thread).
  ~ClientGate();
  ClientGate(const ClientGate&) = delete;
  ClientGate& operator=(const ClientGate&) = delete;

  // The server as the boxes name it ("127.0.0.1 port 1134").
  void SetServerName(std::string name) { server_ = std::move(name); }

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
  // ends): it is refused, and the box goes.  Answers whether one was up.
  // Main thread.
  bool WithdrawQuestion();
  // Brings the box of the question that is up to the front (the user went
  // to the session from the Window menu).  Main thread.
  void BringQuestionToFront();
  // The session waits for a typed line: questions refused a moment ago
  // may be put again (task's thread).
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
  // following a last link: one put there since is refused).
  std::string ConfinedPath(const std::string& path) const;

  // --- the files the session changes (confined paths) ---
  // Whether the session may change the file at `path` so: one that is not
  // there, or one the session made itself, freely; a file named CONTINUE
  // never (what a hangup of the user's own session saves); any other as
  // the user's setting for his own files says, a box naming the file when
  // it says ask.
  bool MayChange(const std::string& path, FileChange change);
  // The session has made the file at `path` (it was not there before):
  // that file, and no other put there later, is the session's own.  Noted
  // before the file is there, it is taken to be the one found there
  // first.
  void NoteMade(const std::string& path);
  // The user has chosen to replace the file at `path` in a dialog: it is
  // the session's to write from now on.
  void NoteChosenByUser(const std::string& path) { NoteMade(path); }
  // The file at `from` has been renamed `to` (called after the rename).
  void NoteRenamed(const std::string& from, const std::string& to);
  void NoteRemoved(const std::string& path) { made_.erase(path); }
  // Whether `path` names the user's CONTINUE (any folder, any case).
  static bool IsContinue(const std::string& path);

  // Where the server's printed pages go when no file was named, and pages
  // a printer did not take are kept: the Documents folder when it is one
  // of the allowed folders, else the first of them (empty when none
  // exists).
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

  struct Identity {
    bool known = false;
    uint64_t device = 0, inode = 0;
  };

  struct Deferred {
    ServerReach reach;
    GateQuestion question;
  };

  APLTask& task_;
  std::string server_;
  std::map<ServerReach, QuestionPace> paces_;
  std::shared_ptr<Pending> pending_;
  // The question kept from the main thread, and the reach the user has
  // just allowed for the request made again.
  std::optional<Deferred> deferred_;
  std::optional<ServerReach> allowedOnce_;
  // The files the session made, by path.
  std::map<std::string, Identity> made_;
  std::unique_ptr<TPrintSpecification> printRecord_;
};

}  // namespace zelk
