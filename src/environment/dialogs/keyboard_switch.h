// The APL keyboard switch of the dialogs whose fields take APL characters
// (the find dialog, the help search): the command the Options menu's item
// carries, and its key, which reaches such a dialog though it shows no menu
// bar of its own.
#pragma once

#include "platform/framework/commander.h"
#include "platform/os/event.h"

namespace zelk {

class FrontEnd;

inline constexpr CommandT kKeyboardSwitchCommand = 13603;
// The key of the Options menu's item: Command and this letter.
inline constexpr char kKeyboardSwitchKey = 'K';

// Switches the APL keyboard off when it is on, and on when it is off; every
// window of the first shell shows the new keyboard in its label.  The words
// typed afterwards in any field use it.
void SwitchAplKeyboard(FrontEnd& frontEnd);
// The command's state: enabled, and named for what it would do now.
void KeyboardSwitchStatus(const FrontEnd& frontEnd, CommandStatus& status);
// Whether a key event is the switch's key.
bool IsKeyboardSwitchKey(const os::Event& event);

}  // namespace zelk
