// The remote task: the window side as requests on the task link, the
// session as the server's requests served on the task's thread, and the
// native-file services confined to the folders the user's task may reach.
#include "app/apl_task_remote.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "app/apl_shell.h"
#include "app/debugger_stop_text.h"
#include "app/front_end.h"
#include "app/reports.h"
#include "app/shell_window.h"
#include "base/charset.h"
#include "host/char_translation.h"
#include "host/exchange_arrays.h"
#include "host/host_error_text.h"
#include "host/host_files.h"
#include "host/host_text.h"
#include "host/link_file_services.h"
#include "host/posix_native_host.h"
#include "host/settings.h"
#include "host/standalone_app.h"
#include "host/system_services.h"
#include "host/workspace_files.h"
#include "link/link_application_save.h"
#include "link/link_file_locks.h"
#include "link/link_key.h"
#include "link/link_tls.h"

namespace zelk {
namespace {

constexpr int kNonceError = 24;
// How often a task waiting for its server looks up from the wait.
constexpr int kLookUpMs = 200;
constexpr int kSystemLimit = 104;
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
constexpr size_t kTypeCreatorBlock = 20;
constexpr size_t kLockTextRoom = 256;
// Execution flags of input that is not an ordinary session line, and of
// definition mode: no watch expression is evaluated then.
constexpr uint16_t kNoWatchEvaluation = 0x6004;
// The permission bits a server may give a file it creates: never set-id or
// sticky bits.
constexpr uint32_t kPermissionBits = 0777;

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

// Whether the peer of a connected socket has gone: it was closed (the end
// of the stream) or it failed.  Bytes waiting to be read are no sign of it.
bool PeerHasGone(int socket) {
  pollfd p{socket, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  if (p.revents & (POLLERR | POLLNVAL)) return true;
  char byte = 0;
  const ssize_t got = recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (got == 0) return true;
  return got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

// The installation's key, as the user's configuration folder keeps it.
LinkKey ClientKey(FrontEnd& frontEnd) {
  LinkKey key{};
  std::string error;
  const std::string& folder = frontEnd.settings.folders.preferences;
  if (folder.empty() || !LoadLinkKey(folder + "/" + kLinkKeyFileName, key, error))
    throw RemoteTaskRefused("No key for the interpreter server" +
                            (error.empty() ? std::string() : ": " + error));
  return key;
}


// Workspace names as a character matrix exchange array in `buffer`, one
// row a name, blank-padded: 0, or 4 when they do not fit.
int NameMatrix(const std::vector<std::string>& names, std::vector<uint8_t>& buffer) {
  constexpr uint64_t kMatrixHeader = 20;
  uint64_t columns = 0;
  std::vector<std::string> internal;
  for (const std::string& name : names) {
    internal.push_back(HostTextToInternal(name));
    columns = std::max<uint64_t>(columns, internal.back().size());
  }
  const uint64_t cells = uint64_t(internal.size()) * columns;
  const uint64_t length = kMatrixHeader + (cells + 3) / 4 * 4;
  if (length > buffer.size()) return xarray::kWsFull;
  std::fill(buffer.begin(), buffer.begin() + int64_t(length), uint8_t(0));
  const uint32_t words[5] = {0, uint32_t(length), xarray::kCharacterMatrixType, uint32_t(internal.size()),
                             uint32_t(columns)};
  std::memcpy(buffer.data(), words, sizeof words);
  uint8_t* row = buffer.data() + kMatrixHeader;
  for (const std::string& name : internal) {
    std::memcpy(row, name.data(), name.size());
    std::memset(row + name.size(), ' ', size_t(columns - name.size()));
    row += columns;
  }
  return xarray::kOk;
}

}  // namespace

std::string APLTaskRemote::WorkspacePath(const char* name) const {
  if (name == nullptr || *name == 0) return {};
  std::string path = name;
  // "~/" begins a path in the home folder.
  if (path.size() >= 2 && path[0] == '~' && path[1] == '/') {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == 0) return {};
    path = std::string(home) + path.substr(1);
  }
  return ConfinedPath(path);
}

APLTaskRemote::APLTaskRemote(FrontEnd& frontEnd, const std::string& host, int port)
    : APLTaskRemote(frontEnd, LinkStream(), host, port) {
  // Without a key there is nothing to connect for.
  key_ = ClientKey(frontEnd);
  connecting_ = true;
}

void APLTaskRemote::Connect() {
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
  std::unique_ptr<LinkTls> tls;
  std::unique_ptr<LinkHandshake> handshake;
  std::string setupFailure;
  {
    tasks::BlockingRegion wait;
    try {
      tls = std::make_unique<LinkTls>(LinkTls::Role::kClient, key_);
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
  nativeHost_ = std::make_unique<PosixNativeHost>([] { return LibraryFolders{}; },
                                                  frontEnd.settings.translationPair);
  files_ = std::make_unique<LinkFileServices>(*nativeHost_);
}

APLTaskRemote::~APLTaskRemote() {
  Terminate();
  for (int descriptor : descriptors_) {
    int32_t error = 0;
    nativeHost_->Close(descriptor, error);
  }
  for (auto& [handle, stream] : streams_) std::fclose(stream);
}

// --- the window side ------------------------------------------------------------------

template <typename Build, typename Read>
auto APLTaskRemote::MainRequest(uint16_t code, Build build, Read read, decltype(read()) fallback)
    -> decltype(read()) {
  // The link is free for the main thread only while the server waits for
  // the client: before the session starts, while a line is awaited and
  // while an edit request's editor is open.
  // Otherwise the task's thread owns it and nothing is sent.
  if (lost_ || connecting_ || Current() != nullptr || (sessionBegun_ && !waitingForInput && !editWaiting_))
    return fallback;
  try {
    link_.StartRequest(code);
    build();
    const LinkHeader& h = link_.Transact(kMainThreadTimeoutMs);
    // An error reply (a request the server does not serve) gives the
    // answer a task without it would give.
    if (h.code != link_code::kReply) return fallback;
    return read();
  } catch (const LinkFailure&) {
    LinkFailedOnMainThread();
    return fallback;
  }
}

template <typename Build>
int32_t APLTaskRemote::AskIntWith(uint16_t code, int32_t fallback, Build build) {
  return MainRequest(code, build, [&] { return link_.ItemCount() > 0 ? link_.GetInt(0) : fallback; }, fallback);
}

int32_t APLTaskRemote::AskInt(uint16_t code, int32_t fallback, const std::vector<int32_t>& ints) {
  return MainRequest(
      code, [&] { for (int32_t v : ints) link_.AddInt(v); },
      [&] { return link_.ItemCount() > 0 ? link_.GetInt(0) : fallback; }, fallback);
}

void APLTaskRemote::Idle() {
  // While a line is awaited the server says nothing: a link that reads now
  // has lost its server, and the session ends at once (the program that
  // opened it hears onClose) rather than at the next line.
  if (!waitingForInput || lost_ || connecting_ || Current() != nullptr || link_.Socket() < 0) return;
  if (!PeerHasGone(link_.Socket())) return;
  GetFrontEnd().Log(std::string("the link to the interpreter server failed: ") + kLostMessage);
  LinkFailedOnMainThread();
}

void APLTaskRemote::LinkFailedOnMainThread() {
  lost_ = true;
  link_.Close();
  // The task's thread wakes, finds the link gone and ends the session.
  RequestSessionEnd();
}

void APLTaskRemote::SetWorkspaceSize(double bytes) {
  if (connecting_) {
    pendingWorkspaceBytes_ = std::max(bytes, 0.0);
    return;
  }
  MainRequest(link_code::kSetWorkspaceSize, [&] { link_.AddDouble(bytes); }, [] { return true; }, false);
}

double APLTaskRemote::GetWorkspaceSize() {
  // While the link is made: the size that will be asked for.
  if (connecting_ && !lost_) return std::max(pendingWorkspaceBytes_, 0.0);
  return MainRequest(
      link_code::kGetWorkspaceSize, [] {}, [&] { return link_.ItemCount() > 0 ? link_.GetDouble(0) : 0.0; },
      0.0);
}

int APLTaskRemote::SubmitLine(std::string_view line) {
  if (line.size() >= kInputLineBytes) return kLineRefused;
  inputLine.assign(line);
  lastInputLine = inputLine;
  interruptPending = false;
  AfterInputInMainThread();
  wakeUpPending = true;
  if (waitingForInput) Wake();
  return 0;
}

bool APLTaskRemote::WorkspaceHasContents() { return AskInt(link_code::kWorkspaceHasContents, 0) != 0; }

std::string APLTaskRemote::GetWorkspaceName() {
  // The name without its folders, its ".aws" ending taken off.
  std::string name = workspaceName_;
  const size_t slash = name.find_last_of("/:\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  if (name.size() >= 6) {
    std::string ending = name.substr(name.size() - 4);
    for (char& c : ending) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ending == ".aws") name.resize(name.size() - 4);
  }
  return name;
}

uint16_t APLTaskRemote::GetState() {
  // A server that computes is not asked: its answer would wait for it.
  return uint16_t(AskInt(link_code::kGetState, 0));
}

int APLTaskRemote::GetPrintWidth() {
  return AskInt(link_code::kGetPrintWidth, 80);
}

void APLTaskRemote::SetPrintWidth(int width) {
  // While the server computes the width waits for the next output request.
  const bool sent = MainRequest(
      link_code::kSetPrintWidth, [&] { link_.AddInt(width); }, [] { return true; }, false);
  if (!sent && !lost_) pendingPrintWidth_ = width;
}

int APLTaskRemote::GetIndexOrigin() {
  if (cachedIndexOrigin_ != kNoCachedOrigin) return cachedIndexOrigin_;
  return AskInt(link_code::kGetIndexOrigin, 1);
}

std::string APLTaskRemote::GetTimeFormat() {
  const int32_t code = AskInt(link_code::kGetTimeFormat, -1);
  if (code < 0) return {};
  char text[8];
  std::snprintf(text, sizeof text, "%d%d%d", ((code >> 8) & 0xFF) % 10, (code & 0x7F) % 10, (code >> 7) & 1);
  return text;
}

void APLTaskRemote::Interrupt(bool on) {
  // A shell command the server asked for runs here: it is what stops.
  if (on && servingHostCall_) {
    interruptPending = true;
    return;
  }
  // The event service waiting for the server ends its wait too.
  if (on && servingEvents_) interruptPending = true;
  if (on && !waitingForInput && !lost_ && !connecting_) {
    // The server computes: the attention reaches its next poll.
    try {
      link_.SendAttention();
    } catch (const LinkFailure&) {
      LinkFailedOnMainThread();
    }
    return;
  }
  interruptPending = on;
}

bool APLTaskRemote::IsSIDamaged() {
  return AskInt(link_code::kIsSIDamaged, 0) != 0;
}

std::optional<std::string> APLTaskRemote::GetSIText(int first, int options, bool flag) {
  return MainRequest(
      link_code::kGetSIText,
      [&] {
        link_.AddInt(first);
        link_.AddInt(options);
        link_.AddInt(flag ? 1 : 0);
      },
      [&]() -> std::optional<std::string> {
        const char* text = link_.ItemCount() > 0 ? link_.GetString(0) : nullptr;
        return text ? std::optional<std::string>(text) : std::nullopt;
      },
      std::optional<std::string>());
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
          if (windowing) windowing->NotifyOwnerNotStarted(refusal);
          if (refusalInBox) GetFrontEnd().MessageBox(refusal, "ZELK Error", msgbox::kError);
        });
      }
      EndSession();
      return;
    }
    connecting_ = false;
  }
  try {
    APLTask::Run();
  } catch (const tasks::TaskUnwind&) {
    throw;
  } catch (const LinkFailure& failure) {
    lost_ = true;
    GetFrontEnd().Log(std::string("the link to the interpreter server failed: ") + failure.what());
  } catch (const std::exception& e) {
    GetFrontEnd().Log(std::string("the remote task stopped: ") + e.what());
  }
  if (lost_) {
    // Closed first: replies still queued have no one to go to.
    link_.Close();
    FlushGathered();
    // The session window says why the session ended; the other tasks go on.
    if (shell && shell->sessionWindow) {
      shell->output = std::string("\r") + kLostMessage + "\r";
      CallInMainThread(&APLTask::FlushOutputInMainThread);
    }
    // A user's session tells the user in a box (which holds only this
    // task); a program's child is not held by one: its object hears onClose.
    if (refusalInBox) OnMain([this] { GetFrontEnd().MessageBox(kLostMessage, "ZELK Error", msgbox::kError); });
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
    const bool last = h.code == link_code::kServerEndSession;
    ServeServerRequest(h);
    if (last || sessionEnded) return;
  }
}

