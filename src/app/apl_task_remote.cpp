// The remote task's connection and session: connecting to the server and
// proving the key, the session from its beginning to its end, and the
// server's session requests served on the task's thread (output, input
// lines, keys, the session cursor, edits and stops).
#include "app/apl_task_remote.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <utility>

#include "app/apl_shell.h"
#include "app/apl_task_remote_internal.h"
#include "app/debugger_stop_text.h"
#include "app/front_end.h"
#include "app/shell_window.h"
#include "base/error_codes.h"
#include "components/dialogs/printer.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "host/exchange/host_text.h"
#include "host/files/link_file_services.h"
#include "host/files/posix_native_host.h"
#include "host/settings/settings.h"
#include "host/system/system_services.h"
#include "link/link_database_files.h"
#include "link/link_file_locks.h"
#include "link/link_input_line.h"
#include "link/link_key.h"
#include "link/link_tls.h"

namespace zelk {
namespace {

using remote_task::kNonceError;
// How often a task waiting for its server looks up from the wait.
constexpr int kLookUpMs = 200;
constexpr int32_t kNoWidth = -1;
constexpr size_t kOutputLineChars = 512;
// Output requests that follow one another closely gather up to this much
// before the windows show it: one trip to the main thread for many.
constexpr size_t kGatheredBytes = 16384;
// How long the task may serve requests that are already waiting before it
// gives the baton back to the windows.
constexpr int kKeepBatonMs = 20;
// Output replies that go out together in one write: half the blocks the
// server sends before it waits for their replies, so that it has the next
// half's replies before it runs out.
constexpr uint32_t kRepliesPerWrite = 8;
constexpr size_t kWorkspaceNameChars = 259;
// Execution flags of input that is not an ordinary session line, and of
// definition mode: no watch expression is evaluated then.

// Thrown when the session was asked to end (its window closed) while the
// link was being made: the task ends without a word.
struct ConnectionGivenUp {};

// What the user and the program are told when the handshake did not prove
// the key, by why it failed.
std::string KeyNotProven(LinkHandshake::Failure why, const std::string& where) {
  const std::string server = "the interpreter server at " + where;
  switch (why) {
    case LinkHandshake::Failure::kRefused:
      return "The key was not proven: " + server + " refused this installation's key (the two keys differ)";
    case LinkHandshake::Failure::kClosed:
      return "The key was not proven: " + server + " closed the connection";
    case LinkHandshake::Failure::kTimedOut:
      return "The key was not proven: " + server + " did not answer in time";
    case LinkHandshake::Failure::kLocal:
      return "The key was not proven: no secure connection could be made to " + server;
    default:
      return "The key was not proven: " + server + " did not prove that it holds this installation's key";
  }
}

// The installation's key, as the user's configuration folder keeps it:
// false with what is wrong with it when it cannot be used.
bool ReadClientKey(FrontEnd& frontEnd, LinkKey& key, std::string& problem) {
  std::string error;
  const std::string& folder = frontEnd.settings.folders.preferences;
  if (!folder.empty() && LoadLinkKey(folder + "/" + kLinkKeyFileName, key, error)) return true;
  problem = "No key for the interpreter server" + (error.empty() ? std::string() : ": " + error);
  return false;
}

}  // namespace

APLTaskRemote::APLTaskRemote(FrontEnd& frontEnd, const std::string& host, int port)
    : APLTaskRemote(frontEnd, LinkStream(), host, port) {
  ReadClientKey(frontEnd, key_, keyProblem_);
  connecting_ = true;
}

void APLTaskRemote::Connect() {
  // Without a key there is nothing to connect for: the start fails as when
  // the server refuses the key.
  if (!keyProblem_.empty()) throw RemoteTaskRefused(keyProblem_);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
  auto left = [&] {
    return int(std::max<int64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count(), 0));
  };
  const std::string where = host_ + " port " + std::to_string(port_);
  // Every wait below is a slice without the baton: the windows live on,
  // and a task being ended stops at the end of its slice.  Nothing may be
  // thrown inside a region (its end may throw the task's unwinding).
  // The TLS context is made before the connection, so that the hello goes
  // out the moment the connection is up: a server that is taking in a flood
  // of silent peers drops the ones that have said nothing the longest.
  std::unique_ptr<LinkTls> tls;
  std::string setupFailure;
  {
    tasks::BlockingRegion wait;
    try {
      tls = std::make_unique<LinkTls>(LinkTls::Role::kClient, key_);
    } catch (const std::exception& e) {
      setupFailure = e.what();
    }
  }
  if (tls == nullptr) throw RemoteTaskRefused("The key was not proven: " + setupFailure);
  std::unique_ptr<LinkConnector> connector;
  {
    tasks::BlockingRegion wait;
    try {
      connector = std::make_unique<LinkConnector>(host_, port_);
    } catch (const std::bad_alloc&) {
    }
  }
  if (!connector) throw RemoteTaskRefused("Cannot reach the interpreter server at " + where);
  for (;;) {
    LinkConnector::Status status;
    {
      tasks::BlockingRegion wait;
      status = connector->Step(std::min(kLookUpMs, left()));
    }
    if (sessionEndingRequested) throw ConnectionGivenUp();
    if (status == LinkConnector::Status::kConnected) break;
    if (status == LinkConnector::Status::kFailed)
      throw RemoteTaskRefused("Cannot reach the interpreter server at " + where + ": " + connector->Error());
    if (left() == 0)
      throw RemoteTaskRefused("Cannot reach the interpreter server at " + where + ": " + std::strerror(ETIMEDOUT));
  }
  // The TLS handshake proves the key both ways and encrypts the link.
  const int socket = connector->TakeSocket();
  std::unique_ptr<LinkHandshake> handshake;
  {
    tasks::BlockingRegion wait;
    try {
      handshake = std::make_unique<LinkHandshake>(*tls, socket);
    } catch (const std::exception& e) {
      setupFailure = e.what();
    }
  }
  if (handshake == nullptr) {
    close(socket);
    throw RemoteTaskRefused("The key was not proven: " + setupFailure);
  }
  for (;;) {
    LinkHandshake::Status status;
    {
      tasks::BlockingRegion wait;
      status = handshake->Step(std::min(kLookUpMs, left()));
    }
    if (sessionEndingRequested) throw ConnectionGivenUp();
    if (status == LinkHandshake::Status::kDone) break;
    if (status == LinkHandshake::Status::kFailed) {
      GetFrontEnd().Log("the TLS handshake with " + where + " failed: " + handshake->Detail());
      throw RemoteTaskRefused(KeyNotProven(handshake->Why(), where));
    }
    if (left() == 0) throw RemoteTaskRefused(KeyNotProven(LinkHandshake::Failure::kTimedOut, where));
  }
  link_.Adopt(handshake->Take());
  // A workspace size asked for meanwhile.
  if (pendingWorkspaceBytes_ >= 0) {
    link_.StartRequest(link_code::kSetWorkspaceSize);
    link_.AddDouble(pendingWorkspaceBytes_);
    TransactWithoutBaton(kConnectTimeoutMs);
    pendingWorkspaceBytes_ = -1;
  }
}

