// For tests that signal a session running on a thread of their own process
// while it waits for typed input: whether it waits yet, seen from another
// thread, so that a signal meant for the wait never comes before it (on a
// slow or busy machine) or before the line it follows was read.
#pragma once

#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace zelk::test {

// The calling thread's id, as /proc/self/task names it.
inline pid_t ThisThreadId() { return pid_t(syscall(SYS_gettid)); }

// Whether the thread `id` of this process sleeps in a wait it can be woken
// from (state S): a session thread that only computes and writes to a file
// sleeps nowhere but in its wait for input.
inline bool ThreadSleeps(pid_t id) {
  std::ifstream stat("/proc/self/task/" + std::to_string(id) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

// The bytes written into a pipe that its reader has not taken yet.
inline int UnreadBytes(int readEnd) {
  int count = 0;
  return ioctl(readEnd, FIONREAD, &count) == 0 ? count : -1;
}

// What the file open as `fd` holds, read without moving its offset (the
// stream that writes it goes on where it was).
inline std::string FileText(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = pread(fd, buffer, sizeof buffer, off_t(text.size()))) > 0;) text.append(buffer, size_t(n));
  return text;
}

// Waits until `condition` holds; false when it still does not after
// `within`, which only bounds a hang.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds within = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Waits until the session on thread `reader` has taken every byte typed into
// the pipe `input` and sleeps in its wait for more.
inline bool WaitsForInput(pid_t reader, int input) {
  return WaitUntil([&] { return UnreadBytes(input) == 0 && ThreadSleeps(reader); });
}

}  // namespace zelk::test
