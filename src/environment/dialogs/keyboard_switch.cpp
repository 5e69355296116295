// The APL keyboard switch of the dialogs whose fields take APL characters.
#include "environment/dialogs/keyboard_switch.h"

#include "app/apl_shell.h"
#include "app/front_end.h"
#include "host/settings/settings.h"

namespace zelk {

void SwitchAplKeyboard(FrontEnd& frontEnd) {
  constexpr int32_t kKeyboardOff = 4, kKeyboardOn = 3;
  SetKeyboardMode(frontEnd.settings.block, frontEnd.settings.block.apl_keyboard ? kKeyboardOff : kKeyboardOn);
  if (APLShell* shell = frontEnd.FirstShell())
    shell->BroadcastToWindows(window_kind::kAny, session_message::kKeyboardMode);
}

void KeyboardSwitchStatus(const FrontEnd& frontEnd, CommandStatus& status) {
  status.enabled = true;
  status.name = frontEnd.settings.block.apl_keyboard ? "Switch to Non-APL Keyboard" : "Switch to APL Keyboard";
}

bool IsKeyboardSwitchKey(const os::Event& event) {
  if (event.kind != os::EventKind::KeyDown || !(event.modifiers & os::modifier::kCommand)) return false;
  return event.char_code == uint8_t(kKeyboardSwitchKey) || event.char_code == uint8_t(kKeyboardSwitchKey + 32);
}

}  // namespace zelk
