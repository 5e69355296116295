// zelk-server: the interpreter server.  It listens for clients of the task
// link (on the loopback address unless the setting "host" or the option
// -host names another address to listen on; port 1134 unless "port" or
// -port says otherwise; -socket hands it a listening descriptor already
// open) and gives each client that has proven the key a server process of
// its own, in which one interpreter runs that client's session.
//
// A peer must prove the installation's key (the file server.key in the
// user's configuration folder, made on first use, mode 0600) in the TLS
// handshake that opens the connection, and the server proves it back; the
// link is encrypted from then on.  The handshakes run here, in the
// listening process, side by side in one poll loop: nothing is forked for a
// peer that has not proven the key.  The whole handshake has one deadline
// (the setting server_handshake_ms), and only so many peers may be proving
// the key at once, in all and from one address; a peer that comes when
// they are taken makes room by the drop of the one that has shown least.
// A peer has proven the key only when its handshake is done: a hello that
// proves the key's binder may be a copy of a real client's, which never
// finishes, and the listener answers a hello once (link_tls.h).
// A listener on the loopback address accepts only peers whose address is a
// loopback address; one told to listen on another address accepts any peer
// that proves the key.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "host/files/hangup_signals.h"
#include "host/files/host_folders.h"
#include "host/foreign/shared_names.h"
#include "host/settings/command_line.h"
#include "host/settings/preference_file.h"
#include "host/settings/settings.h"
#include "interpreter/commands/task_library_folders.h"
#include "interpreter/commands/workspace_task.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/interpreter_loop.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/workspace_sizes.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/files/component_task.h"
#include "interpreter/files/native_task.h"
#include "interpreter/hostcalls/foreign_code.h"
#include "interpreter/vocabulary/task_files.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "link/apl_link.h"
#include "link/link_key.h"
#include "link/link_tls.h"
#include "server/client_component_files.h"
#include "server/client_host_services.h"
#include "server/client_native_host.h"
#include "server/link_step.h"
#include "server/server_host_files.h"
#include "server/server_task.h"

namespace {

// The most peers that may be proving the key at once, in all and from one
// address.  A peer that comes when either is reached makes room by the
// drop of the peer there that has shown least (see MakeRoom), or is
// closed at once when every one there has been answered.
constexpr size_t kMostUnprovenPeers = 64;
constexpr size_t kMostUnprovenPerAddress = 8;
// How long a peer that has sent nothing yet counts as just come: a client
// sends its hello as soon as it is connected, so one that is still silent
// after this is the first to make room.
constexpr int kJustComeMs = 1000;
// The most lines a second about peers refused or dropped; the rest are
// counted and told in one line.
constexpr int kMostPeerNotesPerSecond = 20;
// The range the handshake's deadline is kept in (milliseconds).
constexpr int kShortestHandshakeMs = 50, kLongestHandshakeMs = 600000;
// The most peers taken from the listener before the handshakes go on.
constexpr size_t kMostAcceptsAtOnce = 256;
// How long the loop waits when nothing is due, so that a stop is seen.
constexpr int kLookUpMs = 1000;
volatile sig_atomic_t stopping = 0;

void Stop(int) { stopping = 1; }

bool IsLoopback(const sockaddr_storage& peer) {
  if (peer.ss_family == AF_INET)
    return (ntohl(reinterpret_cast<const sockaddr_in&>(peer).sin_addr.s_addr) >> 24) == 127;
  if (peer.ss_family == AF_INET6) {
    const in6_addr& a = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&a)) return true;
    return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
  }
  return false;
}

std::string PeerText(const sockaddr_storage& peer) {
  char text[INET6_ADDRSTRLEN] = "?";
  if (peer.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(peer).sin_addr, text, sizeof text);
  else if (peer.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr, text, sizeof text);
  return text;
}