const LinkHeader& APLTaskRemote::TransactWithoutBaton(int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  link_.Send();
  for (;;) {
    const int64_t left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (link_.Buffered()) break;
    bool ready;
    {
      // Nothing is thrown inside the region (its end may unwind the task).
      tasks::BlockingRegion wait;
      ready = WaitReadable(link_.Socket(), int(std::clamp<int64_t>(left, 0, kLookUpMs)));
    }
    if (ready) break;
    if (lost_ || link_.Socket() < 0) throw LinkFailure(&link_, kLostMessage);
    if (left <= 0) throw LinkFailure(&link_, "the peer did not answer in time");
  }
  // The reply has begun: the rest follows within the part time-out.
  return link_.Receive(0);
}

APLTaskRemote::APLTaskRemote(FrontEnd& frontEnd, LinkStream connection, const std::string& host, int port)
    : APLTask(frontEnd, task_kind::kRemote), link_(std::move(connection)), host_(host), port_(port) {
  link_.SetPartTimeout(kMainThreadTimeoutMs);
  gate_.SetServerName(host + " port " + std::to_string(port));
  auto nativeHost = std::make_unique<PosixNativeHost>([] { return LibraryFolders{}; },
                                                      frontEnd.settings.translationPair);
  // The server's paths are confined where they really lie: a link put at
  // the end of one since is not followed.
  nativeHost->OpenNoLastLink();
  nativeHost_ = std::move(nativeHost);
  files_ = std::make_unique<LinkFileServices>(*nativeHost_);
}

