// The session window's menu bar and the menu commands it hands on: the
// File menu's workspace commands and Open Recent list, the Debug menu's
// Resume and Clear Execution Stack, and the Help menu's home page.  Before
// a menu shows, the items are brought up to date from the task's state.
#pragma once

#include <cstdint>
#include <string>

#include "environment/help/home_page.h"

namespace zelk {

class FrontEnd;
class TAPLShellWindow;
class TComponent;
class TMainMenu;

// What the session's menus need of the session window.
struct SessionMenuWindow {
  TAPLShellWindow& window;
  FrontEnd& frontEnd;
  TMainMenu* bar = nullptr;
  bool taskIdle = false;       // the task waits for a line and is not executing
  int32_t fontSize = 12;
  std::string workspaceName;
  const ProgramStarter* startProgram = nullptr;  // null or empty: the browser is started
};

// The session window's menu bar (the runtime one in runtime mode).
TMainMenu* MakeSessionMenuBar(TComponent* owner, bool runtime);

// Carries out a workspace, recent-workspace, debug or home-page command:
// true when `command` is one of them.
bool ObeySessionWindowMenuCommand(const SessionMenuWindow& session, int32_t command);
bool IsSessionWindowMenuCommand(int32_t command);

// Sets the File, Debug, Open Recent, Options and Edit Recent items of the
// session's menu bar from the task, the settings and the INI files.
void UpdateSessionWindowMenus(const SessionMenuWindow& session);

}  // namespace zelk
