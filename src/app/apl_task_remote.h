// APLTaskRemote: a task whose interpreter runs in an interpreter server
// (zelk-server), on this machine or another, reached over one task link.
// The windows use it as they use a local task: each window-side operation
// is a request on the link, answered by the server while it waits for the
// client (an input wait); while the server computes, the answers that need
// no request are given here (state 0, a print width kept for the next
// output) and an interrupt goes as an attention.  The task's own thread
// runs the session by serving the server's requests: output, input lines,
// keys, the session cursor, the native-file services the server's
// interpreter uses on this machine, and its window work: the program's
// windowing objects (whose handlers the event service hands back to run in
// the server), chart windows, function keys and session printing.
//
// Nothing the server sends is trusted: everything it asks of this machine
// passes the task's ClientGate.  A file request reaches only the library
// folders and the Documents folder, only descriptors the server opened
// through the link, with lengths bounded by what was sent; shell commands,
// external calls and the function keys (the whole application's) are
// served here only as the user's settings allow (refused by default, asked
// of the user each time, or allowed).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/apl_task.h"
#include "app/client_gate.h"
#include "host/files/server_made_files.h"
#include "host/files/whole_files.h"
#include "link/apl_link.h"
#include "link/link_key.h"
#include "link/link_tls.h"

namespace zelk {

class LinkFileServices;
class NativeHost;
struct RemoteExternalCalls;

// Why a remote task could not be made (no key, no connection, the key
// refused).
struct RemoteTaskRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class APLTaskRemote : public APLTask {
 public:
  // What the session window shows when the link fails during the session.
  static constexpr const char* kLostMessage = "Connection to the interpreter server was lost";
  // How long connecting, proving the key and a main-thread request may take.
  static constexpr int kConnectTimeoutMs = 10000;
  static constexpr int kMainThreadTimeoutMs = 10000;
  // How long a session asked to end (its object deleted or closed, its
  // window closed, the application quitting) may go on computing on its
  // server after the attention that asks it to stop.  A program that heeds
  // the attention is back at its input wait in a fraction of that (the
  // server looks for it at its polls and in every wait), even on a busy
  // machine; one still computing after it has trapped or ignored it, and
  // the link is closed: the server ends that session as it ends one whose
  // link dropped, which loses nothing the orderly end would keep (the
  // session's workspace goes either way).  Short enough that nobody waits
  // for it on closing a window or quitting.
  static constexpr int kEndGraceMs = 2000;
  // The most a native read, or a stream's read or write, may move at once.
  static constexpr uint32_t kLargestRead = 0x101000;

  // A task for the server at host:port.  The installation's key (the key
  // file in this user's configuration folder) is read at once; what keeps
  // it from being used (no file, a file others may read) is KeyProblem().
  // Connecting and the TLS handshake, in which both ends prove the key,
  // happen on the task's own thread once it is resumed, without the baton,
  // so the windows live on meanwhile; until then the window side gets the
  // answers a task without a server gives.  When there is no usable key,
  // the server cannot be reached or the key is not proven either way, the
  // reason goes to the log, to the program's object that started the task,
  // and to a box (see refusalInBox), and the session ends.
  APLTaskRemote(FrontEnd& frontEnd, const std::string& host, int port);
  // A task on a secured connection whose handshake is done (tests).
  APLTaskRemote(FrontEnd& frontEnd, LinkStream connection, const std::string& host, int port);
  ~APLTaskRemote() override;

  // Why the installation's key cannot be used (empty when it can): a
  // session the user opens is refused at once, a program's child fails
  // its start.
  const std::string& KeyProblem() const { return keyProblem_; }
  const std::string& HostName() const { return host_; }
  int Port() const { return port_; }
  APLLink& Link() { return link_; }
  bool LinkLost() const { return lost_; }
  // Whether the server asked (by an attention while it waited for a line)
  // to have the session saved and ended: its process was told to end.
  // Main thread; looks at the link while the task waits for a line.
  bool ServerAsksToEnd();
  // An ending of the server heard while its program waits on a window
  // here: that wait ends interrupted.  Main thread.
  bool HearServerEndingAtProgramWait();
  // Whether the link is still being made (main thread, or the task's).
  bool Connecting() const { return connecting_; }
  // Whether a failed connection, or a link lost during the session, is told
  // in a box (a session the user opened) rather than only in the log and
  // the session window (a child a program started, whose object hears
  // onError with the reason of a failed connection, then onClose).
  bool refusalInBox = true;

