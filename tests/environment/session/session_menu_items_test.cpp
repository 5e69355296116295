// The session's File and Debug items enabled by the task's state, and the
// Open Recent items from the recent list.
#include <gtest/gtest.h>

#include <memory>

#include "components/application/menus.h"
#include "components/controls/menu_track.h"
#include "environment/menu_dialog_test_support.h"
#include "environment/menus/menu_bar_sets.h"
#include "environment/session/session_menu_commands.h"
#include "platform/os/desktop.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"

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

// A recent workspace with a path of 5,000 characters: the Open Recent menu
// still fits the screen, its line shortened in the middle.
TEST_F(SessionMenuItems, AVeryLongRecentPathStillFitsTheScreen) {
  std::string path = "/home/user";
  while (path.size() < 5000) path += "/deeper";
  path += "/Work.aws";
  UpdateOpenRecentItems(*bar_, {path, "/b/Work.aws"});
  ASSERT_EQ(bar_->FindItem(kFirstRecent)->GetCaption().ToStdString(), path) << "the item keeps the whole path";
  TestApplication app;
  TForm form(nullptr, 2000);
  form.Menu.Set(bar_.get());
  form.Show();
  ASSERT_NE(bar_->GetBarView(), nullptr);
  std::vector<OpenMenuList> seen;
  int step = 0;
  const uint64_t timer = os::AddTimer(kSubmenuDelayMs + 100, kSubmenuDelayMs + 100, [&] {
    const std::vector<OpenMenuList> open = OpenMenuLists();
    if (step++ == 0) {
      // The mouse rests on Open Recent.
      for (size_t i = 0; i < open[0].lines.size(); ++i) {
        if (open[0].lines[i].text != "Open Recent") continue;
        int32_t top = open[0].bounds.top + 1;
        for (size_t j = 0; j < i; ++j) top += open[0].lines[j].IsSeparator() ? kMenuSeparatorHeight : kMenuLineHeight;
        const os::Rect content = form.GetSystemWindow()->ContentBounds();
        os::InjectSystemMouse(form.GetSystemWindow(), os::EventKind::MouseMoved,
                              {open[0].bounds.left + 20 - content.left, top + 9 - content.top});
      }
      return;
    }
    seen = open;
    PressKey(form, os::keycode::kEscape);
    PressKey(form, os::keycode::kEscape);
  });
  bar_->GetBarView()->OpenMenu(0, false);
  os::CancelTimer(timer);
  form.Menu.Set(nullptr);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].lines[0].text, path);
  const os::Rect area = os::WorkArea();
  EXPECT_LE(seen[1].bounds.Width(), area.Width() / 2 + 1);
  EXPECT_GE(seen[1].bounds.left, area.left);
  EXPECT_LE(seen[1].bounds.right, area.right);
}

}  // namespace
}  // namespace zelk::testing
