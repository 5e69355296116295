#include "environment/keyboard/keyboard_windows.h"

#include "app/apl_shell.h"
#include "app/front_end.h"
#include "environment/keyboard/keyboard_layout_window.h"

namespace zelk {

void InstallKeyboardWindows(FrontEnd& frontEnd) {
  frontEnd.makers.keyboardLayoutWindow = [&frontEnd](APLShell&) -> TAPLShellWindow* {
    return new TAPLKeymapWin(frontEnd, nullptr);
  };
}

}  // namespace zelk
