// The server task: the interpreter of an interpreter server, with no
// windows of its own.  Its session lives in the client: output goes to the
// client in blocks of up to 512 host characters, input lines and keys come
// from it, and while the interpreter waits for a line it answers the
// client's questions about the workspace (its state, print width, index
// origin and the like).  An attention from the client is noticed at the
// interpreter's poll.  A lost link ends the session.
//
// A session process told to end (SIGTERM, SIGHUP: host/files/hangup_signals.h)
// has its session saved first, as a hangup of the client saves it: what
// runs is stopped by attentions, and at every wait for a line the task asks
// its client by an attention of its own to save the workspace through the
// link and end the session, which the client does as it does at its own
// hangup (it interrupts a ⎕ or ⍞ read, closes a definition, saves, ends).
// A client that never does is ended by the hangup's grace period.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/files/hangup_signals.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/engine/workspace_sizes.h"
#include "link/apl_link.h"

namespace zelk {

class Workspace;

class ServerTask final : public TaskServices {
 public:
  static constexpr size_t kOutputLine = 512;
  // An input line must be shorter than this (internal characters).
  static constexpr size_t kInputLineBytes = 2048;
  // Polls of the interpreter between two looks at the link for an attention.
  static constexpr uint32_t kPollsPerAttentionCheck = 1024;
  // Output requests sent before their replies are read.  Output goes on
  // without a round trip per block; every reply is still read, in order,
  // before any other request or wait.  Small enough that the blocks and
  // replies in flight (about 9 KB and 1 KB) fit the sockets' buffers, so
  // that neither end can block on a full buffer while the other waits.
  static constexpr uint32_t kOutputWindow = 16;
  // How long output short of a block may wait while the interpreter
  // computes, every block before it answered: a line shown before a long
  // computation reaches the client while it runs, and busy output is not
  // cut into small blocks.
  static constexpr int kPartialOutputMs = 100;
  // The longest pause of ⎕DL between two looks at the clock (milliseconds).
  static constexpr uint32_t kLongestPause = 100;

  // A task around a workspace block the caller made.
  ServerTask(Workspace& ws, APLLink& link, int translationPair);

  // The sizes a session's workspace may have: `setting` (bytes) for a
  // client that asks for none, and never more than `largest`, however
  // much a client asks for (a CLEAR with a size included).
  struct WorkspaceLimits {
    uint64_t setting = 0;
    uint64_t largest = 0;
  };
  // A task whose block is made at the client's word: the size its 1000
  // asks for, held within the limits and made smaller while the system
  // cannot give it; or the setting, when the session begins without a
  // size asked.  Until the session begins nothing reads the workspace: the
  // client's questions are answered as for a task without one.
  ServerTask(APLLink& link, int translationPair, const WorkspaceLimits& limits);
  // The session's workspace (once the session has begun, its block).
  Workspace& TaskWorkspace() { return ws_; }
  // Whether the session could not begin for want of a block: the client's
  // 1002 was answered with WS FULL.
  bool WorkspaceRefused() const { return workspaceRefused_; }

  // Serves the client until it asks for the session to start (true, with
  // the start-up workspace it named, perhaps none) or to end (false; false
  // too when no workspace block could be had for it: WorkspaceRefused).
  bool AwaitSessionStart(std::optional<std::string>& startupWorkspace);
  // Whether the client is on this machine: the server judges it from the
  // connection's peer address.
  void SetClientIsLocal(bool local) { clientIsLocal_ = local; }
  bool ClientIsLocal() const { return clientIsLocal_; }
  // After the session: tells the client it has ended.
  void FinishSession();

