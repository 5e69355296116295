#include "link/link_test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"
#include "terminal/utf8_text.h"

extern char** environ;

namespace zelk::test {

namespace {

// Host characters as UTF-8, a line end for a CR; by a table made once.
std::string HostToUtf8(const std::string& host) {
  static const std::vector<std::string> table = [] {
    std::vector<std::string> t(256);
    for (int c = 0; c < 256; ++c)
      t[size_t(c)] = c == '\r' ? std::string("\n")
                               : InternalToUtf8(std::string(1, char(HostToInternalChar(uint8_t(c)))));
    return t;
  }();
  std::string out;
  out.reserve(host.size());
  for (char c : host) out += table[uint8_t(c)];
  return out;
}

std::string Utf8ToHost(const std::string& utf8) {
  std::string out;
  for (char c : Utf8LineToInternal(utf8)) out += char(InternalToHostChar(uint8_t(c)));
  return out;
}

}  // namespace

bool WriteLinkKeyFile(const std::string& folder, const LinkKey& key) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const std::string path = folder + "/" + kLinkKeyFileName;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  const std::string text = LinkKeyText(key) + "\n";
  const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
  close(fd);
  return written;
}

ServerProcess::ServerProcess(const std::string& listenAddress, std::vector<std::string> extra) {
  char folder[] = "/tmp/zelk-server-XXXXXX";
  if (mkdtemp(folder) == nullptr) throw std::runtime_error("no temporary folder");
  home_ = folder;
  config_ = home_ + "/config/ZELK";
  // The listener, left open across exec for the server to take.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  inet_pton(AF_INET, listenAddress.c_str(), &address.sin_addr);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 128) != 0)
    throw std::runtime_error("cannot listen");
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);

  int out[2], err[2];
  if (pipe(out) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  const std::string socketText = std::to_string(listener);
  std::vector<std::string> args = {ZELK_SERVER_BINARY, "-socket", socketText};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = {"HOME=" + home_, "XDG_CONFIG_HOME=" + home_ + "/config",
                                  "XDG_DATA_HOME=" + home_ + "/data", "PATH=/usr/bin:/bin"};
  // The server's own environment is a clean one, but the settings a test
  // gives the server it starts (its waits for files other sessions hold)
  // reach it: left behind, the server would wait a whole local tie's wait
  // where the test means a few milliseconds.
  for (const char* name : kServerTestSettings)
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  if (posix_spawn(&pid_, ZELK_SERVER_BINARY, &actions, nullptr, argv.data(), envp.data()) != 0)
    throw std::runtime_error("cannot start zelk-server");
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  close(listener);
  errorFd_ = err[0];
  fcntl(errorFd_, F_SETFL, O_NONBLOCK);
  // Ready when it says so (the key file is made by then).
  std::string said;
  char c;
  pollfd p{out[0], POLLIN, 0};
  while (said.find('\n') == std::string::npos && poll(&p, 1, 30000) == 1 && read(out[0], &c, 1) == 1)
    said += c;
  close(out[0]);
  if (said.find("listening") == std::string::npos)
    throw std::runtime_error("zelk-server did not start: " + ErrorText());
}

ServerProcess::~ServerProcess() {
  for (pid_t child : SessionProcesses()) kill(child, SIGKILL);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (errorFd_ >= 0) close(errorFd_);
  const std::string cmd = "rm -rf '" + home_ + "'";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", home_.c_str());
}

LinkKey ServerProcess::Key() const {
  LinkKey key{};
  std::string error;
  if (!LoadLinkKey(config_ + "/" + kLinkKeyFileName, key, error)) throw std::runtime_error(error);
  return key;
}

std::vector<pid_t> ServerProcess::SessionProcesses() const {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  while (dirent* e = readdir(proc)) {
    const pid_t pid = pid_t(std::atoi(e->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == pid_ && state != 'Z') children.push_back(pid);
  }
  closedir(proc);
  return children;
}

bool ServerProcess::WaitUntilComputing() const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    for (pid_t session : SessionProcesses()) {
      std::ifstream stat("/proc/" + std::to_string(session) + "/stat");
      std::string line;
      std::getline(stat, line);
      const size_t close = line.rfind(')');
      if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'R')
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

std::string ServerProcess::ErrorText() const {
  char buffer[512];
  ssize_t n;
  while (errorFd_ >= 0 && (n = read(errorFd_, buffer, sizeof buffer)) > 0) errors_.append(buffer, size_t(n));
  return errors_;
}

bool ServerProcess::WaitForError(const std::string& part) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ErrorText().find(part) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pollfd p{errorFd_, POLLIN, 0};
    poll(&p, 1, 100);
  }
  return true;
}

const char* HandshakeFailureName(LinkHandshake::Failure why) {
  switch (why) {
    case LinkHandshake::Failure::kNone: return "none";
    case LinkHandshake::Failure::kRefused: return "refused";
    case LinkHandshake::Failure::kNotProven: return "not proven";
    case LinkHandshake::Failure::kClosed: return "closed";
    case LinkHandshake::Failure::kTimedOut: return "timed out";
    case LinkHandshake::Failure::kLocal: return "local";
    case LinkHandshake::Failure::kReplayed: return "replayed";
  }
  return "?";
}

