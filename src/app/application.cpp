// The application's run, its event loop, the idle scheduler and the Quit
// command.
#include "app/application.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <exception>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/apl_keyboard.h"
#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/front_end.h"
#include "app/hangup_save.h"
#include "app/main_form.h"
#include "app/reports.h"
#include "app/shell_window.h"
#include "components/application/application.h"
#include "components/application/menus.h"
#include "components/application/message_box.h"
#include "components/base/message_box_hook.h"
#include "components/base/text_clipboard.h"
#include "components/model/control.h"
#include "components/model/timer_screen_mouse.h"
#include "components/model/win_control.h"
#include "components/registry/component_registry.h"
#include "host/files/workspace_files.h"
#include "host/files/hangup_signals.h"
#include "platform/framework/control.h"
#include "platform/framework/window.h"
#include "platform/os/clock.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"

namespace zelk {
namespace {

// The bytes of a file's start that tell a workspace file.
constexpr size_t kWorkspaceHeaderProbe = 8;

// The front end's message-box flags and answers are the message box's own.
static_assert(msgbox::kOk == mb_flag::kOK && msgbox::kOkCancel == mb_flag::kOKCancel &&
              msgbox::kYesNo == mb_flag::kYesNo && msgbox::kYesNoCancel == mb_flag::kYesNoCancel &&
              msgbox::kRetryCancel == mb_flag::kRetryCancel &&
              msgbox::kAbortRetryIgnore == mb_flag::kAbortRetryIgnore && msgbox::kStopIcon == mb_flag::kIcon0 &&
              msgbox::kWarning == (mb_flag::kOKCancel | mb_flag::kIcon2));
static_assert(msgbox::kAnswerOk == mb_result::kOK && msgbox::kAnswerCancel == mb_result::kCancel &&
              msgbox::kAnswerAbort == mb_result::kAbort && msgbox::kAnswerRetry == mb_result::kRetry &&
              msgbox::kAnswerIgnore == mb_result::kIgnore && msgbox::kAnswerYes == mb_result::kYes &&
              msgbox::kAnswerNo == mb_result::kNo);

// The message box as this application shows it.  The application object is
// not the component library's, which presses a form's default and cancel
// buttons from the keyboard; the box does it itself.  Escape and
// Command-period press the cancel button only: a box without one (Yes and
// No, OK alone) takes neither.  Its close box answers 0, no button.
class TApplicationMessageBox : public TMessageBox {
 public:
  TApplicationMessageBox() : TMessageBox(nullptr) {}