  // --- the window side (main thread) ---
  void Idle() override;
  void SetWorkspaceSize(double bytes) override;
  double GetWorkspaceSize() override;
  bool WorkspaceHasContents() override;
  std::string GetWorkspaceName() override;
  uint16_t GetState() override;
  int GetPrintWidth() override;
  void SetPrintWidth(int width) override;
  int GetIndexOrigin() override;
  std::string GetTimeFormat() override;
  void Interrupt(bool on) override;
  // The server holds its own levels for the windows its program makes
  // modal: the number and the kept ones go back with the read's answer.
  bool HoldRunningLevel(uint64_t hold, const std::vector<uint64_t>& kept) override;
  bool IsSIDamaged() override;
  std::optional<std::string> GetSIText(int first, int options, bool flag) override;

  // --- the server's workspace, asked by the windows (main thread) ---
  // Each is a request only while the server waits for the client; at other
  // times, or when the link fails, the answer for no such name or symbol.
  // Symbols are the server's handles, only ever sent back to it.
  // The definition of a name (host characters): -1, 0 or 1 as the local
  // editor link answers, the text in internal characters, CR between
  // lines, its packed time and date.
  int RemoteDefinition(const std::string& hostName, std::string& internalText, uint32_t& time, uint32_t& date);
  // 0 fixed, or the server's code with its error line; 68 when nothing
  // could be asked.
  int RemoteFix(const std::string& hostText, bool isVariable, int32_t& errorLine, const std::string& hostName);
  // The flags of the stop lines (byte n for line n): 0, or the server's
  // refusal as 40.
  int RemoteStopLines(const std::string& hostName, std::vector<uint8_t>& flags);
  int RemoteSetStopLine(const std::string& hostName, int32_t line, bool on);
  int32_t RemoteFindSymbol(const std::string& internalName);
  // An integer answer about a symbol (1021 to 1023, 1035).
  int32_t RemoteSymbolInt(uint16_t code, int32_t symbol);
  // A text answer about a symbol (1020, 1028).
  std::string RemoteSymbolText(uint16_t code, int32_t symbol);
  // Every symbol in use, in table order.
  std::vector<int32_t> RemoteSymbols();
  // A variable's value as an exchange array: 0, or an APL error code.
  int RemoteVariableValue(int32_t symbol, std::vector<uint8_t>& out);
  // The names of a host name class (internal characters).
  std::vector<std::string> RemoteNames(int nameClass);
  // Whether the server's workspace has a latent expression.
  bool RemoteHasLatentExpression();
  // The session saved as an application at `destination`, as a local
  // session's is (standalone_app.h): the runtime copy of this program with
  // the server's workspace, taken from the server in pieces.  0, 68 (FILE
  // I/O ERROR) when anything fails, or the server's code when it cannot
  // save its workspace now.
  int SaveAsExecutable(const std::string& destination);
  // The file the user has confirmed replacing in the Save As dialog (main
  // thread, while the task waits for input; empty: none).  The server's
  // next check for that file (2031) is told there is none, once, so that
  // the save may write over it; the mark is taken by that check whatever
  // it names, and lasts no longer than the line it was set for.
  void ConfirmReplacement(const std::string& path) { confirmedReplacement_ = path; }
  // The server's save at an ending, to `path` (main thread, while the task
  // waits for input, before the line that saves): its file takes that
  // name only where nothing is, so that a file another process put there
  // first (its own ending's save) stays.  EndingSaveOutcome answers 0 once
  // the file has its name, EEXIST when another's file held it, another
  // error number when it failed otherwise, and -1 while no save to that
  // path has finished.
  void SaveAtEndingAs(const std::string& path) {
    endingSave_ = path;
    endingOutcome_.store(-1);
  }
  int EndingSaveOutcome() const { return endingOutcome_.load(); }
  // Why that save failed, in words (an outcome other than 0 and -1).
  static std::string EndingSaveFailureText(int outcome) { return RefusalText(outcome); }

  // --- the task's thread ---
  void BeginSession(const std::string& startupWorkspace) override;
  void EndSession() override;
  // Serves one request of the server (codes 2000 to 2051); a code not
  // served here is answered with NONCE ERROR.  The workspace files
  // (2031 to 2034) and library listings (2035 to 2039) are confined as the
  // other file requests are.
  void ServeServerRequest(const LinkHeader& header);

  ClientGate* Gate() override { return &gate_; }
  // The confined path of a workspace name the server sends ("~/" begins a
  // path in the home folder); empty when it is refused.
  std::string WorkspacePath(const char* name) const;

 protected:
  void Run() override;

