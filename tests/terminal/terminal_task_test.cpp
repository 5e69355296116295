// The terminal task: its output line buffer, echoed piped input, the end of
// input, output capture, output served while the interpreter polls, and
// attentions from SIGINT.
#include "terminal/terminal_task.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "base/charset.h"
#include "base/unicode_map.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/interpreter_loop.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/reader_waits.h"
#include "support/test_workspace.h"
#include "terminal/utf8_text.h"

namespace zelk {
namespace {

class TerminalTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds), 0);
    output = std::tmpfile();
    ASSERT_NE(output, nullptr);
  }
  void TearDown() override {
    task.reset();
    close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
    std::fclose(output);
  }
  void Start(bool echo = true) {
    TerminalOptions options;
    options.inputFd = fds[0];
    options.output = output;
    options.echo = echo;
    task = std::make_unique<TerminalTask>(*ws, options);
    ws->services = task.get();
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  void EndInput() {
    close(fds[1]);
    fds[1] = -1;
  }
  void Put(const std::string& utf8) {
    for (char c : Utf8LineToInternal(utf8)) task->WriteSessionChar(uint8_t(c));
  }
  void PutCode(uint8_t c) { task->WriteSessionChar(c); }
  std::string Screen() {
    task->FlushTaskOutput();
    std::fflush(output);
    std::rewind(output);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, output)) > 0) text.append(buffer, n);
    return text;
  }

  std::unique_ptr<Workspace> ws = test::MakeClearWorkspace();
  std::unique_ptr<TerminalTask> task;
  int fds[2] = {-1, -1};
  std::FILE* output = nullptr;
};

TEST_F(TerminalTaskTest, LineEndsDropTrailingBlanksAndKeepTheColumn) {
  Start();
  Put("ABC   ");
  EXPECT_EQ(ws->u16(hdr::kOutputColumn), 6);
  PutCode(13);
  EXPECT_EQ(ws->u16(hdr::kOutputColumn), 0);
  Put("⍴X");
  PutCode(2);  // translates below 32: shown as a blank
  Put("Y");
  PutCode(13);
  EXPECT_EQ(Screen(), "ABC\n⍴X Y\n");
}

TEST_F(TerminalTaskTest, LongLinesPassThroughTheBuffer) {
  Start();
  const std::string long_(1300, 'A');
  Put(long_);
  PutCode(13);
  EXPECT_EQ(Screen(), long_ + "\n");
}

TEST_F(TerminalTaskTest, PipedLinesAreShownAfterTheirPrompt) {
  Start();
  Type("1+2\n\xE2\x8D\xB3" "3\r\nlast");
  EndInput();
  std::string line;
  Put("      ");
  EXPECT_TRUE(task->ReadTaskLine(line));
  EXPECT_EQ(InternalToUtf8(line), "      1+2");
  Put("      ");
  EXPECT_TRUE(task->ReadTaskLine(line));
  EXPECT_EQ(InternalToUtf8(line), "      ⍳3");
  Put("      ");
  EXPECT_TRUE(task->ReadTaskLine(line));  // a last line without its line end
  EXPECT_EQ(InternalToUtf8(line), "      last");
  Put("      ");
  EXPECT_THROW(task->ReadTaskLine(line), EndSession);
  // The bare prompt before the end of input is not shown.
  EXPECT_EQ(Screen(), "      1+2\n      ⍳3\n      last\n");
}

TEST_F(TerminalTaskTest, AnOverlongLineIsRefusedWhole) {
  Start();
  // Only the first part would fit: X←1 must not run in place of X←1+1.
  const std::string overlong =
      "X\xE2\x86\x90" "1" + std::string(TerminalTask::kLongestInputLine, ' ') + "+1\n";
  std::thread writer([&] {
    Type(overlong + "next\n");
    EndInput();
  });
  std::string line;
  Put("      ");
  EXPECT_TRUE(task->ReadTaskLine(line));
  EXPECT_EQ(InternalToUtf8(line), "      ");
  Put("      ");
  EXPECT_TRUE(task->ReadTaskLine(line));
  EXPECT_EQ(InternalToUtf8(line), "      next");
  writer.join();
}

TEST_F(TerminalTaskTest, AnEndedSessionReadsNoMoreLines) {
  Start();
  Type("1\n");
  task->EndTaskSession();
  std::string line;
  EXPECT_THROW(task->ReadTaskLine(line), EndSession);
  EXPECT_THROW(task->CheckTaskInterrupt(), EndSession);
}

TEST_F(TerminalTaskTest, WindowGeometryGivesTheColumn) {
  Start();
  Put("ABCD");
  int32_t geometry[3] = {-1, -1, -1};
  EXPECT_TRUE(task->TaskWindowGeometry(geometry));
  EXPECT_EQ(geometry[0], 4);
  EXPECT_EQ(geometry[2], 79);  // not a terminal: 80 columns
}