  bool HandleKeyPress(const os::Event& event) override {
    const bool commandKey = (event.modifiers & os::modifier::kCommand) != 0;
    const bool returnKey = (event.char_code == 13 || event.char_code == 3) && !commandKey;
    const bool cancelKey = (event.char_code == 27 && event.key_code == os::keycode::kEscape) ||
                           (commandKey && event.char_code == '.');
    TControl* button = returnKey ? DefaultButton : cancelKey ? CancelButton : nullptr;
    if (!button) return TMessageBox::HandleKeyPress(event);
    LPane* pane = button->GetPane();
    if (!pane || !pane->IsEnabled() || !pane->IsVisible()) return true;
    if (auto* control = dynamic_cast<LControl*>(pane)) control->SimulateHotSpotClick(1);
    button->FireClick();
    return true;
  }
};

}  // namespace

int ShowApplicationMessageBox(const std::string& text, const std::string& caption, int flags) {
  auto made = std::make_unique<TApplicationMessageBox>();
  made->Prepare(text.c_str(), caption.c_str(), flags);
  std::unique_ptr<TForm> box = std::move(made);
  int32_t modalResult = 0;
  TForm* ran = RunDialogForm(box, modalResult);
  int answer = 0;
  if (box) {
    // Run here: a handler may have freed the box during its run.
    TForm* raw = box.release();
    const std::vector<TForm*>& forms = TForm::AllForms();
    if (std::find(forms.begin(), forms.end(), raw) != forms.end()) {
      answer = static_cast<TApplicationMessageBox*>(raw)->Answer();
      delete raw;
    }
  } else if (auto* answered = dynamic_cast<TMessageBox*>(ran)) {
    // Run as a server session's box, which its gate keeps.
    answer = answered->Answer();
  }
  return answer;
}

CZELK::CZELK(FrontEnd& frontEnd) : frontEnd_(frontEnd), screen_(std::make_unique<TScreen>()) {
  // The classes of the component library's view resources (the message
  // box's among them), and this application's own.
  RegisterComponentClasses();
  RegisterApplicationClasses();
  // Forms show their menu bars, and a chosen item reaches them by number.
  InstallMenuHooks();
  // A box or dialog a task's step shows is that task's: it goes when the
  // task is asked to end.
  LApplication::modal_run_owner = [&frontEnd] {
    return static_cast<const void*>(frontEnd.scheduler.StepOwner());
  };
  // The text controls' messages are the front end's.
  SetMessageBoxHook([&frontEnd](const std::string& text, const std::string& caption, int32_t flags) {
    return frontEnd.MessageBox(text, caption, flags);
  });
  // A task whose blocking wait has ended wakes the event wait.
  frontEnd_.scheduler.SetReadyNotice([] { os::Wake(); });
  // Menus held open and drags wait for their input apart from the main
  // loop: the tasks go on there too.
  os::SetTrackingWork(
      [this](os::Tracking tracking) { return SpendTrackingTime(tracking == os::Tracking::kMenu); });
  // The one-line fields of every window and dialog type on the APL
  // keyboard as the text windows do.
  SetKeyTranslation([&frontEnd](const os::Event& event) { return AplKeyboardCharacter(frontEnd, event); });
  hangupSave_ = std::make_unique<HangupSave>(frontEnd_);
}

void RefreshMenuBarFromCommands(TMainMenu& bar, LCommander& target, bool unansweredOff) {
  std::vector<TMenuItem*> pending = bar.TopItems(false);
  while (!pending.empty()) {
    TMenuItem* item = pending.back();
    pending.pop_back();
    std::vector<TMenuItem*> children = item->MenuItems();
    if (!children.empty()) {
      pending.insert(pending.end(), children.begin(), children.end());
      continue;
    }
    if (item->Command <= 0) continue;
    // The form asks its bar last: an item it finds answers with its own state.
    if (unansweredOff) item->Enabled = false;
    CommandStatus status;
    status.enabled = item->Enabled;
    target.ProcessCommandStatus(item->Command, status);
    item->Enabled = status.enabled;
    if (status.uses_mark) {
      item->Checked = status.mark != 0;
      if (status.mark != 0) item->Mark = uint8_t(status.mark);
    }
    if (!status.name.empty() && status.name != item->GetCaption().ToStdString())
      item->Caption.Set(AnsiString(status.name.c_str()));
  }
  bar.Changed();
}

void CZELK::SwitchMenuBar(int kind, bool redraw, APLShell* shell) {
  (void)redraw;
  auto* window = dynamic_cast<TAPLShellWindow*>(ActiveForm());
  if (!window || (shell && window->shell != shell)) return;
  if (!frontEnd_.runtimeMode && frontEnd_.menuBarOfKind) window->ShowKindMenuBar(kind, frontEnd_.menuBarOfKind);
  // The program's menus go into whatever bar the window shows now.
  if (frontEnd_.showProgramMenus) frontEnd_.showProgramMenus(*window);
}

void CZELK::UpdateMenus() {
  TForm* form = ActiveForm();
  TMainMenu* bar = form ? form->GetMenu() : nullptr;
  if (!bar) return;
  LCommander* target = form->IsOnDuty() ? LCommander::GetTarget() : nullptr;
  auto* window = dynamic_cast<TAPLShellWindow*>(form);
  RefreshMenuBarFromCommands(*bar, target ? *target : *form, window && window->KindMenuBar() == bar);
}

CZELK::~CZELK() {
  SetKeyTranslation({});
  os::SetTrackingWork({});
  SetMessageBoxHook({});
  LApplication::modal_run_owner = {};
  StopIdling();
  frontEnd_.scheduler.SetReadyNotice({});
}

uint32_t CZELK::SleepTime() const {
  return std::min(sleepMs_, frontEnd_.scheduler.MillisecondsToNextReady());
}

void CZELK::RunTasks() {
  sleepMs_ = frontEnd_.scheduler.RunTasks(kSliceMs) ? 0 : kSliceMs;
  const std::vector<APLTask*> tasks = frontEnd_.Tasks();
  for (APLTask* task : tasks) task->Idle();
  frontEnd_.ReapEndedTasks();
}

uint32_t CZELK::SpendTrackingTime(bool menuOpen) {
  const tasks::StepsMade steps = menuOpen ? tasks::StepsMade::kOutputOnly : tasks::StepsMade::kNone;
  const bool busy = frontEnd_.scheduler.RunTasks(kTrackingSliceMs, steps);
  // What the output steps wrote shows beside the open menu.
  if (menuOpen) UpdateWindows();
  return busy ? 0 : std::min(kSliceMs, frontEnd_.scheduler.MillisecondsToNextReady(steps));
}

void CZELK::RunOneRound() {
  try {
    // Boxes nobody waits for come up here, outside every task's step: the
    // tasks run on while one is shown.
    frontEnd_.ShowNotices();
    const bool gotEvent = ProcessNextEvent(SleepTime());
    // While events keep coming the tasks still get their turn.
    if (gotEvent && IsIdling() && frontEnd_.scheduler.MillisecondsToNextReady() == 0) {
      RunTasks();
      UpdateWindows();
    }
    if (quitWhenModalEnds_ && !FrontModalWindow()) {
      quitWhenModalEnds_ = false;
      QuitCommand(frontEnd_);
    }
  } catch (const AbortRun&) {
    throw;
  } catch (const ProcessExit&) {
    throw;
  } catch (const std::exception& e) {
    frontEnd_.Log(std::string("an event failed: ") + e.what());
  } catch (...) {
    frontEnd_.Log("an event failed");
  }
}

bool CZELK::Start() {
  frontEnd_.runtimeMode = FindBundledWorkspace(frontEnd_.application.bundle) != 0;
  // Early rounds: a document the desktop asks to open at launch is seen
  // before start-up (only its path is kept then).
  for (int round = 0; round < kEarlyRounds; ++round) {
    if (frontEnd_.DocumentArrived()) break;
    try {
      if (os::EventAvailable()) ProcessNextEvent(0);
    } catch (...) {
      break;
    }
  }
  try {
    new TMainForm(frontEnd_);
  } catch (const AbortRun&) {
    return false;
  } catch (const ProcessExit&) {
    throw;
  } catch (const std::exception& e) {
    // The event loop ends at once when no task was made.
    frontEnd_.Log(std::string("start-up failed: ") + e.what());
  } catch (...) {
    frontEnd_.Log("start-up failed");
  }
  return true;
}

bool CZELK::Running() const { return !frontEnd_.quitRequested && !frontEnd_.Tasks().empty(); }

void CZELK::Finish() {
  StopIdling();
  Quit();
}

void CZELK::RunToTheEndAfterTheDisplayWent() {
  hangup::Note(SIGHUP);
  // A task whose request the main thread was serving when the display went
  // would wait for ever for its answer, and its session could not be saved.
  // Its request never had its answer: it ends interrupted where it waits,
  // as a box an ending takes away does, so that nothing after it runs.
  // Told before it is let go, which may wake it at once.
  for (APLTask* task : frontEnd_.Tasks()) {
    if (!task->servingOnMain) continue;
    task->programWaitEnded = true;
    task->Interrupt(true);
  }
  frontEnd_.scheduler.LetGoOfStepsUnderWay();
  try {
    while (Running()) RunOneRound();
  } catch (...) {
    // Start-up abandoned, or a test's exit: the end.
  }
  Finish();
  // The saves' outcome is told, as when the application goes.
  hangupSave_.reset();
}

int CZELK::Run() {
  int status = 0;
  if (Start()) {
    try {
      while (Running()) RunOneRound();
    } catch (const AbortRun&) {
      // Start-up could not go on: straight to the end.
      status = kAbortedRunStatus;
    }
  } else {
    status = kAbortedRunStatus;
  }
  Finish();
  return status;
}

// The key closures of the component that has the keys, in any window (a
// program's or the environment's own): key down and key press as the
// component library's own application fires them; true when the press was
// taken.
bool CZELK::FireKeyClosures(const os::Event& event) {
  auto* component = dynamic_cast<TComponent*>(GetTarget());
  if (!component) return false;
  os::Event key = event;
  if (event.kind == os::EventKind::KeyUp) {
    component->FireKeyUp(key);
    return false;
  }
  // The text of a key whose down event came without it (an input method, or
  // a key the layout gave a character only just now) is pressed on its own.
  const bool textAlone = event.kind == os::EventKind::TextInput;
  if (event.kind != os::EventKind::KeyDown && event.kind != os::EventKind::AutoKey && !textAlone) return false;
  if (!textAlone) component->FireKeyDown(key);
  // A character typed from the layout that has no code of its own (⍬) is
  // pressed as the code its text goes in as; the event handled afterwards
  // keeps its own.
  key.char_code = KeyCharacterCode(key);
  if (key.char_code == 0) return false;
  // Tab and Shift+Tab move the focus along the form's tab order, unless
  // the control keeps its tabs.
  if (key.char_code == '\t' && HandleTabKey(key)) return true;
  return component->FireKeyPress(key);
}

void CZELK::HandleKeyUp(const os::Event& event) { FireKeyClosures(event); }

void CZELK::HandleKeyEvent(const os::Event& event) {
  if (FireKeyClosures(event)) return;
  const bool keyDown = event.kind == os::EventKind::KeyDown || event.kind == os::EventKind::AutoKey;
  if (keyDown && event.char_code == kFunctionKeyCharacter) {
    const int32_t index = FunctionKeyIndex(event.key_code);
    if (event.kind == os::EventKind::KeyDown && OpensMenuBar(index, event.modifiers) && TApplication::menu_bar_key &&
        TApplication::menu_bar_key(ActiveForm()))
      return;
    if (index >= 0 && FunctionKey(index, event.modifiers)) return;
  }
  if (keyDown) {
    // A dialog's default and cancel buttons answer Return and Escape; a
    // window without them (the session) takes Return itself.
    TForm* form = ActiveForm();
    bool goOn = true;
    if (form && (form->DefaultButton || form->CancelButton) && (TApplication::RouteButtonKey(event, goOn) || !goOn))
      return;
    // A Command key the active form's menu bar holds obeys its item.
    if ((event.modifiers & os::modifier::kCommand) && event.char_code != 0 && form && form->GetMenu() &&
        TApplication::menu_key_command) {
      // The items as they stand now, not as the last showing of the menus
      // or the window's activation left them: the window's own update
      // first, as before a menu shows (the session's File and Debug items
      // follow its task's state).
      form->NotifyMenu();
      UpdateMenus();
      const CommandT command = TApplication::menu_key_command(form->GetMenu(), event);
      if (command != 0) {
        if (LCommander* target = GetTarget()) target->ProcessCommand(command, nullptr);
        return;
      }
    }
  }
  LApplication::HandleKeyEvent(event);
}

bool CZELK::OpensMenuBar(int32_t index, uint16_t modifiers) const {
  constexpr int32_t kF10 = 9;
  constexpr uint16_t kModifierBits = os::modifier::kShift | os::modifier::kRightShift | os::modifier::kCommand |
                                     os::modifier::kOption | os::modifier::kRightOption |
                                     os::modifier::kControl | os::modifier::kRightControl;
  return index == kF10 && (modifiers & kModifierBits) == 0 && frontEnd_.functionKeys[size_t(kF10)].empty();
}

bool CZELK::FunctionKey(int32_t index, uint16_t modifiers) {
  constexpr uint16_t kShiftBits = os::modifier::kShift | os::modifier::kRightShift;
  constexpr int32_t kKeysPerLayer = 15;
  auto* window = dynamic_cast<TAPLShellWindow*>(ActiveForm());
  if (!window || index < 0 || index >= kKeysPerLayer) return false;
  if (modifiers & kShiftBits) index += kKeysPerLayer;
  // A key without a text goes on as any key: F10 to the menu bar, Shift+F10
  // to the context menu of the text.
  const std::string& text = frontEnd_.functionKeys[size_t(index)];
  return !text.empty() && window->TypeFunctionKeyText(text);
}

void CZELK::DoQuit() { QuitCommand(frontEnd_); }

void CZELK::OpenDocuments(const std::vector<std::string>& files) {
  OpenOrPrintDocuments(files, document_request::kOpen);
}

void CZELK::OpenOrPrintDocuments(const std::vector<std::string>& files, int request) {
  for (const std::string& path : files) {
    if (path.empty() || std::find(documentList_.begin(), documentList_.end(), path) != documentList_.end())
      continue;
    documentList_.push_back(path);
  }
  printRequested_ = request != document_request::kOpen;
  if (files.empty()) return;
  if (frontEnd_.runtimeMode) {
    // The program reads the list itself when it handles "onOpen"; before
    // the first task exists the list only waits.
    APLShell* first = frontEnd_.FirstShell();
    if (first && first->task) RaiseSystemEventOn(*first->task, wi_event::kOnOpen);
    return;
  }
  if (request == document_request::kOpen) {
    OpenWorkspaceDocument(files.back());
  } else {
    PrintDocument(files.back());
  }
}

void CZELK::OpenWorkspaceDocument(const std::string& path) {
  if (!frontEnd_.FirstShell()) {
    // Before start-up has made the first shell, the first document waits
    // for it; a path too long to keep is refused.
    if (frontEnd_.DocumentArrived()) return;
    if (!frontEnd_.SetPendingDocument(path))
      frontEnd_.Log("a document path of " + std::to_string(path.size()) + " bytes was refused");
    return;
  }
  // Only a workspace file: anything else the desktop hands over (a file
  // dropped on a window) is left alone.
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  std::array<uint8_t, kWorkspaceHeaderProbe> header{};
  {
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(header.data()), std::streamsize(header.size())) ||
        !AcceptableWorkspaceHeader(header)) {
      frontEnd_.Log("not a workspace: " + path);
      return;
    }
  }
  APLShell* first = frontEnd_.FirstShell();
  if (frontEnd_.settings.block.safety && first && first->task &&
      first->task->WorkspaceHasContents() &&
      frontEnd_.MessageBox("This will overwrite all your current workspace contents",
                           kWarningCaption, msgbox::kWarning) != msgbox::kAnswerOk)
    return;
  if (frontEnd_.loadWorkspaceDocument) frontEnd_.loadWorkspaceDocument(path);
}

