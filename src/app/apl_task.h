// APLTask: the front end's handle on one interpreter.  The windows reach
// their interpreter only through a task's operations, and the interpreter's
// thread reaches the windows through the same object: its window work goes
// to the main thread as a posted step (CallInMainThread) while the task
// waits.  Each task is a thread under the baton (platform/tasks).
//
// The window side (SetWorkspaceSize to Interrupt) is called on the main
// thread; the interpreter side (ReadKey to ServiceTick) on the task's own
// thread.  A kind that does not supply an operation throws UnexpectedCall.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/program_menus.h"
#include "app/task_windowing.h"
#include "platform/tasks/task.h"

namespace zelk {

class APLShell;
class ClientGate;
class FrontEnd;

// A windowing request in flight: written by the interpreter thread, read by
// the main-thread step that serves it.
struct QwiRequest {
  int member = 0;
  int eventCode = wi_member::kNoEvent;  // an event's code for a handler assignment
  QwiObj* object = nullptr;             // cleared when the object goes
  const uint8_t* value = nullptr;       // the assignment's value
  uint64_t valueBytes = 0;
  uint8_t* result = nullptr;  // the read's result buffer
  uint64_t room = 0;
  std::string memberName, firstName, rest;
  int resultCode = 0;
  uint32_t sizeNeeded = 0;  // a result that did not fit: its length
  bool tooSmall = false;
  // A "wait": the number the program's running level is held by, which
  // the window it makes modal keeps (0: none).
  uint64_t levelHold = 0;
};

// An operation the task's kind does not supply.
struct UnexpectedCall : std::logic_error {
  UnexpectedCall() : std::logic_error("Unexpected call to base class") {}
};

namespace task_kind {
inline constexpr int kBase = 0, kLocal = 1, kRemote = 2, kServer = 3;
}

// Session control codes of the output operations.
namespace session_code {
inline constexpr int kNextLine = 5;   // cursor to the next line, same column
inline constexpr int kLeft = 6;       // cursor one column left
inline constexpr int kBeep = 35;
}  // namespace session_code

// Results of requests in the request block.
namespace request_result {
inline constexpr int kDone = 0;
inline constexpr int kNoSessionWindow = 68;
inline constexpr int kNotFound = 88;
}  // namespace request_result

// An edit request without an editor: NONCE ERROR.
inline constexpr int kNoEditor = 24;

class APLTask : public tasks::Task {
 public:
  APLTask(FrontEnd& frontEnd, int kind);
  // Ends the task's thread while the object still stands.
  ~APLTask() override;

  int Kind() const { return kind_; }
  FrontEnd& GetFrontEnd() const { return frontEnd_; }
  // The gate a server session's requests pass on this machine; none for a
  // task of this machine, which reaches what its user may.
  virtual ClientGate* Gate() { return nullptr; }

  // --- the window side (main thread) ---
  // Between events: a task that waits on something outside (a server)
  // looks whether it is still there.
  virtual void Idle() {}
  virtual void SetWorkspaceSize(double bytes);
  virtual double GetWorkspaceSize();
  // An input line, internal characters: 0, or kLineRefused for a line of
  // kInputLineBytes or more (not taken: nothing is cut), or kTooManyLines
  // while kMostWaitingLines wait already.  Lines that come before the task
  // can take them wait their turn, each taken whole at one input wait in
  // the order given; `echo` (host text, empty for none) is shown as typed
  // in the session when the task comes to wait for that line.
  static constexpr size_t kInputLineBytes = 2048;
  static constexpr int kLineRefused = 20;
  static constexpr int kTooManyLines = 12;
  static constexpr size_t kMostWaitingLines = 4096;
  int SubmitLine(std::string_view line, std::string echo = {});
  // The lines given and not yet taken, the one in inputLine among them.
  size_t WaitingLines() const { return (wakeUpPending ? 1 : 0) + laterLines_.size(); }
  virtual bool WorkspaceHasContents();
  virtual std::string GetWorkspaceName();
  // A workspace's name without its ".aws" ending (of any case), as the
  // session shows it; a name of less than two letters before it keeps it.
  static std::string WithoutWorkspaceEnding(std::string name);
  virtual uint16_t GetState();
  virtual int GetPrintWidth();
  virtual void SetPrintWidth(int width);
  virtual int GetIndexOrigin();
  virtual std::string GetTimeFormat();
  virtual void SetResumeMode(int mode);
  virtual void Interrupt(bool on) { interruptPending = on; }
  // Whether a level of the state indicator is damaged (cannot resume).
  virtual bool IsSIDamaged();
  // The state indicator's newest `first` levels as the interpreter shows
  // them (with the display options `options`, plus 6 when `flag` is set),
  // host characters, a CR after each entry: empty when nothing is
  // suspended, none when the workspace has no room to format it.
  virtual std::optional<std::string> GetSIText(int first, int options, bool flag);