  // --- TaskServices ---
  void WriteSessionChar(uint8_t ch) override;
  void WriteSessionTextAtCursor(const uint8_t* text, uint32_t length) override;
  void FlushTaskOutput() override { Flush(); }
  bool ReadTaskLine(std::string& line) override;
  int ReadTaskKey() override;
  std::string GetTaskCurrentLine() override;
  void SetSessionColumn(int column) override;
  void BeginOutputCapture() override;
  void EndOutputCapture() override;
  int64_t GetCapturedLength() override;
  int CopyCapturedOutput(uint8_t* destination) override;
  int PollInterpreter() override;
  bool SessionEnding() override;
  void SetTaskInterruptClearing(bool clear) override;
  bool GetTaskInterruptClearing() override { return clearsOnPoll_; }
  bool CheckTaskInterrupt() override;
  // A wait of the interpreter's own (a tie or a hold waiting for a file
  // another session has): the output owed goes first, and an attention
  // from the client ends the wait early.
  void SleepTask(uint32_t milliseconds) override;
  // A pause of ⎕DL: at most kLongestPause of the time asked, slept as
  // SleepTask sleeps (on the link, so that an attention ends it at once);
  // the time it slept.
  uint32_t PauseTask(uint32_t milliseconds) override;
  void EndTaskSession() override { sessionEnding_ = true; }
  int TaskTerminalControl(int code) override;
  int TaskSetCursor(int row, int column) override;
  bool TaskWindowGeometry(int32_t out[3]) override;
  void NotifyWorkspaceRenamed() override;
  // A CLEAR with a size: the block is made by the rule of a first one
  // made smaller (whole kilobytes, at least 200 KB), within the limits.
  std::unique_ptr<Workspace> MakeWorkspaceBlock(size_t blockBytes, const Vocabulary& vocabulary) override;
  void WorkspaceResized(uint32_t bytes) override;
  // A stop (a stop line, a stepped line or an error) is told to the client
  // (the stopped function, line and message), whose debugger answers it.
  // Steps over deeper lines are passed by here.
  int TaskDebuggerLine(uint32_t function, uint32_t line, uint32_t third, uint32_t fourth) override;
  // An edit request opens the client's editor: the server serves the
  // client's requests (the editor fetching and fixing) until the client
  // sends the request's result.
  int TaskEditRequest(const std::string& name, int mode, int afterError) override;

  // The window work of the interpreter goes to the client, whose windows
  // do it: the program's windowing objects (their handlers run here, handed
  // over by the event service), charts, function keys and session
  // printing.  Arrays are checked before they go; a value too large for a
  // message answers SYSTEM LIMIT without a request.
  int ReadWIProperty(std::string_view member, std::string_view object, std::string_view rest,
                     uint8_t* result, uint64_t room) override;
  int AssignWIProperty(std::string_view member, std::string_view object, std::string_view rest,
                       const uint8_t* value, uint64_t bytes) override;
  // The reason the client gave with the last window request that failed.
  std::string TakeWindowingFailure() override;
  int QwiCurrentEventObjectName(uint8_t* result, uint64_t room) override;
  int QwiObjectIsVisible(std::string_view object, uint8_t* result, uint64_t room) override;
  int QwiEventService(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t* name,
                      uint32_t nameLength, uint8_t* result, uint64_t room) override;
  int TaskChartRequest(const uint8_t* data, uint64_t bytes, const uint8_t* description,
                       uint64_t descriptionBytes, const std::string& internalName) override;
  int SetFunctionKey(int32_t key, const uint8_t* arrayImage, uint32_t bytes, std::string& reason) override;
  int GetFunctionKey(int32_t key, std::string& internalText) override;
  int SessionPrintControl(int code) override;
  // Shell commands and external calls run on the client's machine, which
  // runs them only when its user allows it (a refusal answers
  // kRefusedElsewhere).  The server never runs them itself.
  bool HostCallsElsewhere() override { return true; }
  int64_t RunShellCommandElsewhere(const uint8_t* command, uint32_t length, uint8_t* buffer,
                                   uint32_t room, uint32_t timeLimitSeconds) override;
  int CallExternalElsewhere(std::string_view declaration, const uint8_t* right, uint64_t rightBytes,
                            uint8_t* result, int64_t room) override;
  // The client's library and Documents folders, as they are on this
  // machine (a client elsewhere names folders this machine may not have).
  bool PathInClientFolders(const std::string& path) override;
  // A ⎕SQL connect's database file is the client's to allow, as every file
  // the session changes is (link_database_files.h).
  int DatabaseFileElsewhere(const std::string& given, std::string& answer) override;