APLTaskRemote::~APLTaskRemote() {
  Terminate();
  for (int descriptor : descriptors_) {
    int32_t error = 0;
    nativeHost_->Close(descriptor, error);
  }
  // A save the session never finished (its link lost on the way) leaves
  // no file behind: its writer takes its temporary (and the stream it owns)
  // away, and its line leaves the record.
  std::vector<std::string> unfinished;
  for (const auto& [temporary, save] : pendingSaves_) {
    streams_.erase(save.handle);
    unfinished.push_back(temporary);
  }
  for (auto& [handle, stream] : streams_) std::fclose(stream);
  for (const std::string& temporary : unfinished) AbandonSave(temporary);
}

// --- the session --------------------------------------------------------------------------

void APLTaskRemote::Run() {
  if (connecting_) {
    std::string refusal;
    try {
      Connect();
    } catch (const RemoteTaskRefused& refused) {
      refusal = refused.what();
    } catch (const LinkFailure& failure) {
      refusal = std::string("The interpreter server refused this client: ") + failure.what();
    } catch (const ConnectionGivenUp&) {
      lost_ = true;
    }
    if (lost_ || !refusal.empty()) {
      lost_ = true;
      link_.Close();
      if (!refusal.empty()) {
        GetFrontEnd().Log("a remote task could not be started: " + refusal);
        // The program that opened it hears why (onError, then onClose); a
        // session the user opened says it in a box.
        OnMain([this, refusal] {
          if (windowing) windowing->NotifyOwnerNotStarted(HostTextToInternal(refusal));
          if (refusalInBox) GetFrontEnd().ShowBoxHoldingNothing(refusal, "ZELK Error");
        });
      }
      EndSession();
      return;
    }
    connecting_ = false;
  }
  // Why the session ended without the server ending it, for the program
  // that opened it.
  std::string lostBecause;
  try {
    APLTask::Run();
  } catch (const tasks::TaskUnwind&) {
    throw;
  } catch (const LinkFailure& failure) {
    lost_ = true;
    // How the connection ended (a record that did not verify, ...), when
    // it was the connection.
    const std::string& reason = failure.link == &link_ ? link_.FailureReason() : std::string();
    lostBecause = reason.empty() ? failure.what() : reason;
    GetFrontEnd().Log("the link to the interpreter server failed: " + lostBecause);
  } catch (const std::exception& e) {
    GetFrontEnd().Log(std::string("the remote task stopped: ") + e.what());
  }
  if (lost_) {
    // The program that opened the task hears why first (onError), then
    // that it ended (onClose), as when it could not be started.
    std::string why = "Connection to the interpreter server at " + host_ + " port " + std::to_string(port_) +
                      " was lost";
    if (!lostBecause.empty() && lostBecause != kLostMessage) why += ": " + lostBecause;
    OnMain([this, message = HostTextToInternal(why)] {
      if (windowing) windowing->NotifyOwnerError(&message);
    });
    // Closed first: replies still queued have no one to go to.
    link_.Close();
    FlushGathered();
    // The session window says why the session ended; the other tasks go on.
    if (shell && shell->sessionWindow) {
      shell->output = std::string("\r") + kLostMessage + "\r";
      CallInMainThread(&APLTask::FlushOutputInMainThread, tasks::StepKind::kOutput);
    }
    // A user's session tells the user in a box, which holds nothing (not a
    // program waiting in its own event loop, nor his other sessions); a
    // program's child is not told in one: its object hears onError and
    // onClose.
    if (refusalInBox) OnMain([this] { GetFrontEnd().ShowBoxHoldingNothing(kLostMessage, "ZELK Error"); });
  }
  EndSession();
}

