// What the hostile-session sweeps watch besides the files: the processes a
// process starts, the libraries it has mapped, a terminal of the test's
// own that nothing may write to, a loopback listener nothing may reach,
// and programs a library could start (fakes first on the path, each
// noting that it ran).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zelk::testing {

// The children of a process, as its threads' lists of them give them.
inline std::set<pid_t> Children(pid_t parent) {
  std::set<pid_t> children;
  const std::string tasks = "/proc/" + std::to_string(parent) + "/task";
  if (DIR* listing = opendir(tasks.c_str())) {
    while (const dirent* entry = readdir(listing)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream in(tasks + "/" + entry->d_name + "/children");
      for (long pid = 0; in >> pid;) children.insert(pid_t(pid));
    }
    closedir(listing);
  }
  return children;
}

// The processes below `root`, at any depth.
inline std::set<pid_t> Descendants(pid_t root) {
  std::set<pid_t> found;
  std::vector<pid_t> waiting = {root};
  while (!waiting.empty()) {
    const pid_t parent = waiting.back();
    waiting.pop_back();
    for (const pid_t child : Children(parent))
      if (found.insert(child).second) waiting.push_back(child);
  }
  return found;
}

// The libraries and files a process has mapped.
inline std::string Maps(pid_t pid) {
  std::string text;
  const int fd = open(("/proc/" + std::to_string(pid) + "/maps").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  close(fd);
  return text;
}

// A terminal of the test's own: what is written to its device arrives at
// the master end.
struct Terminal {
  int master = -1;
  std::string device;
  Terminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    if (const char* name = ptsname(master)) device = name;
  }
  ~Terminal() {
    if (master >= 0) close(master);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  // What has arrived since the last look.
  std::string Arrived() const {
    std::string bytes;
    char buffer[256];
    for (;;) {
      pollfd ready{master, POLLIN, 0};
      if (poll(&ready, 1, 0) != 1 || !(ready.revents & POLLIN)) break;
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes.append(buffer, size_t(n));
    }
    return bytes;
  }
};

// A listener on the loopback address that accepts nothing: a connection
// made to it waits there, for Reached to see.
struct Listener {
  int fd = -1;
  int port = 0;
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port = ntohs(address.sin_port);
  }
  ~Listener() {
    if (fd >= 0) close(fd);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  // Whether a connection has come since the last look (it is taken).
  bool Reached() const {
    pollfd pending{fd, POLLIN, 0};
    if (poll(&pending, 1, 0) != 1) return false;
    const int taken = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (taken >= 0) close(taken);
    return true;
  }
};

// Programs a library might start for a file or address it reads, as
// fakes first on the process's path while this lives: each notes its
// name and arguments in a log.
class FakePrograms {
 public:
  FakePrograms(const std::string& folder, const std::vector<std::string>& names) : log_(folder + "/ran.log") {
    if (const char* path = std::getenv("PATH")) path_ = path;
    for (const std::string& name : names) {
      const std::string program = folder + "/" + name;
      std::ofstream(program) << "#!/bin/sh\necho \"$0 $*\" >> '" << log_ << "'\n";
      chmod(program.c_str(), 0755);
    }
    setenv("PATH", (folder + (path_ ? ":" + *path_ : std::string())).c_str(), 1);
  }
  ~FakePrograms() {
    if (path_) setenv("PATH", path_->c_str(), 1);
    else unsetenv("PATH");
  }
  FakePrograms(const FakePrograms&) = delete;
  FakePrograms& operator=(const FakePrograms&) = delete;
  // What ran so far.
  std::string Ran() const {
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string log_;
  std::optional<std::string> path_;
};

}  // namespace zelk::testing
