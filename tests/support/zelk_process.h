// A running zelk for tests that need more than one process at a time: it
// starts with its home in a folder of the test's and takes typed lines on a
// pipe.  With piped input zelk shows each line (its prompt and echo) only
// once it has read it, so each line sent is followed by a comment line: its
// echo marks the end of the answer.  Ending the object ends the process (end of input, then
// a kill when it does not go).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zelk::test {

class ZelkProcess {
 public:
  static constexpr const char* kPrompt = "      ";

  // Starts zelk (with the options given) and waits until it reads lines.
  // `prepare`, when given, runs in the new process before zelk starts
  // there; when it fails the process ends and the object is not ready.
  explicit ZelkProcess(const std::string& home, const std::vector<std::string>& options = {},
                       const std::function<bool()>& prepare = nullptr) {
    std::vector<char*> arguments{const_cast<char*>("zelk")};
    for (const std::string& option : options) arguments.push_back(const_cast<char*>(option.c_str()));
    arguments.push_back(nullptr);
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
      setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
      if (prepare && !prepare()) _exit(126);
      execv(ZELK_BINARY, arguments.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
    ready_ = Type("") != "(no answer)";
  }

  ~ZelkProcess() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0 && !exited_) {
      // End of input ends the session; a process that does not go is killed.
      for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (waitpid(pid_, nullptr, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    if (output_ >= 0) close(output_);
  }

  ZelkProcess(const ZelkProcess&) = delete;
  ZelkProcess& operator=(const ZelkProcess&) = delete;

  bool ready() const { return ready_; }

  // Types a line followed by the marking line, or (`marked` false) alone,
  // for a line that ⍞ is to read.
  void Send(const std::string& line, bool marked = true) {
    ReadWaiting();
    sent_ = line;
    mark_ = seen_.size();
    const std::string typed = line + "\n" + (marked ? std::string(kMarker) + "\n" : "");
    if (write(input_, typed.data(), typed.size()) != ssize_t(typed.size())) ready_ = false;
  }

  // What zelk showed for the last line sent, up to the echo of the marking
  // line (the echo of the line itself left out); "(no answer)" when it gave
  // none within the time.
  std::string Answer(std::chrono::milliseconds within = std::chrono::seconds(60)) {
    const size_t end = WaitForMarker(within);
    if (end == std::string::npos) return "(no answer)";
    std::string answer = seen_.substr(mark_, end - mark_);
    consumed_ = end + Echo(kMarker).size();
    for (const std::string& echo : {Echo(sent_), sent_ + "\n"})
      if (answer.compare(0, echo.size(), echo) == 0) {
        answer.erase(0, echo.size());
        break;
      }
    return answer;
  }

  // Whether zelk has finished the last line sent, looking for `within`.
  bool Answered(std::chrono::milliseconds within) {
    return WaitForMarker(within) != std::string::npos;
  }

  // Waits until `text` shows in what zelk wrote for the last line sent (a
  // line still running, or waiting for input): false when it does not come
  // within the time.
  bool Shows(const std::string& text, std::chrono::milliseconds within = std::chrono::seconds(60)) {
    return WaitFor(text, mark_, within) != std::string::npos;
  }

  std::string Type(const std::string& line) {
    Send(line);
    return Answer();
  }

  pid_t pid() const { return pid_; }
  // Ends the input, as a writer that goes away does.
  void CloseInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }
  void Signal(int signal) {
    if (pid_ > 0 && !exited_) kill(pid_, signal);
  }
  // Waits for the process to end: its wait status, or -1 when it still
  // runs after the time.
  int WaitForExit(std::chrono::milliseconds within = std::chrono::seconds(30)) {
    if (exited_) return status_;
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
      ReadWaiting();
      if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        exited_ = true;
        ReadWaiting();
        return status_;
      }
      if (std::chrono::steady_clock::now() >= deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Everything zelk wrote (standard output and error) so far.
  std::string Output() {
    ReadWaiting();
    return seen_;
  }

 private:
  static constexpr const char* kMarker = "⍝ ready";

  static std::string Echo(const std::string& line) { return std::string(kPrompt) + line + "\n"; }

  // Takes in what zelk has written so far: the answer to the next line
  // begins after it.
  void ReadWaiting() {
    pollfd p{output_, POLLIN, 0};
    char buffer[4096];
    while (poll(&p, 1, 0) > 0) {
      const ssize_t n = read(output_, buffer, sizeof buffer);
      if (n <= 0) return;
      seen_.append(buffer, size_t(n));
    }
  }

  // Reads until the marking line's echo follows the last line sent; its
  // place, or npos when it did not come within the time.
  size_t WaitForMarker(std::chrono::milliseconds within) {
    return WaitFor(Echo(kMarker), std::max(mark_, consumed_), within);
  }

  // Reads until `text` shows at or after `from` in what zelk wrote; its
  // place, or npos when it did not come within the time.
  size_t WaitFor(const std::string& text, size_t from, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
      const size_t at = seen_.find(text, from);
      if (at != std::string::npos) return at;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::string::npos;
      pollfd p{output_, POLLIN, 0};
      if (poll(&p, 1, int(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(output_, buffer, sizeof buffer);
      if (n <= 0) return std::string::npos;
      seen_.append(buffer, size_t(n));
    }
  }

  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  int input_ = -1;
  int output_ = -1;
  bool ready_ = false;
  std::string seen_;
  std::string sent_;
  size_t mark_ = 0;      // where the output of the last line sent begins
  size_t consumed_ = 0;  // past the last marking line answered
};

}  // namespace zelk::test