void APLTaskRemote::BeginSession(const std::string& startupWorkspace) {
  FrontEnd& frontEnd = GetFrontEnd();
  this->startupWorkspace = frontEnd.runtimeMode ? std::string("pack") : startupWorkspace;
  sessionBegun_ = true;
  if (lost_) return;
  link_.SetPartTimeout(APLLink::kDefaultPartTimeoutMs);
  link_.StartRequest(link_code::kBeginSession);
  if (this->startupWorkspace.empty())
    link_.AddItem(link_item::kString, nullptr);  // a null item: no workspace
  else
    link_.AddString(this->startupWorkspace);
  // What the client says of itself; the server judges from the address.
  link_.AddInt(host_ == "localhost" ? 1 : 0);
  if (const LinkHeader& begun = TransactWithoutBaton(kConnectTimeoutMs); begun.code == link_code::kErrorReply) {
    SessionNotBegun(begun.status);
    return;
  }
  waitingForInput = false;
  CallInMainThread(&APLTask::SessionStartedInMainThread);
  std::chrono::steady_clock::time_point keepBatonUntil{};
  for (;;) {
    // The server may compute for as long as it likes: the task waits for
    // its next request without the baton, so the windows live on (and can
    // send an attention), and looks up now and then so that it can be ended.
    // A request already here is served at once, for a while: giving the
    // baton back for each would cost a hand-round of the windows per
    // request, and it still goes back often enough for them to live on.
    for (;;) {
      if (lost_ || link_.Socket() < 0) throw LinkFailure(&link_, kLostMessage);
      // A session asked to end whose server goes on computing (its program
      // trapped or ignored the attention) is let go: the link closes, and
      // the session ends here without a word, as it would have.
      if (EndGraceOver()) {
        GetFrontEnd().Log("the interpreter server at " + host_ + " port " + std::to_string(port_) +
                          " went on computing after it was asked to end the session: the link is closed");
        link_.Close();
        return;
      }
      if (std::chrono::steady_clock::now() < keepBatonUntil && link_.MessageWaiting()) break;
      // Whatever the server waits for goes before the task waits or gives
      // the baton back.
      SendQueuedReplies();
      // Bytes the link has already read are a message the socket no
      // longer shows: the region only gives the windows their turn.
      const bool buffered = link_.Buffered();
      bool ready;
      {
        tasks::BlockingRegion wait;
        pollfd p{link_.Socket(), POLLIN, 0};
        ready = buffered || poll(&p, 1, kLookUpMs) != 0;
      }
      keepBatonUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(kKeepBatonMs);
      if (ready) break;
    }
    const LinkHeader& h = link_.Receive(kMainThreadTimeoutMs);
    if (link_.AttentionFlag()) serverAsksToEnd_ = true;
    const bool last = h.code == link_code::kServerEndSession;
    ServeServerRequest(h);
    if (last || sessionEnded) return;
  }
}

bool APLTaskRemote::EndGraceOver() {
  if (!sessionEndingRequested) return false;
  const auto now = std::chrono::steady_clock::now();
  if (!endingSeenAt_) endingSeenAt_ = now;
  return now - *endingSeenAt_ >= std::chrono::milliseconds(kEndGraceMs);
}

void APLTaskRemote::SessionNotBegun(uint32_t status) {
  const std::string why = status == errc::kWsFull ? std::string("Could not allocate memory for the workspace")
                                            : "The interpreter server did not begin the session (error " +
                                                  std::to_string(status) + ")";
  // Nothing more goes over the link: the server has ended.
  link_.Close();
  GetFrontEnd().Log("a remote task could not be started: " + why);
  if (!refusalInBox) return;
  // In a box that holds nothing, as the link's other failures.
  const std::string text = status == errc::kWsFull ? "Out of memory - " + why : why;
  OnMain([this, text] { GetFrontEnd().ShowBoxHoldingNothing(text, "ZELK Error"); });
}

void APLTaskRemote::EndSession() {
  if (sessionEnded) return;
  sessionEnded = true;
  // A hard copy of the session under way ends with it, as a local one's.
  if (GetFrontEnd().sessionPrinting.stop) GetFrontEnd().sessionPrinting.stop(this);
  if (Current() == this)
    CallInMainThread(&APLTask::TeardownInMainThread);
  else
    TeardownInMainThread();
}

// --- the server's requests ----------------------------------------------------------------