TEST_F(TerminalTaskTest, MalformedInputIsMarkedUnreadableAndShownAsReplacements) {
  Start();
  Type("A\xC0\xAF\xFF" "B\n");
  EndInput();
  std::string line;
  EXPECT_TRUE(task->ReadTaskLine(line));
  const char u = char(ch::kUnreadable);
  EXPECT_EQ(line, Utf8LineToInternal("A") + u + u + u + Utf8LineToInternal("B"));
  EXPECT_EQ(Screen(), "A\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "B\n");
}

TEST_F(TerminalTaskTest, EachLineEndEndsAPipedLine) {
  Start();
  Type("1\r" "2\r\n" "3\n" "4\xE2\x80\xA8" "5\xE2\x80\xA9" "6\r\r" "7");
  EndInput();
  for (const char* expected : {"1", "2", "3", "4", "5", "6", "", "7"}) {
    std::string line;
    EXPECT_TRUE(task->ReadTaskLine(line));
    EXPECT_EQ(InternalToUtf8(line), expected);
  }
  std::string line;
  EXPECT_THROW(task->ReadTaskLine(line), EndSession);
}

TEST_F(TerminalTaskTest, TheLineEditorSeesOneNewlinePerLineEnd) {
  Start();
  Type("a\xE2\x80\xA8" "b\r\n" "c\xE2\x80\xA9");
  EndInput();
  std::wstring read;
  wchar_t c = 0;
  while (task->ReadEditorChar(&c) == 1) read += c;
  EXPECT_EQ(read, L"a\nb\rc\n");
}

TEST_F(TerminalTaskTest, NoEchoShowsOnlyOutput) {
  Start(false);
  Type("2\n");
  EndInput();
  std::string line;
  Put("      ");
  EXPECT_TRUE(task->ReadTaskLine(line));
  Put("2");
  PutCode(13);
  EXPECT_EQ(Screen(), "2\n");
}

TEST_F(TerminalTaskTest, OutputCapture) {
  Start();
  EXPECT_EQ(task->GetCapturedLength(), -1);
  uint8_t copy[64];
  EXPECT_EQ(task->CopyCapturedOutput(copy), 28);
  task->BeginOutputCapture();
  Put("AB");
  PutCode(13);
  EXPECT_EQ(task->GetCapturedLength(), 3);
  EXPECT_EQ(task->CopyCapturedOutput(copy), 0);
  EXPECT_EQ(copy[2], 13);
  // A system message is shown even while capturing.
  ws->orU16(hdr::kExecFlags, exec::kMessageShown);
  Put("M");
  ws->clearU16(hdr::kExecFlags, exec::kMessageShown);
  task->EndOutputCapture();
  EXPECT_EQ(task->GetCapturedLength(), -1);
  EXPECT_EQ(Screen(), "M");
}

TEST_F(TerminalTaskTest, CaptureGrowsPastItsFirstBuffer) {
  Start();
  task->BeginOutputCapture();
  for (int i = 0; i < 25000; ++i) PutCode(uint8_t(UnicodeToInternalChar('A')));
  EXPECT_EQ(task->GetCapturedLength(), 25000);
}

TEST_F(TerminalTaskTest, InterruptSignalIsAnAttention) {
  Start();
  task->CatchInterruptSignal();
  task->SetTaskInterruptClearing(true);
  EXPECT_EQ(task->PollInterpreter(), 0);
  raise(SIGINT);
  EXPECT_TRUE(task->CheckTaskInterrupt());
  Put("lost");  // output is dropped while an attention waits to be taken
  EXPECT_EQ(task->PollInterpreter(), 1);
  EXPECT_EQ(task->PollInterpreter(), 0);
  // Without clearing, the attention stays until clearing is turned off.
  task->SetTaskInterruptClearing(false);
  raise(SIGINT);
  EXPECT_EQ(task->PollInterpreter(), 1);
  EXPECT_EQ(task->PollInterpreter(), 1);
  task->SetTaskInterruptClearing(false);
  EXPECT_EQ(task->PollInterpreter(), 0);
  EXPECT_EQ(Screen(), "");
}

TEST_F(TerminalTaskTest, OutputReachesTheTerminalWhileTheInterpreterPolls) {
  // Text written during a long computation is shown within the service
  // interval, whenever the polls stand: right after earlier output was
  // served, and again after more output.
  Start();
  auto shown = [&](const std::string& text) {
    std::fflush(output);
    std::rewind(output);
    std::string all;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, output)) > 0) all.append(buffer, n);
    std::fseek(output, 0, SEEK_END);
    return all == text;
  };
  for (const std::string text : {"ABC", "ABCDEF"}) {
    Put(text.substr(text.size() - 3));
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!shown(text) && std::chrono::steady_clock::now() < giveUp)
      for (int i = 0; i < 1000; ++i) EXPECT_EQ(task->PollInterpreter(), 0);
    EXPECT_TRUE(shown(text)) << text;
  }
}

