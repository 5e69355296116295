// The session window's workspace commands over a stand-in site: the lines
// they submit, the safety question, the dialogs, Save As and its one-time
// replacement, refused names, saving as an executable, the recent list.
#include <gtest/gtest.h>

#include "components/base/mem_ini_file.h"
#include "environment/menus/workspace_menu_commands.h"
#include "environment/session/session_menu_commands.h"
#include "host/exchange/host_text.h"

namespace zelk {
namespace {

class FakeSite : public WorkspaceCommandSite {
 public:
  bool SafetyOn() override { return safety; }
  bool WorkspaceHasContents() override { return contents; }
  std::string WorkspaceName() override { return name; }
  int MessageBox(const std::string& text, const std::string& caption, int flags) override {
    log.push_back("box " + caption + " " + std::to_string(flags) + ": " + text);
    return answer;
  }
  std::string ChooseFileToOpen(const std::string& title, const std::string& filter,
                               const std::string& extension) override {
    log.push_back("open " + title + " | " + filter + " | " + extension);
    return chosen;
  }
  std::string ChooseFileToSave(const std::string& filter, const std::string& extension, const std::string& offered,
                               bool extendBareNames, int32_t& format) override {
    log.push_back("save " + filter + " | " + extension + (extendBareNames ? " (applied)" : "") + " | " + offered);
    format = chosenFormat;
    return chosen;
  }
  bool SubmitLine(const std::string& line) override {
    log.push_back("line " + InternalToUtf8(line));
    return takesLines;
  }
  size_t LongestLine() override { return 2048; }
  void ConfirmReplacement(const std::string& path) override { replacement = path; }
  void WorkspaceNameChanged() override { log.push_back("201"); }
  void SetRenamePending(bool pending) override { renamePending = pending; }
  TMemIniFile* OtherIni() override { return &ini; }
  void RecentWorkspacesChanged() override { log.push_back("recent"); }
  std::string StateIndicatorText() override { return si; }
  bool HasLatentExpression() override { return latent; }
  bool IsRemoteOnOtherHost() override { return remote; }
  int SaveAsExecutable(const std::string& path) override {
    log.push_back("executable " + path);
    return executableResult;
  }

  bool safety = true, contents = true, takesLines = true, latent = true, remote = false, renamePending = false;
  int answer = 1, executableResult = 0;
  int32_t chosenFormat = 1;
  std::string name = "CLEAR WS", chosen, replacement, si;
  TMemIniFile ini{AnsiString("/nonexistent/zelk-other.ini")};
  std::vector<std::string> log;
};

class WorkspaceCommands : public ::testing::Test {
 protected:
  FakeSite site_;
  SessionWorkspaceCommands commands_{site_};
  std::vector<std::string> Log() { return std::exchange(site_.log, {}); }
};

using Lines = std::vector<std::string>;

TEST_F(WorkspaceCommands, NewAsksFirstAndClears) {
  site_.answer = 2;
  commands_.Obey(session_menu::kNewWorkspace);
  EXPECT_EQ(Log(), Lines{"box ZELK Warning 130: This will erase all your current workspace contents"});
  site_.answer = 1;
  commands_.Obey(session_menu::kNewWorkspace);
  EXPECT_EQ(Log(), (Lines{"box ZELK Warning 130: This will erase all your current workspace contents",
                          "line )CLEAR", "201"}));
  site_.safety = false;
  commands_.Obey(session_menu::kNewWorkspace);
  EXPECT_EQ(Log(), (Lines{"line )CLEAR", "201"}));
}

TEST_F(WorkspaceCommands, OpenLoadsTheChosenFileAndRemembersIt) {
  site_.contents = false;
  site_.chosen = "/home/ann/it's.aws";
  commands_.Obey(session_menu::kOpenWorkspace);
  EXPECT_EQ(Log(), (Lines{"open Load APL workspace | APL Workspaces|ZKWS;QJWS;*.aws|All Documents|**** | aws",
                          "line )LOAD  '/home/ann/it''s.aws'", "recent"}));
  EXPECT_EQ(ReadRecentWorkspaces(site_.ini), Lines{"/home/ann/it's.aws"});
  // Cancelled: nothing.
  site_.chosen.clear();
  commands_.Obey(session_menu::kOpenWorkspace);
  EXPECT_EQ(Log().size(), 1u);
}

TEST_F(WorkspaceCommands, RefusedNamesAreToldAndNothingIsSubmitted) {
  site_.contents = false;
  for (const std::string& path : {std::string("/tmp/a\rb.aws"), "/" + std::string(3000, 'x')}) {
    site_.chosen = path;
    commands_.Obey(session_menu::kCopyWorkspace);
    Lines log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].rfind("box ZELK Error 65: The file's", 0), 0u) << log[1];
  }
  // Save As with a refused name leaves no replacement and no rename behind.
  site_.chosen = "/tmp/\x01.aws";
  commands_.Obey(session_menu::kSaveWorkspaceAs);
  EXPECT_EQ(site_.replacement, "");
  EXPECT_FALSE(site_.renamePending);
  EXPECT_TRUE(ReadRecentWorkspaces(site_.ini).empty());
}

