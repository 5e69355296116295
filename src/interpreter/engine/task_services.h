// What an interpreter task needs of its front end: session input and output,
// output capture, attention polling and the other task services.  The terminal
// front end implements it now; the window front end's local and remote tasks
// implement the same interface.  Every call is made on the task's interpreter
// thread.  Characters cross in the internal character set.
#pragma once

#include <cstdint>
#include <string>

namespace zelk {

class TaskServices {
 public:
  virtual ~TaskServices() = default;

  // --- session output -------------------------------------------------------
  virtual void WriteSessionChar(uint8_t ch) = 0;
  virtual void WriteSessionOutput(const uint8_t* text, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) WriteSessionChar(text[i]);
  }

  // --- session input --------------------------------------------------------
  // Flushes output and reads one input line into `line`.  Returns false when
  // the read was interrupted.  At the end of input the session ends: the
  // implementation throws EndSession.
  virtual bool ReadTaskLine(std::string& line) = 0;

  // --- output capture -------------------------------------------------------
  virtual void BeginOutputCapture() {}
  virtual void EndOutputCapture() {}
  // Bytes captured so far, or -1 when no capture is active.
  virtual int64_t GetCapturedLength() { return -1; }
  virtual void CopyCapturedOutput(uint8_t* /*destination*/) {}

  // --- attentions -----------------------------------------------------------
  // Nonzero while an attention is pending (clearing it when the task is so set).
  virtual int PollInterpreter() { return 0; }
  virtual void SetTaskInterruptClearing(bool /*clear*/) {}

  // --- task life ------------------------------------------------------------
  virtual void ResetHostServices() {}
  virtual void NotifyWorkspaceRenamed() {}
  virtual void EndTaskSession() {}
};

}  // namespace zelk
