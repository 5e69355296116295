// The application's interception of platform events for the APL program:
// the System object's pass and report masks (bit k-1 for windowing event
// k) decide, while its task waits for input, whether an event reaches the
// windows and whether it is queued in the task's event ring.
#include "app/application.h"

#include <algorithm>

#include "app/apl_keyboard.h"
#include "app/apl_task.h"
#include "app/front_end.h"
#include "host/char_translation.h"
#include "platform/os/event.h"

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

}  // namespace

void CZELK::DispatchEvent(const os::Event& event) {
  const int code = WindowingEventCode(event.kind);
  const std::vector<APLTask*>& tasks = frontEnd_.Tasks();
  APLTask* task = code != 0 && !tasks.empty() ? tasks.front() : nullptr;
  // The key's words, for the key events the controls of the task's
  // programs report while the key is handled.
  int32_t keyWords[4] = {0, 0, 0, 0};
  if (code == 1 || code == 2) {
    const uint8_t typed = event.char_code;
    const uint8_t translated = TranslateKey(frontEnd_, typed, event.key_code, event.modifiers);
    keyWords[0] = typed;
    keyWords[1] = HostToInternalChar(translated);
    keyWords[2] = event.key_code;
    keyWords[3] = ProgramModifiers(event.modifiers);
    if (task && task->windowing) task->windowing->SetKeyWords(keyWords);
  }
  // Only the System object's masks exist, and they hold while its task
  // waits for input; otherwise everything passes and nothing is reported.
  if (!task || !task->windowing || !task->IsWaitingForInput()) {
    LApplication::DispatchEvent(event);
    return;
  }
  const uint32_t bit = 1u << (code - 1);
  const uint32_t pass = task->windowing->PassMask();
  const uint32_t report = task->windowing->ReportMask();
  if (pass & bit) LApplication::DispatchEvent(event);
  if (!(report & bit)) return;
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
    default:
      break;
  }
  task->windowing->QueueRawEvent(code, nullptr, values);
}

}  // namespace zelk