 private:
  // A request from the main thread, only while the server waits for the
  // client: `build` adds the items, `read` reads the reply; `fallback`
  // when nothing could be asked (the server computes, the link failed, the
  // server does not serve the request).
  template <typename Build, typename Read>
  auto MainRequest(uint16_t code, Build build, Read read, decltype(read()) fallback) -> decltype(read());
  int32_t AskInt(uint16_t code, int32_t fallback, const std::vector<int32_t>& ints = {});
  template <typename Build>
  int32_t AskIntWith(uint16_t code, int32_t fallback, Build build);
  // Connects and proves the key on the task's thread, waiting a slice at a
  // time without the baton.  Throws RemoteTaskRefused with the reason.
  void Connect();
  // The server answered the session's beginning with an error (WS FULL:
  // it could not make the workspace): told as a local task without memory
  // tells it, in a box or the log, and the session ends.
  void SessionNotBegun(uint32_t status);
  // On the task's thread: whether the session was asked to end at least
  // kEndGraceMs ago (counted from when this thread first saw the request)
  // and its server still computes.
  bool EndGraceOver();
  void LinkFailedOnMainThread();
  // On the task's thread: sends the request built and waits at most
  // `timeoutMs` for its reply a slice at a time without the baton, so that
  // a slow server does not hold up the windows.
  const LinkHeader& TransactWithoutBaton(int timeoutMs);
  void ServeInputRequest();
  // The server refused the line just sent (an error reply with `status`):
  // the log and the object that opened the task hear why.
  void InputLineRefused(uint32_t status, const std::string& line);
  void ServeOutputRequest();
  void ServeFileRequest(const LinkHeader& header);
  void ServeStreamRequest(const LinkHeader& header);
  // The database file a server session's ⎕SQL connects to
  // (link_database_files.h): confined, changed only as the gate allows,
  // made here when new, and noted in the record either way.
  void ServeDatabaseFile();
  // The words of a refusal for the server's program: who refused, or the
  // system's text of the error number.
  static std::string RefusalText(int32_t error);
  // Hands the output gathered in the shell to the windows (the queued
  // replies go first).
  void FlushGathered();
  // Output replies are queued and go out several in one write: once
  // enough have gathered, and always before the task waits on the link,
  // hands the baton back or sends anything else (a reply or request sent
  // takes them along, in order), so that nothing the server waits for is
  // left unsent.
  void QueueOutputReply();
  void SendQueuedReplies();
  void Reply() {
    link_.Send();
    link_.RetireReply();
  }
  bool OwnsDescriptor(int descriptor) const { return descriptors_.count(descriptor) != 0; }
  // Whether the server may write through a descriptor it opened: a file
  // it did not make is asked about at the first write (the gate's rule for
  // the user's own files).
  bool MayWriteThrough(int descriptor);
  // A file the server makes or empties (2025 "wb", 2040), noted in the
  // client's record as the session's before it is made or changed: the
  // descriptor, or -1 with `error` set.  One already there (the gate let it
  // be replaced) is opened as it is, noted, then emptied; a new one is made
  // under a temporary's name, noted, and given its name only where still
  // nothing is, with `permissions` as the file mode mask leaves them.
  int MakeForSession(const std::string& path, uint32_t permissions, bool checkTies, int32_t& error);
  // Whether the server may hold (lock for an update) a component file
  // through a tie: one it did not make is asked about at the first hold.
  bool MayHoldThrough(int descriptor);
  // Gives back the locks operations took on files the session may not
  // hold (the server waits for a line: no operation of its runs).
  void ReleaseOperationLocks();
  // The error number a change of a file the gate has just refused leaves
  // for the server's question of its text (2038): the system's EACCES
  // ("Permission denied") for a name never the session's, but a refusal of
  // the user's own file says who refused it: the client's setting, or the
  // user (kRefusedBySetting, kRefusedByUser, told in words of their own),
  // and not as if the system had; so does a refusal of a place where
  // programs read files unasked, and of a program of the user's, which no
  // setting allows (kRefusedStartUpPlace, kRefusedProgram), and of a
  // file of more than one name (kRefusedOtherNames).
  int32_t ChangeRefusedError() const;
  static constexpr int32_t kRefusedBySetting = -2, kRefusedByUser = -3, kRefusedStartUpPlace = -4,
                           kRefusedProgram = -5, kRefusedOtherNames = -6;
  // The server's window work (charts, windowing objects, function keys,
  // session printing): false for a code that is none of it.
  bool ServeWindowRequest(const LinkHeader& header);
  // Replies with the code and, when it is 0, the array the service wrote
  // in windowReply_ (checked first: a malformed one answers 68); else the
  // reason the object gave, when it gave one.
  void ReplyWithArray(int code, const std::vector<uint64_t>& after = {});
  // The numbers of the server's levels that went without completing, the
  // request's integer items from `first` on: the windows they kept leave
  // the modal state (and at a wait for a line the session window takes
  // the keys back).
  void LetGoOfServerLevels(uint32_t first, bool atInputWait);
  // Adds the reason the failed request's object gave (a string), if any.
  void AddFailureReason();
  // Answers a request the gate refused with an error reply of that status
  // (link_host_calls.h), which the server's program sees as the client's
  // refusal.
  void ReplyRefused(int32_t status);