void APLTaskRemote::ServeServerRequest(const LinkHeader& h) {
  // Output gathered so far reaches the window before anything else the
  // server asks for happens there.
  if (h.code != link_code::kOutput) FlushGathered();
  gate_.ForgetWithdrawnQuestion();
  TAPLShellWindow* session = shell ? shell->sessionWindow : nullptr;
  const int pair = GetFrontEnd().settings.translationPair;
  switch (h.code) {
    case link_code::kServerEndSession:
      link_.StartReply();
      Reply();
      EndSession();
      return;
    case link_code::kClientInformation: {
      link_.StartReply();
      const Settings& settings = GetFrontEnd().settings;
      for (int i = 0; i < 10; ++i) link_.AddString(LibraryFolder(settings, i));
      link_.AddString(DocumentsFolderPath(""));
      link_.AddString(":");
      link_.AddString("MACOS");
      Reply();
      return;
    }
    case link_code::kReadKey: {
      int key = 3;
      while (session) {
        if (interruptPending || sessionEndingRequested) break;
        // A server told to end says so while it waits for the key.
        if (link_.TakeWaitingAttention()) {
          serverAsksToEnd_ = true;
          break;
        }
        const int typed = session->TakeTypeAheadKey();
        if (typed >= 0) {
          key = ScreenToInternalChar(uint8_t(typed), pair);
          break;
        }
        Sleep(100);
        session = shell ? shell->sessionWindow : nullptr;
      }
      interruptPending = false;
      link_.StartReply();
      link_.AddInt(key);
      Reply();
      return;
    }
    case link_code::kGetCurrentLine: {
      std::string line = session ? session->CaretLine() : std::string();
      if (line.size() > APLShell::kCurrentLineChars) line.resize(APLShell::kCurrentLineChars);
      for (char& c : line) c = char(ScreenToInternalChar(uint8_t(c), pair));
      // A NUL would end the string item early.
      std::replace(line.begin(), line.end(), '\0', ' ');
      if (shell) shell->currentLine = line;
      link_.StartReply();
      link_.AddString(line);
      Reply();
      return;
    }
    case link_code::kReadLine:
      ServeInputRequest();
      return;
    case link_code::kOutput:
      ServeOutputRequest();
      return;
    case link_code::kSessionControl:
      requestCode = link_.GetInt(0);
      requestResult = request_result::kDone;
      if (session) CallInMainThread(&APLTask::SessionControlInMainThread);
      link_.StartReply();
      link_.AddInt(requestResult);
      Reply();
      return;
    case link_code::kSetCursor:
      requestColumn = link_.GetInt(0);
      requestLine = link_.GetInt(1);
      requestResult = request_result::kDone;
      if (session) CallInMainThread(&APLTask::SetCursorInMainThread);
      link_.StartReply();
      link_.AddInt(requestResult);
      Reply();
      return;
    case link_code::kGetCursorInfo: {
      int32_t info[4] = {0, 0, 0, 0};
      if (session) {
        session->CaretInfo(info[0], info[1]);
        info[2] = session->TextWidthInCharacters() - 1;
      }
      link_.StartReply();
      for (int32_t v : info) link_.AddInt(v);
      Reply();
      return;
    }
    case link_code::kRequestEdit: {
      // Answered at once; the result follows as its own request once the
      // editor is open (or, when the interpreter waits for it, closed).
      // Meanwhile the editor fetches and fixes through the main-thread
      // requests, which the server serves while it waits.
      uint32_t length = 0;
      const char* name = link_.GetString(0, &length);
      constexpr size_t kLongestEditName = 255;
      editRequestName.assign(name ? name : "", name ? std::min<size_t>(length, kLongestEditName) : 0);
      editRequestMode = link_.GetInt(2);
      link_.StartReply();
      Reply();
      requestResult = 0;
      editWaiting_ = true;
      // An editor the program waits for that an ending closes leaves the
      // program at its request, as a box does.
      const int code = ServeInMainThread([this] {
        EditRequestInMainThread();
        return requestResult;
      });
      editWaiting_ = false;
      if (lost_) throw LinkFailure(&link_, kLostMessage);
      link_.StartRequest(link_code::kEditDone);
      link_.AddInt(code);
      link_.Transact(kMainThreadTimeoutMs);
      return;
    }
    case link_code::kWorkspaceRenamed: {
      uint32_t length = 0;
      const char* name = link_.GetString(0, &length);
      workspaceName_.assign(name ? name : "", name ? std::min<size_t>(length, kWorkspaceNameChars) : 0);
      link_.StartReply();
      Reply();
      WorkspaceRenamed();
      return;
    }
    case link_code::kErrorOutput: {
      const bool error = link_.GetInt(0) != 0;
      link_.StartReply();
      Reply();
      if (session) OnMain([this, error] {
          if (shell && shell->sessionWindow) shell->sessionWindow->SetErrorOutput(error);
        });
      return;
    }
    case link_code::kNotifyStopped: {
      // A stop of the server's interpreter (a stop line, a stepped line or
      // an error) is answered as a local task answers its own: the window
      // side hears of it, and the answer (suspend, stop in the debugger, go
      // on) goes back as the reply.  The debugger opens before the next
      // input wait and reads the function and the state indicator from the
      // server.
      const int32_t line = link_.GetInt(1);
      const int32_t mode = link_.GetInt(2);
      uint32_t arrayLength = 0;
      const uint8_t* message = link_.GetArray(3, &arrayLength);
      uint32_t nameLength = 0;
      const char* name = link_.GetString(4, &nameLength);
      // The message's characters whole, a NUL among them.
      std::string text;
      if (message != nullptr) XArrayGetRawText(message, arrayLength, text, arrayLength);
      constexpr int kErrorStop = 2;
      stopMode = mode;
      stopLine = line;
      stopFunction.assign(name != nullptr ? name : "",
                          name != nullptr ? std::min<size_t>(nameLength, kLongestStopText) : 0);
      stopMessage.reset();
      internalStopMessage.reset();
      if (mode == kErrorStop) {
        stopMessage = DebuggerStopMessage(text, pair);
        internalStopMessage = std::move(text);
      }
      requestResult = stop_answer::kSuspend;
      // A watch expression's line is never stopped in.  The stopped dialog
      // holds only this session: put off where the stop is answered on the
      // main thread, it is shown from here, and the stop answered again
      // with the dialog's answer (an interrupt while it is up: suspended).
      if (!(shell && shell->OutputWindow())) {
        // The program that opened the session hears of the stop at the
        // first asking only: one stop, one onError.
        const auto answerStop = [this](bool again) {
          OnMain([this, again] {
            ClientGate::HeldDialogs held(Gate());
            if (again)
              AnswerStopInMainThread();
            else
              StopInMainThread();
          });
        };
        answerStop(false);
        // While it is up the session reads as being at its stopped dialog.
        for (;;) {
          atStoppedDialog = true;
          const bool answered = gate_.RunDeferredForm();
          atStoppedDialog = false;
          if (!answered) break;
          answerStop(true);
        }
        gate_.ForgetForms();
      }
      link_.StartReply();
      link_.AddInt(requestResult);
      Reply();
      return;
    }
    default:
      if (ServeWindowRequest(h)) return;
      if ((h.code >= 2040 && h.code <= 2051) || h.code == link_file_locks::kComponentOpen ||
          h.code == link_file_locks::kComponentLock) {
        ServeFileRequest(h);
        return;
      }
      if (h.code >= 2025 && h.code <= 2039) {
        ServeStreamRequest(h);
        return;
      }
      if (h.code == link_database_files::kDatabaseFile) {
        ServeDatabaseFile();
        return;
      }
      if (h.code == 2023 || h.code == 2024) {
        ServeHostCall(h);
        return;
      }
      // A request the client does not know (the editor, windows, files,
      // streams and host calls are served above): a NONCE ERROR.
      link_.StartReply();
      link_.SendError(kNonceError);
      link_.RetireReply();
      return;
  }
}