// How long a tie waits for a component file another session holds: as a
// local tie waits, unless ZELK_FILE_WAITS gives "attempts,pause,lock pause"
// (milliseconds), which tests use to keep their waits short.
zelk::HostFileTiming ComponentFileTiming() {
  zelk::HostFileTiming timing;
  const char* given = std::getenv("ZELK_FILE_WAITS");
  int attempts = 0;
  unsigned pause = 0, lockPause = 0;
  if (given != nullptr && std::sscanf(given, "%d,%u,%u", &attempts, &pause, &lockPause) == 3 && attempts > 0)
    timing = {attempts, pause, lockPause};
  return timing;
}

// The session's component files on the client's disc, named by its
// library folders; `installed` is the host, for the detach at the end.
void InstallClientComponentFiles(zelk::Workspace& ws, zelk::ClientHostServices& services,
                                 zelk::ClientWorkspaceFiles* files, int translationPair,
                                 zelk::ClientComponentFiles*& installed) {
  zelk::InstallComponentFiles(ws, [&](zelk::TaskServices& task) {
    auto host = std::make_unique<zelk::ClientComponentFiles>(
        services, [files] { return files->Folders(); }, translationPair, &task, ComponentFileTiming());
    installed = host.get();
    return std::unique_ptr<zelk::HostFileAccess>(std::move(host));
  });
}

// Cuts a host of files on the client's disc off the link when the session
// is over, however it ends: the workspace that holds the host unties its
// files when it goes, and by then nothing may be asked of the client.
template <typename Host>
struct DetachAtEnd {
  Host*& host;
  ~DetachAtEnd() {
    if (host != nullptr) host->Detach();
  }
};

// Says why a session ended when its link failed under it: the client went
// away, the connection broke, a record did not verify, a message was
// malformed.
void TellLinkEnd(const zelk::APLLink& link, const std::string& address) {
  const std::string& reason = link.FailureReason();
  std::fprintf(stderr, "zelk-server: the session of the client at %s ended: %s\n", address.c_str(),
               reason.empty() ? "the link failed" : reason.c_str());
}

