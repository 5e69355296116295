// A task front end for tests: typed lines come from a script, session output
// is collected, and attentions arrive at chosen polls.  Lines and output are
// UTF-8 on the test's side and internal characters on the engine's.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interpreter/engine/image.h"
#include "interpreter/engine/interpreter_loop.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "terminal/utf8_text.h"

namespace zelk::test {

class ScriptedSession : public TaskServices {
 public:
  std::deque<std::string> lines;  // internal characters
  std::string output;             // internal characters
  // Polls (counted from 1) at which an attention is reported.
  std::vector<long> attentionPolls;
  long polls = 0;
  int clears = 0;
  // When not empty: once the output holds this text, the next `attentions`
  // polls each report an attention.
  std::string attentionWhenOutputHas;
  int attentions = 0;
  // When above 0: every poll whose count is a multiple of it reports an
  // attention, a bound on lines that may run without end.
  long attentionEvery = 0;
  // When not empty: once the output holds this text the session is ending,
  // as a hangup ends it: the next poll reports the ending's attention, and a
  // read of ⎕ or ⍞ from then on is interrupted.  The ending is over once the
  // session asks for an immediate line (where a real one saves and stops).
  std::string endingWhenOutputHas;
  int endingAttentions = 0;  // the attentions the ending has given
  // When set, an attention reported at one of `attentionPolls` is not lost
  // at a poll made while attentions are held off: it waits, as the terminal
  // keeps a key press, until a poll that clears it.
  bool pressesWait = false;
  bool clearing = false;
  bool waiting = false;
  // When above 0: the session ends at this poll, a bound on lines that would
  // otherwise never end.
  long pollLimit = 0;
  // When set: the task's clock, which starts at this reading and moves on by
  // `clockStepPerPoll` milliseconds at every poll (0: it stands still).
  std::optional<ClockReading> clock;
  uint32_t clockStepPerPoll = 0;

  Workspace* ws = nullptr;  // the task's workspace, whose output column it keeps

  // Function keys: what SetFunctionKey answers, and the last key set with
  // the image of its text array.
  int functionKeyAnswer = 24;
  int32_t lastKey = 0;
  std::string lastKeyImage;

  void WriteSessionChar(uint8_t ch) override {
    output.push_back(char(ch));
    if (ws) KeepSessionColumn(*ws, ch);
  }
  bool SessionEnding() override {
    return !endingWhenOutputHas.empty() && output.find(endingWhenOutputHas) != std::string::npos;
  }
  bool ReadTaskLine(std::string& line) override {
    if (SessionEnding()) {
      if (ws && (ws->u16(hdr::kExecFlags) & exec::kNestedInput)) return false;
      // The ending has brought the session back to immediate execution,
      // where it would save and stop: the script reads on from there.
      endingWhenOutputHas.clear();
      endingAttentions = 0;
    }
    if (lines.empty()) throw EndSession{};
    line = lines.front();
    lines.pop_front();
    output += line;  // echoed as a terminal without a line editor does
    output.push_back('\r');
    if (ws) ws->setU16(hdr::kOutputColumn, 0);
    return true;
  }
  int PollInterpreter() override {
    ++polls;
    if (pollLimit > 0 && polls >= pollLimit) throw EndSession{};
    const int pressed = Pressed();
    if (!pressesWait) return pressed;
    // As the terminal keeps it: an attention stays pending until a poll made
    // while polling clears it.
    waiting = waiting || pressed != 0;
    if (!waiting) return 0;
    if (clearing) waiting = false;
    return 1;
  }
  void SetTaskInterruptClearing(bool clear) override {
    clearing = clear;
    if (!clear) waiting = false;
  }
  // The attention of this poll, as the settings above choose it.
  int Pressed() {
    // One attention: a second one close behind would escape the traps by
    // itself, and the test would not show whether the ending's does.
    if (SessionEnding()) return endingAttentions++ == 0 ? 1 : 0;
    for (long at : attentionPolls)
      if (at == polls) return 1;
    if (attentionEvery > 0 && polls % attentionEvery == 0) return 1;
    if (attentions > 0 && !attentionWhenOutputHas.empty() &&
        output.find(attentionWhenOutputHas) != std::string::npos) {
      --attentions;
      return 1;
    }
    return 0;
  }
  bool ReadFixedClock(ClockReading& reading) override {
    if (!clock) return false;
    reading = *clock;
    reading.milliseconds += uint32_t(uint64_t(polls) * clockStepPerPoll % 86'400'000);
    reading.milliseconds %= 86'400'000;
    return true;
  }
  void ResetHostServices() override { ++clears; }
  int SetFunctionKey(int32_t key, const uint8_t* image, uint32_t bytes, std::string& /*reason*/) override {
    if (functionKeyAnswer != 0) return functionKeyAnswer;
    lastKey = key;
    lastKeyImage.assign(reinterpret_cast<const char*>(image), bytes);
    return 0;
  }
};

// The session output as UTF-8 with line ends as "\n", the clear
// workspace's announcement dropped.
inline std::string TranscriptOf(const std::string& internal) {
  std::string out;
  for (char c : internal) {
    if (uint8_t(c) == 13)
      out += '\n';
    else
      out += InternalToUtf8(std::string_view(&c, 1));
  }
  const std::string banner = "CLEAR WS\n";
  if (out.rfind(banner, 0) == 0) out.erase(0, banner.size());
  return out;
}

// Runs a whole session over the typed lines; returns its transcript.
inline std::string RunScriptedSession(const std::vector<std::string>& typed,
                                      ScriptedSession* session = nullptr,
                                      bool heapCheck = true) {
  ScriptedSession local;
  ScriptedSession& s = session ? *session : local;
  for (const std::string& line : typed) s.lines.push_back(Utf8LineToInternal(line));
  Workspace ws(1 << 20, InterpreterVocabulary());
  ws.services = &s;
  s.ws = &ws;
  ws.heapCheck = heapCheck;
  RunInterpreterTask(ws, TaskStartSettings{});
  return TranscriptOf(s.output);
}

// A session whose workspace stays after the typed lines ran, for a test to
// look into.
struct KeptSession {
  ScriptedSession session;
  std::unique_ptr<Workspace> ws;
  void Run(const std::vector<std::string>& typed, size_t bytes = size_t(1) << 20) {
    for (const std::string& line : typed) session.lines.push_back(Utf8LineToInternal(line));
    ws = std::make_unique<Workspace>(bytes, InterpreterVocabulary());
    ws->services = &session;
    session.ws = ws.get();
    RunInterpreterTask(*ws, TaskStartSettings{});
  }
};

}  // namespace zelk::test
