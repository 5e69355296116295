// ⎕ and ⍞ input through the terminal front end with standard input a
// terminal (the prompt shows before the user types, who echoes the line
// himself), and Ctrl-C while either waits for a line.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "interpreter/engine/image.h"
#include "interpreter/engine/interpreter_loop.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/reader_waits.h"
#include "terminal/terminal_task.h"

namespace zelk {
namespace {

class QuadInputTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds_), 0);
    output_ = std::tmpfile();
    ASSERT_NE(output_, nullptr);
    TerminalOptions options;
    options.inputIsTerminal = true;
    options.echo = false;  // the terminal itself echoes what is typed
    options.inputFd = fds_[0];
    options.output = output_;
    task_ = std::make_unique<TerminalTask>(ws_, options);
    ws_.services = task_.get();
    ws_.heapCheck = true;
  }
  void TearDown() override {
    ws_.services = nullptr;
    task_.reset();
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
    std::fclose(output_);
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  void EndInput() {
    close(fds_[1]);
    fds_[1] = -1;
  }
  // Runs the session; the typed lines do not show, since the terminal's echo
  // is not part of the output.
  std::string Run() {
    EXPECT_EQ(RunInterpreterTask(ws_, TaskStartSettings{}), 0);
    task_->FlushTaskOutput();
    std::fflush(output_);
    std::rewind(output_);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, output_)) > 0) text.append(buffer, n);
    return text;
  }

  Workspace ws_{size_t(1) << 20, InterpreterVocabulary()};
  std::unique_ptr<TerminalTask> task_;
  int fds_[2] = {-1, -1};
  std::FILE* output_ = nullptr;
};

TEST_F(QuadInputTerminalTest, QuadAndQuoteQuadReadTypedLines) {
  Type("X\xE2\x86\x90\xE2\x8E\x95\n"        // X←⎕
       "2+3\n"
       "X\n"
       "\xE2\x8D\x9E\xE2\x86\x90'Name: ' \xE2\x8B\x84 Y\xE2\x86\x90\xE2\x8D\x9E\n"  // ⍞←'Name: ' ⋄ Y←⍞
       "Bob\n"
       "Y\n");
  EndInput();
  // Each prompt shows before its line is read.  ⍞ gives the characters of
  // its prompt back as blanks (⎕PR is a blank), so Y is six blanks and Bob.
  EXPECT_EQ(Run(),
            "CLEAR WS\n      \xE2\x8E\x95:\n      "  // X←⎕ typed, then 2+3
            "      5\n"                            // X typed
            "      Name: "                          // ⍞←... typed, then Bob
            "            Bob\n      \n");
}

// Ctrl-C while ⎕ or ⍞ waits: the asking statement reports INTERRUPT.  Each
// Ctrl-C comes once the session has read the line and waits in ⎕ or ⍞
// (before, it would stop the line, not the wait), and each next line once
// the interrupt is reported.
TEST_F(QuadInputTerminalTest, InterruptWhileWaitingIsAnInterrupt) {
  task_->CatchInterruptSignal();
  const pthread_t reader = pthread_self();
  const pid_t readerId = test::ThisThreadId();
  const int output = fileno(output_);
  // The carets of the interrupts reported so far.
  const auto reports = [&] {
    const std::string text = test::FileText(output);
    size_t n = 0;
    for (size_t at = text.find("∧\n"); at != std::string::npos; at = text.find("∧\n", at + 1)) ++n;
    return n;
  };
  bool interrupted = true;
  std::thread user([&] {
    for (const char* line : {"1+\xE2\x8E\x95\n", "2+\xE2\x8D\x9E\n"}) {  // 1+⎕, 2+⍞
      const size_t before = reports();
      Type(line);
      interrupted = test::WaitsForInput(readerId, fds_[0]) &&
                    pthread_kill(reader, SIGINT) == 0 &&
                    test::WaitUntil([&] { return reports() > before; });
      if (!interrupted) break;
    }
    Type("7\n");
    EndInput();
  });
  const std::string screen = Run();
  user.join();
  EXPECT_TRUE(interrupted) << "the session never waited, or never reported the interrupt";
  EXPECT_EQ(screen,
            "CLEAR WS\n      \xE2\x8E\x95:\n      \nINTERRUPT\n      1+\xE2\x8E\x95\n        ∧\n"
            "      \nINTERRUPT\n      2+\xE2\x8D\x9E\n        ∧\n      7\n      \n");
}

}  // namespace
}  // namespace zelk
