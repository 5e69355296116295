// A program that drives zelk through a pipe sends a line and waits for its
// answer before it sends the next one: everything a line writes reaches the
// program before zelk waits for the next line, whether zelk's output is a
// pipe or a file.  The next line is held back until the answer is there, so
// an answer that waited for it never comes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/temporary_folder.h"

namespace zelk::test {
namespace {

// A zelk whose input is a pipe the test writes, and whose output (with its
// errors) goes to a pipe or to a file the test reads.
class WaitingReader {
 public:
  WaitingReader(const TemporaryFolder& home, bool outputToFile) : outputFile_(home / "output") {
    int in[2], out[2] = {-1, -1};
    if (pipe(in) != 0 || (!outputToFile && pipe(out) != 0)) return;
    pid_ = fork();
    if (pid_ == 0) {
      const int output = outputToFile ? open(outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600) : out[1];
      dup2(in[0], 0);
      dup2(output, 1);
      dup2(output, 2);
      setenv("HOME", home.path().c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
      setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
      execl(ZELK_BINARY, "zelk", nullptr);
      _exit(127);
    }
    close(in[0]);
    input_ = in[1];
    if (!outputToFile) {
      close(out[1]);
      output_ = out[0];
    }
  }
  ~WaitingReader() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) close(output_);
  }
  WaitingReader(const WaitingReader&) = delete;
  WaitingReader& operator=(const WaitingReader&) = delete;

  void Send(const std::string& line) {
    const std::string typed = line + "\n";
    ASSERT_EQ(write(input_, typed.data(), typed.size()), ssize_t(typed.size()));
  }

  // Waits for `answer` to follow what was written before; false when it
  // does not come while the next line is held back (the bound only keeps a
  // failing test from hanging).
  bool AnswerCame(const std::string& answer) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Written().find(answer, from_) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= giveUp) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    from_ = Written().find(answer, from_) + answer.size();
    return true;
  }

  std::string Written() {
    if (output_ < 0) {
      std::ifstream in(outputFile_, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      return text.str();
    }
    pollfd p{output_, POLLIN, 0};
    char buffer[4096];
    while (poll(&p, 1, 0) > 0) {
      const ssize_t n = read(output_, buffer, sizeof buffer);
      if (n <= 0) break;
      piped_.append(buffer, size_t(n));
    }
    return piped_;
  }

 private:
  std::string outputFile_;
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string piped_;
  size_t from_ = 0;
};

TEST(WaitingReader, EachAnswerComesBeforeTheNextLineIsSent) {
  // Each line, and what it writes that the program waits for.
  const std::pair<const char*, const char*> exchange[] = {
      {"'ready'", "      'ready'\nready\n"},
      {"⍳3", "1 2 3\n"},
      {"X←⎕", "⎕:\n"},
      {"6×7", "      6×7\n"},
      {"X", "42\n"},
      {"⎕←'first' ⋄ ⎕DL 0 ⋄ 'second'", "first\n0\nsecond\n"},
  };
  for (const bool toFile : {false, true}) {
    SCOPED_TRACE(toFile ? "output to a file" : "output to a pipe");
    TemporaryFolder home;
    WaitingReader zelk(home, toFile);
    ASSERT_TRUE(zelk.AnswerCame("CLEAR WS\n")) << zelk.Written();
    for (const auto& [line, answer] : exchange) {
      zelk.Send(line);
      ASSERT_TRUE(zelk.AnswerCame(answer)) << line << "\n" << zelk.Written();
    }
    zelk.Send(")OFF");
  }
}

}  // namespace
}  // namespace zelk::test
