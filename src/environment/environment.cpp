#include "environment/environment.h"

#include "app/front_end.h"
#include "environment/session_window.h"
#include "environment/keyboard_windows.h"
#include "environment/printing.h"
#include "environment/help_viewer.h"

namespace zelk {

void InstallEnvironment(FrontEnd& frontEnd) {
  InstallSessionWindow(frontEnd);
  InstallKeyboardWindows(frontEnd);
  InstallPrinting(frontEnd);
  InstallHelp(frontEnd);
}

}  // namespace zelk
