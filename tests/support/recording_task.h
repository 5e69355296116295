// A task for unit tests: records what the interpreter writes to the session,
// keeps the output column as a session does, serves queued input lines and
// reports attentions on demand.
#pragma once

#include <deque>
#include <string>

#include "interpreter/engine/image.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/task_services.h"

namespace zelk::test {

class RecordingTask : public TaskServices {
 public:
  explicit RecordingTask(Workspace& ws) : ws_(ws) { ws.services = this; }
  ~RecordingTask() override { ws_.services = nullptr; }

  void WriteSessionChar(uint8_t ch) override {
    written.push_back(char(ch));
    KeepSessionColumn(ws_, ch);
  }
  bool ReadTaskLine(std::string& line) override {
    if (lines.empty()) throw EndSession{};
    // The session line: the text already on it, then what was typed.
    line = currentLine + lines.front();
    currentLine.clear();
    lines.pop_front();
    return !interruptRead;
  }
  std::string GetTaskCurrentLine() override { return currentLine; }
  int PollInterpreter() override {
    ++polls;
    const int answer = attentions > 0 ? 1 : 0;
    if (attentions > 0) --attentions;
    return answer;
  }
  void SetTaskInterruptClearing(bool clear) override { clearing = clear; }

  std::string written;  // internal characters, line ends as 13
  std::deque<std::string> lines;
  std::string currentLine;
  bool interruptRead = false;
  int attentions = 0;  // the next polls that report one
  int polls = 0;
  bool clearing = false;

 private:
  Workspace& ws_;
};

}  // namespace zelk::test
