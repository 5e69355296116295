// The shell's window list and output window, the local task's output line
// buffer and its flushing in pieces, its workspace block (the back-off,
// resizes that keep the old block), output capture, input lines, function
// keys and the out-of-memory report.  The task's thread is not started:
// called on the main thread, the output operations flush at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task_local.h"
#include "app/front_end.h"
#include "app/reports.h"
#include "app/shell_window.h"
#include "base/charset.h"
#include "base/unicode_map.h"
#include "components/base/mem_ini_file.h"
#include "components/base/text_clipboard.h"
#include "components/window_test_support.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "host/files/hangup_signals.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/engine/workspace_startup.h"
#include "support/temporary_folder.h"

namespace zelk {
namespace {

// A window that records what reaches it.
class RecordingWindow : public TAPLShellWindow {
 public:
  RecordingWindow(int kind, std::vector<std::string>* log = nullptr, std::string name = {})
      : TAPLShellWindow(kind), log_(log), name_(std::move(name)) {}
  void HandleSessionMessage(int message, intptr_t, intptr_t) override {
    if (log_) log_->push_back(name_ + " " + std::to_string(message));
    if (closeOnMessage) delete this;
  }
  void AppendText(std::string_view text) override { chunks.emplace_back(text); }
  void AppendOutput(std::string_view text) override { output.emplace_back(text); }
  int SessionControl(int code) override {
    codes.push_back(code);
    return 0;
  }
  int32_t TextWidthInCharacters() const override { return width; }
  std::string ShownName() const override { return name_; }
  std::vector<std::string> chunks, output;
  std::vector<int> codes;
  int32_t width = 80;
  bool closeOnMessage = false;

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::StartHeadlessWindows(); }
  APLTaskLocal& MakeTask() {
    auto& task = static_cast<APLTaskLocal&>(frontEnd.AddTask(std::make_unique<APLTaskLocal>(frontEnd)));
    frontEnd.AddShell(std::make_unique<APLShell>(frontEnd, task));
    return task;
  }
  RecordingWindow* AddWindow(APLShell& shell, int kind, std::string name = {}) {
    auto* window = new RecordingWindow(kind, &log, std::move(name));
    shell.AddWindow(window);
    return window;
  }
  FrontEnd frontEnd;
  std::vector<std::string> log;
};

TEST_F(ShellTest, TheWindowList) {
  APLTaskLocal& task = MakeTask();
  APLShell& shell = *task.shell;
  RecordingWindow* a = AddWindow(shell, window_kind::kSession, "a");
  RecordingWindow* b = AddWindow(shell, window_kind::kFunctionEditor, "b");
  RecordingWindow* c = AddWindow(shell, window_kind::kWatch, "c");
  shell.AddWindow(b);  // twice: one entry
  EXPECT_EQ(shell.Windows(), (std::vector<TAPLShellWindow*>{a, b, c}));
  EXPECT_EQ(b->shell, &shell);
  EXPECT_EQ(b->task, &task);
  EXPECT_EQ(shell.FirstWindow(window_kind::kAny), a);
  EXPECT_EQ(shell.NextWindow(window_kind::kAny), b);
  EXPECT_EQ(shell.FirstWindow(window_kind::kWatch), c);
  EXPECT_EQ(shell.NextWindow(window_kind::kWatch), nullptr);

  // Every window hears a broadcast to any kind, even when one closes itself.
  b->closeOnMessage = true;
  shell.BroadcastToWindows(window_kind::kAny, session_message::kExecutionStarted);
  EXPECT_EQ(log, (std::vector<std::string>{"a 202", "b 202", "c 202"}));
  EXPECT_EQ(shell.Windows(), (std::vector<TAPLShellWindow*>{a, c}));
  log.clear();
  shell.BroadcastToWindows(window_kind::kWatch, session_message::kAwaitingInput);
  EXPECT_EQ(log, (std::vector<std::string>{"c 203"}));

  // A window not in the list only loses its shell.
  RecordingWindow stray(window_kind::kDisplay);
  stray.shell = &shell;
  shell.RemoveWindow(&stray);
  EXPECT_EQ(stray.shell, nullptr);
  EXPECT_EQ(shell.Windows().size(), 2u);
}

TEST_F(ShellTest, FindingAnEditorByNameAnswersTheWindowOfAnyShell) {
  APLTaskLocal& first = MakeTask();
  APLTaskLocal& second = MakeTask();
  AddWindow(*first.shell, window_kind::kSession, "S");
  AddWindow(*first.shell, window_kind::kDisplay, "F");  // not an editor
  AddWindow(*second.shell, window_kind::kSession, "S2");
  RecordingWindow* editor = AddWindow(*second.shell, window_kind::kVariableEditor, "F");
  EXPECT_EQ(first.shell->FindWindowByName("F"), nullptr);
  EXPECT_EQ(second.shell->FindWindowByName("F"), editor);
  EXPECT_EQ(second.shell->FindWindowByName("f"), nullptr);
  EXPECT_EQ(first.shell->FindWindowByName("S"), nullptr);
}

TEST_F(ShellTest, SelectingAcrossShells) {
  APLTaskLocal& first = MakeTask();
  APLTaskLocal& second = MakeTask();
  RecordingWindow* a = AddWindow(*first.shell, window_kind::kSession);
  RecordingWindow* b = AddWindow(*first.shell, window_kind::kFunctionEditor);
  RecordingWindow* c = AddWindow(*second.shell, window_kind::kSession);
  SelectSessionWindow(frontEnd, 2, nullptr);
  EXPECT_TRUE(c->IsVisible());
  EXPECT_FALSE(a->IsVisible());
  // After the last window of the last shell comes the first shell's first.
  SelectSessionWindow(frontEnd, -1, c);
  EXPECT_TRUE(a->IsVisible());
  SelectSessionWindow(frontEnd, -1, a);
  EXPECT_TRUE(b->IsVisible());
  // A collapsed window is un-collapsed before it comes to the front.
  b->SetCollapsed(true);
  SelectSessionWindow(frontEnd, 1, nullptr);
  EXPECT_FALSE(b->IsCollapsed());
  SelectSessionWindow(frontEnd, 9, nullptr);  // beyond the last: nothing
}

TEST_F(ShellTest, RedirectedOutputTakesTheWindowsWidthWithinQuadPwsRange) {
  APLTaskLocal& task = MakeTask();
  task.SetWorkspaceSize(1 << 20);
  APLShell& shell = *task.shell;
  task.SetPrintWidth(100);
  RecordingWindow* watch = AddWindow(shell, window_kind::kWatch);
  // 400 pixels of 8-pixel characters: 50 characters, less one.
  watch->width = 50;
  shell.SetOutputWindow(watch);
  EXPECT_EQ(task.GetPrintWidth(), 49);
  watch->width = 10;  // far too narrow: ⎕PW's least
  shell.SetOutputWindow(nullptr);
  shell.SetOutputWindow(watch);
  EXPECT_EQ(task.GetPrintWidth(), 40);
  RecordingWindow* wide = AddWindow(shell, window_kind::kWatch);
  wide->width = 5000;  // far too wide: ⎕PW's most
  shell.SetOutputWindow(wide);
  EXPECT_EQ(task.GetPrintWidth(), 390);
  // Back to the session: the width saved before the first redirection.
  shell.SetOutputWindow(nullptr);
  EXPECT_EQ(task.GetPrintWidth(), 100);
  // A watch window going while it receives output: the output is dropped.
  shell.SetOutputWindow(watch);
  delete watch;
  EXPECT_TRUE(shell.OutputDropped());
  EXPECT_EQ(shell.OutputWindow(), nullptr);
}

class TaskOutputTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    task = &MakeTask();
    task->SetWorkspaceSize(1 << 20);
    session = AddWindow(*task->shell, window_kind::kSession);
    task->shell->sessionWindow = session;
  }
  // Host text, its letters and signs turned into internal codes (blanks
  // and control codes are the same in both).
  void Put(const std::string& text) {
    for (char c : text) task->PutChar(uint8_t(c) > 32 && uint8_t(c) < 128 ? HostToInternalChar(uint8_t(c)) : uint8_t(c));
  }
  APLTaskLocal* task = nullptr;
  RecordingWindow* session = nullptr;
};