TEST_F(WorkspaceCommands, SaveOfAClearWorkspaceAsksForAName) {
  site_.chosen = "/w/New.aws";
  commands_.Obey(session_menu::kSaveWorkspace);
  EXPECT_EQ(Log(), (Lines{"save APL Workspace|ZKWS;*.aws|Executable (packaged WS)|APPL | aws | ",
                          "line )SAVE  '/w/New.aws'", "recent"}));
  EXPECT_EQ(site_.replacement, "/w/New.aws") << "bound to the exact path";
  EXPECT_TRUE(site_.renamePending);
  site_.name = "Accounts";
  commands_.Obey(session_menu::kSaveWorkspace);
  EXPECT_EQ(Log(), Lines{"line )SAVE"});
  // A line the interpreter does not take clears the replacement again.
  site_.takesLines = false;
  site_.renamePending = false;
  commands_.Obey(session_menu::kSaveWorkspaceAs);
  EXPECT_EQ(site_.replacement, "");
  EXPECT_FALSE(site_.renamePending);
}

TEST_F(WorkspaceCommands, SavingAsAnExecutableChecksInOrder) {
  site_.chosen = "/w/App";
  site_.chosenFormat = 2;
  struct Case {
    std::string si;
    bool latent, remote;
    int result;
    std::string message;
  };
  const Case cases[] = {
      {"f[2]", false, true, 0,
       "This workspace cannot be saved as an executable because the )SI stack is not clear.  Use )SICL and try "
       "again"},
      {"", false, true, 0, "This workspace cannot be saved as an executable because no Latent Expression is defined"},
      {"", true, true, 0, "This workspace cannot be saved as an executable because it is running on a remote server"},
      {"", true, false, 88, "Could not write out the executable: Runtime support file not found"},
      {"", true, false, WorkspaceCommandSite::kLatentExpressionFromServer,
       "This workspace cannot be saved as an executable because its latent expression comes from a session on an "
       "interpreter server.  Set ⎕LX yourself and try again"},
      {"", true, false, 5, "Could not write out the executable: An I/O error or disk full error occurred"},
      {"", true, false, 0, ""},
  };
  for (const Case& c : cases) {
    site_.si = c.si;
    site_.latent = c.latent;
    site_.remote = c.remote;
    site_.executableResult = c.result;
    commands_.Obey(session_menu::kSaveWorkspaceAs);
    const Lines log = Log();
    EXPECT_EQ(log.back(), c.message.empty() ? "executable /w/App" : "box ZELK Error 65: " + c.message);
    EXPECT_EQ(site_.replacement, "");
  }
}

TEST_F(WorkspaceCommands, CopyImportExportAndTheDebugLines) {
  site_.name = "Ledger";
  site_.chosen = "/w/x.atf";
  commands_.Obey(session_menu::kImportWorkspace);
  commands_.Obey(session_menu::kExportWorkspace);
  commands_.Obey(session_menu::kResumeExecution);
  commands_.Obey(session_menu::kClearExecutionStack);
  EXPECT_EQ(Log(), (Lines{"open Import APL workspace | APL Transfer Files|ZKTF;*.atf|All Documents|**** | atf",
                          "line )IN  '/w/x.atf'", "save  | atf (applied) | Ledger.atf", "line )OUT  '/w/x.atf'",
                          "line →⎕CL", "line )SICL"}));
  EXPECT_FALSE(commands_.Obey(13999));
}

// Export offers a transfer file beside the workspace, never the
// workspace's own file, whatever its name looks like.
TEST(OfferedTransferName, TheWorkspaceNameWithTheTransferExtension) {
  const struct {
    const char* workspace;
    const char* offered;
  } cases[] = {
      {"CLEAR WS", ""},         {"MYWS", "MYWS.atf"},     {"MY.WS", "MY.WS.atf"},
      {"Ledger.atf", "Ledger.atf"}, {"OLD.ATF", "OLD.ATF"}, {"atf", "atf.atf"},
  };
  for (const auto& c : cases) EXPECT_EQ(OfferedTransferName(c.workspace), c.offered) << c.workspace;
}

TEST_F(WorkspaceCommands, OpenRecentLoadsTheListedPath) {
  AddRecentWorkspace(site_.ini, "/w/b.aws");
  AddRecentWorkspace(site_.ini, "/w/a.aws");
  site_.contents = false;
  commands_.Obey(session_menu::kFirstRecent + 1);
  EXPECT_EQ(Log(), (Lines{"line )LOAD  '/w/b.aws'", "recent"}));
  EXPECT_EQ(ReadRecentWorkspaces(site_.ini), (Lines{"/w/b.aws", "/w/a.aws"}));
  commands_.Obey(session_menu::kLastRecent);  // no such entry
  EXPECT_TRUE(Log().empty());
}

}  // namespace
}  // namespace zelk