void APLTaskRemote::ServeInputRequest() {
  // The line a replacement was confirmed for has run.
  confirmedReplacement_.clear();
  gate_.SessionWaitsForInput();
  ReleaseOperationLocks();
  // The request's integers are the numbers of the levels that went without
  // completing since the server last told them.
  LetGoOfServerLevels(0, true);
  link_.StartReply();
  Reply();
  // Watch windows: the first one's expression, then every other one's that
  // has one, then the typed line.
  if (shell && shell->firstWatchWindow && !(GetState() & kBusyStateBits)) {
    if (const std::optional<std::string> expression = shell->NextWatchExpression()) {
      resumeMode = 0;
      link_.StartRequest(link_code::kInputLine);
      link_.AddInt(0);
      link_.AddString(*expression);
      link_.Transact(kMainThreadTimeoutMs);
      return;
    }
  }
  if (shell) shell->SetOutputWindow(nullptr);
  waitingForInput = true;
  CallInMainThread(&APLTask::BeforeInputInMainThread);
  // What the program printed through its printer objects is one job that
  // ends when the session waits for the next line, as a local session's.
  if (sessionPrinting == 0 && windowing && Printer().Printing()) windowing->EndPrinterJobs();
  // An interrupt ends the wait as it ends a local task's: the line goes
  // back interrupted, so that a ⎕ or ⍞ read ends with INTERRUPT and the
  // prompt of immediate execution is simply shown again.
  while (!wakeUpPending && !sessionEndingRequested && !interruptPending) Suspend();
  const bool interrupted = !wakeUpPending && interruptPending;
  waitingForInput = false;
  firstInput = false;
  if (lost_) throw LinkFailure(&link_, kLostMessage);
  if (sessionEndingRequested) {
    link_.StartRequest(link_code::kEndSession);
    link_.Transact(kMainThreadTimeoutMs);
    return;
  }
  if (interrupted) {
    interruptPending = false;
    // The attention marks the line that follows it: the server reads that
    // line as interrupted and runs nothing of it.
    link_.SendAttention();
    link_.StartRequest(link_code::kInputLine);
    link_.AddInt(0);
    AddInputLine(link_, std::string());
    link_.Transact(kMainThreadTimeoutMs);
    if (link_.AttentionFlag()) serverAsksToEnd_ = true;
    return;
  }
  // The line goes now, the next one given (if any) becomes the pending one;
  // the object that started the task hears that it runs.
  const std::string line = inputLine;
  TakeSubmittedLine();
  lastInputLine = line;
  interruptPending = false;
  CallInMainThread(&APLTask::AfterInputInMainThread);
  link_.StartRequest(link_code::kInputLine);
  link_.AddInt(resumeMode);
  AddInputLine(link_, line);
  resumeMode = 0;
  const LinkHeader& reply = link_.Transact(kMainThreadTimeoutMs);
  if (link_.AttentionFlag()) serverAsksToEnd_ = true;
  if (reply.code == link_code::kErrorReply) InputLineRefused(reply.status, line);
}