TEST_F(TaskOutputTest, TheLineBuffer) {
  // A line end removes the blanks before it; control characters show as
  // blanks.
  Put(std::string("A   ") + char(ch::kNewline));
  EXPECT_EQ(task->shell->output, "A\r");
  task->shell->output.clear();
  Put(std::string("B") + char(1) + "C");
  EXPECT_EQ(task->shell->output, "B C");
  task->shell->output.clear();
  // The 513th character flushes the 512 before it as one piece.
  Put(std::string(512, 'x'));
  EXPECT_TRUE(session->chunks.empty());
  Put("y");
  ASSERT_EQ(session->chunks.size(), 1u);
  EXPECT_EQ(session->chunks[0], std::string(512, 'x'));
  EXPECT_EQ(task->shell->output, "y");
  // Line feed, backspace and the bell are session controls.
  for (uint8_t c : {ch::kLineFeed, UnicodeToInternalChar(8), uint8_t(135)}) task->PutChar(c);
  EXPECT_EQ(session->codes, (std::vector<int>{5, 6, 35}));
}

TEST_F(TaskOutputTest, ATickKeepsBackTheBlanksALineEndMayStillTrim) {
  // A tick in the middle of a line shows what is there but the blanks at
  // its end: the line end that follows drops them, and the session must
  // not have shown them already.
  Put("a  ");
  task->ServiceTick();
  ASSERT_EQ(session->chunks, (std::vector<std::string>{"a"}));
  EXPECT_EQ(task->shell->output, "  ");
  Put(std::string(1, char(ch::kNewline)));
  task->ServiceTick();
  EXPECT_EQ(session->chunks, (std::vector<std::string>{"a", "\r"}));
  // Blanks that something follows are shown with it.
  Put("  b ");
  task->ServiceTick();
  EXPECT_EQ(session->chunks.back(), "  b");
  Put("c");
  task->Flush();
  EXPECT_EQ(session->chunks.back(), " c");
  EXPECT_TRUE(task->shell->output.empty());
  // A full buffer ending in blanks waits for what follows them.
  const size_t shown = session->chunks.size();
  Put(std::string(510, 'x') + "   ");
  EXPECT_EQ(session->chunks.size(), shown);
  Put(std::string(1, char(ch::kNewline)));
  EXPECT_EQ(session->chunks.size(), shown);
  EXPECT_EQ(task->shell->output, std::string(510, 'x') + "\r");
}