// One client's session, in its own process.  Its workspace block is made
// when the client asks for its size, or from the setting when the session
// begins without one; the setting is also the most a client may ask for.
int ServeClient(zelk::LinkStream stream, bool local, const std::string& address, zelk::Settings& settings) {
  zelk::APLLink link(std::move(stream));
  const uint64_t workspaceBytes = uint64_t(settings.block.wssize) * 1024;
  zelk::SharedNameList sharedNames;
  // Outlives the workspace, whose task state refers to it.
  std::unique_ptr<zelk::ClientWorkspaceFiles> clientFiles;
  std::unique_ptr<zelk::ClientHostServices> hostServices;
  // The task and its workspace.
  std::unique_ptr<zelk::ServerTask> made;
  try {
    made = std::make_unique<zelk::ServerTask>(link, settings.translationPair,
                                              zelk::ServerTask::WorkspaceLimits{workspaceBytes, workspaceBytes});
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "zelk-server: out of memory - session not begun\n");
    return 1;
  }
  zelk::ServerTask& task = *made;
  zelk::Workspace& ws = task.TaskWorkspace();
  task.SetClientIsLocal(local);
  // The native and component files on the client's disc.
  zelk::ClientNativeHost* clientNative = nullptr;
  zelk::ClientComponentFiles* clientComponents = nullptr;
  DetachAtEnd<zelk::ClientNativeHost> detachNative{clientNative};
  DetachAtEnd<zelk::ClientComponentFiles> detachComponents{clientComponents};
  try {
    std::optional<std::string> startup;
    if (!task.AwaitSessionStart(startup)) {
      if (!task.WorkspaceRefused()) return 0;
      std::fprintf(stderr, "zelk-server: Out of memory - Could not allocate memory for the workspace\n");
      return 1;
    }
    ws.services = &task;
    zelk::InstallTaskFiles(ws, settings);
    // The session's workspaces are the client's: its libraries, reached
    // through the link (the server's own when the client does not tell
    // its folders).
    task.ClientHost();
    hostServices = std::make_unique<zelk::ClientHostServices>(task);
    clientFiles = std::make_unique<zelk::ClientWorkspaceFiles>(
        task, *hostServices, zelk::TaskLibraryFolders(ws, settings.folders, settings.block.library10));
    zelk::InstallWorkspaceFiles(ws, [files = clientFiles.get()] { return files->Folders(); },
                                *clientFiles);
    // So are its native files, when the client told its folders.
    if (task.ClientHost().known) {
      auto native = std::make_unique<zelk::ClientNativeHost>(
          *hostServices, [files = clientFiles.get()] { return files->Folders(); },
          settings.translationPair);
      clientNative = native.get();
      zelk::InstallNativeFiles(ws, std::move(native));
      InstallClientComponentFiles(ws, *hostServices, clientFiles.get(), settings.translationPair,
                                  clientComponents);
    }
    zelk::InstallForeignCode(ws, sharedNames,
                             zelk::PathInAppFolder(settings.folders, "processors", ""),
                             settings.translationPair);
    zelk::TaskStartSettings start = zelk::TaskStartSettingsFrom(settings.block);
    start.translationPair = settings.translationPair;
    const int code = zelk::RunInterpreterTask(ws, start);
    if (code == zelk::kLinkLostExit) TellLinkEnd(link, address);
    if (code == zelk::kRefusedMemorySavedExit || code == zelk::kRefusedMemoryUnsavedExit)
      std::fprintf(stderr,
                   "zelk-server: the session of the client at %s ended: the system refused memory it needed (%s)\n",
                   address.c_str(),
                   code == zelk::kRefusedMemorySavedExit ? "its workspace was saved as CONTINUE"
                                                         : "its workspace could not be saved");
    if (const int signal = zelk::hangup::PendingSignal(); signal != 0 && code != zelk::kLinkLostExit)
      std::fprintf(stderr, "zelk-server: %s: the session of the client at %s ended, its client asked to save it\n",
                   zelk::hangup::SignalName(signal).c_str(), address.c_str());
    if (clientNative != nullptr) clientNative->Detach();
    if (clientComponents != nullptr) clientComponents->Detach();
    zelk::CloseForeignCode(ws);
    ws.services = nullptr;
    task.FinishSession();
    return code;
  } catch (const zelk::LinkFailure&) {
    TellLinkEnd(link, address);
    return zelk::kLinkLostExit;
  } catch (const zelk::EndSession& end) {
    // The link failed while the session was being set up, outside the
    // interpreter's loop.
    TellLinkEnd(link, address);
    return end.exitCode;
  } catch (...) {
    std::fprintf(stderr, "zelk-server: internal failure - session ended\n");
    return 2;
  }
}

// A peer proving the key: its handshake, where it is, when it came, when
// its hello was answered and when its time is up.
struct UnprovenPeer {
  std::unique_ptr<zelk::LinkHandshake> handshake;
  std::string address;
  bool local = false;
  bool answered = false;
  std::chrono::steady_clock::time_point came, answeredAt, deadline;
};

// How much a peer proving the key has shown, least first: the order in
// which peers are dropped to make room for one that comes.  A client that
// holds the key sends its whole hello at once, is answered and finishes at
// once; a peer that says nothing, sends its hello a little at a time, or
// was answered and does not finish (it sent a copy of a hello, and holds
// no key to go on with) is a peer holding a place.
enum class Standing {
  kSilent,    // has sent nothing since it came, kJustComeMs or more ago
  kPartly,    // has sent part of its hello
  kStalled,   // was answered kJustComeMs or more ago, and has not finished
  kJustCome,  // has sent nothing yet, but came only now
  kAnswered,  // its hello proved the key's binder, and was answered only now
};

Standing StandingOf(const UnprovenPeer& peer, std::chrono::steady_clock::time_point now) {
  const auto justNow = std::chrono::milliseconds(kJustComeMs);
  if (peer.answered) return now - peer.answeredAt < justNow ? Standing::kAnswered : Standing::kStalled;
  if (peer.handshake->BytesReceived() > 0) return Standing::kPartly;
  return now - peer.came < justNow ? Standing::kJustCome : Standing::kSilent;
}

