// What an interpreter task needs of its front end: its console (session
// output, attention polling and waiting: base/task_console.h, which host
// services are handed too), session input, output capture and the session
// window's terminal control.  The terminal front end implements it now; the
// window front end's local and remote tasks implement the same interface.
// Every call is made on the task's interpreter thread.  Characters cross in
// the internal character set.  Defaults are the neutral answers of a task
// that has no such service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/clock_reading.h"
#include "base/task_console.h"
#include "base/toolbox_calls.h"
#include "interpreter/engine/image.h"

namespace zelk {

class TaskServices : public TaskConsole {
 public:
  // --- session input --------------------------------------------------------
  // Flushes output and reads one input line into `line`: the whole session
  // line, that is the text already on it (the prompt, which
  // GetTaskCurrentLine gives) followed by what the user typed.  Returns false
  // when the read was interrupted.
  // At the end of input the session ends: the implementation throws
  // EndSession.
  virtual bool ReadTaskLine(std::string& line) = 0;
  // Whether the session is ending (a hangup, or the process told to end):
  // the INTERRUPT its attention raises then suspends the running function
  // where it is, past every trap that would take an ordinary one.
  virtual bool SessionEnding() { return false; }
  // Waits for one key and returns its internal code.
  virtual int ReadTaskKey() { return 3; }
  // The text of the session line at the cursor (what a ⍞ prompt left there).
  virtual std::string GetTaskCurrentLine() { return {}; }
  // Moves the cursor to that column of the current line, adding blanks; what
  // stood from that column on is typed over.
  virtual void SetSessionColumn(int /*column*/) {}
  // Writes the line last read again, as the session showed it when it was
  // typed (the characters the task could not read in their places), for the
  // report of an error found in it, and answers true.  False when `line` (in
  // internal characters) is not that line or the task kept no copy: the
  // caller then writes the line's characters itself.
  virtual bool EchoTypedLine(const uint8_t* /*line*/, uint32_t /*length*/) { return false; }

  // --- output capture -------------------------------------------------------
  virtual void BeginOutputCapture() {}
  virtual void EndOutputCapture() {}
  // Bytes captured so far, or -1 when no capture is active.
  virtual int64_t GetCapturedLength() { return -1; }
  // Copies the captured bytes; 28 (VALUE ERROR) when no capture is active.
  virtual int CopyCapturedOutput(uint8_t* /*destination*/) { return 28; }

  // --- the clock ---------------------------------------------------------------
  // A task started with a fixed clock (for tests, so that time stamps compare
  // byte for byte) gives that reading and answers true; otherwise the host's
  // clock is read.
  virtual bool ReadFixedClock(ClockReading& /*reading*/) { return false; }

  // --- session printing (⎕HC) -----------------------------------------------------
  // Codes: 0 stops printing, 1 starts it (-1 paused), 99 asks the mode, 1000
  // suppresses and -1000 resumes the session's echo while printing.  Answers
  // 0 done (or the mode, for 99), 1 an unknown code, 6 not printing, 7 the
  // printer busy (another print holds it), 8 the job could not be opened
  // (its file cannot be written: the user is shown why).  A front end
  // without a printer never gets one: starting is always refused as busy,
  // so the mode stays 0.
  static constexpr int kPrintDone = 0;
  static constexpr int kPrintNoTask = 1;  // also an unknown code
  static constexpr int kPrintNotPrinting = 6;
  static constexpr int kPrintBusy = 7;
  static constexpr int kPrintFailed = 8;
  virtual int SessionPrintControl(int code) {
    FlushTaskOutput();
    return NoPrinterAnswer(code);
  }
  // What a front end without a printer answers to the code.
  static int NoPrinterAnswer(int code) {
    switch (code) {
      case 0: case 99: case -1000: return kPrintDone;
      case 1: case -1: return kPrintBusy;
      case 1000: return kPrintNotPrinting;
      default: return kPrintNoTask;
    }
  }

