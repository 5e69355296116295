#include "app/front_end.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/client_gate.h"
#include "app/gate_question_box.h"
#include "app/session_forms.h"
#include "components/base/mem_ini_file.h"
#include "components/model/form.h"
#include "host/exchange/host_text.h"
#include "host/files/hangup_signals.h"
#include "host/files/host_folders.h"

namespace zelk {

FrontEnd* FrontEnd::current_ = nullptr;

FrontEnd::FrontEnd() : settings(HostFoldersFromEnvironment()), previous_(current_) {
  current_ = this;
  // A task with a System object leaves Quit to its program.
  raiseQuitMenuEvent = [](APLTask& task) { return RaiseQuitMenuOn(task) != 0; };
}

FrontEnd::~FrontEnd() {
  // The tasks' threads end first (their stacks unwind while the shells
  // still stand), then the shells and their windows go, then the tasks,
  // all before the scheduler.
  for (auto& task : ownedTasks_) task->Terminate();
  while (!shells_.empty()) DeleteShell(shells_.back());
  ownedTasks_.clear();
  tasks_.clear();
  freeBoxes_.reset();
  // The find dialog lives as long as the program's front end.
  delete findDialog;
  findDialog = nullptr;
  if (current_ == this) current_ = previous_;
}

APLTask& FrontEnd::AddTask(std::unique_ptr<APLTask> task) {
  APLTask& added = *task;
  if (std::find(tasks_.begin(), tasks_.end(), &added) == tasks_.end()) tasks_.push_back(&added);
  ownedTasks_.push_back(std::move(task));
  return added;
}

void FrontEnd::UnlinkTask(APLTask* task) { std::erase(tasks_, task); }

void FrontEnd::ReapEndedTasks() {
  std::erase_if(ownedTasks_, [&](const std::unique_ptr<APLTask>& task) {
    const bool listed = std::find(tasks_.begin(), tasks_.end(), task.get()) != tasks_.end();
    // A task whose step shows a box goes once the box is gone (a box lets
    // the other tasks run, and this reaping with them).
    if (listed || task->InStep()) return false;
    return task->IsFinished() || task->ThreadState() == tasks::Task::State::kNew;
  });
}

APLShell& FrontEnd::AddShell(std::unique_ptr<APLShell> shell) {
  APLShell& added = *shell;
  shells_.push_back(&added);
  ownedShells_.push_back(std::move(shell));
  return added;
}

void FrontEnd::DeleteShell(APLShell* shell) {
  std::erase(shells_, shell);
  std::erase_if(ownedShells_, [&](const std::unique_ptr<APLShell>& s) { return s.get() == shell; });
}

bool FrontEnd::SetPendingDocument(const std::string& path) {
  if (path.empty() || path.size() > kLongestDocumentPath) return false;
  pendingDocument_ = path;
  documentArrived_ = true;
  return true;
}

void FrontEnd::ClearPendingDocument() {
  pendingDocument_.clear();
  documentArrived_ = false;
}

namespace {

// The answer of a box nobody answers, as its close box gives: Cancel where
// it has one, else No, Abort or OK.
int UnansweredBox(int flags) {
  using namespace msgbox;
  if (flags & (kOkCancel | kYesNoCancel | kRetryCancel)) return kAnswerCancel;
  if (flags & kYesNo) return kAnswerNo;
  if (flags & kAbortRetryIgnore) return kAnswerAbort;
  return kAnswerOk;
}

}  // namespace

int FrontEnd::MessageBox(const std::string& text, const std::string& caption, int flags) {
  // At an ending of the program nobody is there to answer: no box holds
  // it, the text goes to standard error.  A program whose request asked
  // for the box has that request end with INTERRUPT.
  if (hangup::PendingSignal() != 0) {
    Log(caption.empty() ? text : caption + ": " + text);
    for (APLTask* task : tasks_)
      if (static_cast<tasks::Task*>(task) == scheduler.StepOwner()) task->programWaitEnded = true;
    return UnansweredBox(flags);
  }
  if (messageBox) return messageBox(text, caption, flags);
  Log(caption + ": " + text);
  return msgbox::kAnswerOk;
}

void FrontEnd::TellFailure(const std::string& text, const std::string& caption) {
  Log(text);
  // At an ending the line above is all there is to say.
  if (hangup::PendingSignal() == 0) MessageBox(text, caption, msgbox::kError);
}

ServerQuestionBox FrontEnd::AskServerQuestion(const ServerQuestion& question,
                                             std::function<void(ServerAnswer)> answered) {
  if (serverQuestion) {
    answered(serverQuestion(question));
    return {};
  }
  auto* box = new GateQuestionBox(question, std::move(answered));
  box->Open();
  // The box may have gone with the windows meanwhile.
  const auto alive = [box] {
    const std::vector<TForm*>& forms = TForm::AllForms();
    return std::find(forms.begin(), forms.end(), box) != forms.end();
  };
  return {[box, alive] {
            if (alive()) box->Withdraw();
          },
          [box, alive] {
            if (alive() && box->IsVisible()) box->Select();
          }};
}

void FrontEnd::Notify(const std::string& text, const std::string& caption, APLTask* from) {
  notices_.push_back({caption, text, from});
}

void FrontEnd::ShowNotices() {
  // Each box is taken off first: one shown meanwhile may leave more.
  while (!notices_.empty()) {
    const Notice notice = notices_.front();
    notices_.pop_front();
    // A server session's, while the session lasts, holds nothing.
    ClientGate* gate = nullptr;
    if (notice.from != nullptr && std::find(tasks_.begin(), tasks_.end(), notice.from) != tasks_.end() &&
        !notice.from->sessionEnded)
      gate = notice.from->Gate();
    ClientGate::Notices shownAsNotices(gate);
    MessageBox(notice.text, notice.caption, msgbox::kError);
  }
}

void FrontEnd::ShowBoxHoldingNothing(const std::string& text, const std::string& caption) {
  if (!freeBoxes_) freeBoxes_ = std::make_unique<FreeBoxes>([this](const std::string& line) { Log(line); });
  freeBoxes_->Show([&] { MessageBox(text, caption, msgbox::kError); });
}

void FrontEnd::ExitProcess(int status) {
  if (exitProcess) exitProcess(status);
  std::exit(status);
}

void FrontEnd::Log(const std::string& line) {
  if (log) {
    log(line);
    return;
  }
  // Whatever the line names (a server's text, a program's), it goes out
  // as UTF-8.
  std::fprintf(stderr, "ZELK: %s\n", MessageTextAsUtf8(line).c_str());
}

}  // namespace zelk
