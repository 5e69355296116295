// The workspace commands of the session window's File menu (New, Open,
// Save, Save As, Copy, Import, Export, Open Recent) and the Debug menu's
// lines (Resume Execution, Clear Execution Stack).  Each builds the system
// command the user could have typed and submits it as if typed, after the
// file dialog and, where the workspace would be lost, the safety question.
// The session window supplies a site: its task, its dialogs and its INI
// files (tests stand in for it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelk {

class TMemIniFile;

// Session menu command numbers handled here.
namespace session_menu {
inline constexpr int32_t kNewWorkspace = 14000, kOpenWorkspace = 14001, kSaveWorkspace = 14002,
                         kSaveWorkspaceAs = 14003, kCopyWorkspace = 14004, kImportWorkspace = 14005,
                         kExportWorkspace = 14006, kFirstRecent = 14501, kLastRecent = 14505,
                         kResumeExecution = 14101, kClearExecutionStack = 14102;
inline constexpr int32_t kQuit = 10, kCloseSession = 14021, kPrintWindow = 13900, kWorkspaceListing = 13901,
                         kInterrupt = 14100, kBreakpoints = 14103, kShowDebugWindow = 14104, kWatch = 14105,
                         kStepOver = 14106, kStepIn = 14107, kRunToEnd = 14108;
}

class WorkspaceCommandSite {
 public:
  virtual ~WorkspaceCommandSite() = default;
  virtual bool SafetyOn() = 0;
  virtual bool WorkspaceHasContents() = 0;
  virtual std::string WorkspaceName() = 0;
  virtual int MessageBox(const std::string& text, const std::string& caption, int flags) = 0;
  // The file dialogs: the chosen file's host path, empty when cancelled.
  virtual std::string ChooseFileToOpen(const std::string& title, const std::string& filter,
                                       const std::string& defaultExtension) = 0;
  // `format` is the format chosen (1-based), set before the dialog opens.
  // With `extendBareNames` a name chosen without an extension gets the
  // default extension before the dialog asks about replacing a file.
  virtual std::string ChooseFileToSave(const std::string& filter, const std::string& defaultExtension,
                                       const std::string& name, bool extendBareNames, int32_t& format) = 0;
  // Submits a line of internal characters as if typed: true when taken.
  virtual bool SubmitLine(const std::string& line) = 0;
  // The longest line the interpreter takes, in bytes.
  virtual size_t LongestLine() = 0;
  // Lets the next )SAVE replace this exact file (empty: no file).
  virtual void ConfirmReplacement(const std::string& path) = 0;
  // Session message 201 to every window of the shell.
  virtual void WorkspaceNameChanged() = 0;
  // Save As sets it; the next message 201 renames the window sections.
  virtual void SetRenamePending(bool pending) = 0;
  // The other INI file (null when there is none), and its recent list
  // shown anew.
  virtual TMemIniFile* OtherIni() = 0;
  virtual void RecentWorkspacesChanged() = 0;
  // What saving as an executable needs.
  virtual std::string StateIndicatorText() = 0;
  virtual bool HasLatentExpression() = 0;
  virtual bool IsRemoteOnOtherHost() = 0;
  // 0; 88 when the runtime support is missing; kLatentExpressionFromServer
  // when the workspace's latent expression is a server session's (an
  // application runs it whenever it starts); another error number else.
  virtual int SaveAsExecutable(const std::string& path) = 0;
  static constexpr int kLatentExpressionFromServer = 36;
};

class SessionWorkspaceCommands {
 public:
  explicit SessionWorkspaceCommands(WorkspaceCommandSite& site) : site_(site) {}

  // Carries out one of the commands above: true when it is one of them.
  bool Obey(int32_t command);

  void ClearWorkspace();
  void OpenWorkspace();
  void SaveWorkspace();
  void SaveWorkspaceAs();
  void CopyWorkspace();
  void ImportWorkspace();
  void ExportWorkspace();
  // The recent workspace at `index` (0 the latest).
  void OpenRecentWorkspace(int index);
  // Submits `word` (upper-case, ")LOAD" without the parenthesis: "LOAD")
  // with the quoted path; a refused path or line is told in a message box
  // and nothing is submitted.  True when the line was taken.
  bool SendWorkspaceCommand(const char* word, const std::string& path);
  void AddRecentWorkspace(const std::string& path);

 private:
  // The safety question before the workspace is lost: true to go on.
  bool MayDiscardWorkspace(const char* question);
  void Error(const std::string& text);
  void SaveAsExecutable(const std::string& path);
  // The command's line for the path, or none (the refusal told).
  std::optional<std::string> CommandLine(const char* word, const std::string& path);
  bool Submit(const std::string& line);

  WorkspaceCommandSite& site_;
};

// The name a save dialog offers: the workspace's (its screen text, as the
// name a file has on the disc), or none for a clear one.
std::string OfferedWorkspaceName(const std::string& workspaceName);
// The name Export offers: the workspace's with ".atf", never the
// workspace's own file; none for a clear workspace.
std::string OfferedTransferName(const std::string& workspaceName);

}  // namespace zelk

namespace zelk {

class TMainMenu;

// What the File and Debug items of the session's menu bar depend on.
struct SessionMenuState {
  bool waiting = false;        // the task waits for input
  uint16_t taskState = 0;      // the execution flags (0x6004: executing)
  bool printerFree = true;
  bool quitHandled = false;    // the APL program handles "onQuitMenu"
  bool suspended = false;      // a function is suspended (the state indicator is not empty)
  bool recentEmpty = true;     // the recent list is empty (its first item reads "(empty)")
};
// Sets the enabled states of the session's File and Debug items.  Quit is
// grey while the task computes, unless the APL program handles
// "onQuitMenu": the program then decides.
void UpdateQuitItemState(TMainMenu& bar, const SessionMenuState& state);
void UpdateSessionFileItems(TMainMenu& bar, const SessionMenuState& state);
void UpdateSessionDebugItems(TMainMenu& bar, const SessionMenuState& state);
// The Open Recent items from the paths (latest first): their captions,
// hidden when unused, "(empty)" disabled when there are none.
void UpdateOpenRecentItems(TMainMenu& bar, const std::vector<std::string>& paths);

}  // namespace zelk