  // --- function keys ------------------------------------------------------------
  // Sets the text of function key `key` from the image of a character array
  // (its heap object from the tag byte on); an APL error code, 0 when done,
  // with `reason` set to why it refused when it can tell (in internal
  // characters: the error report carries it).  A task without function keys
  // answers 24 (NONCE ERROR); a server session whose client refused it,
  // kRefusedElsewhere.
  virtual int SetFunctionKey(int32_t /*key*/, const uint8_t* /*arrayImage*/, uint32_t /*bytes*/,
                             std::string& /*reason*/) {
    return 24;
  }
  // The text of function key `key` in internal characters (empty when
  // unset); an APL error code, 0 when done (12 for a key outside 1 to 45),
  // or kRefusedElsewhere as above.
  virtual int GetFunctionKey(int32_t /*key*/, std::string& /*internalText*/) { return 24; }

  // --- the session window for ⎕CC ---------------------------------------------
  // A cursor or colour code: an APL error code, 88 when there is no window.
  virtual int TaskTerminalControl(int /*code*/) { return 88; }
  virtual int TaskSetCursor(int /*row*/, int /*column*/) { return 88; }
  // The caret's column within its line, the caret's line and the window width
  // in characters less one; false when there is no window.
  virtual bool TaskWindowGeometry(int32_t /*out*/[3]) { return false; }

  // --- debugger and editor ----------------------------------------------------
  // A stop, a stepped line or an error stop was reached (see NotifyDebuggerLine).
  virtual int TaskDebuggerLine(uint32_t /*function*/, uint32_t /*line*/, uint32_t /*third*/,
                               uint32_t /*fourth*/) {
    return 0;
  }
  // Opens an editor on a name; an APL error code (24 NONCE ERROR: no editor).
  virtual int TaskEditRequest(const std::string& /*name*/, int /*mode*/, int /*afterError*/) {
    return 24;
  }

  // --- charts (⎕CHART) ---------------------------------------------------------
  // Opens a chart window on `data` (an exchange array of `bytes` bytes) with
  // the chart description `description` (null for none) and the name of the
  // variable that held the data (internal characters, empty for none); an
  // APL error code, 0 when the window is open.  A task without chart
  // windows answers 24 (NONCE ERROR).
  virtual int TaskChartRequest(const uint8_t* /*data*/, uint64_t /*bytes*/, const uint8_t* /*description*/,
                               uint64_t /*descriptionBytes*/, const std::string& /*internalName*/) {
    return 24;
  }

  // --- system errors ----------------------------------------------------------
  // The workspace was found inconsistent: what is left of it is written to a
  // dump file for later study, before it is cleared.
  virtual void SaveSystemErrorDump() {}

  // --- the workspace's size ------------------------------------------------------
  // The memory block of a CLEAR with a size: `blockBytes` asked for, host
  // block included.  A front end that keeps the account of its task's
  // memory makes it here, and may give a block of another size; null when
  // none can be had (the command then answers WS FULL and the workspace
  // stays as it was, the old block kept).
  virtual std::unique_ptr<Workspace> MakeWorkspaceBlock(size_t blockBytes,
                                                        const Vocabulary& vocabulary) {
    return std::make_unique<Workspace>(blockBytes, vocabulary);
  }
  // The workspace was cleared to a new size (bytes): a front end that tells
  // its user does it here.
  virtual void WorkspaceResized(uint32_t /*bytes*/) {}

