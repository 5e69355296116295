// A hangup (SIGHUP, SIGTERM: host/files/hangup_signals.h) in the window
// application, or the loss of its display (taken as SIGHUP): the workspace
// of the session in front is saved as CONTINUE, as the CONTINUE command
// saves it, the sessions end and so does the program.
//
// "The active workspace" of an application of several sessions is the one
// the user worked in last: the task of the front-most window that belongs
// to a session (its session window, an editor or debugger of it), or the
// first session's when none is shown.  CONTINUE names one file in the
// default library, so one workspace is saved; the others end unsaved, as
// the quit would end them.
//
// A timer of the main thread looks for the signal (timers run in every
// wait of the event loop, modal dialogs and menus included).  The save runs
// in the task itself, as the command typed at its prompt: a task that
// computes, or waits for ⎕ or ⍞ input or its events, is interrupted until
// it comes to the prompt; dialogs that hold the application are cancelled.
#pragma once

#include <cstdint>

namespace zelk {

class APLTask;
class FrontEnd;

class HangupSave {
 public:
  explicit HangupSave(FrontEnd& frontEnd);
  ~HangupSave();
  HangupSave(const HangupSave&) = delete;
  HangupSave& operator=(const HangupSave&) = delete;

  // The look at the signal and the next step of the save (tests call it).
  void Step();

 private:
  enum class Stage : uint8_t { kWatching, kStopping, kSaving, kEnding };
  void Finish(bool saved);

  FrontEnd& frontEnd_;
  uint64_t timer_ = 0;
  Stage stage_ = Stage::kWatching;
  APLTask* task_ = nullptr;
  int session_ = 0;
  int inputWaitsAtSave_ = 0;
};

}  // namespace zelk
