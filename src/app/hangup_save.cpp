// The window application's save at a hangup.
#include "app/hangup_save.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/application.h"
#include "app/front_end.h"
#include "app/shell_window.h"
#include "components/model/form.h"
#include "host/exchange/host_text.h"
#include "host/files/hangup_signals.h"
#include "platform/framework/application.h"
#include "platform/framework/window.h"
#include "platform/os/event_loop.h"
#include "platform/os/window_system.h"

namespace zelk {
namespace {

// How often the main thread looks.
constexpr uint32_t kLookMs = 100;
constexpr char kContinueCommand[] = ")CONTINUE";
constexpr int kCancel = 2;  // a modal run's answer

// The task of the front-most shown window of a session; the first
// session's when none is shown.
APLTask* ActiveTask(FrontEnd& frontEnd) {
  for (LWindow* window : LWindow::AllWindows()) {
    auto* shellWindow = dynamic_cast<TAPLShellWindow*>(window);
    if (shellWindow && shellWindow->IsVisible() && shellWindow->shell && shellWindow->shell->task)
      return shellWindow->shell->task;
  }
  APLShell* first = frontEnd.FirstShell();
  return first ? first->task : nullptr;
}

bool Alive(FrontEnd& frontEnd, APLTask* task) {
  const auto& tasks = frontEnd.Tasks();
  return std::find(tasks.begin(), tasks.end(), task) != tasks.end() && !task->sessionEnded;
}

// Waits at the prompt of immediate execution.
bool AtPrompt(APLTask& task) {
  return task.IsWaitingForInput() && (task.GetState() & APLTask::kBusyStateBits) == 0;
}

// Nobody answers a dialog now: the innermost one that holds the
// application is cancelled.
void CancelModalDialog() {
  auto* form = dynamic_cast<TForm*>(LApplication::FrontModalWindow());
  if (form && form->ModalResult == 0) form->ModalResult = kCancel;
}

}  // namespace

HangupSave::HangupSave(FrontEnd& frontEnd) : frontEnd_(frontEnd) {
  if (hangup::Catching()) timer_ = os::AddTimer(kLookMs, kLookMs, [this] { Step(); });
}

HangupSave::~HangupSave() {
  if (timer_ != 0) os::CancelTimer(timer_);
  // The run ends when its last session has: the save's outcome is told now
  // when the timer had no look since.
  if (stage_ == Stage::kStopping || stage_ == Stage::kSaving) Step();
}

void HangupSave::Step() {
  // A display that went away ends the program as a hangup does.
  if (os::WindowSystemLost()) hangup::Note(SIGHUP);
  const int signal = hangup::PendingSignal();
  if (signal == 0) return;
  CancelModalDialog();
  switch (stage_) {
    case Stage::kWatching:
      // Before start-up has made a task there is nothing to save yet.
      task_ = ActiveTask(frontEnd_);
      if (!task_) return;
      session_ = task_->shell ? task_->shell->number : 0;
      std::fprintf(stderr, "ZELK: %s: saving the workspace of session %d as CONTINUE\n",
                   hangup::SignalName(signal).c_str(), session_);
      stage_ = Stage::kStopping;
      [[fallthrough]];
    case Stage::kStopping:
      if (!Alive(frontEnd_, task_)) return Finish(false);
      if (!AtPrompt(*task_)) {
        // Attention after attention: what runs stops at once, and a wait
        // for ⎕, ⍞ or events ends.
        task_->Interrupt(true);
        task_->Wake();
        return;
      }
      task_->Interrupt(false);
      inputWaitsAtSave_ = task_->inputWaits;
      if (task_->SubmitLine(HostTextToInternal(kContinueCommand)) != 0) return Finish(false);
      if (task_->shell && task_->shell->sessionWindow) task_->shell->sessionWindow->ShowSubmittedLine(kContinueCommand);
      stage_ = Stage::kSaving;
      return;
    case Stage::kSaving:
      // A saved workspace ends its session; a refused save (its message in
      // the session) brings the prompt back.
      if (!Alive(frontEnd_, task_)) return Finish(true);
      if (task_->inputWaits > inputWaitsAtSave_ && AtPrompt(*task_)) return Finish(false);
      return;
    case Stage::kEnding:
      return;
  }
}

void HangupSave::Finish(bool saved) {
  const std::string name = hangup::SignalName(hangup::PendingSignal());
  if (saved)
    std::fprintf(stderr, "ZELK: %s: the workspace of session %d was saved as CONTINUE in its default library\n",
                 name.c_str(), session_);
  else
    std::fprintf(stderr, "ZELK: %s: the workspace of session %d could not be saved as CONTINUE\n", name.c_str(),
                 session_);
  std::fflush(stderr);
  stage_ = Stage::kEnding;
  task_ = nullptr;
  EndEverySession(frontEnd_);
}

}  // namespace zelk
