#include "platform/webview/webview_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>

extern char** environ;

namespace zelk::webview {

namespace {

// The first start of GTK and WebKit on a loaded machine takes a while.
constexpr int kHelloTimeoutMs = 15000;

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

Host& Host::Instance() {
  static Host host;
  return host;
}

Host::~Host() { Stop(); }

std::string Host::HelperPath() {
  if (const char* path = std::getenv("ZELK_WEBVIEW"); path && *path) return path;
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "zelk-webview";
  std::string path(self, size_t(n));
  const size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "zelk-webview";
}

bool Host::Running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

int Host::Pid() const {
  std::lock_guard lock(mutex_);
  return running_ ? pid_ : 0;
}

uint64_t Host::Generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

bool Host::Start(std::string& why) {
  if (Running()) return true;
  Reap();
  const std::string path = HelperPath();
  if (access(path.c_str(), X_OK) != 0) {
    why = "the web-view helper program " + path + " is missing";
    return false;
  }
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    why = "no socket for the web-view helper";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The helper's end becomes its descriptor 3, open across the exec.
  posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
  std::string program = path;
  std::string fd_flag = "--fd";
  std::string fd_number = "3";
  char* argv[] = {program.data(), fd_flag.data(), fd_number.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pair[1]);
  if (spawned != 0) {
    close(pair[0]);
    why = "the web-view helper program could not be started";
    return false;
  }
  uint64_t generation;
  {
    std::lock_guard lock(mutex_);
    fd_ = pair[0];
    pid_ = pid;
    running_ = true;
    generation = ++generation_;
    replies_.clear();
  }
  reader_ = std::thread(&Host::ReadLoop, this, pair[0], generation);
  std::optional<Message> hello = Request(Op::Hello, 0, 0, {}, kHelloTimeoutMs);
  if (!hello) {
    Stop();
    why = "the web-view helper program did not start (it needs the X Window System)";
    return false;
  }
  return true;
}

void Host::ReadLoop(int fd, uint64_t generation) {
  FrameReader reader;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || !reader.Add(std::string_view(buffer, size_t(n)))) break;
    bool notify = false;
    {
      std::lock_guard lock(mutex_);
      while (auto m = reader.Next()) {
        if (m->kind == Kind::Reply) {
          replies_.push_back(std::move(*m));
        } else if (m->kind == Kind::Event) {
          events_.push_back(std::move(*m));
          notify = true;
        }
      }
    }
    replied_.notify_all();
    if (notify) {
      std::function<void()> notifier;
      {
        std::lock_guard lock(mutex_);
        notifier = notifier_;
      }
      if (notifier) notifier();
    }
  }
  // The helper ended (or spoke nonsense): every view of it is gone.
  std::function<void()> notifier;
  {
    std::lock_guard lock(mutex_);
    if (generation_ == generation && running_) {
      running_ = false;
      Message gone;
      gone.kind = Kind::Event;
      gone.op = Op::Crashed;
      gone.view = kAllViews;
      gone.text = "the web-view helper program ended";
      events_.push_back(std::move(gone));
      notifier = notifier_;
    }
  }
  replied_.notify_all();
  if (notifier) notifier();
}

std::optional<Message> Host::Request(Op op, uint32_t view, int64_t number, std::string text,
                                     int timeout_ms) {
  Message m;
  m.kind = Kind::Request;
  m.op = op;
  m.view = view;
  m.number = number;
  m.text = std::move(text);
  int fd;
  {
    std::lock_guard lock(mutex_);
    if (!running_) return std::nullopt;
    m.serial = next_serial_++;
    if (next_serial_ == 0) next_serial_ = 1;
    fd = fd_;
  }
  if (!WriteAll(fd, Encode(m))) return std::nullopt;
  std::unique_lock lock(mutex_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    for (auto it = replies_.begin(); it != replies_.end(); ++it) {
      if (it->serial == m.serial) {
        Message reply = std::move(*it);
        replies_.erase(it);
        return reply;
      }
    }
    if (!running_) return std::nullopt;
    if (replied_.wait_until(lock, deadline) == std::cv_status::timeout) {
      // A late reply would never be taken: drop what is there for it.
      return std::nullopt;
    }
  }
}

std::vector<Message> Host::TakeEvents() {
  std::lock_guard lock(mutex_);
  std::vector<Message> taken(std::make_move_iterator(events_.begin()),
                             std::make_move_iterator(events_.end()));
  events_.clear();
  return taken;
}

void Host::SetNotifier(std::function<void()> notifier) {
  std::lock_guard lock(mutex_);
  notifier_ = std::move(notifier);
}

void Host::Reap() {
  int fd = -1;
  int pid = 0;
  {
    std::lock_guard lock(mutex_);
    running_ = false;
    fd = fd_;
    pid = pid_;
    fd_ = -1;
    pid_ = 0;
  }
  // Closing our end tells the helper to end and ends the reader.
  if (fd >= 0) shutdown(fd, SHUT_RDWR);
  if (reader_.joinable()) reader_.join();
  if (fd >= 0) close(fd);
  if (pid > 0) {
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) return;
      usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

void Host::Stop() { Reap(); }

}  // namespace zelk::webview
