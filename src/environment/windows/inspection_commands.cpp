// Opening the inspection windows from the menus.
#include "environment/windows/inspection_commands.h"

#include <new>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/front_end.h"
#include "app/reports.h"
#include "app/shell_window.h"
#include "components/application/message_box.h"
#include "environment/inspection/breakpoints_dialog.h"
#include "environment/windows/explorer_window.h"
#include "environment/windows/watch_window.h"
#include "host/resources/exception.h"

namespace zelk {

namespace {


bool TaskIdle(const TAPLShellWindow& window) {
  return window.shell && window.shell->task && window.shell->task->IsWaitingForInput() &&
         !(window.shell->task->GetState() & APLTask::kBusyStateBits);
}

void OpenWatchWindow(APLShell& shell, FrontEnd* frontEnd) {
  TAPLWatchWindow* watch = nullptr;
  try {
    watch = new TAPLWatchWindow(shell.sessionWindow);
  } catch (const LException&) {
  } catch (const std::bad_alloc&) {
  }
  if (watch == nullptr) {
    if (frontEnd) ReportOutOfMemory(*frontEnd, "Cannot create watch window", 2);
    return;
  }
  watch->shell = &shell;
  if (watch->SetExpression(std::nullopt) != 0) delete watch;
}

void OpenBreakpointsDialog(TAPLShellWindow& window, FrontEnd* frontEnd) {
  TAPLBreakpointsDlg* dialog = nullptr;
  try {
    dialog = new TAPLBreakpointsDlg(&window, *window.shell);
  } catch (const LException&) {
  } catch (const std::bad_alloc&) {
  }
  if (dialog == nullptr) {
    if (frontEnd) ReportOutOfMemory(*frontEnd, "Cannot create breakpoints dialog", 2);
    return;
  }
  PlaceOverFrontWindow(*dialog);
  dialog->ShowModal();
  dialog->Release();
}

}  // namespace

bool ObeyInspectionCommand(TAPLShellWindow& window, CommandT command) {
  if (command != inspection_command::kWorkspaceExplorer && command != inspection_command::kOpenWatchWindow &&
      command != inspection_command::kWatch && command != inspection_command::kBreakpoints)
    return false;
  FrontEnd* frontEnd = FrontEnd::Current();
  if ((frontEnd && frontEnd->runtimeMode) || window.shell == nullptr) return true;
  switch (command) {
    case inspection_command::kWorkspaceExplorer: ShowExplorer(*window.shell); break;
    case inspection_command::kBreakpoints: OpenBreakpointsDialog(window, frontEnd); break;
    default: OpenWatchWindow(*window.shell, frontEnd); break;
  }
  return true;
}

bool InspectionCommandStatus(TAPLShellWindow& window, CommandT command, CommandStatus& status) {
  switch (command) {
    case inspection_command::kWorkspaceExplorer:
    case inspection_command::kOpenWatchWindow:
    case inspection_command::kWatch:
    case inspection_command::kBreakpoints: status.enabled = TaskIdle(window); return true;
    default: return false;
  }
}

}  // namespace zelk
