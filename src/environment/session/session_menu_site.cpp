// The session window's site of the workspace commands.
#include "environment/session/session_menu_site.h"

#include <filesystem>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/apl_task_local.h"
#include "app/apl_task_remote.h"
#include "app/front_end.h"
#include "app/shell_window.h"
#include "components/dialogs/file_dialogs.h"
#include "host/files/workspace_paths.h"
#include "interpreter/commands/state_indicator_display.h"
#include "interpreter/commands/workspace_task.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/system_variables.h"

namespace zelk {

namespace {

Workspace* WorkspaceOf(APLTask* task) {
  auto* local = dynamic_cast<APLTaskLocal*>(task);
  return local ? local->GetWorkspace() : nullptr;
}

FrontEnd* FrontEndOf(APLTask* task) { return task ? &task->GetFrontEnd() : FrontEnd::Current(); }

// Where the workspace dialogs start (colon form): the folder of the
// workspace last loaded or saved, else the library that a bare workspace
// name goes to.  Empty without a local task: the dialog's own choice.
std::string WorkspaceDialogFolder(APLTask* task) {
  Workspace* ws = WorkspaceOf(task);
  if (!ws) return {};
  const LibraryFolders folders = WorkspaceFilesOf(*ws).Folders();
  const std::string folder = folders.referencePath.empty()
                                 ? LibraryToPath(0, folders)
                                 : std::filesystem::path(folders.referencePath).parent_path().string();
  return folder.empty() ? std::string() : ColonFromPosix(folder);
}

}  // namespace

bool ShellWindowWorkspaceSite::SafetyOn() {
  FrontEnd* frontEnd = FrontEndOf(window_.task);
  return frontEnd && frontEnd->settings.block.safety;
}

bool ShellWindowWorkspaceSite::WorkspaceHasContents() { return window_.task && window_.task->WorkspaceHasContents(); }

std::string ShellWindowWorkspaceSite::WorkspaceName() {
  return window_.task ? window_.task->GetWorkspaceName() : std::string("CLEAR WS");
}

int ShellWindowWorkspaceSite::MessageBox(const std::string& text, const std::string& caption, int flags) {
  FrontEnd* frontEnd = FrontEndOf(window_.task);
  return frontEnd ? frontEnd->MessageBox(text, caption, flags) : msgbox::kAnswerCancel;
}

std::string ShellWindowWorkspaceSite::ChooseFileToOpen(const std::string& title, const std::string& filter,
                                                       const std::string& defaultExtension) {
  TOpenDialog dialog;
  dialog.Title = AnsiString(title.c_str());
  dialog.Filter = AnsiString(filter.c_str());
  dialog.DefaultExt = AnsiString(defaultExtension.c_str());
  dialog.InitialDir = AnsiString(WorkspaceDialogFolder(window_.task).c_str());
  if (!dialog.Execute()) return {};
  return PosixFromColon(dialog.FileName.ToStdString());
}

std::string ShellWindowWorkspaceSite::ChooseFileToSave(const std::string& filter, const std::string& defaultExtension,
                                                       const std::string& name, bool extendBareNames,
                                                       int32_t& format) {
  TSaveDialog dialog;
  if (!filter.empty()) dialog.Filter = AnsiString(filter.c_str());
  dialog.DefaultExt = AnsiString(defaultExtension.c_str());
  dialog.ApplyDefaultExt = extendBareNames;
  dialog.FileName = AnsiString(name.c_str());
  dialog.InitialDir = AnsiString(WorkspaceDialogFolder(window_.task).c_str());
  dialog.FilterIndex = format;
  if (!dialog.Execute()) return {};
  format = dialog.FilterIndex;
  return PosixFromColon(dialog.FileName.ToStdString());
}

bool ShellWindowWorkspaceSite::SubmitLine(const std::string& line) {
  APLTask* task = window_.task;
  if (!task) return false;
  // The session submits it as it submits the debugger's commands: the
  // command is not shown, its answer starts on a fresh line.
  TAPLShellWindow* session = window_.shell ? window_.shell->sessionWindow : nullptr;
  if (session && session->SubmitText(line)) return true;
  return task->SubmitLine(line) == 0;
}

size_t ShellWindowWorkspaceSite::LongestLine() { return APLTask::kInputLineBytes; }

void ShellWindowWorkspaceSite::ConfirmReplacement(const std::string& path) {
  // The task waits for input while a menu command runs: its workspace is
  // the main thread's to touch (the baton).
  if (Workspace* ws = WorkspaceOf(window_.task)) WorkspaceFilesOf(*ws).confirmedReplacement = path;
  // A remote task's server asks this client for the file: the mark is the
  // client's to give.
  if (auto* remote = dynamic_cast<APLTaskRemote*>(window_.task)) remote->ConfirmReplacement(path);
}

void ShellWindowWorkspaceSite::WorkspaceNameChanged() {
  if (window_.shell) window_.shell->BroadcastToWindows(65535, 201);
}

TMemIniFile* ShellWindowWorkspaceSite::OtherIni() {
  FrontEnd* frontEnd = FrontEndOf(window_.task);
  return frontEnd ? frontEnd->otherIni.get() : nullptr;
}

void ShellWindowWorkspaceSite::RecentWorkspacesChanged() {
  if (onRecentChanged) onRecentChanged();
}

std::string ShellWindowWorkspaceSite::StateIndicatorText() {
  // A remote session's state indicator is the server's.
  if (auto* remote = dynamic_cast<APLTaskRemote*>(window_.task)) return remote->GetSIText(2, 0, false).value_or("");
  Workspace* ws = WorkspaceOf(window_.task);
  if (!ws) return {};
  const auto text = StateIndicatorForHost(*ws, 2, 0);
  return text ? std::string(text->begin(), text->end()) : std::string();
}

bool ShellWindowWorkspaceSite::HasLatentExpression() {
  if (auto* remote = dynamic_cast<APLTaskRemote*>(window_.task)) return remote->RemoteHasLatentExpression();
  Workspace* ws = WorkspaceOf(window_.task);
  return ws && ws->u32(sysvar::RecordOffset(sysvar::kLatentExpression) + symrec::kValue) != 0;
}

int ShellWindowWorkspaceSite::SaveAsExecutable(const std::string& path) {
  // A remote session's application is built here too, with the server's
  // workspace.
  if (auto* remote = dynamic_cast<APLTaskRemote*>(window_.task)) return remote->SaveAsExecutable(path);
  auto* local = dynamic_cast<APLTaskLocal*>(window_.task);
  return local ? local->SaveAsExecutable(path) : 88;
}

}  // namespace zelk
