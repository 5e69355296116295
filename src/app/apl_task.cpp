// The task base: the task list, waiting and waking, the posted main-thread
// steps that carry no request data of their own, and the stubs of the
// operations a kind must supply.
#include "app/apl_task.h"

#include <algorithm>

#include "app/apl_shell.h"
#include "app/client_gate.h"
#include "app/debugger_stop_text.h"
#include "app/front_end.h"
#include "app/host_call_families.h"
#include "app/reports.h"
#include "app/shell_window.h"
#include "base/error_codes.h"
#include "base/name_text.h"
#include "components/base/mem_ini_file.h"
#include "host/files/hangup_signals.h"
#include "host/settings/preference_file.h"
#include "platform/framework/application.h"

namespace zelk {
namespace {

// Output reaches a window in pieces of at most this many characters.
constexpr size_t kFlushChunk = 1527;

}  // namespace

APLTask::APLTask(FrontEnd& frontEnd, int kind)
    : tasks::Task(frontEnd.scheduler), frontEnd_(frontEnd), kind_(kind) {
  programMenus.SetChangeNotice([this] { ShowProgramMenusOfTask(*this); });
}

APLTask::~APLTask() { Terminate(); }

void APLTask::Run() {
  BeginSession(startsTheApplication ? frontEnd_.settings.block.loadws : std::string());
}

// --- stubs ------------------------------------------------------------------

void APLTask::SetWorkspaceSize(double) { throw UnexpectedCall(); }
double APLTask::GetWorkspaceSize() { throw UnexpectedCall(); }
int APLTask::SubmitLine(std::string_view line, std::string echo) {
  if (line.size() >= kInputLineBytes) return kLineRefused;
  // A line that comes before the wait is kept for it; one that comes while
  // the task is about to wait (a step before its input) too.  One that
  // comes while another is pending waits behind it: none is written over.
  if (wakeUpPending) {
    if (WaitingLines() >= kMostWaitingLines) return kTooManyLines;
    laterLines_.push_back({std::string(line), std::move(echo)});
    return 0;
  }
  inputLine.assign(line);
  pendingEcho = std::move(echo);
  wakeUpPending = true;
  if (waitingForInput) Wake();
  return 0;
}
bool APLTask::WorkspaceHasContents() { throw UnexpectedCall(); }
std::string APLTask::GetWorkspaceName() { throw UnexpectedCall(); }

std::string APLTask::WithoutWorkspaceEnding(std::string name) {
  if (name.size() >= 6 && EqualsIgnoringCase(std::string_view(name).substr(name.size() - 4), ".aws"))
    name.resize(name.size() - 4);
  return name;
}
uint16_t APLTask::GetState() { throw UnexpectedCall(); }
int APLTask::GetPrintWidth() { throw UnexpectedCall(); }
void APLTask::SetPrintWidth(int) { throw UnexpectedCall(); }
int APLTask::GetIndexOrigin() { throw UnexpectedCall(); }
std::string APLTask::GetTimeFormat() { throw UnexpectedCall(); }
void APLTask::SetResumeMode(int mode) { resumeMode = mode; }
bool APLTask::IsSIDamaged() { throw UnexpectedCall(); }
std::optional<std::string> APLTask::GetSIText(int, int, bool) { throw UnexpectedCall(); }
void APLTask::BeginSession(const std::string&) { throw UnexpectedCall(); }
int APLTask::ReadKey() { throw UnexpectedCall(); }
std::string APLTask::GetCurrentLine() { throw UnexpectedCall(); }
uint8_t APLTask::PutChar(uint8_t) { throw UnexpectedCall(); }
void APLTask::PutText(std::string_view) { throw UnexpectedCall(); }
void APLTask::PutString(std::string_view) { throw UnexpectedCall(); }
bool APLTask::ReadLine(std::string&) { throw UnexpectedCall(); }
void APLTask::EndSession() { throw UnexpectedCall(); }
void APLTask::ServiceTick() { throw UnexpectedCall(); }

void APLTask::SessionControl(int code) {
  requestCode = code;
  CallInMainThread(&APLTask::SessionControlInMainThread);
}

void APLTask::SetCursor() { CallInMainThread(&APLTask::SetCursorInMainThread); }

void APLTask::WorkspaceRenamed() {
  if (shell && shell->sessionWindow) CallInMainThread(&APLTask::WorkspaceRenamedInMainThread);
}

int APLTask::CountTasks() { return int(frontEnd_.Tasks().size()); }

// --- waiting and waking ----------------------------------------------------------

void APLTask::WaitForWakeUp() {
  // A resumption for anything else (the end of a posted step) is no
  // wake-up: the task waits on.
  while (!wakeUpPending && !sessionEndingRequested && !interruptPending) Suspend();
}

void APLTask::TakeSubmittedLine() {
  wakeUpPending = false;
  pendingEcho.clear();
  if (laterLines_.empty()) return;
  inputLine = std::move(laterLines_.front().line);
  pendingEcho = std::move(laterLines_.front().echo);
  laterLines_.pop_front();
  wakeUpPending = true;
}

void APLTask::Wake() {
  if (IsSuspended()) Resume();
}

void APLTask::RequestSessionEnd() {
  sessionEndingRequested = true;
  // Whatever the task is doing ends: a box or dialog its step holds open
  // goes (its step then returns), and a line it computes is stopped.
  LApplication::EndModalRunsOf(static_cast<const tasks::Task*>(this));
  if (!IsWaitingForInput()) Interrupt(true);
  Wake();
}

void APLTask::EndProgramWaitsForAnEnding() {
  programWaitEnded = true;
  LApplication::EndModalRunsOf(static_cast<const tasks::Task*>(this));
}

int APLTask::ServeInMainThread(const std::function<int()>& step) {
  constexpr int kStepFailed = 68;
  int code = kStepFailed;
  programWaitEnded = false;
  servingOnMain = true;
  OnMain([&] {
    try {
      code = step();
    } catch (...) {
      // Nothing thrown there crosses back to the task's thread.
      code = kStepFailed;
    }
  });
  servingOnMain = false;
  return programWaitEnded.exchange(false) ? int(errc::kInterrupt) : code;
}

void APLTask::RunPostedStep(const std::function<void()>& step) {
  ClientGate* gate = Gate();
  if (gate == nullptr) return step();
  LWindow::ActingFor acting(gate->Party(), gate->WindowTitleMark());
  step();
}

void APLTask::CallInMainThread(Step step, tasks::StepKind kind) {
  // Already on the main thread (host code run there while the task waits):
  // the step runs at once.  From a task's thread (this one's, or another
  // task acting on this one) the calling task posts it and waits.
  OnMain([this, step] { (this->*step)(); }, kind);
}

int ModalHeldWindows(APLTask& task) {
  // A server session's own window stays the user's, to interrupt or close
  // the session whose program waits.
  return task.Gate() != nullptr ? window_kind::kAny & ~window_kind::kSession : window_kind::kAny;
}

// --- the steps ------------------------------------------------------------------------

void APLTask::AfterInputInMainThread() {
  if (windowing) windowing->NotifyOwnerExecute(lastInputLine);
  if (shell) shell->BroadcastToWindows(window_kind::kAny, session_message::kExecutionStarted);
  // A program's modal window still open keeps the task's other windows
  // disabled while the line runs, and comes to the front again.
  if (windowing && windowing->HasModalWindow()) {
    if (shell) shell->BroadcastToWindows(ModalHeldWindows(*this), session_message::kDisableWindows);
    windowing->RaiseModalWindow();
  }
}

void APLTask::FlushOutputInMainThread() {
  if (!shell || shell->output.empty()) return;
  // A task without a session window (a child started in the background)
  // shows its output nowhere.
  if (!shell->sessionWindow) {
    shell->output.clear();
    return;
  }
  const std::string& text = shell->output;
  for (size_t at = 0; at < text.size(); at += kFlushChunk) {
    const std::string_view chunk = std::string_view(text).substr(at, kFlushChunk);
    if (shell->OutputDropped()) break;
    if (TAPLShellWindow* window = shell->OutputWindow()) {
      // Redirected output (a watch window) goes there and nowhere else.
      window->AppendOutput(chunk);
    } else {
      if (!screenOutputSuppressed) shell->sessionWindow->AppendText(chunk);
      // The hard copy takes the session's output, shown or not.
      PrintSessionCopy(chunk);
    }
  }
  shell->output.clear();
}

void APLTask::SessionControlInMainThread() {
  requestResult = request_result::kDone;
  if (!shell || !shell->sessionWindow || shell->OutputWindow()) return;
  FlushOutputInMainThread();
  if (!shell->sessionWindow) return;
  constexpr int kClearAll = 1;
  // The paper of a printed session turns over with the cleared screen.
  if (requestCode == kClearAll) PrintSessionCopy("\f");
  shell->sessionWindow->SessionControl(requestCode);
}

void APLTask::SetCursorInMainThread() {
  requestResult = request_result::kDone;
  if (!shell || !shell->sessionWindow) return;
  FlushOutputInMainThread();
  if (shell->sessionWindow) shell->sessionWindow->SetSessionCursor(requestColumn, requestLine);
}

void APLTask::WorkspaceRenamedInMainThread() {
  announcedWorkspaceName_ = GetWorkspaceName();
  if (shell) shell->BroadcastToWindows(window_kind::kAny, session_message::kWorkspaceRenamed);
}

void APLTask::PrintSessionCopy(std::string_view hostText) {
  if (sessionPrinting > 0 && frontEnd_.sessionPrinting.print) frontEnd_.sessionPrinting.print(hostText);
}

void APLTask::EditRequestInMainThread() {
  if (!shell || !shell->sessionWindow) {
    requestResult = request_result::kNoSessionWindow;
    return;
  }
  const auto& open = frontEnd_.editRequest;
  requestResult = open ? open(*this, editRequestName, editRequestMode) : kNoEditor;
}

void APLTask::ChartRequestInMainThread() {
  constexpr int kNoMemory = 68, kNoCharts = 24;
  if (!shell || !shell->sessionWindow) {
    requestResult = kNoMemory;
    return;
  }
  const auto& open = frontEnd_.chartRequest;
  requestResult = open ? open(*this) : kNoCharts;
}

void APLTask::StopInMainThread() {
  requestResult = stop_answer::kSuspend;
  FlushOutputInMainThread();
  // A session asked to end stops without a word: the stop is the interrupt
  // that ended its line.  So does every session at an ending of the
  // program, which nobody answers: the save follows the stop.
  if (sessionEndingRequested || hangup::PendingSignal() != 0) return;
  constexpr int kErrorStop = 2;
  if (stopMode == kErrorStop && windowing)
    windowing->NotifyOwnerError(internalStopMessage ? &*internalStopMessage : nullptr);
  AnswerStopInMainThread();
}

void APLTask::AnswerStopInMainThread() {
  requestResult = stop_answer::kSuspend;
  if (sessionEndingRequested) return;
  if (!shell || !shell->sessionWindow) return;
  if (frontEnd_.runtimeMode) {
    const std::string header = DebuggerStopHeader(stopFunction, stopLine);
    // An application has no debugger: the stop is its error, and every
    // session ends.
    frontEnd_.MessageBox(stopMessage ? *stopMessage : header,
                         stopMessage ? "Application error" : "Application error (breakpoint hit)", msgbox::kError);
    for (APLTask* task : frontEnd_.Tasks()) task->sessionEndingRequested = true;
    requestResult = kRuntimeDebuggerStopAnswer;
    return;
  }
  constexpr int kStopMode = 0, kErrorMode = 2;
  constexpr int kNoDebugger = 0, kAskFirst = 2;
  const int action = frontEnd_.settings.block.function_error_action;
  if (stopMode == kErrorMode && action == kNoDebugger) return;
  // A session the user is closing stops without asking him anything: its
  // interrupt was the close's.
  if (sessionEndingRequested) return;
  if (!shell->debuggerWindow && (stopMode == kStopMode || (stopMode == kErrorMode && action == kAskFirst))) {
    // Without a dialog, or one that cannot be made, the stop is reported
    // in the session as a terminal reports it.
    int result = 0;
    if (frontEnd_.stoppedDialog) {
      atStoppedDialog = true;
      struct Down {
        bool& up;
        ~Down() { up = false; }
      } down{atStoppedDialog};
      result = frontEnd_.stoppedDialog(*this, stopFunction, stopLine, stopMessage);
    }
    if (result == 0) return;
    constexpr int kStopWithoutDebugger = 2;
    const int answer = AnswerOfStoppedDialog(result, stopMessage.has_value());
    if (result == kStopWithoutDebugger || answer == stop_answer::kGoOn) {
      requestResult = answer;
      return;
    }
  }
  debuggerPending = true;
  requestResult = stopMessage ? stop_answer::kSuspend : stop_answer::kDebugger;
}

void APLTask::FollowValuesInMainThread() {
  if (!shell || shell->OutputWindow() || shell->OutputDropped()) return;
  // A copy: a window may go while the others are served.
  const std::vector<TAPLShellWindow*> windows = shell->Windows();
  for (TAPLShellWindow* window : windows) {
    if (!shell) return;
    const auto& now = shell->Windows();
    if (std::find(now.begin(), now.end(), window) != now.end()) window->FollowWhileRunning();
  }
}

void APLTask::SessionStartedInMainThread() {
  if (shell) shell->BroadcastToWindows(window_kind::kAny, session_message::kExecutionStarted);
}

void APLTask::BeforeInputInMainThread() {
  BeforeInputSteps();
  // The object that started this task hears last that it waits.
  if (windowing) windowing->NotifyOwnerReady();
}

void APLTask::BeforeInputSteps() {
  ++inputWaits;
  TellLaterWindowingFailures();
  // A window the program made opens before the task waits for a line.
  OpenWIObjectInMainThread();
  // The arrow or watch cursor a program set lasts until it waits for input.
  RestoreProgramCursor(*this);
  if (!shell) return;
  if (debuggerPending) {
    debuggerPending = false;
    if (frontEnd_.showDebugWindow) frontEnd_.showDebugWindow(*shell, stopMode, stopMessage);
  }
  // A name the workspace took without a word (a silent load, the load at
  // start-up) shows in the titles before the task waits.
  if (GetWorkspaceName() != announcedWorkspaceName_) WorkspaceRenamedInMainThread();
  shell->BroadcastToWindows(window_kind::kAny, session_message::kAwaitingInput);
  TAPLShellWindow* session = shell->sessionWindow;
  if (!session) return;
  if (!pendingEcho.empty()) {
    session->ShowSubmittedLine(pendingEcho);
    pendingEcho.clear();
  } else if (answerLinePending) {
    answerLinePending = false;
    session->StartAnswerLine();
  } else if (!wakeUpPending) {
    // Keys typed ahead wait while a line given before them is pending.
    session->InputAwaited();
  }
}

void APLTask::TeardownInMainThread() {
  // The object that started this task hears of its end and forgets it.
  if (windowing) windowing->NotifyOwnerClosed();
  if (shell) {
    // Every window of the task closes before its shell goes.
    while (TAPLShellWindow* window = shell->FirstWindow(window_kind::kAny)) {
      shell->RemoveWindow(window);
      if (shell->sessionWindow == window) shell->sessionWindow = nullptr;
      delete window;
    }
    frontEnd_.DeleteShell(shell);
    shell = nullptr;
  }
  frontEnd_.UnlinkTask(this);
  if (frontEnd_.Tasks().empty()) LastTaskEnded(frontEnd_);
}

void APLTask::ReleaseLevelHoldsOnMain(std::vector<uint64_t>& released, bool atInputWait) {
  if (released.empty() || !windowing) return;
  OnMain([this, &released, atInputWait] {
    if (!windowing || !windowing->ReleaseModalHolds(released) || !atInputWait) return;
    LWindow* active = LWindow::ActiveWindow();
    if (shell && shell->sessionWindow && (active == nullptr || !dynamic_cast<TAPLShellWindow*>(active)))
      shell->sessionWindow->Select();
  });
}

}  // namespace zelk
