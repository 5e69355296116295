// A task's console: its session output, its attentions and its waits.  The
// interpreter reaches it through TaskServices (what a task needs of its
// front end, of which it is the first part); a host service that runs for a
// while on a task's behalf (a shell command, a serial transfer, a wait for a
// file's lock) is handed it to show output, to hear an attention and to
// sleep.  Every call is made on the task's interpreter thread.  Characters
// cross in the internal character set.  Defaults are the neutral answers of
// a task that has no such service.
#pragma once

#include <cstdint>

namespace zelk {

class TaskConsole {
 public:
  virtual ~TaskConsole() = default;

  // --- session output -------------------------------------------------------
  // One character for the session (or the capture while capture is on).  A
  // task that shows the session keeps the workspace's output column: 0 after
  // a line end (13), one more after any other character it shows.
  virtual void WriteSessionChar(uint8_t ch) = 0;
  virtual void WriteSessionOutput(const uint8_t* text, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) WriteSessionChar(text[i]);
  }
  // Text written at the session's cursor, typing over what stands there
  // (⎕CC of characters); a task whose session has no cursor of its own
  // writes it as output.
  virtual void WriteSessionTextAtCursor(const uint8_t* text, uint32_t length) {
    WriteSessionOutput(text, length);
  }
  // Hands buffered output to the screen.
  virtual void FlushTaskOutput() {}

  // --- attentions -----------------------------------------------------------
  // Nonzero while an attention is pending (clearing it when the task is so
  // set).  Also the place where a task flushes output or yields now and then.
  virtual int PollInterpreter() { return 0; }
  // Whether polling clears the attention; turning it off forgets a pending one.
  virtual void SetTaskInterruptClearing(bool /*clear*/) {}
  virtual bool GetTaskInterruptClearing() { return false; }
  // Ends the session when it was asked to end; then the attention flag.
  virtual bool CheckTaskInterrupt() { return false; }

  // --- waiting ----------------------------------------------------------------
  // Sleeps at most 100 ms of the time asked and answers the time slept.
  virtual uint32_t PauseTask(uint32_t milliseconds) {
    return milliseconds < 100 ? milliseconds : 100;
  }
  virtual void SleepTask(uint32_t /*milliseconds*/) {}
  // Whether a wait for something another process holds (a file's lock, a
  // tie, a hold) stops now: the task has an attention, or is ending, as a
  // long loop of a primitive stops for it.  The caller then ends what it
  // waited for with INTERRUPT.
  virtual bool WaitInterrupted() { return GetTaskInterruptClearing() && CheckTaskInterrupt(); }
};

}  // namespace zelk