  // --- shell commands and external calls on the user's machine ---------------
  // A task whose user sits at another machine (an interpreter server's
  // client) runs its shell commands and external calls there: the front end
  // answers true here and the interpreter hands both to the two calls
  // below instead of running them itself.  Nor does this process load code
  // or open a device for such a task: its auxiliary processors and its
  // serial port are refused (the code or device would be this machine's,
  // run or opened with this process's rights), and an SQL plug-in is one
  // of the program's own, named (see PathInClientFolders).
  virtual bool HostCallsElsewhere() { return false; }
  // Whether `path` (a file or folder of this machine, as it stands or
  // after its links) lies in a folder where a task whose user sits at
  // another machine may have made files: one its client serves it (a
  // client on this machine serves folders of this machine), as the client
  // serves them now; true when that cannot be known.  Nothing is loaded
  // from there for it.  False for a task of this machine.
  virtual bool PathInClientFolders(const std::string& /*path*/) { return false; }
  // The user's machine would not run it: its user has not allowed it, or
  // it does not offer it.
  static constexpr int64_t kRefusedElsewhere = -24;
  // The user's machine was asking its user whether to run it when the
  // session was interrupted or came to its end: the program stops there,
  // with INTERRUPT.
  static constexpr int64_t kInterruptedElsewhere = -120;
  // A shell command (internal characters) as HostRunShellCommand runs it
  // here: its output in internal characters into `buffer` within `room`,
  // answering its length; with a room of 0 the output goes to the session
  // with a line end after it.  Negative on failure, with the shell
  // runner's codes (no room, too long, failed), kRefusedElsewhere or
  // kInterruptedElsewhere.
  virtual int64_t RunShellCommandElsewhere(const uint8_t* /*command*/, uint32_t /*length*/,
                                           uint8_t* /*buffer*/, uint32_t /*room*/,
                                           uint32_t /*timeLimitSeconds*/) {
    return kRefusedElsewhere;
  }
  // An external call as CallExternalFunction makes it here: the declaration
  // (internal characters), the right argument as one self-contained
  // exchange array of `rightBytes` bytes (null when the function takes
  // none), the result array written at `result` within `room` bytes.  0, an
  // APL error code, kRefusedElsewhere or kInterruptedElsewhere.
  virtual int CallExternalElsewhere(std::string_view /*declaration*/, const uint8_t* /*right*/,
                                    uint64_t /*rightBytes*/, uint8_t* /*result*/, int64_t /*room*/) {
    return int(kRefusedElsewhere);
  }

  // The database file a ⎕SQL connect names, of a task whose user sits at
  // another machine (HostCallsElsewhere): asked of that machine's gate,
  // which answers 0 with the real path the plug-in is to open in
  // `answer`, or a nonzero code with the reason it refused.
  virtual int DatabaseFileElsewhere(const std::string& /*given*/, std::string& answer) {
    answer = "Refused: the user's machine opens no database file here";
    return 1;
  }

  // --- task life ------------------------------------------------------------
  virtual int CountTasks() { return 1; }
  virtual void ResetHostServices() {}
  virtual void NotifyWorkspaceRenamed() {}
  virtual void EndTaskSession() {}

