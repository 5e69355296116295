// APLTaskLocal: the task whose interpreter runs in this process, on the
// task's own thread.  It owns the task's workspace block, starts the
// interpreter with the settings every task starts with, hands it typed lines
// (watch-window expressions first), collects its output in the shell's line
// buffer and posts the buffer to the windows, and ends the session.  The
// interpreter reaches it through TaskServices: the same services the
// terminal front end gives its task.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/apl_task.h"
#include "interpreter/engine/task_services.h"

namespace zelk {

class TAPLShellWindow;
class Workspace;
class WorkspaceFileCalls;

class APLTaskLocal : public APLTask, public TaskServices {
 public:
  explicit APLTaskLocal(FrontEnd& frontEnd);
  ~APLTaskLocal() override;

  // --- the workspace block ---
  // Bytes the block's account holds beside the workspace: GetWorkspaceSize
  // answers the account less this, the size the workspace really has.
  static constexpr uint64_t kBlockOverhead = 60000;
  // Makes the block once: the size asked for, or three quarters of it and
  // so on down to 51,200 bytes, until the system gives one (the rule of
  // workspace_sizes.h, which an interpreter server's task follows too).
  void SetWorkspaceSize(double bytes) override;
  double GetWorkspaceSize() override;
  // A block for CLEAR with a size: made before the old one goes; the size
  // asked for (at least 204,800 bytes) in KB, or three quarters of it and so
  // on while more than 49 KB; null (the old block kept) when none can be
  // had.  The block's account becomes the new size plus kBlockOverhead.
  std::unique_ptr<Workspace> ResizeWorkspace(uint64_t bytes);
  Workspace* GetWorkspace() const { return workspace_.get(); }
  // The task that opened this one as a further session, or null.
  APLTaskLocal* parentTask = nullptr;
  // The memory the system would give now, for tests of the back-off: a
  // block of more than this many bytes is refused (0: no limit).
  uint64_t allocationLimit = 0;

  // --- the window side ---
  bool WorkspaceHasContents() override;
  std::string GetWorkspaceName() override;
  uint16_t GetState() override;
  int GetPrintWidth() override;
  void SetPrintWidth(int width) override;
  int GetIndexOrigin() override;
  std::string GetTimeFormat() override;
  bool IsSIDamaged() override;
  std::optional<std::string> GetSIText(int first, int options, bool flag) override;
  // Builds an application folder of this task's workspace (main thread,
  // the task waiting for input): 0, 68 when it cannot be built, or 36 for
  // a workspace whose latent expression a server session left (it would
  // run as the user each time the application starts).
  int SaveAsExecutable(const std::string& destination);

  // --- the interpreter side ---
  void BeginSession(const std::string& startupWorkspace) override;
  int ReadKey() override;
  std::string GetCurrentLine() override;
  uint8_t PutChar(uint8_t c) override;
  void PutText(std::string_view text) override;
  void PutString(std::string_view text) override;
  bool ReadLine(std::string& line) override;
  bool HoldRunningLevel(uint64_t hold, const std::vector<uint64_t>& kept) override;
  void Flush() override;
  void EndSession() override;
  void ServiceTick() override;

  // --- TaskServices: what the interpreter calls ---
  void WriteSessionChar(uint8_t ch) override;
  void WriteSessionOutput(const uint8_t* text, uint32_t length) override;
  // ⎕CC's characters, at the session's cursor (PutText).
  void WriteSessionTextAtCursor(const uint8_t* text, uint32_t length) override;
  void FlushTaskOutput() override;
  bool ReadTaskLine(std::string& line) override;
  int ReadTaskKey() override;
  std::string GetTaskCurrentLine() override;
  void BeginOutputCapture() override;
  void EndOutputCapture() override;
  int64_t GetCapturedLength() override;
  int CopyCapturedOutput(uint8_t* destination) override;
  int PollInterpreter() override;
  bool SessionEnding() override;
  void SetTaskInterruptClearing(bool clear) override;
  bool GetTaskInterruptClearing() override { return interruptClearsOnPoll; }
  bool CheckTaskInterrupt() override;
  uint32_t PauseTask(uint32_t milliseconds) override;
  void SleepTask(uint32_t milliseconds) override;
  int SetFunctionKey(int32_t key, const uint8_t* arrayImage, uint32_t bytes, std::string& reason) override;
  int GetFunctionKey(int32_t key, std::string& internalText) override;
  int TaskEditRequest(const std::string& name, int mode, int afterError) override;
  int TaskChartRequest(const uint8_t* data, uint64_t bytes, const uint8_t* description, uint64_t descriptionBytes,
                       const std::string& internalName) override;
  // A breakpoint or stepped line (third word 0 or 1) or an error stop (2,
  // the fourth word then its message): lines that stepping passes by go on
  // at once; the rest go to the stop step.  A watch expression is never
  // stopped in the debugger.
  int TaskDebuggerLine(uint32_t function, uint32_t line, uint32_t third, uint32_t fourth) override;
  int SessionPrintControl(int code) override;
  bool TaskWindowGeometry(int32_t out[3]) override;
  // ⎕CC's codes and cursor moves, and the processors' and plug-ins' session
  // control: handed to the session window.
  int TaskTerminalControl(int code) override { return SessionControlCode(code); }
  int TaskSetCursor(int row, int column) override { return SetSessionCursor(column, row); }
  std::unique_ptr<Workspace> MakeWorkspaceBlock(size_t blockBytes,
                                                const Vocabulary& vocabulary) override;
  void WorkspaceResized(uint32_t bytes) override;
  int CountTasks() override { return APLTask::CountTasks(); }
  void EndTaskSession() override { sessionEndingRequested = true; }
  void NotifyWorkspaceRenamed() override { WorkspaceRenamed(); }
  // The windowing interface: the task's requests (WIGet, WISet) and its
  // System object's services, on the task's own thread only.
  int ReadWIProperty(std::string_view member, std::string_view object, std::string_view rest,
                     uint8_t* result, uint64_t room) override;
  int AssignWIProperty(std::string_view member, std::string_view object, std::string_view rest,
                       const uint8_t* value, uint64_t bytes) override;
  std::string TakeWindowingFailure() override { return TakeWindowingFailureText(); }
  int QwiCurrentEventObjectName(uint8_t* result, uint64_t room) override;
  int QwiObjectIsVisible(std::string_view object, uint8_t* result, uint64_t room) override;
  int QwiEventService(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t* name,
                      uint32_t nameLength, uint8_t* result, uint64_t room) override;
  int QwiSetEventMask(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t* name,
                      uint32_t nameLength, const uint8_t* value, uint64_t bytes) override;
  // The host-call families of the window side, through the front end's
  // table, on the task's own thread only.
  int HostFamilyRead(int32_t family, int32_t subFunction, int32_t a2, int32_t a3,
                     const uint8_t* name, uint32_t nameLength, uint8_t* result,
                     uint64_t room) override;
  int HostFamilyWrite(int32_t family, int32_t subFunction, int32_t a2, int32_t a3,
                      const uint8_t* name, uint32_t nameLength, const uint8_t* value,
                      uint64_t bytes) override;

