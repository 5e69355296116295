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
// the key at once, in all and from one address; more are closed at once.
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

#include "host/command_line.h"
#include "host/host_folders.h"
#include "host/preference_file.h"
#include "host/settings.h"
#include "host/shared_names.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/interpreter_loop.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/workspace_sizes.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/hostcalls/foreign_code.h"
#include "interpreter/commands/task_library_folders.h"
#include "interpreter/commands/workspace_task.h"
#include "interpreter/files/component_task.h"
#include "interpreter/files/native_task.h"
#include "interpreter/vocabulary/task_files.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "link/apl_link.h"
#include "link/link_key.h"
#include "link/link_tls.h"
#include "server/client_component_files.h"
#include "server/client_host_services.h"
#include "server/client_native_host.h"
#include "server/server_host_files.h"
#include "server/server_task.h"

namespace {

// The most peers that may be proving the key at once, in all and from one
// address: a peer beyond either is closed as soon as it is accepted.
constexpr size_t kMostUnprovenPeers = 64;
constexpr size_t kMostUnprovenPerAddress = 8;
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

// One client's session, in its own process.  Its workspace block is made
// when the client asks for its size, or from the setting when the session
// begins without one; the setting is also the most a client may ask for.
int ServeClient(zelk::LinkStream stream, bool local, zelk::Settings& settings) {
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
    if (clientNative != nullptr) clientNative->Detach();
    if (clientComponents != nullptr) clientComponents->Detach();
    zelk::CloseForeignCode(ws);
    ws.services = nullptr;
    task.FinishSession();
    return code;
  } catch (const zelk::LinkFailure& failure) {
    std::fprintf(stderr, "zelk-server: %s\n", failure.what());
    return 3;
  } catch (...) {
    std::fprintf(stderr, "zelk-server: internal failure - session ended\n");
    return 2;
  }
}

// A peer proving the key: its handshake, where it is and when its time is
// up.
struct UnprovenPeer {
  std::unique_ptr<zelk::LinkHandshake> handshake;
  std::string address;
  bool local = false;
  std::chrono::steady_clock::time_point deadline;
};

void Refuse(const UnprovenPeer& peer, const char* why) {
  std::fprintf(stderr, "zelk-server: refused a peer at %s (%s)\n", peer.address.c_str(), why);
}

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
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_IGN);
    _exit(ServeClient(std::move(stream), peer.local, settings));
  }
  if (child < 0) {
    std::fprintf(stderr, "zelk-server: no process for the session of a peer at %s: %s\n",
                 peer.address.c_str(), std::strerror(errno));
    stream.Close();
    return;
  }
  stream.Abandon();
}

// Takes the next peer from the listener into the handshakes, unless it may
// not be served or too many are proving the key already: false when no
// peer was waiting.
bool AcceptPeer(int listener, bool loopbackOnly, const zelk::LinkTls& tls, int handshakeMs,
                std::list<UnprovenPeer>& peers) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int fd = accept4(listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
  if (fd < 0) return errno == EINTR || errno == ECONNABORTED;
  UnprovenPeer peer;
  peer.address = PeerText(address);
  peer.local = IsLoopback(address);
  if (loopbackOnly && !peer.local) {
    Refuse(peer, "not this machine");
    close(fd);
    return true;
  }
  const size_t fromThere = size_t(std::count_if(
      peers.begin(), peers.end(), [&](const UnprovenPeer& other) { return other.address == peer.address; }));
  if (peers.size() >= kMostUnprovenPeers || fromThere >= kMostUnprovenPerAddress) {
    Refuse(peer, "too many peers are proving the key");
    close(fd);
    return true;
  }
  // Messages go as they are written: a small one held back until the
  // peer acknowledges the last would wait for its delayed acknowledgement.
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  peer.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(handshakeMs);
  try {
    peer.handshake = std::make_unique<zelk::LinkHandshake>(tls, fd);
  } catch (const std::bad_alloc&) {
    close(fd);
    return true;
  }
  peers.push_back(std::move(peer));
  return true;
}

// The listener's loop: accepts peers and runs their handshakes side by
// side until the server is stopped.
void ServeListener(int listener, bool loopbackOnly, const zelk::LinkTls& tls, int handshakeMs,
                   zelk::Settings& settings) {
  using Clock = std::chrono::steady_clock;
  std::list<UnprovenPeer> peers;
  std::vector<pollfd> waits;
  while (!stopping) {
    // The wait ends at the first deadline, or after a while to look for a
    // stop.
    int64_t timeout = kLookUpMs;
    const Clock::time_point now = Clock::now();
    waits.assign(1, pollfd{listener, POLLIN, 0});
    for (const UnprovenPeer& peer : peers) {
      waits.push_back(pollfd{peer.handshake->Socket(), peer.handshake->Wanted(), 0});
      const int64_t left = std::chrono::duration_cast<std::chrono::milliseconds>(peer.deadline - now).count();
      timeout = std::min(timeout, std::max<int64_t>(left + 1, 0));
    }
    if (poll(waits.data(), waits.size(), int(timeout)) < 0) continue;
    size_t at = 1;
    for (auto it = peers.begin(); it != peers.end(); ++at) {
      UnprovenPeer& peer = *it;
      const zelk::LinkHandshake::Status status =
          waits[at].revents != 0 ? peer.handshake->Advance() : zelk::LinkHandshake::Status::kWaiting;
      if (status == zelk::LinkHandshake::Status::kDone) {
        StartSession(peer, peers, listener, settings);
      } else if (status == zelk::LinkHandshake::Status::kFailed) {
        Refuse(peer, "the key was not proven");
      } else if (Clock::now() >= peer.deadline) {
        Refuse(peer, "the key was not proven in time");
      } else {
        ++it;
        continue;
      }
      it = peers.erase(it);
    }
    // Every peer waiting is taken (or refused) now, in the order they came.
    if (waits[0].revents & POLLIN)
      for (size_t taken = 0; taken < kMostAcceptsAtOnce; ++taken)
        if (!AcceptPeer(listener, loopbackOnly, tls, handshakeMs, peers)) break;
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
  ServeListener(listener, loopbackOnly, *tls, handshakeMs, settings);
  close(listener);
  return 0;
}