// The server's lines about the peers it refuses or drops.  A flood of
// peers must not become a flood of lines, which a terminal or a full pipe
// would make the loop wait for: at most kMostPeerNotesPerSecond are
// written a second, and the number of the rest follows in one line.
class PeerNotes {
 public:
  void Note(const UnprovenPeer& peer, const char* what, const char* why) {
    Tell();
    if (written_ >= kMostPeerNotesPerSecond) {
      ++untold_;
      return;
    }
    ++written_;
    std::fprintf(stderr, "zelk-server: %s a peer at %s (%s)\n", what, peer.address.c_str(), why);
  }
  // Tells how many went untold once their second is over.
  void Tell() {
    const auto now = std::chrono::steady_clock::now();
    if (now - secondBegan_ < std::chrono::seconds(1)) return;
    if (untold_ > 0)
      std::fprintf(stderr, "zelk-server: %zu more peers refused or dropped, not told one by one\n", untold_);
    secondBegan_ = now;
    written_ = 0;
    untold_ = 0;
  }

 private:
  std::chrono::steady_clock::time_point secondBegan_{};
  int written_ = 0;
  size_t untold_ = 0;
};

// Gives a peer that has proven the key its session process.  The listening
// process keeps nothing of the connection; the session process nothing of
// the other peers' handshakes.
void StartSession(UnprovenPeer& peer, std::list<UnprovenPeer>& peers, int listener, zelk::Settings& settings) {
  zelk::LinkStream stream = peer.handshake->Take();
  const pid_t child = fork();
  if (child == 0) {
    close(listener);
    for (UnprovenPeer& other : peers) other.handshake.reset();
    signal(SIGCHLD, SIG_DFL);
    signal(SIGINT, SIG_IGN);
    // Told to end (SIGTERM, SIGHUP), the session has its client save it
    // first, as the client's own hangup would (server_task.h).
    signal(SIGTERM, SIG_DFL);
    zelk::hangup::CatchSignals();
    _exit(ServeClient(std::move(stream), peer.local, peer.address, settings));
  }
  if (child < 0) {
    std::fprintf(stderr, "zelk-server: no process for the session of a peer at %s: %s\n",
                 peer.address.c_str(), std::strerror(errno));
    stream.Close();
    return;
  }
  stream.Abandon();
}

// What the listener's loop keeps: the peers proving the key, in the order
// they came, and what it needs to serve them.
struct Listening {
  int listener;
  bool loopbackOnly;
  const zelk::LinkTls& tls;
  int handshakeMs;
  zelk::Settings& settings;
  std::list<UnprovenPeer> peers;
  PeerNotes notes;
};

// Takes a peer's handshake on as far as it goes without waiting (when
// `ready`) and ends it when it is over: its session is started, or it is
// refused.  True when the peer is no longer proving the key.
bool Settle(Listening& l, std::list<UnprovenPeer>::iterator peer, bool ready) {
  const zelk::LinkHandshake::Status status =
      ready ? peer->handshake->Advance() : zelk::LinkHandshake::Status::kWaiting;
  if (!peer->answered && peer->handshake->Answered()) {
    peer->answered = true;
    peer->answeredAt = std::chrono::steady_clock::now();
  }
  if (status == zelk::LinkHandshake::Status::kDone)
    StartSession(*peer, l.peers, l.listener, l.settings);
  else if (status == zelk::LinkHandshake::Status::kFailed &&
           peer->handshake->Why() == zelk::LinkHandshake::Failure::kReplayed)
    l.notes.Note(*peer, "refused", "its hello was a copy of one answered before");
  else if (status == zelk::LinkHandshake::Status::kFailed)
    l.notes.Note(*peer, "refused", "the key was not proven");
  else if (std::chrono::steady_clock::now() >= peer->deadline)
    l.notes.Note(*peer, "refused", "the key was not proven in time");
  else
    return false;
  l.peers.erase(peer);
  return true;
}

