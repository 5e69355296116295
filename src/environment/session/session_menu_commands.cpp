// The session window's workspace commands.
#include "environment/session/session_menu_commands.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <utility>

#include "base/charset.h"
#include "components/application/menus.h"
#include "environment/menus/workspace_menu_commands.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"

namespace zelk {

namespace {

constexpr char kErrorCaption[] = "ZELK Error";
constexpr char kWarningCaption[] = "ZELK Warning";
constexpr int kErrorFlags = 65, kOkCancelFlags = 130, kAnswerOk = 1;
constexpr char kClearWorkspace[] = "CLEAR WS";
constexpr char kWorkspaceFilter[] = "APL Workspaces|ZKWS;QJWS;*.aws|All Documents|****";
constexpr char kTransferFilter[] = "APL Transfer Files|ZKTF;*.atf|All Documents|****";
constexpr char kSaveFilter[] = "APL Workspace|ZKWS;*.aws|Executable (packaged WS)|APPL";

std::string PlainCommand(const char* word) {
  std::string line = InternalCommandWord(word);
  line.pop_back();  // the command alone: no trailing blank
  return line;
}

}  // namespace

std::string OfferedWorkspaceName(const std::string& workspaceName) {
  // The workspace's name is the screen set's text; the dialog takes the
  // name a file has on the disc.
  return workspaceName == kClearWorkspace
             ? std::string()
             : ScreenToHostTextMarked(workspaceName, HostTextUse::kPath);
}

std::string OfferedTransferName(const std::string& workspaceName) {
  std::string name = OfferedWorkspaceName(workspaceName);
  if (name.empty()) return name;
  constexpr std::string_view kExtension = ".atf";
  const bool extended = name.size() > kExtension.size() &&
                        std::equal(kExtension.begin(), kExtension.end(), name.end() - kExtension.size(),
                                   [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
  return extended ? name : name + std::string(kExtension);
}

bool SessionWorkspaceCommands::Obey(int32_t command) {
  using namespace session_menu;
  switch (command) {
    case kNewWorkspace: ClearWorkspace(); return true;
    case kOpenWorkspace: OpenWorkspace(); return true;
    case kSaveWorkspace: SaveWorkspace(); return true;
    case kSaveWorkspaceAs: SaveWorkspaceAs(); return true;
    case kCopyWorkspace: CopyWorkspace(); return true;
    case kImportWorkspace: ImportWorkspace(); return true;
    case kExportWorkspace: ExportWorkspace(); return true;
    case kResumeExecution: {
      // →⎕CL: a branch to the line where the suspended function stopped.
      std::string line{static_cast<char>(ch::kRightArrow), static_cast<char>(ch::kQuad), 'c', 'l'};
      Submit(line);
      return true;
    }
    case kClearExecutionStack: Submit(PlainCommand("SICL")); return true;
    default:
      if (command >= kFirstRecent && command <= kLastRecent) {
        OpenRecentWorkspace(command - kFirstRecent);
        return true;
      }
      return false;
  }
}

bool SessionWorkspaceCommands::MayDiscardWorkspace(const char* question) {
  if (!site_.SafetyOn() || !site_.WorkspaceHasContents()) return true;
  return site_.MessageBox(question, kWarningCaption, kOkCancelFlags) == kAnswerOk;
}

void SessionWorkspaceCommands::Error(const std::string& text) { site_.MessageBox(text, kErrorCaption, kErrorFlags); }

void SessionWorkspaceCommands::ClearWorkspace() {
  if (!MayDiscardWorkspace("This will erase all your current workspace contents")) return;
  if (Submit(PlainCommand("CLEAR"))) site_.WorkspaceNameChanged();
}

void SessionWorkspaceCommands::OpenWorkspace() {
  if (!MayDiscardWorkspace("This will overwrite all your current workspace contents")) return;
  const std::string path = site_.ChooseFileToOpen("Load APL workspace", kWorkspaceFilter, "aws");
  if (path.empty()) return;
  if (SendWorkspaceCommand("LOAD", path)) AddRecentWorkspace(path);
}

void SessionWorkspaceCommands::SaveWorkspace() {
  if (site_.WorkspaceName() == kClearWorkspace) {
    SaveWorkspaceAs();
    return;
  }
  Submit(PlainCommand("SAVE"));
}

void SessionWorkspaceCommands::SaveWorkspaceAs() {
  int32_t format = 1;
  const std::string path =
      site_.ChooseFileToSave(kSaveFilter, "aws", OfferedWorkspaceName(site_.WorkspaceName()), false, format);
  if (path.empty()) return;
  if (format == 2) {
    SaveAsExecutable(path);
    return;
  }
  const std::optional<std::string> line = CommandLine("SAVE", path);
  if (!line) return;
  // The dialog has asked whether to replace an existing file: the save may
  // write over this one file, once.
  site_.ConfirmReplacement(path);
  site_.SetRenamePending(true);
  if (!Submit(*line)) {
    site_.ConfirmReplacement(std::string());
    site_.SetRenamePending(false);
    return;
  }
  AddRecentWorkspace(path);
}

void SessionWorkspaceCommands::SaveAsExecutable(const std::string& path) {
  constexpr char kCannot[] = "This workspace cannot be saved as an executable because ";
  if (!site_.StateIndicatorText().empty()) {
    Error(std::string(kCannot) + "the )SI stack is not clear.  Use )SICL and try again");
  } else if (!site_.HasLatentExpression()) {
    Error(std::string(kCannot) + "no Latent Expression is defined");
  } else if (site_.IsRemoteOnOtherHost()) {
    Error(std::string(kCannot) + "it is running on a remote server");
  } else if (const int result = site_.SaveAsExecutable(path); result == 88) {
    Error("Could not write out the executable: Runtime support file not found");
  } else if (result == WorkspaceCommandSite::kLatentExpressionFromServer) {
    Error(std::string(kCannot) +
          "its latent expression comes from a session on an interpreter server.  Set ⎕LX yourself and try again");
  } else if (result != 0) {
    Error("Could not write out the executable: An I/O error or disk full error occurred");
  }
}

void SessionWorkspaceCommands::CopyWorkspace() {
  const std::string path = site_.ChooseFileToOpen("Copy APL workspace", kWorkspaceFilter, "aws");
  if (!path.empty()) SendWorkspaceCommand("COPY", path);
}

void SessionWorkspaceCommands::ImportWorkspace() {
  const std::string path = site_.ChooseFileToOpen("Import APL workspace", kTransferFilter, "atf");
  if (!path.empty()) SendWorkspaceCommand("IN", path);
}

void SessionWorkspaceCommands::ExportWorkspace() {
  // The transfer file takes ".atf", offered and typed alike, so that the
  // workspace's own file is never the one proposed for replacing.
  int32_t format = 1;
  const std::string path = site_.ChooseFileToSave("", "atf", OfferedTransferName(site_.WorkspaceName()), true, format);
  if (!path.empty()) SendWorkspaceCommand("OUT", path);
}

void SessionWorkspaceCommands::OpenRecentWorkspace(int index) {
  TMemIniFile* ini = site_.OtherIni();
  if (!ini) return;
  const std::vector<std::string> recent = ReadRecentWorkspaces(*ini);
  if (index < 0 || static_cast<size_t>(index) >= recent.size()) return;
  const std::string path = recent[static_cast<size_t>(index)];
  if (!MayDiscardWorkspace("This will overwrite all your current workspace contents")) return;
  if (SendWorkspaceCommand("LOAD", path)) AddRecentWorkspace(path);
}

std::optional<std::string> SessionWorkspaceCommands::CommandLine(const char* word, const std::string& path) {
  WorkspaceCommandLine line = BuildWorkspaceCommandLine(InternalCommandWord(word), path, site_.LongestLine());
  if (!line.ok) {
    Error(line.refusal);
    return std::nullopt;
  }
  return std::move(line.line);
}

bool SessionWorkspaceCommands::Submit(const std::string& line) {
  if (site_.SubmitLine(line)) return true;
  Error("The command could not be given to APL");
  return false;
}

bool SessionWorkspaceCommands::SendWorkspaceCommand(const char* word, const std::string& path) {
  if (path.empty()) return false;
  const std::optional<std::string> line = CommandLine(word, path);
  return line && Submit(*line);
}

void SessionWorkspaceCommands::AddRecentWorkspace(const std::string& path) {
  TMemIniFile* ini = site_.OtherIni();
  if (!ini) return;
  zelk::AddRecentWorkspace(*ini, path);
  site_.RecentWorkspacesChanged();
}

}  // namespace zelk

namespace zelk {

namespace {

constexpr uint16_t kExecuting = 0x6004;
constexpr uint16_t kInterruptible = 0x2000;

void Enable(const TMainMenu& bar, int32_t command, bool on) {
  if (TMenuItem* item = bar.FindItem(command)) item->Enabled = on;
}

}  // namespace

void UpdateQuitItemState(TMainMenu& bar, const SessionMenuState& state) {
  Enable(bar, session_menu::kQuit, state.waiting || state.quitHandled);
}

void UpdateSessionFileItems(TMainMenu& bar, const SessionMenuState& state) {
  using namespace session_menu;
  const bool idle = state.waiting && (state.taskState & kExecuting) == 0;
  for (int32_t command : {kNewWorkspace, kOpenWorkspace, kSaveWorkspace, kSaveWorkspaceAs, kCopyWorkspace,
                          kImportWorkspace, kExportWorkspace}) {
    Enable(bar, command, idle);
  }
  Enable(bar, kFirstRecent, idle && !state.recentEmpty);
  for (int32_t command = kFirstRecent + 1; command <= kLastRecent; ++command) Enable(bar, command, idle);
  Enable(bar, kWorkspaceListing, idle && state.printerFree);
  UpdateQuitItemState(bar, state);
  Enable(bar, kCloseSession, state.waiting);
  Enable(bar, kPrintWindow, state.printerFree);
}

void UpdateSessionDebugItems(TMainMenu& bar, const SessionMenuState& state) {
  using namespace session_menu;
  const bool idle = state.waiting && (state.taskState & kExecuting) == 0;
  for (int32_t command : {kStepOver, kStepIn, kRunToEnd}) Enable(bar, command, false);
  if (!state.waiting) {
    Enable(bar, kInterrupt, true);
    for (int32_t command : {kWatch, kResumeExecution, kClearExecutionStack, kBreakpoints, kShowDebugWindow}) {
      Enable(bar, command, false);
    }
    return;
  }
  Enable(bar, kInterrupt, (state.taskState & kInterruptible) != 0);
  Enable(bar, kWatch, idle);
  Enable(bar, kBreakpoints, idle);
  const bool stepping = idle && state.suspended;
  for (int32_t command : {kResumeExecution, kClearExecutionStack, kShowDebugWindow, kStepOver, kStepIn, kRunToEnd}) {
    Enable(bar, command, stepping);
  }
}

void UpdateOpenRecentItems(TMainMenu& bar, const std::vector<std::string>& paths) {
  using namespace session_menu;
  const std::vector<std::string> captions = RecentWorkspaceCaptions(paths);
  for (int32_t k = 0; k <= kLastRecent - kFirstRecent; ++k) {
    TMenuItem* item = bar.FindItem(kFirstRecent + k);
    if (!item) continue;
    if (static_cast<size_t>(k) < captions.size()) {
      item->Caption.Set(AnsiString(captions[static_cast<size_t>(k)].c_str()));
      item->Enabled = true;
      item->SetVisible(true);
    } else if (k == 0) {
      item->Caption.Set(AnsiString("(empty)"));
      item->Enabled = false;
      item->SetVisible(true);
    } else {
      item->Enabled = false;
      item->SetVisible(false);
    }
  }
}

}  // namespace zelk