TEST_F(TaskOutputTest, FlushingDeliversPiecesOfAtMost1527Characters) {
  task->shell->output = std::string(4000, 'z');
  task->FlushOutputInMainThread();
  ASSERT_EQ(session->chunks.size(), 3u);
  EXPECT_EQ(session->chunks[0].size(), 1527u);
  EXPECT_EQ(session->chunks[1].size(), 1527u);
  EXPECT_EQ(session->chunks[2].size(), 946u);
  EXPECT_TRUE(task->shell->output.empty());
  // Output that is dropped is still emptied from the buffer.
  task->shell->DropOutput();
  task->shell->output = "gone";
  task->FlushOutputInMainThread();
  EXPECT_EQ(session->chunks.size(), 3u);
  EXPECT_TRUE(task->shell->output.empty());
  // Redirected output goes to its window only.
  RecordingWindow* watch = AddWindow(*task->shell, window_kind::kWatch);
  task->shell->SetOutputWindow(watch);
  task->shell->output = "watched";
  task->FlushOutputInMainThread();
  EXPECT_EQ(watch->output, (std::vector<std::string>{"watched"}));
  EXPECT_EQ(session->chunks.size(), 3u);
  // Without a session window a flush forgets the output.
  task->shell->sessionWindow = nullptr;
  task->shell->output = "nowhere";
  task->Flush();
  EXPECT_TRUE(task->shell->output.empty());
}

TEST_F(TaskOutputTest, HostStringsAndTheirLineEnds) {
  task->PutString("ab\r\ncd\ne");
  EXPECT_EQ(task->shell->output, "ab\rcd\re");
  EXPECT_EQ(task->GetWorkspace()->u16(hdr::kOutputColumn), 1);
}

TEST_F(TaskOutputTest, InputLinesAreRefusedWholeWhenTooLong) {
  EXPECT_EQ(task->SubmitLine(std::string(2047, 'a')), 0);
  EXPECT_TRUE(task->wakeUpPending);
  EXPECT_EQ(task->inputLine.size(), 2047u);
  EXPECT_EQ(task->SubmitLine(std::string(2048, 'b')), APLTask::kLineRefused);
  EXPECT_EQ(task->inputLine, std::string(2047, 'a'));
}