void APLTaskRemote::SessionNotBegun(uint32_t status) {
  constexpr uint32_t kWsFull = 4;
  const std::string why = status == kWsFull ? std::string("Could not allocate memory for the workspace")
                                            : "The interpreter server did not begin the session (error " +
                                                  std::to_string(status) + ")";
  // Nothing more goes over the link: the server has ended.
  link_.Close();
  GetFrontEnd().Log("a remote task could not be started: " + why);
  if (!refusalInBox) return;
  if (status == kWsFull)
    ReportOutOfMemory(GetFrontEnd(), why, severity::kReport);
  else
    OnMain([this, why] { GetFrontEnd().MessageBox(why, "ZELK Error", msgbox::kError); });
}

void APLTaskRemote::EndSession() {
  if (sessionEnded) return;
  sessionEnded = true;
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
      CallInMainThread(&APLTask::EditRequestInMainThread);
      editWaiting_ = false;
      if (lost_) throw LinkFailure(&link_, kLostMessage);
      link_.StartRequest(link_code::kEditDone);
      link_.AddInt(requestResult);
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
      std::string text;
      if (message != nullptr) {
        std::vector<uint8_t> raw(size_t(arrayLength) + 1, 0);
        if (XArrayGetRawString(message, arrayLength, raw.data(), arrayLength) == 0)
          text = reinterpret_cast<const char*>(raw.data());
      }
      constexpr int kErrorStop = 2;
      stopMode = mode;
      stopLine = line;
      stopFunction.assign(name != nullptr ? name : "",
                          name != nullptr ? std::min<size_t>(nameLength, kLongestStopText) : 0);
      stopMessage.reset();
      if (mode == kErrorStop) stopMessage = DebuggerStopMessage(text, pair);
      requestResult = stop_answer::kSuspend;
      // A watch expression's line is never stopped in.
      if (!(shell && shell->OutputWindow())) CallInMainThread(&APLTask::StopInMainThread);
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
      if (h.code == 2023 || h.code == 2024) {
        ServeHostCall(h);
        return;
      }
      // The editor across the link: not served.
      link_.StartReply();
      link_.SendError(kNonceError);
      link_.RetireReply();
      return;
  }
}

