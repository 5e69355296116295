// The remote task's window side: what the windows ask of the task, each a
// request on the task link while the server waits for the client (its
// state, print width, index origin and time format, the state indicator,
// the workspace's names, definitions, stop lines and values, saving as an
// application) and otherwise the answer a task without a server gives; the
// line typed for the server, the interrupt (an attention while the server
// computes) and the idle check for a server that has gone.
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/apl_task_remote.h"
#include "app/front_end.h"
#include "base/charset.h"
#include "base/error_codes.h"
#include "components/controls/menu_track.h"
#include "host/system/standalone_app.h"
#include "link/link_application_save.h"

namespace zelk {
namespace {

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

}  // namespace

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
    // The server's ask to be saved came before the reply.
    if (link_.AttentionFlag()) serverAsksToEnd_ = true;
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

bool APLTaskRemote::HearServerEndingAtProgramWait() {
  // A server told to end while its program waits here for a person (its
  // box or dialog, the gate's question, the editor or a menu its request
  // has the main thread show) says so by an attention: nobody answers for
  // it, the request ends interrupted where the program waits, and the
  // session comes to its prompt to be saved.  The link is read here only
  // while the task's thread waits without reading it.
  if (lost_ || connecting_ || Current() != nullptr || link_.Socket() < 0) return false;
  const bool form = gate_.HoldsProgramForm() || gate_.AsksQuestion();
  if (!form && !servingOnMain) return false;
  if (!link_.TakeWaitingAttention()) return false;
  if (!form) {
    // The request's step ends as at the application's own ending: told
    // first, so that the menu taken away is not answered as the user's.
    // A menu open is this request's only while its step is the one the
    // main thread runs: one of another session's (whose step holds this
    // one back) is that session's to answer, and stays.
    EndProgramWaitsForAnEnding();
    if (GetFrontEnd().scheduler.StepOwner() == this) DismissOpenMenus();
  }
  Interrupt(true);
  return true;
}

void APLTaskRemote::Idle() {
  if (HearServerEndingAtProgramWait()) return;
  // While a line is awaited the server says nothing but its ask to be
  // saved: a link that reads now has lost its server, and the session ends
  // at once (the program that opened it hears onClose) rather than at the
  // next line.  The task's thread tells the loss, once.
  if (!waitingForInput || lost_ || connecting_ || Current() != nullptr || link_.Socket() < 0) return;
  if (ServerAsksToEnd() || !PeerHasGone(link_.Socket())) return;
  LinkFailedOnMainThread();
}

bool APLTaskRemote::ServerAsksToEnd() {
  // While the editor a program waits for is open the server hears an
  // ending too: its attention then asks for the save as well.
  if (!serverAsksToEnd_ && (waitingForInput || editWaiting_) && !lost_ && !connecting_ && Current() == nullptr &&
      link_.Socket() >= 0 && link_.TakeWaitingAttention())
    serverAsksToEnd_ = true;
  return serverAsksToEnd_;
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

bool APLTaskRemote::WorkspaceHasContents() { return AskInt(link_code::kWorkspaceHasContents, 0) != 0; }

std::string APLTaskRemote::GetWorkspaceName() {
  // The name without its folders, its ".aws" ending taken off.
  std::string name = workspaceName_;
  const size_t slash = name.find_last_of("/:\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  return WithoutWorkspaceEnding(std::move(name));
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
  // A question the session waits for is refused, its box taken away; the
  // attention below then reaches the server's program.
  if (on) gate_.WithdrawQuestion();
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
  constexpr int kValueError = errc::kValue;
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
  constexpr int kFileIoError = errc::kFileIo;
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
