// The application's interception of platform events for the APL program:
// the pass and report masks (bit k-1 for windowing event k) decide whether
// an event reaches the windows and whether it is queued in the task's
// event ring: the System object's while its task waits for input, else
// those of the program's window the event is in.
#include "app/application.h"

#include <algorithm>

#include "app/apl_keyboard.h"
#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/client_gate.h"
#include "app/front_end.h"
#include "app/shell_window.h"
#include "app/task_windowing.h"
#include "components/base/text_clipboard.h"
#include "components/model/form.h"
#include "base/unicode_map.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"
#include "platform/os/event.h"
#include "platform/os/key_codes.h"

namespace zelk {
namespace {

// The windowing event code of a platform event; 0 for one the program
// never sees.
int WindowingEventCode(os::EventKind kind) {
  switch (kind) {
    case os::EventKind::KeyDown:
    case os::EventKind::AutoKey: return 1;
    case os::EventKind::KeyUp: return 2;
    case os::EventKind::MouseDown: return 3;
    case os::EventKind::MouseUp: return 4;
    case os::EventKind::Activate: return 7;
    case os::EventKind::Deactivate: return 8;
    case os::EventKind::CloseBox: return 10;
    case os::EventKind::WindowMoved: return 11;
    case os::EventKind::WindowResized: return 12;
    case os::EventKind::ZoomBox: return 13;
    default: return 0;
  }
}

// The modifier flags as the program sees them: 1 Shift, 2 Option, 4
// Control, 8 Command.
int32_t ProgramModifiers(uint16_t modifiers) {
  int32_t flags = 0;
  if (modifiers & (os::modifier::kShift | os::modifier::kRightShift)) flags |= 1;
  if (modifiers & (os::modifier::kOption | os::modifier::kRightOption)) flags |= 2;
  if (modifiers & (os::modifier::kControl | os::modifier::kRightControl)) flags |= 4;
  if (modifiers & os::modifier::kCommand) flags |= 8;
  return flags;
}

// Command-period, which interrupts a session.
bool IsSessionInterruptKey(const os::Event& event) {
  return (event.kind == os::EventKind::KeyDown || event.kind == os::EventKind::AutoKey) &&
         (event.modifiers & os::modifier::kCommand) != 0 &&
         (event.key_code == os::keycode::kPeriod || event.char_code == '.');
}

// The program's window an event's window is, and the task whose program
// made it (a task of this machine's or a server session's); null for a
// window no program made.
APLTask* ProgramTaskOfForm(const std::vector<APLTask*>& tasks, TForm* form, QwiObj** windowObject) {
  *windowObject = nullptr;
  if (form == nullptr || form->HostWindowNumber == 0) return nullptr;
  // The form as the windowing objects hold it (their native control).
  const void* formKey = static_cast<const TComponent*>(form);
  for (APLTask* candidate : tasks) {
    if (!candidate->windowing) continue;
    if (QwiObj* found = candidate->windowing->WindowObjectOfForm(formKey)) {
      *windowObject = found;
      return candidate;
    }
  }
  return nullptr;
}

}  // namespace

os::Event CZELK::ProgramWindowKey(const os::Event& event) {
  os::Event key = event;
  if (event.kind == os::EventKind::KeyUp) {
    const auto held = programKeyTexts_.find(event.key_code);
    if (held == programKeyTexts_.end()) return key;
    key.text = std::move(held->second);
    programKeyTexts_.erase(held);
  } else {
    if (event.kind != os::EventKind::KeyDown && event.kind != os::EventKind::AutoKey) return key;
    programKeyTexts_.erase(event.key_code);
    // A key the keymap gives a character (not a control key, not a Command
    // shortcut) types that character, whatever the layout made of it (also
    // when the layout made none of it, as with some Alt keys).
    const uint8_t translated = AplKeyboardCharacter(frontEnd_, event);
    if (translated < 32 || translated == 127) return key;
    std::string text;
    AppendUtf8(text, UnicodeOfHostCharacter(translated));
    if (text == event.text) return key;
    key.text = text;
    programKeyTexts_[event.key_code] = std::move(text);
  }
  // The event's own code is the character's Latin-1 code, when it has one.
  size_t used = 0;
  const uint32_t codePoint = DecodeUtf8(key.text, used);
  key.char_code = codePoint < 256 ? uint8_t(codePoint) : 0;
  return key;
}

void CZELK::DispatchEvent(const os::Event& incoming) {
  const std::vector<APLTask*>& tasks = frontEnd_.Tasks();
  // The program's window the event belongs to, and the task whose program
  // made it.
  auto* form = incoming.window ? dynamic_cast<TForm*>(LWindow::FetchWindowObject(incoming.window)) : nullptr;
  QwiObj* windowObject = nullptr;
  APLTask* programTask = ProgramTaskOfForm(tasks, form, &windowObject);
  // A program's window types on the APL keyboard as every window does.
  const os::Event event = programTask != nullptr ? ProgramWindowKey(incoming) : incoming;
  // Command-period in a box or dialog a server session's program shows
  // interrupts that session: the box never keeps the user from it.
  if (IsSessionInterruptKey(event) && event.window) {
    const LWindow* window = LWindow::FetchWindowObject(event.window);
    for (APLTask* task : frontEnd_.Tasks())
      if (ClientGate* gate = task->Gate(); gate != nullptr && gate->WaitsOn(window)) {
        task->Interrupt(true);
        return;
      }
    // In any window of a session's environment (an editor, the debugger,
    // a watch, display, chart or explorer window, whichever part of it has
    // the keys) it interrupts what the session computes, as it does in the
    // session window itself, whose text takes the key on its own.
    auto* shellWindow = dynamic_cast<TAPLShellWindow*>(const_cast<LWindow*>(window));
    APLTask* running = shellWindow == nullptr              ? nullptr
                       : shellWindow->task != nullptr       ? shellWindow->task
                       : shellWindow->shell != nullptr      ? shellWindow->shell->task
                                                            : nullptr;
    // In a program's window (a form, whatever of it has the keys) it
    // interrupts the session whose program made the window, and that one
    // alone: a server session's form interrupts that server session, never
    // the user's own.  So a program waiting in ⎕WE, ⎕DL or on the network,
    // or holding its form modal, stops as it does from the session window.
    if (!running && programTask != nullptr) running = programTask;
    if (running && (shellWindow == nullptr || shellWindow->WindowKind() != window_kind::kSession) &&
        running->IsBusy()) {
      running->Interrupt(true);
      // A quad read the program waits in gives up its wait.
      if (running->IsWaitingForInput()) running->Wake();
      return;
    }
  }
  const int code = WindowingEventCode(event.kind);
  if (code == 0) {
    LApplication::DispatchEvent(event);
    return;
  }
  // The form as the windowing objects hold it (their native control).
  const void* formKey = form ? static_cast<const TComponent*>(form) : nullptr;
  // Without a program's window, the first task.
  APLTask* task = programTask;
  if (!task && !tasks.empty()) task = tasks.front();
  // The key's words, for the key events the controls of the task's
  // programs report while the key is handled: the character the key types
  // in the window it goes to, through the APL keyboard (a program's window
  // has it in the event already), as the screen set's code and the
  // interpreter's.
  int32_t keyWords[4] = {0, 0, 0, 0};
  if (code == 1 || code == 2) {
    const uint8_t typed = KeyCharacterCode(event);
    const uint8_t translated = windowObject != nullptr ? typed
                                                       : TranslateKey(frontEnd_, typed, event.key_code, event.modifiers);
    keyWords[0] = translated;
    keyWords[1] = ScreenToInternalChar(translated);
    keyWords[2] = event.key_code;
    keyWords[3] = ProgramModifiers(event.modifiers);
    if (task && task->windowing) task->windowing->SetKeyWords(keyWords);
  }
  // While the task waits for input its System object's masks hold; else
  // the masks of the program's window the event is in; elsewhere
  // everything passes and nothing is reported.
  uint32_t pass = 0xFFFFFFFFu, report = 0;
  if (task && task->windowing && task->IsWaitingForInput()) {
    pass = task->windowing->PassMask();
    report = task->windowing->ReportMask();
  } else if (windowObject) {
    pass = form->EventMask[0];
    report = form->EventMask[1];
  } else {
    LApplication::DispatchEvent(event);
    return;
  }
  const uint32_t bit = 1u << (code - 1);
  if (pass & bit) LApplication::DispatchEvent(event);
  if (!(report & bit)) return;
  // The handling may have closed the window: its object and form are
  // looked up anew.
  if (windowObject) windowObject = task->windowing->WindowObjectOfForm(formKey);
  if (!windowObject) form = nullptr;
  int32_t values[4] = {0, 0, 0, 0};
  switch (code) {
    case 1:
    case 2: std::copy(keyWords, keyWords + 4, values); break;
    case 3:
    case 4:
      values[0] = event.local.h;
      values[1] = event.local.v;
      values[2] = (event.modifiers & os::modifier::kButtonUp) ? 1 : 0;
      break;
    case 11:
      // Where the window went, and its new size.
      if (form) {
        values[0] = form->GetLeft();
        values[1] = form->GetTop();
      }
      break;
    case 12:
      if (form) {
        values[0] = form->GetWidth();
        values[1] = form->GetHeight();
      }
      break;
    default:
      break;
  }
  task->windowing->QueueRawEvent(code, windowObject, values);
}

}  // namespace zelk