CZELK* ApplicationServingFrontEnd(FrontEnd& frontEnd) {
  auto* application = dynamic_cast<CZELK*>(LApplication::Current());
  return application && &application->GetFrontEnd() == &frontEnd ? application : nullptr;
}

void QuitCommand(FrontEnd& frontEnd) {
  if (LWindow* modal = LApplication::FrontModalWindow()) {
    // The dialog is answered first; the quit follows.
    if (CZELK* application = ApplicationServingFrontEnd(frontEnd)) application->QuitWhenModalEnds();
    LApplication::BringModalForward(modal);
    return;
  }
  APLShell* first = frontEnd.FirstShell();
  if (!first || !first->task) {
    frontEnd.quitRequested = true;
    return;
  }
  APLTask& task = *first->task;
  const bool busy = task.IsBusy();
  if ((frontEnd.runtimeMode || busy) && frontEnd.raiseQuitMenuEvent &&
      frontEnd.raiseQuitMenuEvent(task))
    return;
  // Unsaved editors first, each asked as closing it would ask.
  if (!frontEnd.runtimeMode) {
    for (APLShell* shell : frontEnd.Shells())
      if (shell->task && !shell->task->sessionEnded && !shell->WindowsMayEndSession()) return;
  }
  if (!frontEnd.runtimeMode && frontEnd.settings.block.safety) {
    bool contents = false;
    for (APLShell* shell : frontEnd.Shells())
      if (shell->task && shell->task->WorkspaceHasContents()) contents = true;
    if (contents && frontEnd.MessageBox("Any unsaved changes will be lost. Exit anyway?",
                                        kWarningCaption, msgbox::kWarning) != msgbox::kAnswerOk)
      return;
  }
  EndEverySession(frontEnd);
}

void EndEverySession(FrontEnd& frontEnd) {
  for (APLTask* each : frontEnd.Tasks()) each->RequestSessionEnd();
}

}  // namespace zelk
