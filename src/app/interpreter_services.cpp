// The services the interpreter calls on its local task: session characters
// and output, reading lines and keys, output capture, the attention poll
// (which also flushes or yields now and then), pauses, function keys and
// the session window's geometry.  Called on the main thread (host code run
// there while the task waits) they answer neutrally and do nothing.
#include <algorithm>
#include <chrono>

#include "app/apl_shell.h"
#include "app/apl_task_local.h"
#include "app/chartable_arrays.h"
#include "app/debugger_stop_text.h"
#include "app/front_end.h"
#include "app/shell_window.h"
#include "base/charset.h"
#include "host/files/hangup_signals.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "host/exchange/host_text.h"
#include "host/settings/function_key_texts.h"
#include "interpreter/commands/state_indicator_display.h"
#include "interpreter/commands/workspace_queries.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/error_processing.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"

namespace zelk {
namespace {

constexpr int kNoCaptureCode = 28;  // VALUE ERROR: no capture active
// The clock is read at every 64th poll: the executor polls at every token.
constexpr uint32_t kPollsPerClockReading = 64;

uint64_t SteadyMilliseconds() {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

// --- output ---------------------------------------------------------------------

void APLTaskLocal::WriteSessionChar(uint8_t ch) {
  if (!OnOwnThread() || !workspace_) return;
  if (interruptClearsOnPoll && interruptPending) return;
  if (capturing_ && !SystemMessageShowing(*workspace_)) {
    CaptureByte(ch);
    return;
  }
  PutChar(ch);
}

void APLTaskLocal::WriteSessionOutput(const uint8_t* text, uint32_t length) {
  if (!OnOwnThread()) return;
  if (interruptClearsOnPoll) {
    if (sessionEndingRequested) throw zelk::EndSession{};
    if (interruptPending) return;
  }
  for (uint32_t i = 0; i < length; ++i) WriteSessionChar(text[i]);
}

void APLTaskLocal::WriteSessionTextAtCursor(const uint8_t* text, uint32_t length) {
  if (!OnOwnThread() || !workspace_) return;
  if (interruptClearsOnPoll && interruptPending) return;
  // A capture (execute to text) takes the characters as output.
  if (capturing_ && !SystemMessageShowing(*workspace_)) {
    for (uint32_t i = 0; i < length; ++i) CaptureByte(text[i]);
    return;
  }
  PutText(std::string_view(reinterpret_cast<const char*>(text), length));
  // The interpreter's output column follows, as after output: the prompt
  // that follows starts a line of its own.
  for (uint32_t i = 0; i < length; ++i) KeepSessionColumn(*workspace_, text[i]);
}

void APLTaskLocal::FlushTaskOutput() {
  if (OnOwnThread()) Flush();
}

// --- input ------------------------------------------------------------------------

bool APLTaskLocal::ReadTaskLine(std::string& line) {
  Flush();
  const bool whole = ReadLine(line);
  if (workspace_) {
    StartSessionColumn(*workspace_);
    // A line the debugger submitted to step runs with the step flag: the
    // interpreter then reports each line it reaches.
    constexpr uint8_t kStepBeforeNextLine = 0x01;
    if (whole) workspace_->setU8(hdr::kStepFlags, resumeMode != 0 ? kStepBeforeNextLine : 0);
  }
  return whole;
}

int APLTaskLocal::ReadTaskKey() { return OnOwnThread() ? ReadKey() : 3; }

std::string APLTaskLocal::GetTaskCurrentLine() {
  return OnOwnThread() ? GetCurrentLine() : std::string();
}

// --- capture -------------------------------------------------------------------------

void APLTaskLocal::BeginOutputCapture() {
  capture_ = std::vector<uint8_t>();
  captureFailed_ = false;
  try {
    capture_.reserve(kCaptureStart);
  } catch (const std::bad_alloc&) {
    captureFailed_ = true;
    capturing_ = false;
    if (workspace_) RaiseWsFull(*workspace_);
    return;
  }
  capturing_ = true;
}

void APLTaskLocal::CaptureByte(uint8_t b) {
  if (!capturing_) return;
  if (capture_.size() == capture_.capacity()) {
    // Doubling: 10,000, 20,000, 40,000 ... bytes.  A capture that cannot
    // grow is marked failed and raises WS FULL: nothing is dropped silently.
    const size_t grown = capture_.capacity() * 2;
    bool grew = captureLimit == 0 || grown <= captureLimit;
    if (grew) {
      try {
        capture_.reserve(grown);
      } catch (const std::bad_alloc&) {
        grew = false;
      }
    }
    if (!grew) {
      captureFailed_ = true;
      capturing_ = false;
      capture_ = std::vector<uint8_t>();
      if (workspace_) RaiseWsFull(*workspace_);
      return;
    }
  }
  capture_.push_back(b);
}

void APLTaskLocal::EndOutputCapture() {
  capture_ = std::vector<uint8_t>();
  capturing_ = false;
}

int64_t APLTaskLocal::GetCapturedLength() { return capturing_ ? int64_t(capture_.size()) : -1; }

int APLTaskLocal::CopyCapturedOutput(uint8_t* destination) {
  if (!capturing_) return kNoCaptureCode;
  std::copy(capture_.begin(), capture_.end(), destination);
  return 0;
}

// --- attentions -----------------------------------------------------------------------

bool APLTaskLocal::SessionEnding() { return hangup::PendingSignal() != 0; }

int APLTaskLocal::PollInterpreter() {
  if (!OnOwnThread()) return 0;
  // A session asked to end (its object deleted, its window closed) ends
  // here, whatever its line is doing.
  if (sessionEndingRequested) throw zelk::EndSession{};
  if (++pollCount_ % kPollsPerClockReading == 0) {
    const uint64_t now = SteadyMilliseconds();
    // Outside the window (or with a clock gone back) the task shows its
    // output (as a tick does: blanks a line end may still drop wait) or
    // lets the others run: at most once per service interval.
    if (now > nextService_ || now < lastService_) {
      ServiceTick();
      lastService_ = SteadyMilliseconds();
      nextService_ = lastService_ + kServiceIntervalMs;
    }
  }
  if (!interruptPending) return 0;
  if (!interruptClearsOnPoll) return 1;
  Flush();
  screenOutputSuppressed = false;
  interruptPending = false;
  return 1;
}

void APLTaskLocal::SetTaskInterruptClearing(bool clear) {
  interruptClearsOnPoll = clear;
  if (!clear) Interrupt(false);
}

bool APLTaskLocal::CheckTaskInterrupt() {
  if (!OnOwnThread()) return false;
  if (sessionEndingRequested) throw zelk::EndSession{};
  return interruptPending;
}

// --- waiting ------------------------------------------------------------------------

uint32_t APLTaskLocal::PauseTask(uint32_t milliseconds) {
  const uint32_t pause = std::min(milliseconds, kLongestPause);
  if (!OnOwnThread()) return pause;
  Flush();
  FollowWatchedValues();
  Sleep(pause);
  return pause;
}

void APLTaskLocal::FollowWatchedValues() {
  // Not while a watch expression is itself evaluated (its output goes to a
  // window), and a few times a second at most: a loop of short pauses
  // would otherwise spend its time on the windows.
  if (!shell || !shell->firstWatchWindow || shell->OutputWindow() || shell->OutputDropped()) return;
  const uint64_t now = SteadyMilliseconds();
  if (lastFollowedValues_ != 0 && now - lastFollowedValues_ < kFollowValuesIntervalMs) return;
  lastFollowedValues_ = now;
  // The windows show the values anew and nothing more: the step is made
  // while a menu is held open too, so that the pause is no longer for it.
  CallInMainThread(&APLTask::FollowValuesInMainThread, tasks::StepKind::kOutput);
}

void APLTaskLocal::SleepTask(uint32_t milliseconds) {
  if (!OnOwnThread()) return;
  Flush();
  Sleep(milliseconds);
}

// --- the editor ----------------------------------------------------------------------

int APLTaskLocal::TaskEditRequest(const std::string& name, int mode, int afterError) {
  (void)mode;
  editRequestName.clear();
  for (char c : name) editRequestName += char(InternalToHostChar(uint8_t(c)));
  // After an error the interpreter goes on at once; otherwise it waits for
  // the editor to close.
  editRequestMode = afterError;
  requestResult = 0;
  // An editor the program waits for is its modal run: one an ending
  // closes leaves the program at the request, as for any box.
  return ServeInMainThread([this] {
    EditRequestInMainThread();
    return requestResult;
  });
}

// --- charts ----------------------------------------------------------------------------

int APLTaskLocal::TaskChartRequest(const uint8_t* data, uint64_t bytes, const uint8_t* description,
                                   uint64_t descriptionBytes, const std::string& internalName) {
  std::string title;
  for (char c : internalName) title += char(InternalToHostChar(uint8_t(c)));
  return OpenChart(data, bytes, description, descriptionBytes, title);
}

// --- the debugger ----------------------------------------------------------------------

int APLTaskLocal::TaskDebuggerLine(uint32_t function, uint32_t line, uint32_t third, uint32_t fourth) {
  if (!OnOwnThread() || !workspace_) return stop_answer::kSuspend;
  if (shell && shell->OutputWindow()) return stop_answer::kSuspend;
  Workspace& ws = *workspace_;
  constexpr uint32_t kSteppedLine = 1;
  const uint32_t stackPointer = StackPointer(ws);
  if (third == kSteppedLine && SteppingPassesLine(resumeMode, stackPointer, lastStopStackPointer))
    return stop_answer::kGoOn;
  lastStopStackPointer = stackPointer;
  stopMode = int(third);
  stopLine = int32_t(line);
  stopFunction.clear();
  const int pair = GetFrontEnd().settings.translationPair;
  const uint32_t token = function / 8;
  if (token != 0) {
    SymbolNameText(ws, token);
    const uint16_t length = ws.u16(hdr::kNumberTextLength);
    for (uint16_t i = 0; i < length; ++i)
      stopFunction += char(InternalToHostChar(ws.u8(hdr::kNumberText + i), pair));
  }
  // An error stop carries the offset of the error's message object: its
  // text is what the dialog and the debugger show.
  constexpr uint32_t kErrorStop = 2;
  stopMessage.reset();
  internalStopMessage.reset();
  if (third == kErrorStop) {
    if (auto text = ErrorMessageObjectText(ws, fourth)) {
      stopMessage = DebuggerStopMessage(*text, pair);
      internalStopMessage = std::move(text);
    }
  }
  Flush();
  CallInMainThread(&APLTask::StopInMainThread);
  return requestResult;
}

bool APLTaskLocal::IsSIDamaged() { return workspace_ && StateIndicatorDamaged(*workspace_); }

std::optional<std::string> APLTaskLocal::GetSIText(int first, int options, bool flag) {
  if (!workspace_) return std::string();
  return StateIndicatorHostText(*workspace_, first, options, flag, GetFrontEnd().settings.translationPair);
}

// --- function keys ---------------------------------------------------------------------

int APLTaskLocal::SetFunctionKey(int32_t key, const uint8_t* arrayImage, uint32_t bytes, std::string& reason) {
  std::string why;
  const int code = StoreFunctionKeyText(GetFrontEnd().functionKeys, key, arrayImage, bytes, &why);
  if (code != 0) reason = HostTextToInternal(why);
  return code;
}

int APLTaskLocal::GetFunctionKey(int32_t key, std::string& internalText) {
  return FunctionKeyTextInternal(GetFrontEnd().functionKeys, key, internalText);
}

// --- the session window's geometry ---------------------------------------------------

bool APLTaskLocal::TaskWindowGeometry(int32_t out[3]) {
  if (!OnOwnThread() || !SessionWindow()) return false;
  Flush();
  TAPLShellWindow* session = SessionWindow();
  if (!session) return false;
  session->CaretInfo(out[0], out[1]);
  out[2] = session->TextWidthInCharacters() - 1;
  return true;
}

// --- the session window's control ---------------------------------------------------------

int APLTaskLocal::SessionControlCode(int code) {
  if (!OnOwnThread()) return request_result::kDone;
  Flush();
  requestResult = request_result::kDone;
  SessionControl(code);
  return requestResult;
}

int APLTaskLocal::SetSessionCursor(int32_t column, int32_t line) {
  if (!OnOwnThread()) return request_result::kDone;
  Flush();
  requestColumn = column;
  requestLine = line;
  requestResult = request_result::kDone;
  SetCursor();
  return requestResult;
}

// --- session printing ------------------------------------------------------------------

int APLTaskLocal::SessionPrintControl(int code) {
  FlushTaskOutput();
  if (!GetFrontEnd().sessionPrinting.control) return TaskServices::SessionPrintControl(code);
  return GetFrontEnd().sessionPrinting.control(this, code);
}

// --- the library mount table -------------------------------------------------------------

int APLTaskLocal::GetMountRowWidth() const { return MountRowWidth(); }

bool APLTaskLocal::SetMountTable(const std::string& table) {
  if (table.size() != kMountTableBytes) return false;
  pendingMountTable_ = table;
  // Between two input lines (no quad read, no definition mode) the table
  // can change at once.
  if (!IsBusy()) ApplyPendingMountTable();
  return true;
}

void APLTaskLocal::ApplyPendingMountTable() {
  if (pendingMountTable_.empty() || !workspace_) return;
  std::vector<uint8_t> old(kMountTableBytes);
  CopyMountTable(*workspace_, uint32_t(pendingMountTable_.size()),
                 reinterpret_cast<const uint8_t*>(pendingMountTable_.data()), old.data());
  pendingMountTable_.clear();
}

}  // namespace zelk
