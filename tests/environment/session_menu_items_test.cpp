// The session's File and Debug items enabled by the task's state, and the
// Open Recent items from the recent list.
#include <gtest/gtest.h>

#include <memory>

#include "components/menus.h"
#include "environment/menu_bar_sets.h"
#include "environment/menu_dialog_test_support.h"
#include "environment/session_menu_commands.h"

namespace zelk::testing {
namespace {

using namespace session_menu;

class SessionMenuItems : public ::testing::Test {
 protected:
  void SetUp() override {
    StartMenuDialogTestWindows();
    ResetMenuIDs();
    bar_.reset(MakeStandardMenuBar(nullptr, window_kind::kSession, 0, false));
  }
  // The enabled ones among the commands, as a string of 1 and 0.
  std::string Enabled(std::initializer_list<int32_t> commands) {
    std::string out;
    for (int32_t command : commands) out += bar_->FindItem(command)->Enabled ? '1' : '0';
    return out;
  }
  std::unique_ptr<TMainMenu> bar_;
};

TEST_F(SessionMenuItems, FileAndDebugItemsFollowTheTask) {
  struct Case {
    const char* name;
    SessionMenuState state;
    const char* file;   // New Open Save SaveAs Copy Import Export Recent0 Recent1 Listing Quit Close Print
    const char* debug;  // Interrupt Resume SICL StepOver StepIn RunToEnd Breakpoints ShowDebug Watch
  };
  const Case cases[] = {
      {"idle", {true, 0, true, false, false, false}, "1111111111111", "000000101"},
      {"idle, nothing recent, printer busy", {true, 0, false, false, false, true}, "1111111010110", "000000101"},
      {"suspended", {true, 0, true, false, true, false}, "1111111111111", "011111111"},
      {"reading ⎕ input", {true, 0x2000, true, false, true, false}, "0000000000111", "100000000"},
      {"executing", {false, 0x0004, true, false, false, false}, "0000000000001", "100000000"},
      {"executing, quit handled", {false, 0x0004, true, true, false, false}, "0000000000101", "100000000"},
      {"waiting inside execution", {true, 0x4000, true, false, true, false}, "0000000000111", "000000000"},
  };
  for (const Case& c : cases) {
    UpdateSessionFileItems(*bar_, c.state);
    UpdateSessionDebugItems(*bar_, c.state);
    EXPECT_EQ(Enabled({kNewWorkspace, kOpenWorkspace, kSaveWorkspace, kSaveWorkspaceAs, kCopyWorkspace,
                       kImportWorkspace, kExportWorkspace, kFirstRecent, kFirstRecent + 1, kWorkspaceListing, kQuit,
                       kCloseSession, kPrintWindow}),
              c.file)
        << c.name;
    EXPECT_EQ(Enabled({kInterrupt, kResumeExecution, kClearExecutionStack, kStepOver, kStepIn, kRunToEnd,
                       kBreakpoints, kShowDebugWindow, kWatch}),
              c.debug)
        << c.name;
  }
}

TEST_F(SessionMenuItems, OpenRecentShowsTheList) {
  UpdateOpenRecentItems(*bar_, {});
  EXPECT_EQ(bar_->FindItem(kFirstRecent)->GetCaption().ToStdString(), "(empty)");
  EXPECT_FALSE(bar_->FindItem(kFirstRecent)->Enabled);
  EXPECT_FALSE(bar_->FindItem(kFirstRecent + 1)->Visible);
  UpdateOpenRecentItems(*bar_, {"/a/Work.aws", "/b/Work.aws", "/c/Plan.AWS"});
  EXPECT_EQ(bar_->FindItem(kFirstRecent)->GetCaption().ToStdString(), "/a/Work.aws");
  EXPECT_EQ(bar_->FindItem(kFirstRecent + 1)->GetCaption().ToStdString(), "/b/Work.aws");
  EXPECT_EQ(bar_->FindItem(kFirstRecent + 2)->GetCaption().ToStdString(), "Plan");
  EXPECT_TRUE(bar_->FindItem(kFirstRecent + 2)->Visible);
  EXPECT_FALSE(bar_->FindItem(kFirstRecent + 3)->Visible);
}

}  // namespace
}  // namespace zelk::testing