  // --- the windowing interface (host-call families 21 and 15) ---------------
  // The interface objects belong to the front end.  Names cross in the
  // internal character set as the interpreter sent them; values and results
  // are exchange arrays, a result written at `result` within `room` bytes.
  // Each answers 0 or an APL error code; a front end without interface
  // objects answers NONCE ERROR.
  //
  // Reads member `member` of the object named `object` (the part of the
  // dotted name before its first ".") and `rest` (the part after it).  An
  // empty member asks again for a result that did not fit the room before
  // (the continuation read).
  virtual int ReadWIProperty(std::string_view /*member*/, std::string_view /*object*/,
                             std::string_view /*rest*/, uint8_t* /*result*/, uint64_t /*room*/) {
    return kNoWindowing;
  }
  // Assigns `value` (an exchange array of `bytes` bytes) to the member, or
  // calls the method with it.
  virtual int AssignWIProperty(std::string_view /*member*/, std::string_view /*object*/,
                               std::string_view /*rest*/, const uint8_t* /*value*/,
                               uint64_t /*bytes*/) {
    return kNoWindowing;
  }
  // Why the last read or assignment that answered an error failed, as the
  // object told it (a library missing, a file not written), in UTF-8;
  // empty when it told nothing.  Taken once: the error report carries it.
  virtual std::string TakeWindowingFailure() { return {}; }
  // The dotted name of the current event's object, a character vector.
  virtual int QwiCurrentEventObjectName(uint8_t* /*result*/, uint64_t /*room*/) {
    return kNoWindowing;
  }
  // A boolean scalar: 1 when the object exists, is open and is visible.
  virtual int QwiObjectIsVisible(std::string_view /*object*/, uint8_t* /*result*/,
                                 uint64_t /*room*/) {
    return kNoWindowing;
  }
  // Family 15 read (the event service) and write (the event masks), with
  // the request's numbers and the channel's name buffer.
  virtual int QwiEventService(int32_t /*subFunction*/, int32_t /*a2*/, int32_t /*a3*/,
                              const uint8_t* /*name*/, uint32_t /*nameLength*/,
                              uint8_t* /*result*/, uint64_t /*room*/) {
    return kNoWindowing;
  }
  virtual int QwiSetEventMask(int32_t /*subFunction*/, int32_t /*a2*/, int32_t /*a3*/,
                              const uint8_t* /*name*/, uint32_t /*nameLength*/,
                              const uint8_t* /*value*/, uint64_t /*bytes*/) {
    return kNoWindowing;
  }
  // --- host windows and Toolbox call lists (host-call families 5 and 1) ----
  // The program's numbered windows (10 to 99), made as interface objects
  // by the "new" request and set up here.  Each answers 0 or an APL error
  // code; a front end without windows answers NONCE ERROR.
  //
  // Family 5's reads and writes that need no new object, with the
  // request's numbers; a result at `result` within `room` bytes.
  virtual int HostWindowRead(int32_t /*subFunction*/, int32_t /*a2*/, uint8_t* /*result*/,
                             uint64_t /*room*/) {
    return kNoWindowing;
  }
  virtual int HostWindowWrite(int32_t /*subFunction*/, int32_t /*a2*/, const uint8_t* /*value*/,
                              uint64_t /*bytes*/) {
    return kNoWindowing;
  }
  // Destroys the window with that number (none: nothing to do).
  virtual int CloseHostWindow(int32_t /*number*/) { return kNoWindowing; }
  // Sets up the object "{wn" and the number, just made: its numbers,
  // place, size, title (as its caption holds it, the screen set;
  // titleLength -1: left as made), limits, frame and
  // visibility from the 15 settings of the open request.
  virtual int SetUpHostWindow(int32_t /*number*/, const int32_t* /*settings*/,
                              const uint8_t* /*title*/, int32_t /*titleLength*/) {
    return kNoWindowing;
  }
  // Runs a Toolbox call list on the current window: focused first when the
  // list draws.  Without windows, a list that draws answers 88 and the
  // rest runs on no window.
  virtual int RunToolboxList(ToolboxListRun& list) {
    if (list.NeedsFocus()) return 88;
    NoWindowToolboxSurface none;
    return list.Run(none);
  }
  static constexpr int kNoWindowing = 24;  // NONCE ERROR

  // --- the host-call families that need the window side ---------------------
  // System information and state, menus, the clipboard, host windows,
  // function keys and resources (families 1, 2, 4, 5, 8 and 18): the read
  // form writes its exchange array at `result` within `room` bytes, the
  // write form reads `value` (an exchange array of `bytes` bytes).  Each
  // answers 0 or an APL error code; a front end without them answers NONCE
  // ERROR.
  virtual int HostFamilyRead(int32_t /*family*/, int32_t /*subFunction*/, int32_t /*a2*/,
                             int32_t /*a3*/, const uint8_t* /*name*/, uint32_t /*nameLength*/,
                             uint8_t* /*result*/, uint64_t /*room*/) {
    return kNoWindowing;
  }
  virtual int HostFamilyWrite(int32_t /*family*/, int32_t /*subFunction*/, int32_t /*a2*/,
                              int32_t /*a3*/, const uint8_t* /*name*/, uint32_t /*nameLength*/,
                              const uint8_t* /*value*/, uint64_t /*bytes*/) {
    return kNoWindowing;
  }
};

}  // namespace zelk