  // --- the interpreter side (the task's thread) ---
  virtual void BeginSession(const std::string& startupWorkspace);
  virtual int ReadKey();
  virtual std::string GetCurrentLine();
  virtual uint8_t PutChar(uint8_t c);
  virtual void PutText(std::string_view text);
  virtual void PutString(std::string_view text);
  // The line read (internal characters) and whether it was read whole (false:
  // interrupted).
  virtual bool ReadLine(std::string& line);
  virtual void Flush() {}
  // A session control code (requestCode) and a cursor move (requestColumn,
  // requestLine): posted to the session window, the answer left in
  // requestResult.
  virtual void SessionControl(int code);
  virtual void SetCursor();
  virtual void WorkspaceRenamed();
  virtual void EndSession();
  virtual int CountTasks();
  virtual void ServiceTick();
  // Opens the System object's pending window on the main thread, when
  // there is one.
  virtual void OpenPendingWIObject();
  // The windowing read and assignment of the request in wiRequest: served
  // at once on this thread, or posted; the APL error code.
  virtual int WIGet();
  virtual int WISet();
  // The interpreter's windowing requests as the task's own thread serves
  // them, for its own interpreter (a local task) or for its server's (a
  // remote task): each fills the request block and runs the request, and
  // answers 0 or an APL error code; NONCE ERROR without a System object.
  // Names are in the internal character set.  A read's room must hold at
  // least kLeastWIReadRoom bytes (else WS FULL).
  static constexpr uint64_t kLeastWIReadRoom = 256;
  int ReadWIMember(std::string_view member, std::string_view object, std::string_view rest,
                   uint8_t* result, uint64_t room);
  int AssignWIMember(std::string_view member, std::string_view object, std::string_view rest,
                     const uint8_t* value, uint64_t bytes);
  // Why a request of the task's interface objects failed (either thread,
  // under the baton).  Met by a read or assignment, the reason goes with
  // its error; met by one that answered without an error, it is told in a
  // box when the task next waits for a line, so that a program going on in
  // its own event loop is never held by it; met outside them (a print job
  // ending while the task waits), it is told in a box at once.
  void ReportWindowingFailure(const std::string& text);
  // A note for the user in the task's session, on a line of its own (host
  // text: where a print job's pages went).  Either thread.
  void TellInSession(const std::string& hostText);
  // A window a program makes modal stays so while the level of the
  // program that made it lives (it passes to the caller when the level
  // completes).  On the task's thread: holds the running level under the
  // number `hold`, the numbers the task's windows keep (`kept`) staying
  // held and no others; false for a task whose levels are not kept here.
  // A level left without completing (its state indicator cleared or cut
  // back) lets go of its windows when the task next waits or asks for
  // windowing.
  virtual bool HoldRunningLevel(uint64_t /*hold*/, const std::vector<uint64_t>& /*kept*/) { return false; }
  // The reason the last read or assignment that failed left, taken once.
  std::string TakeWindowingFailureText();
  // Main thread, before the task waits for a line: the boxes of the
  // reasons kept for then.
  void TellLaterWindowingFailures();
  int WICurrentEventObjectName(uint8_t* result, uint64_t room);
  // A window made but not yet shown opens first, so the answer is its own.
  int WIObjectIsVisible(std::string_view object, uint8_t* result, uint64_t room);
  // The event service, pausing and looking for interrupts at `site`.
  int WIEventService(TaskWindowing::WaitSite& site, int32_t subFunction, int32_t a2, int32_t a3,
                     const uint8_t* name, uint32_t nameLength, uint8_t* result, uint64_t room);
  // Opens a chart window on `data` (an exchange array) with the chart
  // description (none when null) and the title (host characters, cut to
  // 127); DOMAIN ERROR for data that cannot be charted, else the chart
  // step's result.
  int OpenChart(const uint8_t* data, uint64_t bytes, const uint8_t* description,
                uint64_t descriptionBytes, std::string_view hostTitle);