// --- the workspace block ----------------------------------------------------------------

TEST_F(ShellTest, TheWorkspaceBlockBacksOffUntilTheSystemGivesOne) {
  APLTaskLocal& task = MakeTask();
  // 10 MB available: 20,971,520 bytes are tried, then 15,728,640,
  // 11,796,480 and 8,847,360, each with the block's overhead.
  task.allocationLimit = 10 * 1024 * 1024;
  task.SetWorkspaceSize(20971520);
  EXPECT_EQ(task.GetWorkspaceSize(), 8847360.0);
  EXPECT_EQ(task.GetWorkspace()->size(), 8847360u);
  task.SetWorkspaceSize(1 << 20);  // once only
  EXPECT_EQ(task.GetWorkspaceSize(), 8847360.0);

  APLTaskLocal& tiny = MakeTask();
  tiny.SetWorkspaceSize(51200);
  EXPECT_EQ(tiny.GetWorkspaceSize(), 0.0);
  EXPECT_EQ(tiny.GetWorkspace(), nullptr);
}

TEST_F(ShellTest, AResizeMakesTheNewBlockFirstAndKeepsTheOldWithoutOne) {
  APLTaskLocal& task = MakeTask();
  task.SetWorkspaceSize(1 << 20);
  // At least 204,800 bytes; allocated and recorded with the same overhead,
  // so the size answered is the workspace's own.
  std::unique_ptr<Workspace> block = task.ResizeWorkspace(100 * 1024);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->size(), 204800u);
  EXPECT_EQ(task.GetWorkspaceSize(), 204800.0);
  block = task.ResizeWorkspace(3 * 1024 * 1024);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->size(), 3u * 1024 * 1024);
  // Nothing to be had: no block, the old account stays (the CLEAR then
  // answers WS FULL and keeps the workspace).
  task.allocationLimit = 40 * 1024;
  EXPECT_EQ(task.ResizeWorkspace(3 * 1024 * 1024), nullptr);
  EXPECT_EQ(task.GetWorkspaceSize(), double(3 * 1024 * 1024));
  EXPECT_NE(task.GetWorkspace(), nullptr);
}

// --- capture ---------------------------------------------------------------------------

TEST_F(TaskOutputTest, ACaptureThatCannotGrowRaisesWsFull) {
  Workspace& ws = *task->GetWorkspace();
  BuildClearWorkspace(ws);
  task->SetPrintWidth(80);  // the WS FULL report is printed
  task->BeginOutputCapture();
  // Outside the task's own thread nothing reaches the capture.
  task->WriteSessionChar('a');
  EXPECT_EQ(task->GetCapturedLength(), 0);
  // 25,000 bytes: the buffer grows from 10,000 to 20,000 to 40,000.
  task->captureLimit = 40000;
  for (int i = 0; i < 25000; ++i) task->CaptureByte('x');
  EXPECT_EQ(task->GetCapturedLength(), 25000);
  std::vector<uint8_t> copy(25000);
  EXPECT_EQ(task->CopyCapturedOutput(copy.data()), 0);
  EXPECT_EQ(copy.back(), 'x');
  // Beyond 40,000 it cannot grow: WS FULL, the capture failed, nothing
  // dropped silently.
  bool raised = false;
  try {
    for (int i = 0; i < 20000; ++i) task->CaptureByte('y');
  } catch (const RecoveryJump&) {
    raised = true;
  }
  EXPECT_TRUE(raised);
  EXPECT_TRUE(task->CaptureFailed());
  EXPECT_EQ(ws.u16(hdr::kErrorClass), 1);
  EXPECT_EQ(ws.u16(hdr::kErrorSubcode), 3);
  EXPECT_EQ(task->GetCapturedLength(), -1);
  uint8_t sink = 0;
  EXPECT_EQ(task->CopyCapturedOutput(&sink), 28);
}

// --- function keys and reports ---------------------------------------------------------