LinkStream SecureClientConnection(int port, const LinkKey& key, LinkHandshake::Failure* why,
                                  const std::string& address) {
  // The TLS context is made before the connection, so that the hello goes
  // with it, as a client's does: a server that makes room for newcomers
  // drops a connection that has said nothing while others keep coming.
  const LinkTls tls(LinkTls::Role::kClient, key);
  std::string error;
  const int fd = ConnectLinkSocket(address, port, 5000, error);
  if (fd < 0) throw std::runtime_error("cannot connect: " + error);
  return SecureLinkSocket(tls, fd, 5000, why);
}

LinkClient::LinkClient(int port, const LinkKey& key) {
  LinkHandshake::Failure why = LinkHandshake::Failure::kNone;
  LinkStream stream = SecureClientConnection(port, key, &why);
  if (!stream.IsOpen()) throw LinkFailure(&link_, std::string("The key was not proven: ") + HandshakeFailureName(why));
  link_.Adopt(std::move(stream));
}

void LinkClient::RunSession() {
  link_.StartRequest(link_code::kBeginSession);
  link_.AddItem(link_item::kString, nullptr);
  link_.AddInt(1);
  link_.Transact(10000);
  for (;;) {
    const LinkHeader& h = link_.Receive(20000);
    if (h.code == link_code::kServerEndSession) {
      link_.StartReply();
      link_.Send();
      link_.RetireReply();
      return;
    }
    Serve(h);
  }
}

void LinkClient::Serve(const LinkHeader& h) {
  link_.StartReply();
  if (replyBegun) replyBegun(link_, h);
  switch (h.code) {
    case link_code::kReadLine: {
      link_.Send();
      link_.RetireReply();
      if (beforeLine) beforeLine(link_, next_);
      if (next_ >= lines.size()) {
        link_.StartRequest(link_code::kEndSession);
        link_.Transact(10000);
        return;
      }
      const std::string typed = Utf8ToHost(lines[next_]);
      transcript += HostToUtf8(typed) + "\n";
      std::string internal;
      for (char c : currentLine_ + typed) internal += char(HostToInternalChar(uint8_t(c)));
      currentLine_.clear();
      link_.StartRequest(link_code::kInputLine);
      link_.AddInt(0);
      link_.AddString(internal);
      link_.Transact(10000);
      if (afterLine) afterLine(link_, next_);
      ++next_;
      return;
    }
    case link_code::kOutput: {
      std::string text = link_.GetString(0);
      const std::string shown = HostToUtf8(text);
      outputBytes += shown.size();
      if (keepOutput) transcript += shown;
      const size_t end = text.rfind('\r');
      currentLine_ = end == std::string::npos ? currentLine_ + text : text.substr(end + 1);
      link_.AddInt(-1);
      // Answered as the window application answers: several replies in one
      // write; the link sends what is queued before it waits, and ahead of
      // anything else sent.
      link_.Queue();
      link_.RetireReply();
      if (++queuedReplies_ >= kRepliesPerWrite) {
        queuedReplies_ = 0;
        link_.SendQueued();
      }
      return;
    }
    case link_code::kSessionControl:
      if (link_.GetInt(0) == 5) {
        transcript += "\n";
        currentLine_.assign(currentLine_.size(), ' ');
        transcript += currentLine_;
      }
      link_.AddInt(0);
      break;
    case link_code::kSetCursor:
      currentLine_.resize(size_t(std::max(0, link_.GetInt(0))), ' ');
      link_.AddInt(0);
      break;
    case link_code::kGetCurrentLine: {
      std::string internal;
      for (char c : currentLine_) internal += char(HostToInternalChar(uint8_t(c)));
      link_.AddString(internal);
      break;
    }
    case link_code::kErrorOutput:
    case link_code::kWorkspaceRenamed:
      break;
    case link_code::kGetCursorInfo:
      for (int v : {int(currentLine_.size()), 0, 79, 0}) link_.AddInt(v);
      break;
    case link_code::kRequestEdit: {
      // Answered at once; the editor's work and the result follow.
      const char* name = link_.GetString(0);
      const std::string hostName = name ? name : "";
      link_.Send();
      link_.RetireReply();
      const int32_t result = onEdit ? onEdit(link_, hostName) : int32_t(kLinkNotServed);
      link_.StartRequest(link_code::kEditDone);
      link_.AddInt(result);
      link_.Transact(10000);
      return;
    }
    case link_code::kNotifyStopped:
      link_.AddInt(0);
      break;
    case link_code::kClientInformation:
      if (clientInformation && clientInformation(link_)) break;
      // A client that keeps its files to itself: the server's own serve
      // the session.
      link_.SendError(kLinkNotServed);
      link_.RetireReply();
      return;
    default:
      unservedCodes.push_back(h.code);
      link_.SendError(kLinkNotServed);
      link_.RetireReply();
      return;
  }
  link_.Send();
  link_.RetireReply();
}

}  // namespace zelk::test