  // --- waiting and waking ---
  // On the task's thread: returns at once when a line is pending, else
  // suspends until one comes, the session is to end or an attention.  The
  // line stays pending until TakeSubmittedLine.
  void WaitForWakeUp();
  // On the task's thread: the pending line (inputLine) is taken, and the
  // next one given, when there is one, becomes the pending line.
  void TakeSubmittedLine();
  // Resumes the task when it is suspended (waiting for input or for its
  // session's end); nothing otherwise.
  void Wake();
  bool IsWaitingForInput() const { return waitingForInput; }
  // Execution flags of a task that is busy even while it reads: definition
  // mode and input that is not an ordinary session line (a quad or
  // quote-quad read).
  static constexpr uint16_t kBusyStateBits = 0x6004;
  // Whether the task is busy: not waiting for input, or waiting for input
  // other than an ordinary session line.
  bool IsBusy() { return !waitingForInput || (GetState() & kBusyStateBits) != 0; }
  // Quit or the session window's closing asks the task to end its session
  // at its next input wait.
  void RequestSessionEnd();
  // An ending of the program (a hangup) ends the box or dialog a request of
  // the task's program shows (its run leaves as if cancelled, answered by
  // nobody): the request ends with INTERRUPT instead of an answer, and the
  // program's function stays suspended at it, to be saved so.
  void EndProgramWaitsForAnEnding();

  // A request of the program decided on the main thread as one step while
  // the task waits: its APL error code (FILE I/O ERROR when the step
  // throws), or INTERRUPT when an ending of the program ended a box or
  // dialog the step showed, which nobody answered: the program's wait
  // stays where it is, to be saved so.  Every request whose step may show
  // one goes through here.
  int ServeInMainThread(const std::function<int()>& step);

  // Posts one of the task's steps to the main thread and waits until it has
  // run there.  An output step (FlushOutputInMainThread) is also made while
  // a menu is held open.
  using Step = void (APLTask::*)();
  void CallInMainThread(Step step, tasks::StepKind kind = tasks::StepKind::kAny);

  // --- the steps (main thread) ---
  void AfterInputInMainThread();
  void FlushOutputInMainThread();
  // A session control code on the session window's text (cursor moves,
  // erasing, inserting, the bell, the output colours), and the cursor
  // placed at a column of a line; nothing while output is redirected to
  // another window or without a session window.  The answer is 0.
  void SessionControlInMainThread();
  void SetCursorInMainThread();
  void WorkspaceRenamedInMainThread();
  void TeardownInMainThread();
  void BeforeInputInMainThread();
  void SessionStartedInMainThread();
  // The edit request of ⎕EDIT and )EDIT: the front end's editor opens
  // editRequestName (host characters); its result goes to requestResult.
  void EditRequestInMainThread();
  // The chart request of ⎕CHART: the front end opens a chart window on
  // chartRequestData; its result goes to requestResult (68 without a
  // session window).
  void ChartRequestInMainThread();
  // Hands session text (host characters) to the hard copy while session
  // printing is on and the front end has a printer.
  void PrintSessionCopy(std::string_view hostText);
  // The stop step: execution reached a breakpoint (stop mode 0), a line
  // while stepping (1) or an error (2, with its message).  Shows the
  // stopped dialog or marks the debugger to open before the next input;
  // its answer to the interpreter goes to requestResult (stop_answer).
  // The object that started the task hears an error stop here, once.
  void StopInMainThread();
  // The stop step without that notice: the stop asked again once a
  // dialog put off to the session's own thread has been answered.
  void AnswerStopInMainThread();
  // A pause of the running program: the windows that follow values of the
  // workspace (watch windows) read them again while it holds still.
  void FollowValuesInMainThread();
  void WIGetInMainThread();
  void WISetInMainThread();
  void OpenWIObjectInMainThread();
  // The before-input step without the owner's notice.
  void BeforeInputSteps();
  // The last number a level was held by for a window of the task.
  uint64_t lastLevelHold = 0;
  // The windowing object is going: a request holding it forgets it.
  void ForgetWIObject(QwiObj* object) {
    if (wiRequest.object == object) wiRequest.object = nullptr;
  }