TEST_F(TaskOutputTest, FunctionKeys) {
  uint8_t array[64] = {};
  ASSERT_EQ(XArrayMakeString(array, "Hello", sizeof array), 0);
  std::string reason;
  EXPECT_EQ(task->SetFunctionKey(20, array, sizeof array, reason), 0);
  EXPECT_EQ(frontEnd.functionKeys[19], "Hello");
  EXPECT_EQ(task->SetFunctionKey(46, array, sizeof array, reason), 12);
  EXPECT_EQ(task->SetFunctionKey(0, array, sizeof array, reason), 12);
  uint8_t number[16] = {};
  XArrayMakeInt(number, 5);
  EXPECT_EQ(task->SetFunctionKey(1, number, sizeof number, reason), 12);
}

TEST(Reports, OutOfMemoryBySeverity) {
  FrontEnd frontEnd;
  std::vector<std::string> boxes;
  int exits = 0;
  frontEnd.messageBox = [&](const std::string& text, const std::string& caption, int flags) {
    boxes.push_back(caption + "|" + text + "|" + std::to_string(flags));
    return 1;
  };
  frontEnd.exitProcess = [&](int status) {
    ++exits;
    throw ProcessExit{status};
  };
  // No shell yet: the process ends at once, without a message.
  EXPECT_THROW(ReportOutOfMemory(frontEnd, "x", severity::kReport), ProcessExit);
  EXPECT_TRUE(boxes.empty());
  auto& task = frontEnd.AddTask(std::make_unique<APLTaskLocal>(frontEnd));
  frontEnd.AddShell(std::make_unique<APLShell>(frontEnd, task));
  EXPECT_EQ(ReportOutOfMemory(frontEnd, "Can't create debug window", severity::kReport), 1);
  EXPECT_THROW(ReportOutOfMemory(frontEnd, "tie blocks", severity::kThrow), OutOfMemoryReport);
  EXPECT_THROW(ReportOutOfMemory(frontEnd, "Cannot create help object", severity::kFatal), ProcessExit);
  EXPECT_EQ(boxes, (std::vector<std::string>{
                       "ZELK Error|Out of memory - Can't create debug window|65",
                       "ZELK Error|Out of memory - tie blocks|65",
                       "ZELK Error|Out of memory - Cannot create help object|65"}));
  EXPECT_EQ(exits, 2);
}

// Settings changed in the session that cannot be kept are told with the
// cause, in the log and in a box.
TEST(Reports, APreferenceFileThatCannotBeWrittenIsReportedWithItsCause) {
  test::TemporaryFolder home;
  FrontEnd frontEnd;
  frontEnd.settings = Settings(home.Folders());
  LoadDefaultSettings(frontEnd.settings);
  frontEnd.settings.preferenceFilePath = home / "no/such/folder/ZELK Preferences";
  frontEnd.settings.block.debug = !frontEnd.settings.asLoaded.debug;
  std::vector<std::string> boxes, logs;
  frontEnd.messageBox = [&](const std::string& text, const std::string&, int) {
    boxes.push_back(text);
    return 1;
  };
  frontEnd.log = [&](const std::string& line) { logs.push_back(line); };
  LastTaskEnded(frontEnd);
  EXPECT_EQ(boxes, std::vector<std::string>{"Could not write " + (home / "no/such/folder/ZELK Preferences") +
                                            ": No such file or directory"});
  EXPECT_EQ(logs, boxes);
}

TEST(Reports, AnIniFileThatCannotBeWrittenIsReported) {
  test::TemporaryFolder home;
  FrontEnd frontEnd;
  frontEnd.settings = Settings(home.Folders());
  std::vector<std::string> boxes, logs;
  frontEnd.messageBox = [&](const std::string& text, const std::string&, int) {
    boxes.push_back(text);
    return 1;
  };
  frontEnd.log = [&](const std::string& line) { logs.push_back(line); };
  frontEnd.desktopIni = std::make_unique<TMemIniFile>(AnsiString((home / "no/such/folder/Desktop").c_str()));
  frontEnd.desktopIni->WriteString("Window", "Left", "10");
  frontEnd.otherIni = std::make_unique<TMemIniFile>(AnsiString((home / "Other").c_str()));
  frontEnd.otherIni->WriteString("Recent", "1", "WS");
  LastTaskEnded(frontEnd);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Could not write " + (home / "no/such/folder/Desktop"), 0), 0u) << boxes[0];
  EXPECT_EQ(logs, boxes);
  EXPECT_EQ(frontEnd.desktopIni, nullptr);
  EXPECT_EQ(frontEnd.otherIni, nullptr);
}

