#include "platform/webview/webview_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace zelk::webview {

namespace {

// Requests queued beyond this mean a helper that reads nothing any more:
// no more are taken.
constexpr size_t kLongestOutbox = size_t{16} << 20;

constexpr char kFolderPrefix[] = "zelk-webview-";

std::string TemporaryFolder() {
  const char* temporary = std::getenv("TMPDIR");
  return temporary && *temporary ? temporary : "/tmp";
}

// A folder of the helper's own for what it writes, or empty when none can
// be made (the helper then writes where its environment says).  Its name
// carries this process's id: while this process lives, the folder is in
// use.
std::string MakeCachesFolder() {
  std::string pattern = TemporaryFolder() + "/" + kFolderPrefix + std::to_string(getpid()) + "-XXXXXX";
  return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;  // what cannot go stays; the rest goes all the same
}

void RemoveFolder(const std::string& folder) {
  if (!folder.empty()) nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// The environment of the helper: this process's, with every place it and
// its web processes would write in the user's home (caches, settings,
// data, state: the media framework's registry, the settings' cache, the
// sound server's link, fonts' and shaders' caches) moved into `folder`
// when there is one.  Without a runtime folder the sound client makes
// its own in the temporary folder: it goes into `folder` too.  The
// display and the runtime folder stay as they are.
std::vector<std::string> HelperEnvironment(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> moved;
  if (!folder.empty()) {
    moved = {{"XDG_CACHE_HOME", "cache"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
             {"XDG_STATE_HOME", "state"}};
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == 0) moved.emplace_back("PULSE_RUNTIME_PATH", "pulse");
  }
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (std::none_of(moved.begin(), moved.end(), [&](const auto& each) { return each.first == name; }))
      environment.push_back(text);
  }
  for (const auto& [variable, place] : moved) {
    const std::string path = folder + "/" + place;
    mkdir(path.c_str(), 0700);
    environment.push_back(variable + "=" + path);
  }
  return environment;
}

void Nudge(int wake) {
  const uint64_t one = 1;
  if (wake < 0) return;
  [[maybe_unused]] const ssize_t n = write(wake, &one, sizeof one);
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

void Host::RemoveStaleFolders(const std::string& parent) {
  DIR* listing = opendir(parent.c_str());
  if (listing == nullptr) return;
  const std::string prefix = kFolderPrefix;
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    // zelk-webview-PID-XXXXXX: a folder of a process that has ended.
    const std::string rest = name.substr(prefix.size());
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || rest.find_first_not_of("0123456789") != dash) continue;
    const std::string folder = parent + "/" + name;
    struct stat about {};
    if (lstat(folder.c_str(), &about) != 0 || !S_ISDIR(about.st_mode) || about.st_uid != geteuid()) continue;
    const long owner = std::strtol(rest.substr(0, dash).c_str(), nullptr, 10);
    if (owner <= 0 || owner > INT_MAX) continue;
    if (kill(pid_t(owner), 0) == 0 || errno != ESRCH) continue;
    stale.push_back(folder);
  }
  closedir(listing);
  for (const std::string& folder : stale) RemoveFolder(folder);
}

bool Host::Start(std::string& why) {
  if (Running()) return true;
  Reap();
  // What helpers of processes that ended without removing it left.
  RemoveStaleFolders(TemporaryFolder());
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
  const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    close(pair[0]);
    close(pair[1]);
    why = "no socket for the web-view helper";
    return false;
  }
  fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The helper's end becomes its descriptor 3, open across the exec.
  posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
  std::string program = path;
  std::string fd_flag = "--fd";
  std::string fd_number = "3";
  char* argv[] = {program.data(), fd_flag.data(), fd_number.data(), nullptr};
  const std::string caches = MakeCachesFolder();
  std::vector<std::string> environment = HelperEnvironment(caches);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pair[1]);
  if (spawned != 0) {
    close(pair[0]);
    close(wake);
    RemoveFolder(caches);
    why = "the web-view helper program could not be started";
    return false;
  }
  uint64_t generation;
  {
    std::lock_guard lock(mutex_);
    caches_ = caches;
    fd_ = pair[0];
    wake_ = wake;
    pid_ = pid;
    running_ = true;
    generation = ++generation_;
    outbox_.clear();
    awaited_.clear();
    replies_.clear();
  }
  thread_ = std::thread(&Host::Exchange, this, pair[0], wake, generation);
  return true;
}