  // --- fields the windows and steps share (the baton orders them) ---
  APLShell* shell = nullptr;
  int resumeMode = 0;
  bool interruptClearsOnPoll = true;
  bool interruptPending = false;
  bool screenOutputSuppressed = false;
  bool sessionEnded = false;
  bool sessionEndingRequested = false;
  // Set on the main thread at an ending (EndProgramWaitsForAnEnding, or a
  // box the task's step asks for then); taken by the task's windowing
  // request as it returns.
  std::atomic<bool> programWaitEnded{false};
  // The task's thread waits for a step of its request that the main thread
  // serves (ServeInMainThread): a box, the editor, a menu of its program's.
  std::atomic<bool> servingOnMain{false};
  int32_t sessionPrinting = 0;
  uint32_t identification = 0;
  int requestCode = 0;    // the session control code of a request
  int32_t requestColumn = 0;  // the column and line a cursor request places
  int32_t requestLine = 0;    // the cursor at (-1: the caret's line)
  int requestResult = 0;  // its result
  bool wakeUpPending = false;  // a line is pending: inputLine holds it
  bool waitingForInput = false;
  bool firstInput = true;
  int inputWaits = 0;            // the times the task asked for a typed line
  std::string startupWorkspace;  // the workspace to load at the first input wait
  // The task start-up made: its session loads the loadws workspace (in
  // runtime mode the application's stored one).  Further sessions start
  // clear.
  bool startsTheApplication = false;
  std::string inputLine;         // internal characters, shorter than kInputLineBytes
  std::string lastInputLine;     // the line the after-input step reports
  std::string pendingEcho;       // host text: the pending line, shown as typed when it is awaited
  // A command submitted for the user before the task waited (a menu's, or
  // the load at start-up): not shown, its answer's line is started when the
  // task comes to wait.
  bool answerLinePending = false;
  std::string editRequestName;   // host characters: the name an edit request opens
  int editRequestMode = 0;       // 0: the interpreter goes on; else it waits for the editor
  // A chart request: the data and the description (exchange arrays; no
  // description when empty) and the charted variable's name (host
  // characters, empty for none).
  std::vector<uint8_t> chartRequestData, chartRequestDescription;
  std::string chartRequestName;
  // The stop the step reports: its mode, line, function name (host
  // characters, empty for a stop in execute) and an error's message.
  int stopMode = 0;
  int32_t stopLine = 0;
  std::string stopFunction;
  std::optional<std::string> stopMessage;
  // An error stop's message as the interpreter has it (internal
  // characters), whole: what the object that started the task hears.
  std::optional<std::string> internalStopMessage;
  // The debugger opens before the next input wait with the stop's mode and
  // message (none for a breakpoint or step).
  bool debuggerPending = false;
  // The stopped dialog is up: the task's line is stopped, waiting for the
  // user's answer.
  bool atStoppedDialog = false;
  // The APL stack pointer at the last stop: stepping compares depths with it.
  uint32_t lastStopStackPointer = 0;
  // The task's System object and its tree (none: no windowing objects),
  // and the request in flight.
  std::unique_ptr<TaskWindowing> windowing;
  QwiRequest wiRequest;
  // The menus the program put in its windows' bars (the menu family's).
  ProgramMenus programMenus;

 protected:
  // On the task's thread: the windows held modal for the levels `released`
  // (levels that went without completing) let go of their modal state on
  // the main thread; at an input wait the session the user typed in is his
  // again, unless he is in a window of another session.
  void ReleaseLevelHoldsOnMain(std::vector<uint64_t>& released, bool atInputWait);

  // The thread body: the session, with the loadws setting's workspace for
  // the task start-up made.
  void Run() override;
  // A server session's steps act for it: what they make is its, and
  // nothing comes forward or takes the keys from a window not its own.
  void RunPostedStep(const std::function<void()>& step) override;

 private:
  FrontEnd& frontEnd_;
  int kind_;
  // The workspace name the windows were last told of (message 201).
  std::string announcedWorkspaceName_;
  // Lines given while one is pending, in order, each with its echo.
  struct LaterLine {
    std::string line;
    std::string echo;
  };
  std::deque<LaterLine> laterLines_;
  // The read or assignment in progress, the reason it met, and the
  // reasons of those that answered without an error.
  bool servingWIRequest_ = false;
  std::string windowingFailure_;
  std::vector<std::string> laterWindowingFailures_;
  // Runs a read or assignment, keeping the reasons it meets as above.
  template <typename Request>
  int ServeWIRequest(Request request);
};

// Fires an event (wi_event) with four zero arguments on the task's System
// object: wi_event::kQueued when the program has a handler for it,
// wi_event::kNoHandler when not, 0 when the task has no System object.
int RaiseSystemEventOn(APLTask& task, int event);
// The same for "onQuitMenu".
int RaiseQuitMenuOn(APLTask& task);
// Whether the task's System object has a handler for "onQuitMenu".
bool QuitMenuHandled(APLTask& task);
// The kinds of the task's windows (window_kind) its program's modal window
// disables: all of them, but a server session's own session window.
int ModalHeldWindows(APLTask& task);

}  // namespace zelk