// At an ending of the program nobody answers a box: a failure to keep the
// settings, or any other box asked for meanwhile, is told on standard
// error (the log) once, and the box is answered as its close box would
// answer it.  The ending's note is the process's: the case runs in a child
// process, which tells its findings through a pipe.
TEST(Reports, AtAnEndingNoBoxHoldsTheProgram) {
  test::TemporaryFolder home;
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeEnds[0]);
    hangup::Note(SIGTERM);
    FrontEnd frontEnd;
    frontEnd.settings = Settings(home.Folders());
    LoadDefaultSettings(frontEnd.settings);
    frontEnd.settings.preferenceFilePath = home / "no/such/folder/ZELK Preferences";
    frontEnd.settings.block.debug = !frontEnd.settings.asLoaded.debug;
    frontEnd.desktopIni = std::make_unique<TMemIniFile>(AnsiString((home / "no/such/folder/Desktop").c_str()));
    frontEnd.desktopIni->WriteString("Window", "Left", "10");
    std::string found;
    frontEnd.messageBox = [&](const std::string& text, const std::string&, int) {
      found += "box: " + text + "\n";
      return msgbox::kAnswerYes;
    };
    frontEnd.log = [&](const std::string& line) { found += "log: " + line + "\n"; };
    LastTaskEnded(frontEnd);
    std::string answers = "answers:";
    for (const int flags : {msgbox::kError, msgbox::kWarning, msgbox::kYesNo, msgbox::kYesNoCancel | 128})
      answers += " " + std::to_string(frontEnd.MessageBox("Save?", kWarningCaption, flags));
    found += answers + "\n";
    const ssize_t written = write(pipeEnds[1], found.data(), found.size());
    _exit(written == ssize_t(found.size()) ? 0 : 1);
  }
  close(pipeEnds[1]);
  std::string found;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) found.append(buffer, size_t(n));
  close(pipeEnds[0]);
  int status = -1;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << found;
  const std::string preferences = "log: Could not write " + (home / "no/such/folder/ZELK Preferences") +
                                  ": No such file or directory\n";
  const std::string desktop = "log: Could not write " + (home / "no/such/folder/Desktop") + ": ";
  EXPECT_EQ(found.find("box: "), std::string::npos) << found;
  EXPECT_EQ(found.rfind(preferences + desktop, 0), 0u) << found;
  size_t logged = 0;
  for (size_t at = found.find("log: "); at != std::string::npos; at = found.find("log: ", at + 1)) ++logged;
  EXPECT_EQ(logged, 6u) << found;
  EXPECT_NE(found.find("log: ZELK Warning: Save?\n"), std::string::npos) << found;
  EXPECT_NE(found.find("answers: 1 2 7 2\n"), std::string::npos) << found;
}

// A title naming a file by its path keeps the file's name whole: a path
// too long for the title loses its first folders, behind an ellipsis.
TEST(ShellWindowTitles, APathShowsItsEndWithTheFileNameWhole) {
  const uint8_t ellipsis = HostCharacterOfUnicode(0x2026);
  const std::string mark = ellipsis != 0 ? std::string(1, char(ellipsis)) : "...";
  const std::string deep = "/tmp/s8/" + std::string(30, 'f') + "/home/zelk_keyboard_std.mk";
  const std::string longName = "/tmp/" + std::string(60, 'n') + ".mk";
  const struct {
    std::string path, title;
  } cases[] = {
      {"/home/ann/keymaps/mine.mkm", "/home/ann/keymaps/mine.mkm"},
      {deep, mark + "/home/zelk_keyboard_std.mk"},
      {longName, mark + longName.substr(longName.size() - (TAPLShellWindow::kTitleLength - mark.size()))},
      {std::string("/a/b\0c", 6), "/a/b"},
  };
  for (const auto& c : cases) {
    const std::string title = TAPLShellWindow::PathTitle(c.path);
    EXPECT_EQ(title, c.title) << c.path;
    EXPECT_LE(title.size(), TAPLShellWindow::kTitleLength);
  }
}

}  // namespace
}  // namespace zelk