bool Host::Sort(FrameReader& reader) {
  bool told = false;
  while (auto m = reader.Next()) {
    if (m->kind == Kind::Reply) {
      if (awaited_.count(m->serial) != 0) {
        const uint32_t serial = m->serial;
        replies_[serial] = std::move(*m);
        told = true;
      }
    } else if (m->kind == Kind::Event) {
      events_.push_back(std::move(*m));
      told = true;
    }
  }
  return told;
}

void Host::Exchange(int fd, int wake, uint64_t generation) {
  FrameReader reader;
  std::string buffer(65536, '\0');
  for (bool open = true; open;) {
    bool writing;
    {
      std::lock_guard lock(mutex_);
      writing = !outbox_.empty();
    }
    pollfd entries[2] = {{fd, short(POLLIN | (writing ? POLLOUT : 0)), 0}, {wake, POLLIN, 0}};
    if (poll(entries, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (entries[1].revents & POLLIN) {
      uint64_t count;
      [[maybe_unused]] ssize_t n = read(wake, &count, sizeof count);
    }
    if (entries[0].revents & POLLOUT) {
      std::lock_guard lock(mutex_);
      const ssize_t n = send(fd, outbox_.data(), outbox_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) outbox_.erase(0, size_t(n));
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) open = false;
    }
    if (entries[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = read(fd, buffer.data(), buffer.size());
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
      if (n <= 0 || !reader.Add(std::string_view(buffer.data(), size_t(n)))) break;
      bool told;
      std::function<void()> notifier;
      {
        std::lock_guard lock(mutex_);
        told = Sort(reader);
        notifier = notifier_;
        if (!reader.Partial(arrivingSerial_, arrivingBytes_)) arrivingSerial_ = 0;
      }
      if (told && notifier) notifier();
    }
  }
  // The helper ended (or spoke nonsense): every view of it is gone, and no
  // reply still awaited will come.
  std::function<void()> notifier;
  {
    std::lock_guard lock(mutex_);
    if (generation_ == generation && running_) {
      running_ = false;
      awaited_.clear();
      outbox_.clear();
      Message gone;
      gone.kind = Kind::Event;
      gone.op = Op::Crashed;
      gone.view = kAllViews;
      gone.text = "the web-view helper program ended";
      events_.push_back(std::move(gone));
      notifier = notifier_;
    }
  }
  if (notifier) notifier();
}

uint32_t Host::Post(Op op, uint32_t view, int64_t number, std::string text, bool wantReply) {
  Message m;
  m.kind = Kind::Request;
  m.op = op;
  m.view = view;
  m.number = number;
  m.text = std::move(text);
  std::lock_guard lock(mutex_);
  if (!running_ || outbox_.size() > kLongestOutbox || m.text.size() > kLongestText) return 0;
  m.serial = next_serial_++;
  if (next_serial_ == 0) next_serial_ = 1;
  outbox_ += Encode(m);
  if (wantReply) awaited_.insert(m.serial);
  Nudge(wake_);
  return m.serial;
}

Host::Answer Host::TakeReply(uint32_t serial, Message& reply) {
  std::lock_guard lock(mutex_);
  if (auto found = replies_.find(serial); found != replies_.end()) {
    reply = std::move(found->second);
    replies_.erase(found);
    awaited_.erase(serial);
    return Answer::kAnswered;
  }
  return running_ && awaited_.count(serial) != 0 ? Answer::kWaiting : Answer::kGone;
}

size_t Host::Arriving(uint32_t serial) const {
  std::lock_guard lock(mutex_);
  return serial != 0 && serial == arrivingSerial_ ? arrivingBytes_ : 0;
}

void Host::Forget(uint32_t serial) {
  std::lock_guard lock(mutex_);
  awaited_.erase(serial);
  replies_.erase(serial);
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
  int fd = -1, wake = -1;
  int pid = 0;
  std::string caches;
  {
    std::lock_guard lock(mutex_);
    running_ = false;
    awaited_.clear();
    outbox_.clear();
    fd = fd_;
    wake = wake_;
    pid = pid_;
    caches = std::move(caches_);
    caches_.clear();
    fd_ = -1;
    wake_ = -1;
    pid_ = 0;
  }
  // The caches go once the helper has (its web processes end with it).
  struct CachesGo {
    const std::string& folder;
    ~CachesGo() { RemoveFolder(folder); }
  } cachesGo{caches};
  // Closing our end tells the helper to end and ends the thread.
  if (fd >= 0) shutdown(fd, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  if (fd >= 0) close(fd);
  if (wake >= 0) close(wake);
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