// Drops one of the peers `among` takes to make room for the one that came
// last (the list's last): the one that has shown least, the earliest come
// of those, after a last look at what it has sent meanwhile.  When every
// other one there has been answered, the one that came is closed instead.
template <typename Among>
void DropOne(Listening& l, Among among) {
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    auto least = l.peers.end();
    Standing leastStanding = Standing::kAnswered;
    for (auto it = l.peers.begin(); it != l.peers.end(); ++it) {
      if (!among(*it)) continue;
      const Standing standing = StandingOf(*it, now);
      if (least == l.peers.end() || standing < leastStanding) {
        least = it;
        leastStanding = standing;
      }
    }
    const auto newcomer = std::prev(l.peers.end());
    if (least == l.peers.end() || least == newcomer || leastStanding == Standing::kAnswered) {
      l.notes.Note(*newcomer, "refused", "too many peers are proving the key");
      l.peers.erase(newcomer);
      return;
    }
    // Its hello may have come since it was last looked at.
    if (Settle(l, least, true)) return;
    if (StandingOf(*least, now) != leastStanding) continue;
    l.notes.Note(*least, "dropped",
                 leastStanding == Standing::kPartly    ? "it sent part of its hello while others waited"
                 : leastStanding == Standing::kStalled ? "it was answered and did not go on while others waited"
                                                       : "it said nothing while others waited");
    l.peers.erase(least);
    return;
  }
}

// Keeps the peers proving the key within the limits once one has come:
// from its address first, then in all.
void MakeRoom(Listening& l, const std::string& address) {
  auto fromThere = [&](const UnprovenPeer& peer) { return peer.address == address; };
  while (size_t(std::count_if(l.peers.begin(), l.peers.end(), fromThere)) > kMostUnprovenPerAddress)
    DropOne(l, fromThere);
  while (l.peers.size() > kMostUnprovenPeers) DropOne(l, [](const UnprovenPeer&) { return true; });
}

// Takes the next peer from the listener into the handshakes, unless it may
// not be served, and reads what it has sent already: false when no peer
// was waiting.
bool AcceptPeer(Listening& l) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int fd = accept4(l.listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
  if (fd < 0) return errno == EINTR || errno == ECONNABORTED;
  UnprovenPeer peer;
  peer.address = PeerText(address);
  peer.local = IsLoopback(address);
  if (l.loopbackOnly && !peer.local) {
    l.notes.Note(peer, "refused", "not this machine");
    close(fd);
    return true;
  }
  // Messages go as they are written: a small one held back until the
  // peer acknowledges the last would wait for its delayed acknowledgement.
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  peer.came = std::chrono::steady_clock::now();
  peer.deadline = peer.came + std::chrono::milliseconds(l.handshakeMs);
  try {
    peer.handshake = std::make_unique<zelk::LinkHandshake>(l.tls, fd);
  } catch (const std::bad_alloc&) {
    close(fd);
    return true;
  }
  l.peers.push_back(std::move(peer));
  // A client's hello is often here already: it is answered now, and
  // stands above the peers that have sent nothing when room is made.
  const std::string from = l.peers.back().address;
  if (!Settle(l, std::prev(l.peers.end()), true)) MakeRoom(l, from);
  return true;
}

// The listener's loop: accepts peers and runs their handshakes side by
// side until the server is stopped.
void ServeListener(Listening& l) {
  using Clock = std::chrono::steady_clock;
  std::vector<pollfd> waits;
  while (!stopping) {
    // The wait ends at the first deadline, or after a while to look for a
    // stop.
    int64_t timeout = kLookUpMs;
    const Clock::time_point now = Clock::now();
    waits.assign(1, pollfd{l.listener, POLLIN, 0});
    for (const UnprovenPeer& peer : l.peers) {
      waits.push_back(pollfd{peer.handshake->Socket(), peer.handshake->Wanted(), 0});
      const int64_t left = std::chrono::duration_cast<std::chrono::milliseconds>(peer.deadline - now).count();
      timeout = std::min(timeout, std::max<int64_t>(left + 1, 0));
    }
    if (poll(waits.data(), waits.size(), int(timeout)) < 0) continue;
    size_t at = 1;
    for (auto it = l.peers.begin(); it != l.peers.end(); ++at) {
      const auto next = std::next(it);
      Settle(l, it, waits[at].revents != 0);
      it = next;
    }
    // Every peer waiting is taken (or refused) now, in the order they came.
    if (waits[0].revents & POLLIN)
      for (size_t taken = 0; taken < kMostAcceptsAtOnce; ++taken)
        if (!AcceptPeer(l)) break;
    l.notes.Tell();
  }
}

}  // namespace