  // The largest value that a window request may carry.
  static constexpr uint64_t kLargestWindowValue = APLLink::kDefaultLargestMessage - 4096;

  // Serves one client request received while the interpreter waits (also
  // the table the tests go through).
  void DispatchClientRequest(const LinkHeader& header);

  // The client's host data: its ten library folders, its Documents folder,
  // its system's name and path separator.  Asked for once, when first
  // needed; `known` stays false when the client does not answer.
  // ClientHostNow asks again, for what must see the folders as the client
  // has them now (the user may have changed them since): false, the data
  // left as it was, when the client did not answer the first time or does
  // not now.
  struct ClientHostData {
    std::array<std::string, 10> libraries;
    std::string documents;
    std::string system;
    char separator = '/';
    bool known = false;
  };
  const ClientHostData& ClientHost();
  bool ClientHostNow();

  // One host-service request to the client: the output still owed goes
  // first (with `tick`, a look for an attention as well); `items` adds the
  // request's items to the link.  The reply (its items read through
  // Link()), or nullptr when the client refused the request.  A reply
  // carrying the attention bit makes an interrupt pending and sets
  // `attention`.
  const LinkHeader* AskHost(uint16_t code, const std::function<void(APLLink&)>& items, bool tick,
                            bool& attention);
  APLLink& Link() { return link_; }

  // Output requests whose replies are not read yet (for tests).
  uint32_t UnansweredOutput() const { return unansweredOutput_; }

 private:
  // Sends the output line and reads every reply still owed: what comes
  // before any other request to the client, or a wait.
  void Flush(bool atCursor = false);
  // Sends the output line without waiting for its reply, unless the window
  // of unanswered output requests is full.
  void SendOutput(bool atCursor);
  // Reads one output request's reply: its attention bit, the client's
  // pending print width.
  void TakeOutputReply();
  // Reads the replies owed (all of them, or only those already here).
  void SettleOutput(bool waiting);
  void Store(uint8_t host);
  void ServiceTick();
  // With an ending noted, until the client has been asked to save: two
  // attentions at once (through a program's traps), then two more a second
  // later while the program still runs.
  bool HangupAttention();
  // Waits for the client's next message a slice at a time; meanwhile an
  // ending noted asks the client, once for each line awaited, to save the
  // session and end it.
  const LinkHeader& ReceiveWhileAwaitingLine();
  // Sends the request built and waits for the client's reply; while this
  // process is told to end and the reply waits for a person, the client
  // hears it once by an attention, and the box or dialog of the program it
  // holds goes unanswered (the request ends with INTERRUPT), so that the
  // session comes to its prompt and is saved.
  const LinkHeader& TransactTellingAnEnding();
  // When a wait for the client began, and whether it has heard of an
  // ending since.
  struct EndingWatch {
    std::chrono::steady_clock::time_point sent = std::chrono::steady_clock::now();
    bool told = false;
  };
  // The client's next message, told of an ending as TransactTellingAnEnding
  // tells it: a wait of several messages (the editor's, whose requests the
  // server serves meanwhile) keeps one watch.
  const LinkHeader& ReceiveTellingAnEnding(EndingWatch& watch);
  void NoteAttention() {
    if (link_.AttentionFlag()) attention_ = true;
  }
  bool Interrupted() const { return clearsOnPoll_ && attention_; }
  int SendControl(uint16_t code, const std::vector<int32_t>& values);
  [[noreturn]] void EndFromClient();
  // A window request: `items` adds the request's items; the reply's code
  // (an error reply's status), and with it, when it is 0 and `result` is
  // given, the reply's array copied there within `room`.  With
  // `refusalNamed` an error reply of kWindowRefusedStatus (the client's
  // gate refused an interface object what the program asked) is
  // kRefusedElsewhere.
  template <typename Items>
  int AskWindow(uint16_t code, Items items, uint8_t* result = nullptr, uint64_t room = 0,
                uint64_t sizeHint = 0, bool refusalNamed = false);
  // The client's questions about the workspace (names, definitions,
  // symbols, values, stops, the mount table), answered from the shared
  // workspace queries; false for a code that is none of them.
  bool ServeWorkspaceQuery(const LinkHeader& header);
  // The workspace's size (1000, 1001), and before the session begins the
  // questions that would read a workspace: false for a code it leaves to
  // the others.
  bool ServeWorkspaceSize(const LinkHeader& header);
  // The workspace for the client's application (1038, 1039): false for a
  // code that is neither.
  bool ServeApplicationSave(const LinkHeader& header);
  // Makes the session's block of `bytes`, or of the next smaller sizes;
  // false when none of at least the least session workspace can be had.
  bool MakeSessionBlock(uint64_t bytes);
  // At the session's beginning: the block, made of the setting when the
  // client asked for no size; false (and the 1002 refused) without one.
  bool BlockForSession();
  ServerTask(std::unique_ptr<Workspace> standIn, APLLink& link, int translationPair,
             const WorkspaceLimits& limits);