  // A shell command (2024) or an external call (2023) of the server, run
  // here only as the gate allows.
  void ServeHostCall(const LinkHeader& header);
  // Whether the gate lets the server do this (the setting, or the user's
  // answer to a box asking `question`).
  bool HostCallAllowed(ServerReach reach, const GateQuestion& question);
  // The real path of a server's path inside the allowed folders, or empty.
  std::string ConfinedPath(const std::string& path) const { return gate_.ConfinedPath(path); }
  // Set while a host call runs: an interrupt then stops it here.
  bool servingHostCall_ = false;
  // The libraries and declarations of the server's external calls.
  std::shared_ptr<RemoteExternalCalls> externalCalls_;

  ClientGate gate_{*this};
  APLLink link_;
  std::string host_;
  int port_ = 0;
  int32_t lastError_ = 0;
  int32_t pendingPrintWidth_ = -1;
  std::string workspaceName_;
  bool lost_ = false;
  bool serverAsksToEnd_ = false;
  bool sessionBegun_ = false;
  bool connecting_ = false;
  // When the task's thread first saw the request to end the session.
  std::optional<std::chrono::steady_clock::time_point> endingSeenAt_;
  // Set while the editor an edit request (2010) opened is open on the
  // main thread and the server waits for its end (1037): the main thread
  // may ask the server meanwhile.
  bool editWaiting_ = false;
  LinkKey key_{};
  std::string keyProblem_;
  // A workspace size asked for while the link was being made: sent once
  // it is (negative: none).
  double pendingWorkspaceBytes_ = -1;
  std::unique_ptr<NativeHost> nativeHost_;
  std::unique_ptr<LinkFileServices> files_;
  // The descriptors the server opened through the link: the only ones its
  // requests may use.
  std::set<int> descriptors_;
  // Those that may write but have not yet written, by the path opened:
  // their first write passes the gate.
  std::map<int, std::string> unaskedWrites_;
  // The component ties that have not yet held their file, by path.
  std::map<int, std::string> unaskedHolds_;
  // Those of them whose file an operation of the server's has locked now.
  std::set<int> operationLocks_;
  // The streams the server opened through the link, by the handle it was
  // given (never one still open again).
  std::map<int32_t, std::FILE*> streams_;
  int32_t nextStream_ = 1;
  // The workspace names of the folder a library listing walks.
  std::vector<std::string> listing_;
  size_t listingAt_ = 0;
  // The server's index origin while its chart request is served (the
  // server cannot be asked then), else none.
  static constexpr int32_t kNoCachedOrigin = -1;
  int32_t cachedIndexOrigin_ = kNoCachedOrigin;
  // Set while the event service waits for the server: an interrupt then
  // also ends that wait.
  bool servingEvents_ = false;
  // Where a windowing service writes the array it answers.
  std::vector<uint8_t> windowReply_;
  // A read that made a window modal: the number its level is to be held
  // by on the server, then those the windows keep.
  std::vector<uint64_t> serverHolds_;
  std::string confirmedReplacement_;
  // The path of a save at an ending (SaveAtEndingAs) and what became of it.
  std::string endingSave_;
  std::atomic<int> endingOutcome_{-1};
  bool IsEndingSave(const std::string& path) const {
    return !endingSave_.empty() && ConfinedPath(endingSave_) == path;
  }
  // The saves under way, by the temporary file opened for a workspace
  // (2034): the workspace path it is to take, and the file that was there
  // when the save was allowed (none: `replaces` false).  Only the rename
  // that finishes such a save replaces an existing file, and only that one
  // file, or another the gate lets it replace then; every other rename
  // refuses to.
  // The save's file is written whole: its temporary (a WholeFileWriter's,
  // noted in the client's record as a temporary of the session's) is
  // written through the stream of `handle`, and takes the workspace's name
  // when the server renames it; the file keeps the old one's permissions.
  struct PendingSave {
    std::string path;
    // The file the save was allowed to replace, none when there was none.
    std::optional<MadeFileIdentity> replaced;
    int32_t handle = 0;
    std::unique_ptr<WholeFileWriter> writer;
  };
  std::map<std::string, PendingSave> pendingSaves_;
  // The pending save whose stream has `handle`, or none.
  PendingSave* SaveOfHandle(int32_t handle);
  // Takes a pending save away unfinished (its temporary goes, and its
  // line in the record).
  void AbandonSave(const std::string& temporary);
  // Output replies queued since the last write.
  uint32_t queuedReplies_ = 0;
};

}  // namespace zelk