TEST_F(TerminalTaskTest, InterruptedReadReturnsFalse) {
  Start();
  task->CatchInterruptSignal();
  task->SetTaskInterruptClearing(true);
  raise(SIGINT);
  Type("ignored\n");
  std::string line;
  // The attention is already pending: the line counts as interrupted.
  EXPECT_FALSE(task->ReadTaskLine(line));
  EXPECT_TRUE(line.empty());
}

// Ctrl-C while the session waits for a line: the read ends, the pass ends
// quietly and a fresh prompt reads the next line.  The Ctrl-C comes once the
// session waits (one that came while it started would be cleared), the line
// once the fresh prompt waits.
TEST_F(TerminalTaskTest, InterruptAtThePromptGivesAFreshPrompt) {
  Workspace session(size_t(1) << 20, InterpreterVocabulary());
  TerminalOptions options;
  options.inputFd = fds[0];
  options.output = output;
  task = std::make_unique<TerminalTask>(session, options);
  session.services = task.get();
  task->CatchInterruptSignal();
  const pthread_t reader = pthread_self();
  const pid_t readerId = test::ThisThreadId();
  bool waited = false;
  std::thread user([&] {
    const auto shown = [&](const std::string& text) {
      return test::WaitUntil([&] { return test::FileText(fileno(output)) == text; });
    };
    waited = shown("CLEAR WS\n") && test::WaitsForInput(readerId, fds[0]) && pthread_kill(reader, SIGINT) == 0 &&
             shown("CLEAR WS\n      \n") && test::WaitsForInput(readerId, fds[0]);
    Type("\xE2\x8D\x9D after\n");
    EndInput();
  });
  EXPECT_EQ(RunInterpreterTask(session, TaskStartSettings{}), 0);
  user.join();
  EXPECT_TRUE(waited) << "the session never waited at its prompt";
  EXPECT_EQ(Screen(), "CLEAR WS\n      \n      \xE2\x8D\x9D after\n");
  session.services = nullptr;
  task.reset();
}

// Blanks at the end of the buffered text are kept back when the buffer is
// written early, so the line end can still trim them.
TEST_F(TerminalTaskTest, EarlyWritesKeepTrailingBlanksForTheLineEnd) {
  Start();
  Put(std::string(510, 'A') + "    ");
  PutCode(13);
  Put("B  C  ");
  PutCode(13);
  EXPECT_EQ(Screen(), std::string(510, 'A') + "\nB  C\n");
}

// A caret under a very long line comes after a run of blanks far longer than
// the buffer: it is held without being searched again for every blank, and
// still written before the caret or dropped at the line end.
TEST_F(TerminalTaskTest, LongRunsOfBlanksAreHeldOnce) {
  Start();
  const std::string blanks(2000000, ' ');
  Put(blanks + "∧");
  PutCode(13);
  Put(blanks);
  PutCode(13);
  Put("X");
  PutCode(13);
  EXPECT_EQ(Screen(), blanks + "∧\n\nX\n");
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

TEST(FixedClock, OnlyARealMomentIsTaken) {
  struct Case {
    const char* text;
    bool taken;
    ClockReading expected;
  } cases[] = {
      {"2003-03-07T14:05:09", true, {50709000, 2003, 3, 7}},
      {"2003-03-07T14:05:09.250", true, {50709250, 2003, 3, 7}},
      {"2095-12-31T23:59:59.999", true, {86399999, 2095, 12, 31}},
      {"2024-02-29T00:00:00", true, {0, 2024, 2, 29}},
      {"2023-02-29T00:00:00", false, {}},  // no leap year
      {"2100-02-29T00:00:00", false, {}},
      {"2003-13-07T14:05:09", false, {}},
      {"2003-03-07T24:00:00", false, {}},
      {"2003-03-07 14:05:09", false, {}},
      {"2003-03-07T14:05:09.25", false, {}},
      {"2003-3-7T14:05:09", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    ClockReading reading;
    ASSERT_EQ(ParseFixedClock(c.text, reading), c.taken) << c.text;
    if (!c.taken) continue;
    EXPECT_EQ(reading.milliseconds, c.expected.milliseconds) << c.text;
    EXPECT_EQ(reading.year, c.expected.year) << c.text;
    EXPECT_EQ(reading.month, c.expected.month) << c.text;
    EXPECT_EQ(reading.day, c.expected.day) << c.text;
  }
}

}  // namespace
}  // namespace zelk