void APLTaskRemote::InputLineRefused(uint32_t status, const std::string& line) {
  // The server ran nothing of the line.  Only a line with a NUL can be
  // refused now (a longer one is never sent): a server older than this
  // client finds no line where the whole one goes.
  std::string why = "The interpreter server at " + host_ + " port " + std::to_string(port_) +
                    " ran nothing of the line: it refused it (error " + std::to_string(status) + ")";
  if (line.find('\0') != std::string::npos) why += ", as a server that takes no NUL in a line does";
  GetFrontEnd().Log(why);
  OnMain([this, message = HostTextToInternal(why)] {
    if (windowing) windowing->NotifyOwnerError(&message);
  });
}

void APLTaskRemote::ServeOutputRequest() {
  uint32_t length = 0;
  const char* text = link_.GetString(0, &length);
  const bool atCursor = link_.GetInt(1) != 0;
  const bool shown = shell && shell->sessionWindow;
  if (atCursor) FlushGathered();
  if (shown && text) shell->output.append(text, std::min<size_t>(length, kOutputLineChars));
  link_.StartReply();
  link_.AddInt(pendingPrintWidth_);
  pendingPrintWidth_ = kNoWidth;
  QueueOutputReply();
  if (!shown) return;
  // Output gathers in the shell until it is worth a trip to the windows;
  // text at the cursor goes at once.
  if (atCursor) {
    SendQueuedReplies();
    OnMain([this] {
      if (!shell || !shell->sessionWindow) return;
      shell->sessionWindow->overtype = true;
      FlushOutputInMainThread();
      if (shell && shell->sessionWindow) shell->sessionWindow->overtype = false;
    });
  } else if (shell->output.size() >= kGatheredBytes || !link_.MessageWaiting()) {
    FlushGathered();
  }
}

void APLTaskRemote::FlushGathered() {
  // The server goes on with its next blocks while the windows show these.
  SendQueuedReplies();
  if (shell && !shell->output.empty()) CallInMainThread(&APLTask::FlushOutputInMainThread, tasks::StepKind::kOutput);
}

void APLTaskRemote::QueueOutputReply() {
  // A reply sent for another request takes the queued ones with it, ahead
  // of itself: they still reach the server in order.
  link_.Queue();
  link_.RetireReply();
  if (++queuedReplies_ >= kRepliesPerWrite) SendQueuedReplies();
}

void APLTaskRemote::SendQueuedReplies() {
  queuedReplies_ = 0;
  link_.SendQueued();
}

}  // namespace zelk