void APLTaskRemote::ServeInputRequest() {
  // The line a replacement was confirmed for has run.
  confirmedReplacement_.clear();
  link_.StartReply();
  Reply();
  // Watch windows: the first one's expression, then every other one's that
  // has one, then the typed line.
  if (shell && shell->firstWatchWindow && !(GetState() & kNoWatchEvaluation)) {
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
  // An interrupt while the line is awaited waits for the next key read.
  while (!wakeUpPending && !sessionEndingRequested) Suspend();
  wakeUpPending = false;
  waitingForInput = false;
  firstInput = false;
  if (lost_) throw LinkFailure(&link_, kLostMessage);
  if (!sessionEndingRequested) {
    link_.StartRequest(link_code::kInputLine);
    link_.AddInt(resumeMode);
    link_.AddString(inputLine);
    resumeMode = 0;
  } else {
    link_.StartRequest(link_code::kEndSession);
  }
  link_.Transact(kMainThreadTimeoutMs);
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
  if (shell && !shell->output.empty()) CallInMainThread(&APLTask::FlushOutputInMainThread);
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

// --- the native-file services ---------------------------------------------------------------

void APLTaskRemote::ServeStreamRequest(const LinkHeader& h) {
  enum : int32_t { kDone = 0, kNotFound = 1, kFailed = 3, kEndOfFile = 5 };
  // A failure keeps its error number; a missing file is "not found".
  auto failed = [&](int32_t error, bool missingIsNotFound) {
    lastError_ = error;
    return missingIsNotFound && (error == ENOENT || error == 0) ? kNotFound : kFailed;
  };
  auto stream = [&](int32_t handle) -> std::FILE* {
    const auto it = streams_.find(handle);
    return it == streams_.end() ? nullptr : it->second;
  };
  link_.StartReply();
  switch (h.code) {
    case 2025: {
      const char* given = link_.GetString(0);
      const char* mode = link_.GetString(1);
      const std::string p = given ? ConfinedPath(given) : std::string();
      int32_t status = kDone, handle = 0;
      if (mode == nullptr || (std::strcmp(mode, "rb") != 0 && std::strcmp(mode, "wb") != 0)) {
        status = failed(EINVAL, false);
      } else if (p.empty()) {
        status = failed(EACCES, false);
      } else if (std::FILE* f = std::fopen(p.c_str(), mode)) {
        handle = nextStream_++;
        streams_[handle] = f;
      } else {
        status = failed(errno, true);
      }
      link_.AddInt(status);
      link_.AddInt(handle);
      break;
    }
    case 2026: {
      std::FILE* f = stream(link_.GetInt(0));
      const int32_t wanted = link_.GetInt(1);
      if (f == nullptr || wanted < 0 || uint32_t(wanted) > kLargestRead) {
        link_.AddInt(failed(f ? EINVAL : EBADF, false));
        break;
      }
      std::vector<uint8_t> buffer(static_cast<size_t>(wanted));
      const size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
      int32_t status = kDone;
      if (got < buffer.size()) status = std::feof(f) ? kEndOfFile : failed(errno, false);
      link_.AddInt(status);
      if (status == kDone || status == kEndOfFile) link_.AddBlock(buffer.data(), uint32_t(got));
      break;
    }
    case 2027: {
      std::FILE* f = stream(link_.GetInt(0));
      uint32_t count = 0;
      const uint8_t* data = link_.GetBlock(1, count);
      if (f == nullptr || count > kLargestRead)
        link_.AddInt(failed(f ? EINVAL : EBADF, false));
      else
        link_.AddInt(std::fwrite(data, 1, count, f) == count ? kDone : failed(errno, false));
      break;
    }
    case 2028: {
      std::FILE* f = stream(link_.GetInt(0));
      const int32_t high = link_.GetInt(1), low = link_.GetInt(2);
      if (f == nullptr) link_.AddInt(failed(EBADF, false));
      else if (SeekStream(f, high, low, SEEK_SET) != 0) link_.AddInt(failed(errno ? errno : EINVAL, false));
      else link_.AddInt(kDone);
      break;
    }
    case 2029: {
      const int32_t handle = link_.GetInt(0);
      std::FILE* f = stream(handle);
      if (f == nullptr) {
        link_.AddInt(failed(EBADF, false));
        break;
      }
      streams_.erase(handle);
      link_.AddInt(std::fclose(f) == 0 ? kDone : failed(errno, false));
      break;
    }
    case 2030: {
      const char* given = link_.GetString(0);
      const std::string p = given ? ConfinedPath(given) : std::string();
      if (p.empty()) link_.AddInt(failed(EACCES, false));
      else link_.AddInt(std::remove(p.c_str()) == 0 ? kDone : failed(errno, true));
      break;
    }
    case 2031:
    case 2032: {
      const std::string p = WorkspacePath(link_.GetString(0));
      std::FILE* f = p.empty() ? nullptr : std::fopen(p.c_str(), "rb");
      const int32_t error = p.empty() ? EACCES : errno;
      if (h.code == 2031) {
        int32_t status = kDone, handle = 0;
        const std::string confirmed = std::exchange(confirmedReplacement_, std::string());
        if (f != nullptr && !confirmed.empty() && ConfinedPath(confirmed) == p) {
          // The user has agreed to replace this file: the save finds none.
          std::fclose(f);
          status = kNotFound;
        } else if (f == nullptr) {
          status = failed(error, true);
        } else {
          handle = nextStream_++;
          streams_[handle] = f;
        }
        link_.AddInt(status);
        link_.AddInt(handle);
        break;
      }
      // The size as two words; both -1 when the file cannot be read.
      int64_t size = -1;
      if (f != nullptr) {
        if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
        std::fclose(f);
      } else {
        lastError_ = error;
      }
      if (size < 0 || size > INT32_MAX) {
        link_.AddInt(-1);
        link_.AddInt(-1);
      } else {
        link_.AddInt(0);
        link_.AddInt(int32_t(size));
      }
      break;
    }
    case 2033: {
      const std::string p = WorkspacePath(link_.GetString(0));
      int32_t error = 0;
      const int status = p.empty() ? (error = EACCES, kFailed) : DeleteWorkspaceFile(PosixWorkspaceFileCalls(), p, error);
      if (status == kFailed) lastError_ = error;
      link_.AddInt(status);
      break;
    }
    case 2034: {
      // The workspace is written to a temporary beside it, whose last
      // character is "~", which then takes the path's name (a rename).
      const std::string p = WorkspacePath(link_.GetString(0));
      std::string temporary = p;
      if (!temporary.empty()) temporary.back() = '~';
      int32_t status = kDone, handle = 0;
      if (p.empty() || ConfinedPath(temporary).empty()) {
        status = failed(EACCES, false);
      } else if (std::FILE* f = std::fopen(temporary.c_str(), "wb")) {
        handle = nextStream_++;
        streams_[handle] = f;
        pendingSaves_[temporary] = p;
      } else {
        status = failed(errno, false);
      }
      link_.AddInt(status);
      link_.AddInt(handle);
      link_.AddString(status == kDone ? p : std::string());
      link_.AddString(status == kDone ? temporary : std::string());
      break;
    }
    case 2035: {
      // The listing of one folder's workspaces, walked by 2036.
      const std::string folder = WorkspacePath(link_.GetString(0));
      struct stat st {};
      listing_.clear();
      listingAt_ = 0;
      if (folder.empty() || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        link_.AddInt(kNotFound);
        break;
      }
      listing_ = ListWorkspaceNames(PosixWorkspaceFileCalls(), folder, 0);
      link_.AddInt(kDone);
      break;
    }
    case 2036: {
      uint32_t filterLength = 0;
      const char* filter = link_.GetString(0, &filterLength);
      const char first = filter != nullptr && filterLength > 0 ? filter[0] : 0;
      while (listingAt_ < listing_.size() && first != 0 && listing_[listingAt_][0] != first) ++listingAt_;
      if (listingAt_ < listing_.size()) {
        const std::string& name = listing_[listingAt_++];
        link_.AddInt(int32_t(name.size()));
        link_.AddString(name);
      } else {
        link_.AddInt(0);
        link_.AddString(std::string());
      }
      break;
    }
    case 2037:
      listing_.clear();
      listingAt_ = 0;
      break;
    case 2038:
      link_.AddString(HostErrorText(lastError_));
      break;
    case 2039: {
      const std::string folder = WorkspacePath(link_.GetString(0));
      const bool workspacesOnly = link_.GetInt(1) != 0;
      std::vector<uint8_t> buffer(kLargestRead);
      int code = xarray::kDomain;
      if (!folder.empty()) {
        if (workspacesOnly) {
          code = NameMatrix(ListWorkspaceNames(PosixWorkspaceFileCalls(), folder, 0), buffer);
        } else {
          code = ListWorkspaceFolder(folder, buffer.data(), int64_t(buffer.size()));
        }
      }
      link_.AddInt(code);
      if (code == 0) link_.AddItem(link_item::kArray, buffer.data());
      break;
    }
    default:
      link_.SendError(kNonceError);
      link_.RetireReply();
      return;
  }
  Reply();
}

void APLTaskRemote::ServeFileRequest(const LinkHeader& h) {
  LinkFileServices& files = *files_;
  files.ClearHostErrno();
  // A refusal is the failure the system would give for the same thing.
  auto refused = [&](int32_t error) {
    lastError_ = error;
    return -1;
  };
  auto path = [&](uint32_t index) {
    const char* text = link_.GetString(index);
    return text ? ConfinedPath(text) : std::string();
  };
  auto keep = [&](int64_t result) {
    if (result < 0 && files.lastError() != 0) lastError_ = files.lastError();
    return result;
  };
  link_.StartReply();
  switch (h.code) {
    case 2040: {
      const std::string p = path(0);
      int fd = p.empty() ? refused(EACCES)
                         : int(keep(files.NativeCreateOpen(p, uint32_t(link_.GetInt(1)) & kPermissionBits)));
      if (fd >= 0) descriptors_.insert(fd);
      link_.AddInt(fd);
      break;
    }
    case 2041: {
      const std::string p = path(0);
      int fd = p.empty() ? refused(EACCES) : int(keep(files.NativeOpenExisting(p, link_.GetInt(1))));
      if (fd >= 0) descriptors_.insert(fd);
      link_.AddInt(fd);
      break;
    }
    case 2042: {
      const int fd = link_.GetInt(0);
      int result = OwnsDescriptor(fd) ? int(keep(files.NativeCloseDescriptor(fd))) : refused(EBADF);
      if (OwnsDescriptor(fd)) descriptors_.erase(fd);
      link_.AddInt(result);
      break;
    }
    case 2043: {
      const std::string p = path(0);
      link_.AddInt(p.empty() ? refused(EACCES) : int(keep(files.NativeRemovePath(p))));
      break;
    }
    case 2044: {
      const int fd = link_.GetInt(0);
      const int32_t high = link_.GetInt(1), low = link_.GetInt(2), origin = link_.GetInt(3);
      int64_t result;
      if (!OwnsDescriptor(fd)) result = refused(EBADF);
      else if (high != 0 || low < 0 || origin < 0 || origin > 2) result = refused(EINVAL);
      else result = keep(files.NativeSeekChecked(fd, false, low, origin));
      link_.AddInt(high);
      // A position beyond 31 bits cannot be told in the reply's word.
      link_.AddInt(result > INT32_MAX ? refused(EOVERFLOW) : int32_t(result));
      break;
    }
    case 2045: {
      const int fd = link_.GetInt(0);
      const int32_t wanted = link_.GetInt(1);
      if (!OwnsDescriptor(fd) || wanted < 0) {
        link_.AddInt(refused(OwnsDescriptor(fd) ? EINVAL : EBADF));
        break;
      }
      std::vector<uint8_t> buffer(std::min<uint32_t>(uint32_t(wanted), kLargestRead));
      const int64_t r = keep(files.NativeReadDescriptor(fd, buffer.data(), buffer.size()));
      link_.AddInt(int32_t(r));
      if (r >= 1) link_.AddBlock(buffer.data(), uint32_t(r));
      break;
    }
    case 2046: {
      const int fd = link_.GetInt(0);
      const int32_t count = link_.GetInt(1);
      uint32_t sent = 0;
      const uint8_t* data = link_.GetBlock(2, sent);
      if (!OwnsDescriptor(fd)) link_.AddInt(refused(EBADF));
      // Never more than the block holds.
      else if (count < 0 || uint32_t(count) > sent) link_.AddInt(refused(EINVAL));
      else link_.AddInt(int32_t(keep(files.NativeWriteDescriptor(fd, data, uint32_t(count)))));
      break;
    }
    case 2047: {
      const std::string from = path(0), to = path(1);
      const auto save = pendingSaves_.find(from);
      if (!from.empty() && !to.empty() && save != pendingSaves_.end() && save->second == to) {
        // A finished save takes the workspace's name, replacing the file
        // saved before in one step.
        pendingSaves_.erase(save);
        link_.AddInt(std::rename(from.c_str(), to.c_str()) == 0 ? 0 : refused(errno));
        break;
      }
      link_.AddInt(from.empty() || to.empty() ? refused(EACCES) : int(keep(files.NativeRenamePath(from, to))));
      break;
    }
    case 2048: {
      const int fd = link_.GetInt(0);
      const int32_t ch = link_.GetInt(1), cl = link_.GetInt(2), nh = link_.GetInt(3), nl = link_.GetInt(4);
      int status;
      if (ch != 0 || nh != 0 || cl < 0 || nl < 0) status = kSystemLimit;
      else if (!OwnsDescriptor(fd)) status = (refused(EBADF), 68);
      else status = files.NativeResizeDescriptor(fd, cl, nl);
      if (status == 68 && files.lastError() != 0) lastError_ = files.lastError();
      link_.AddInt(status);
      break;
    }
    case 2049: {
      const std::string p = path(0);
      uint32_t typeLength = 0, creatorLength = 0;
      const uint8_t* type = link_.GetBlock(1, typeLength);
      const uint8_t* creator = link_.GetBlock(2, creatorLength);
      int status = p.empty() ? (refused(EACCES), 68)
                             : files.NativeSetTypeCreator(p, type, typeLength, creator, creatorLength);
      if (status == 68 && files.lastError() != 0) lastError_ = files.lastError();
      link_.AddInt(status);
      break;
    }
    case 2050: {
      const std::string p = path(0);
      uint8_t buffer[kTypeCreatorBlock] = {};
      int32_t typeLength = 0, creatorLength = 0;
      int status = p.empty() ? (refused(EACCES), 68)
                             : files.NativeGetTypeCreator(p, buffer, sizeof buffer, typeLength, creatorLength);
      if (status == 68 && files.lastError() != 0) lastError_ = files.lastError();
      link_.AddInt(status);
      link_.AddBlock(buffer, sizeof buffer);
      link_.AddInt(typeLength);
      link_.AddInt(creatorLength);
      break;
    }
    case link_file_locks::kComponentOpen: {
      // A component tie of the server's, locked as this machine's own ties
      // are: kept from the ties of every other session, local or remote.
      const std::string p = path(0);
      int fd = -1;
      // A name outside the served folders is refused as such, never taken
      // for a file another tie holds.
      const int error = p.empty() ? EACCES : OpenComponentTie(p, link_.GetInt(1) != 0, fd);
      int32_t status = link_file_locks::kDone;
      if (p.empty()) {
        lastError_ = error;
        status = link_file_locks::kFailed;
      } else if (error == ENOENT) {
        status = link_file_locks::kNotFound;
      } else if (ComponentLockBusy(error)) {
        status = link_file_locks::kHeld;
      } else if (error != 0) {
        lastError_ = error;
        status = link_file_locks::kFailed;
      } else {
        descriptors_.insert(fd);
      }
      link_.AddInt(status);
      link_.AddInt(status == link_file_locks::kDone ? fd : -1);
      break;
    }
    case link_file_locks::kComponentLock: {
      const int fd = link_.GetInt(0);
      const bool take = link_.GetInt(1) != 0;
      int error = OwnsDescriptor(fd) ? (take ? LockComponentUpdate(fd) : UnlockComponentUpdate(fd)) : EBADF;
      int32_t status = link_file_locks::kDone;
      if (ComponentLockBusy(error)) {
        status = link_file_locks::kHeld;
      } else if (error != 0) {
        lastError_ = error;
        status = link_file_locks::kFailed;
      }
      link_.AddInt(status);
      break;
    }
    case 2051: {
      char text[kLockTextRoom];
      const int status = files.RefuseNativeLock(link_.GetInt(0), text, sizeof text);
      lastError_ = files.lastError();
      link_.AddInt(status);
      if (status == 68) link_.AddString(text);
      break;
    }
    default:
      link_.SendError(kNonceError);
      link_.RetireReply();
      return;
  }
  Reply();
}

// --- the server's workspace, asked by the windows ---------------------------------------

int APLTaskRemote::RemoteDefinition(const std::string& hostName, std::string& internalText, uint32_t& time,
                                    uint32_t& date) {
  internalText.clear();
  time = date = 0;
  return MainRequest(
      link_code::kGetDefinition, [&] { link_.AddString(hostName); },
      [&] {
        if (link_.ItemCount() < 4) return -1;
        const int32_t code = link_.GetInt(0);
        const char* text = link_.GetString(1);
        if (text) internalText = text;
        time = uint32_t(link_.GetInt(2));
        date = uint32_t(link_.GetInt(3));
        return int(std::clamp(code, -1, 1));
      },
      -1);
}

int APLTaskRemote::RemoteFix(const std::string& hostText, bool isVariable, int32_t& errorLine,
                             const std::string& hostName) {
  errorLine = -1;
  constexpr int kNotAsked = 68;
  return MainRequest(
      link_code::kFixDefinition,
      [&] {
        link_.AddString(hostText);
        link_.AddInt(isVariable ? 1 : 0);
        link_.AddString(hostName);
      },
      [&] {
        if (link_.ItemCount() < 2) return kNotAsked;
        errorLine = link_.GetInt(1);
        return int(link_.GetInt(0));
      },
      kNotAsked);
}

int APLTaskRemote::RemoteStopLines(const std::string& hostName, std::vector<uint8_t>& flags) {
  std::fill(flags.begin(), flags.end(), uint8_t(0));
  constexpr int kNoStops = 40;
  return MainRequest(
      link_code::kGetStopLines,
      [&] {
        link_.AddString(hostName);
        link_.AddInt(int32_t(std::min<size_t>(flags.size(), 0x7FFFFFFF)));
      },
      [&] {
        const int32_t n = link_.ItemCount() > 0 ? link_.GetInt(0) : -1;
        if (n < 0 || uint32_t(n) >= link_.ItemCount()) return kNoStops;
        for (int32_t i = 1; i <= n; ++i) {
          const int32_t line = link_.GetInt(uint32_t(i));
          if (line > 0 && size_t(line) < flags.size()) flags[size_t(line)] = 1;
        }
        return 0;
      },
      kNoStops);
}

int APLTaskRemote::RemoteSetStopLine(const std::string& hostName, int32_t line, bool on) {
  return AskIntWith(link_code::kSetStopLine, 40, [&] {
    link_.AddString(hostName);
    link_.AddInt(line);
    link_.AddInt(on ? 1 : 0);
  });
}

int32_t APLTaskRemote::RemoteFindSymbol(const std::string& internalName) {
  if (internalName.empty()) return 0;
  return AskIntWith(link_code::kFindSymbol, 0, [&] { link_.AddString(internalName); });
}

int32_t APLTaskRemote::RemoteSymbolInt(uint16_t code, int32_t symbol) {
  if (symbol == 0) return 0;
  return AskIntWith(code, 0, [&] { link_.AddHandle(symbol); });
}

std::string APLTaskRemote::RemoteSymbolText(uint16_t code, int32_t symbol) {
  if (symbol == 0) return {};
  return MainRequest(
      code, [&] { link_.AddHandle(symbol); },
      [&] {
        const char* text = link_.ItemCount() > 0 ? link_.GetString(0) : nullptr;
        return std::string(text ? text : "");
      },
      std::string());
}

std::vector<int32_t> APLTaskRemote::RemoteSymbols() {
  std::vector<int32_t> symbols;
  if (!MainRequest(link_code::kBeginSymbols, [] {}, [] { return true; }, false)) return symbols;
  // No table has more records than a 16-bit count.
  for (size_t guard = 0; guard <= 0xFFFF; ++guard) {
    const int32_t symbol = AskIntWith(link_code::kNextSymbol, 0, [] {});
    if (symbol == 0) break;
    symbols.push_back(symbol);
  }
  MainRequest(link_code::kEndSymbols, [] {}, [] { return true; }, false);
  return symbols;
}

int APLTaskRemote::RemoteVariableValue(int32_t symbol, std::vector<uint8_t>& out) {
  out.clear();
  constexpr int kValueError = 28;
  return MainRequest(
      link_code::kFetchVariable, [&] { link_.AddHandle(symbol); },
      [&] {
        if (link_.ItemCount() < 2) return kValueError;
        const int code = link_.GetInt(0);
        uint32_t length = 0;
        const uint8_t* array = link_.GetArray(1, &length);
        if (code != 0 || array == nullptr) return code != 0 ? code : kValueError;
        out.assign(array, array + length);
        return 0;
      },
      kValueError);
}

bool APLTaskRemote::RemoteHasLatentExpression() { return AskInt(link_code::kHasLatentExpression, 0) != 0; }

int APLTaskRemote::SaveAsExecutable(const std::string& destination) {
  using namespace link_application_save;
  constexpr int kFileIoError = 68;
  int32_t length = -1, kilobytes = 0;
  const int32_t code = MainRequest(
      kSaveAsApplication, [&] { link_.AddString(destination); },
      [&] {
        if (link_.ItemCount() < 1) return kFileIoError;
        const int32_t answer = link_.GetInt(0);
        if (answer == 0 && link_.ItemCount() >= 3) {
          length = link_.GetInt(1);
          kilobytes = link_.GetInt(2);
        }
        return int(answer);
      },
      kFileIoError);
  if (code != 0) return code;
  if (length < 0 || kilobytes <= 0) return kFileIoError;
  std::vector<uint8_t> image;
  try {
    image.reserve(size_t(length));
  } catch (const std::bad_alloc&) {
    return kFileIoError;
  }
  // The image in pieces, each one request; a piece that is not what was
  // asked for ends the save.
  while (image.size() < size_t(length)) {
    const int32_t offset = int32_t(image.size());
    const int32_t count = int32_t(std::min<size_t>(kLargestPiece, size_t(length) - image.size()));
    const bool taken = MainRequest(
        kImagePiece,
        [&] {
          link_.AddInt(offset);
          link_.AddInt(count);
        },
        [&] {
          uint32_t got = 0;
          const uint8_t* bytes = link_.ItemCount() >= 2 && link_.GetInt(0) == 0 ? link_.GetBlock(1, got) : nullptr;
          if (bytes == nullptr || got != uint32_t(count)) return false;
          image.insert(image.end(), bytes, bytes + got);
          return true;
        },
        false);
    if (!taken) return kFileIoError;
  }
  const std::span<const uint8_t> pieces[1] = {image};
  return PackageStandaloneApp(destination, GetFrontEnd().application, uint32_t(kilobytes), pieces);
}

std::vector<std::string> APLTaskRemote::RemoteNames(int nameClass) {
  std::vector<std::string> names;
  int32_t longest = 0;
  const int32_t count = MainRequest(
      link_code::kCountNames, [&] { link_.AddInt(nameClass); },
      [&] {
        if (link_.ItemCount() < 2) return 0;
        longest = link_.GetInt(1);
        return int(link_.GetInt(0));
      },
      0);
  if (count <= 0 || longest <= 0) return names;
  const std::string rows = MainRequest(
      link_code::kListNames,
      [&] {
        link_.AddInt(nameClass);
        link_.AddInt(count);
        link_.AddInt(longest);
      },
      [&] {
        const char* text = link_.ItemCount() > 0 ? link_.GetString(0) : nullptr;
        return std::string(text ? text : "");
      },
      std::string());
  for (size_t at = 0; at + size_t(longest) <= rows.size(); at += size_t(longest)) {
    std::string name = rows.substr(at, size_t(longest));
    while (!name.empty() && uint8_t(name.back()) == ch::kBlank) name.pop_back();
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace zelk
