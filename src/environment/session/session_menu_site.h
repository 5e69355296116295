// The workspace commands' site for a session window of the window
// application: its task, the front end's settings and INI files, and the
// file dialogs of the component library.
#pragma once

#include <functional>
#include <string>

#include "environment/session/session_menu_commands.h"

namespace zelk {

class TAPLShellWindow;

class ShellWindowWorkspaceSite : public WorkspaceCommandSite {
 public:
  explicit ShellWindowWorkspaceSite(TAPLShellWindow& window) : window_(window) {}

  bool SafetyOn() override;
  bool WorkspaceHasContents() override;
  std::string WorkspaceName() override;
  int MessageBox(const std::string& text, const std::string& caption, int flags) override;
  std::string ChooseFileToOpen(const std::string& title, const std::string& filter,
                               const std::string& defaultExtension) override;
  std::string ChooseFileToSave(const std::string& filter, const std::string& defaultExtension,
                               const std::string& name, bool extendBareNames, int32_t& format) override;
  bool SubmitLine(const std::string& line) override;
  size_t LongestLine() override;
  void ConfirmReplacement(const std::string& path) override;
  void WorkspaceNameChanged() override;
  void SetRenamePending(bool pending) override { renamePending = pending; }
  TMemIniFile* OtherIni() override;
  void RecentWorkspacesChanged() override;
  std::string StateIndicatorText() override;
  bool HasLatentExpression() override;
  bool IsRemoteOnOtherHost() override { return false; }
  int SaveAsExecutable(const std::string& path) override;

  // Set by Save As; the session window renames the window sections at the
  // next message 201 and clears it.
  bool renamePending = false;
  // Called when the recent list changed (the session window rebuilds its
  // Open Recent items).
  std::function<void()> onRecentChanged;

 private:
  TAPLShellWindow& window_;
};

}  // namespace zelk
