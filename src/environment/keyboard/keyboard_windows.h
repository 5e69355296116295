// The keyboard windows of the environment: each shell's keyboard-layout
// window.
#pragma once

namespace zelk {

class FrontEnd;

// Sets the front end's maker of the keyboard-layout window.
void InstallKeyboardWindows(FrontEnd& frontEnd);

}  // namespace zelk