  Workspace& ws_;
  APLLink& link_;
  int pair_;
  std::string line_;         // host characters waiting to go as output
  std::string currentLine_;  // internal characters of the session line so far
  std::vector<uint8_t> capture_;
  // The workspace image the client takes in pieces for its application.
  std::vector<uint8_t> applicationImage_;
  bool capturing_ = false;
  bool attention_ = false;
  // An ending: the client was asked to save at the line awaited now, or at
  // an ordinary prompt before (what runs then is the save: no more
  // attentions); the attentions given meanwhile and when the next may come.
  bool hangupAskedThisLine_ = false;
  bool hangupAskedAtPrompt_ = false;
  hangup::AttentionPacer hangupAttentions_;
  bool clearsOnPoll_ = false;
  bool sessionEnding_ = false;
  bool sessionStarted_ = false;
  bool clientIsLocal_ = false;
  bool errorOutput_ = false;
  uint32_t polls_ = 0;
  int64_t symbolCursor_ = 0;  // the last record NextSymbol gave the client
  uint32_t unansweredOutput_ = 0;
  // The resume mode of the last input line (item 0 of the client's line) and
  // the stack pointer at the last stop: stepping passes deeper lines by.
  int32_t resumeMode_ = 0;
  uint32_t lastStopStackPointer_ = 0;
  static constexpr int kSuspend = 0, kDebugger = 1, kGoOn = 2;
  ClientHostData clientHost_;
  bool clientHostAsked_ = false;
  // Reads the client's answer to its information request into `data`:
  // false when it gave none whole.
  bool AskClientHost(ClientHostData& data);
  // Until the session's block is made the task's workspace is a stand-in
  // of the least size, never laid out; the block made takes its memory
  // (Workspace::ExchangeMemory), so that the workspace keeps its identity.
  std::unique_ptr<Workspace> standIn_;
  WorkspaceLimits limits_{0, kLargestWorkspace};
  bool blockMade_ = true;
  bool sizeAsked_ = false;
  bool beforeSession_ = false;
  bool workspaceRefused_ = false;
  // Since when output short of a block has been seen waiting (none: no
  // such output at the last look).
  std::optional<std::chrono::steady_clock::time_point> partialOutputSince_;
  // Sends the output kept back short of a block once it has waited
  // kPartialOutputMs (while the interpreter computes).
  void SendPartialOutputWhenDue();
  // The reason the client gave with the last window request that failed.
  std::string windowingFailure_;
};

}  // namespace zelk
