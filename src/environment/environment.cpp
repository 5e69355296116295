#include "environment/environment.h"

#include "app/front_end.h"
#include "environment/keyboard_windows.h"
#include "environment/session_window.h"

namespace zelk {

void InstallEnvironment(FrontEnd& frontEnd) {
  InstallSessionWindow(frontEnd);
  InstallKeyboardWindows(frontEnd);
}

}  // namespace zelk
