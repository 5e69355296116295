// The session window's menu commands and the menu update before a menu shows.
#include "environment/session/session_window_menus.h"

#include <string>
#include <vector>

#include "app/apl_task.h"
#include "app/front_end.h"
#include "app/shell_window.h"
#include "components/application/menus.h"
#include "environment/debugger/debug_window.h"
#include "environment/help/help_viewer.h"
#include "environment/help/home_page.h"
#include "environment/menus/menu_bar_sets.h"
#include "environment/menus/text_window_menus.h"
#include "environment/menus/workspace_menu_commands.h"
#include "environment/session/session_menu_commands.h"
#include "environment/session/session_menu_site.h"

namespace zelk {

namespace {

bool IsWorkspaceCommand(int32_t command) {
  using namespace session_menu;
  return (command >= kNewWorkspace && command <= kExportWorkspace) ||
         (command >= kFirstRecent && command <= kLastRecent) || command == kResumeExecution ||
         command == kClearExecutionStack;
}

std::vector<std::string> RecentWorkspacePaths(const FrontEnd& frontEnd) {
  return frontEnd.otherIni ? ReadRecentWorkspaces(*frontEnd.otherIni) : std::vector<std::string>{};
}

void OpenSessionHomePage(const SessionMenuWindow& session) {
  FrontEnd& frontEnd = session.frontEnd;
  const HelpViewer* viewer = TheHelpViewer(frontEnd);
  const ProgramStarter none;
  OpenHomePage(frontEnd, viewer ? viewer->HelpFolder() : ApplicationHelpFolder(),
               session.startProgram ? *session.startProgram : none);
}

// The debugger's commands in the session window, and the session message
// each sends the debugger window (0: none, the window only shown).
int DebuggerMessageOf(int32_t command) {
  using namespace session_menu;
  switch (command) {
    case kShowDebugWindow: return 0;
    case kStepOver: return debug_message::kStepOver;
    case kStepIn: return debug_message::kStepIn;
    case kRunToEnd: return debug_message::kRunToEnd;
    default: return -1;
  }
}

}  // namespace

TMainMenu* MakeSessionMenuBar(TComponent* owner, bool runtime) {
  return MakeStandardMenuBar(owner, window_kind::kSession, 0, runtime);
}

bool IsSessionWindowMenuCommand(int32_t command) {
  return IsWorkspaceCommand(command) || command == menu_command::kHomePage || DebuggerMessageOf(command) >= 0;
}

bool ObeySessionWindowMenuCommand(const SessionMenuWindow& session, int32_t command) {
  if (command == menu_command::kHomePage) {
    OpenSessionHomePage(session);
    return true;
  }
  if (const int message = DebuggerMessageOf(command); message >= 0) {
    if (session.frontEnd.runtimeMode) return false;
    if (session.window.shell) ObeySessionDebugCommand(*session.window.shell, message);
    return true;
  }
  if (!IsWorkspaceCommand(command) || session.frontEnd.runtimeMode) return false;
  ShellWindowWorkspaceSite site(session.window);
  site.onRecentChanged = [&session] {
    if (session.bar) UpdateOpenRecentItems(*session.bar, RecentWorkspacePaths(session.frontEnd));
  };
  return SessionWorkspaceCommands(site).Obey(command);
}

void UpdateSessionWindowMenus(const SessionMenuWindow& session) {
  if (!session.bar) return;
  TMainMenu& bar = *session.bar;
  FrontEnd& frontEnd = session.frontEnd;
  const SettingsBlock& block = frontEnd.settings.block;
  APLTask* task = session.window.task;
  const std::vector<std::string> recent = RecentWorkspacePaths(frontEnd);

  SessionMenuState state;
  state.waiting = task && task->IsWaitingForInput();
  state.taskState = task ? task->GetState() : 0;
  state.quitHandled = task && QuitMenuHandled(*task);
  state.recentEmpty = recent.empty();
  // The state indicator counts only while the task waits for an ordinary
  // line; it is not read while the task computes.
  if (task && state.waiting && (state.taskState & APLTask::kBusyStateBits) == 0) {
    ShellWindowWorkspaceSite site(session.window);
    state.suspended = !site.StateIndicatorText().empty();
  }
  UpdateOpenRecentItems(bar, recent);
  UpdateSessionFileItems(bar, state);
  UpdateSessionDebugItems(bar, state);

  OptionsMenuState options;
  options.taskIdle = session.taskIdle;
  options.aplKeyboard = block.apl_keyboard;
  options.unifiedKeyboard = block.unified_keyboard;
  options.fontSize = session.fontSize;
  UpdateOptionsMenu(bar, options);

  UpdateRecentFunctionMenu(bar, frontEnd.desktopIni.get(), task, session.taskIdle, session.workspaceName);
}

}  // namespace zelk