int main(int argc, char** argv) {
  zelk::Settings settings(zelk::HostFoldersFromEnvironment());
  zelk::LoadDefaultSettings(settings);
  settings.block.c256 = true;
  if (zelk::ParseCommandLine(settings, argc, argv) == zelk::CommandLineResult::kUsage) {
    std::fputs(zelk::UsageText(argc > 0 ? argv[0] : "").c_str(), stderr);
    return 1;
  }
  for (const std::string& warning : settings.warnings) std::fprintf(stderr, "%s\n", warning.c_str());
  zelk::ClampSettings(settings);
  settings.block.default_apl = 0;
  zelk::KeepStartupSettings(settings);
  // Every session's workspace is at most this size: a server that could
  // give none does not listen.
  if (const std::string refusal = zelk::WorkspaceSettingRefusal(settings.block.wssize); !refusal.empty()) {
    std::fprintf(stderr, "zelk-server: %s\n", refusal.c_str());
    const std::string& origin = zelk::SettingOrigin(settings, "wssize");
    if (!origin.empty()) std::fprintf(stderr, "Given by %s\n", origin.c_str());
    return 1;
  }

  std::string error;
  zelk::LinkKey key;
  const std::string keyPath = settings.folders.preferences + "/" + zelk::kLinkKeyFileName;
  if (settings.folders.preferences.empty() || !zelk::LoadOrMakeLinkKey(keyPath, key, error)) {
    std::fprintf(stderr, "zelk-server: %s\n", error.empty() ? "no configuration folder" : error.c_str());
    return 1;
  }

  const std::string address = settings.block.host.empty() ? "127.0.0.1" : settings.block.host;
  // Only a server told to listen beyond this machine takes peers from it.
  const bool loopbackOnly = address == "127.0.0.1" || address == "::1" || address == "localhost";
  int listener = settings.block.socket > 0 ? settings.block.socket : -1;
  int port = settings.block.port;
  if (listener >= 0) {
    // A descriptor handed over must be a listening stream socket.
    int accepting = 0;
    socklen_t size = sizeof accepting;
    if (getsockopt(listener, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &size) != 0 || !accepting) {
      std::fprintf(stderr, "zelk-server: descriptor %d is not a listening socket\n", listener);
      return 1;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length);
    port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                             : reinterpret_cast<sockaddr_in&>(bound).sin_port);
  } else {
    listener = zelk::ListenLinkSocket(address, port, port, error);
    if (listener < 0) {
      std::fprintf(stderr, "zelk-server: cannot listen on %s port %d: %s\n", address.c_str(),
                   settings.block.port, error.c_str());
      return 1;
    }
  }
  std::printf("zelk-server listening on %s port %d\n", address.c_str(), port);
  std::fflush(stdout);

  struct sigaction stop{};
  stop.sa_handler = Stop;
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  // Finished client processes are not waited for.
  signal(SIGCHLD, SIG_IGN);

  std::unique_ptr<zelk::LinkTls> tls;
  try {
    tls = std::make_unique<zelk::LinkTls>(zelk::LinkTls::Role::kServer, key);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelk-server: %s\n", e.what());
    return 1;
  }
  key.fill(0);
  // The listener is read until it has no peer waiting.
  fcntl(listener, F_SETFL, fcntl(listener, F_GETFL) | O_NONBLOCK);
  const int handshakeMs =
      std::clamp(int(settings.block.server_handshake_ms), kShortestHandshakeMs, kLongestHandshakeMs);
  Listening listening{listener, loopbackOnly, *tls, handshakeMs, settings, {}, {}};
  ServeListener(listening);
  close(listener);
  return 0;
}
