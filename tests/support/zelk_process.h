// A running zelk for tests that need more than one process at a time: it
// starts with its home in a folder of the test's, takes typed lines on a
// pipe and answers with what it writes up to its next prompt.  Ending the
// object ends the process (end of input, then a kill when it does not go).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace zelk::test {

class ZelkProcess {
 public:
  static constexpr const char* kPrompt = "      ";

  // Starts zelk and waits for its first prompt.
  explicit ZelkProcess(const std::string& home) {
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
      execl(ZELK_BINARY, "zelk", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
    ready_ = WaitForPrompt(std::chrono::seconds(30));
  }

  ~ZelkProcess() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0) {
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

  // Types a line and returns at once.
  void Send(const std::string& line) {
    sent_ = line;
    mark_ = seen_.size();
    const std::string typed = line + "\n";
    if (write(input_, typed.data(), typed.size()) != ssize_t(typed.size())) ready_ = false;
  }

  // What zelk wrote for the last line sent, up to its next prompt (the echo
  // of the line and the prompt left out); "(no answer)" when it gave none
  // within the time.
  std::string Answer(std::chrono::milliseconds within = std::chrono::seconds(60)) {
    if (!WaitForPrompt(within)) return "(no answer)";
    std::string answer = seen_.substr(mark_, seen_.size() - mark_ - 6);
    if (answer.compare(0, sent_.size() + 1, sent_ + "\n") == 0) answer.erase(0, sent_.size() + 1);
    return answer;
  }

  // Whether zelk has answered the last line sent yet (it gave its next
  // prompt), looking for `within`.
  bool Answered(std::chrono::milliseconds within) { return WaitForPrompt(within, false); }

  std::string Type(const std::string& line) {
    Send(line);
    return Answer();
  }

 private:
  // Reads until the output since the last line sent ends with a prompt on a
  // line of its own; `consume` false leaves it to be found again.
  bool WaitForPrompt(std::chrono::milliseconds within, bool consume = true) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
      if (HasPrompt()) {
        if (consume) prompted_ = seen_.size();
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{output_, POLLIN, 0};
      if (poll(&p, 1, int(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(output_, buffer, sizeof buffer);
      if (n <= 0) return false;
      seen_.append(buffer, size_t(n));
    }
  }

  bool HasPrompt() const {
    const size_t from = std::max(mark_, prompted_);
    if (seen_.size() < from + 7) return false;
    return seen_.compare(seen_.size() - 7, 7, std::string("\n") + kPrompt) == 0 &&
           seen_.size() > from + sent_.size();
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  bool ready_ = false;
  std::string seen_;
  std::string sent_;
  size_t mark_ = 0;
  size_t prompted_ = 0;
};

}  // namespace zelk::test
