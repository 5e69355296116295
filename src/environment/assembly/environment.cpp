#include "environment/assembly/environment.h"

#include "app/front_end.h"
#include "components/base/message_box_hook.h"
#include "environment/debugger/debug_window.h"
#include "environment/debugger/stopped_dialog.h"
#include "environment/dialogs/find_dialog.h"
#include "environment/help/help_viewer.h"
#include "environment/keyboard/keyboard_windows.h"
#include "environment/menus/menu_bar_sets.h"
#include "environment/preferences/preferences_dialog.h"
#include "environment/printing/printing.h"
#include "environment/session/session_window.h"
#include "environment/windows/chart_window.h"
#include "environment/windows/edit_window.h"
#include "environment/windows/small_dialogs.h"
#include "wi/hostcalls/host_call_services.h"

namespace zelk {

void InstallEnvironment(FrontEnd& frontEnd) {
  // Every task's System object, and with it ⎕WI's interface objects.
  InstallWindowingObjects(frontEnd);
  InstallSessionWindow(frontEnd);
  InstallWindowMenuBars(frontEnd);
  InstallKeyboardWindows(frontEnd);
  InstallEditorWindows(frontEnd);
  InstallWindowListDialog(frontEnd);
  InstallFindDialog(frontEnd);
  InstallPrinting(frontEnd);
  InstallChartWindows(frontEnd);
  InstallHelp(frontEnd);
  InstallStoppedDialog(frontEnd);
  InstallDebugWindow(frontEnd);
  InstallPreferences(frontEnd);
  // The text controls' notices (file errors, a refused paste) in the
  // application's message box.
  SetMessageBoxHook([](const std::string& text, const std::string& caption, int32_t flags) {
    FrontEnd* current = FrontEnd::Current();
    return current ? current->MessageBox(text, caption, flags) : 1;
  });
}

}  // namespace zelk