  // Host windows and Toolbox call lists: on the task's own thread, each
  // handed to the main thread as one step.
  int HostWindowRead(int32_t subFunction, int32_t a2, uint8_t* result, uint64_t room) override;
  int HostWindowWrite(int32_t subFunction, int32_t a2, const uint8_t* value,
                      uint64_t bytes) override;
  int CloseHostWindow(int32_t number) override;
  int SetUpHostWindow(int32_t number, const int32_t* settings, const uint8_t* title,
                      int32_t titleLength) override;
  int RunToolboxList(ToolboxListRun& list) override;

  // --- the session window's control (the interpreter's thread) ---
  // A session control code, and the cursor placed at a column of a line (-1:
  // the caret's line): 0 (nothing happens without a session window).
  int SessionControlCode(int code);
  int SetSessionCursor(int32_t column, int32_t line);

  // --- the library mount table ---
  // The width of one row, and a new table: ten rows of that width, internal
  // characters, blank-filled.  A task waiting for input takes it at once;
  // one that is executing keeps it until its next input wait, so a running
  // line never sees its libraries change.  False for a table of the wrong
  // size.
  int GetMountRowWidth() const;
  bool SetMountTable(const std::string& table);
  bool MountTablePending() const { return !pendingMountTable_.empty(); }

  // --- output capture (execute to text, the quote-quad read) ---
  static constexpr size_t kCaptureStart = 10000;
  // One byte into the capture, which doubles as it fills; a capture that
  // cannot grow is marked failed and raises WS FULL.
  void CaptureByte(uint8_t b);
  // Whether a capture ran out of memory (the capture then raised WS FULL).
  bool CaptureFailed() const { return captureFailed_; }
  // The most a capture may hold, for tests of its growth (0: no limit).
  size_t captureLimit = 0;

  // The interval of the poll's servicing (12 ticks).
  static constexpr uint32_t kServiceIntervalMs = 200;
  // The 100 ms pauses of a key wait and of a pause.
  static constexpr uint32_t kLongestPause = 100;
  // How often, at most, a pause lets the watch windows follow their values.
  static constexpr uint64_t kFollowValuesIntervalMs = 200;

 protected:
  void Run() override;

 private:
  // On this task's own thread: the interpreter side may act.
  bool OnOwnThread() const { return Current() == this; }
  bool TryAllocate(uint64_t bytes, std::unique_ptr<Workspace>& block);
  TAPLShellWindow* SessionWindow() const;
  // The start-up workspace cannot be opened: the message, then the abort
  // back to the application's run loop.
  [[noreturn]] void StartupLoadFailedInMainThread();

  // The windows made modal by levels that went without completing leave
  // the modal state (HoldRunningLevel).  At a wait for a line the session
  // then takes the keys back from the program's window, which its line
  // brought forward.
  void LetGoOfLeftLevels(bool atInputWait = false);

  std::unique_ptr<Workspace> workspace_;
  uint64_t blockSize_ = 0;  // the block's account: the workspace's bytes plus kBlockOverhead
  std::unique_ptr<WorkspaceFileCalls> workspaceFileCalls_;

  void ApplyPendingMountTable();
  std::string pendingMountTable_;

  std::vector<uint8_t> capture_;
  bool capturing_ = false;
  bool captureFailed_ = false;

  // A pause of the running program: the watch windows follow their values.
  void FollowWatchedValues();
  uint64_t lastFollowedValues_ = 0;  // steady milliseconds of the last time they did

  bool runtimeLoadSubmitted_ = false;  // the stored workspace's load was submitted
  std::string failedStartupWorkspace_;
  uint32_t pollCount_ = 0;
  uint64_t lastService_ = 0;  // the poll's marks, milliseconds
  uint64_t nextService_ = 0;
};

}  // namespace zelk
