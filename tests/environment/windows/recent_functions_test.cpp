// The Edit Recent items end to end in the window application: editors
// closed with their positions saved fill the list, newest first; choosing
// an item opens its name in an editor (a character matrix as a variable),
// or brings the editor already showing it to the front; an erased name is
// no longer offered, and opens as a new function when handed over all the
// same.  An editor's own menu bar lists the same names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "components/application/application.h"
#include "components/application/menus.h"
#include "environment/menus/text_window_menus.h"
#include "environment/session/session_window.h"
#include "environment/session_test_support.h"
#include "environment/windows/edit_window.h"
#include "platform/os/key_codes.h"

namespace zelk::testing {
namespace {

class RecentFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.frontEnd.settingLines = {"*safety: False"};
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.Ready());
    // Closing an editor keeps its place in the desktop file: that section
    // is what the Edit Recent list is made of.
    h.frontEnd.settings.block.save_window_positions = true;
    ASSERT_NE(h.frontEnd.desktopIni, nullptr);
  }

  APLShell& Shell() const { return *h.frontEnd.FirstShell(); }
  TAPLEditWin* Editor(const std::string& name) const {
    return dynamic_cast<TAPLEditWin*>(Shell().FindWindowByName(name));
  }
  size_t WindowCount() const { return Shell().Windows().size(); }
  void Settle() {
    for (int i = 0; i < 5; ++i) h.app->RunOneRound();
  }
  // Opens a name with )EDIT and closes its editor again.
  void EditAndClose(const std::string& name) {
    ASSERT_TRUE(h.Enter(")EDIT " + name));
    TAPLEditWin* editor = Editor(name);
    ASSERT_NE(editor, nullptr) << name;
    editor->Close();
    Settle();
    ASSERT_EQ(Editor(name), nullptr) << name;
    h.Window()->Select();
    Settle();
  }
  std::vector<std::string> SessionRecentNames() {
    h.Window()->NotifyMenu();
    return RecentFunctionNames(*h.Window()->MenuBar());
  }
  int32_t CommandOf(const std::vector<std::string>& names, const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return menu_command::kFirstRecentFunction + int32_t(i);
    return 0;
  }
  std::string TextOf(TAPLEditWin* editor) { return Utf8OfHost(editor->TextPane()->CopyText()); }

  SessionHarness h;
};

TEST_F(RecentFunctionsTest, AChosenNameOpensInAnEditorOnceAndComesToTheFront) {
  // Nothing edited yet: a single "(empty)" line, disabled.
  EXPECT_TRUE(SessionRecentNames().empty());
  TMenuItem* first = h.Window()->MenuBar()->FindItem(menu_command::kFirstRecentFunction);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetCaption().ToStdString(), "(empty)");
  EXPECT_FALSE(first->Enabled);

  ASSERT_TRUE(h.Enter("⎕FX 'R←DOUBLE X' 'R←2×X'"));
  ASSERT_TRUE(h.Enter("⎕FX 'R←HALF X' 'R←X÷2'"));
  ASSERT_TRUE(h.Enter("NOTE←2 5⍴'HELLOWORLD'"));
  EditAndClose("DOUBLE");
  EditAndClose("HALF");
  EditAndClose("NOTE");
  const std::vector<std::string> names = SessionRecentNames();
  ASSERT_EQ(names, (std::vector<std::string>{"NOTE", "HALF", "DOUBLE"}));

  // The function opens in a new editor that shows its definition.
  const size_t before = WindowCount();
  EXPECT_TRUE(h.Window()->ObeyCommand(CommandOf(names, "DOUBLE"), nullptr));
  Settle();
  TAPLEditWin* editor = Editor("DOUBLE");
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(editor->IsVariable());
  EXPECT_EQ(TextOf(editor), "R←DOUBLE X\nR←2×X");
  EXPECT_EQ(WindowCount(), before + 1);

  // Chosen again, from the session in front, the same editor comes forward.
  h.Window()->Select();
  Settle();
  EXPECT_TRUE(h.Window()->ObeyCommand(CommandOf(names, "DOUBLE"), nullptr));
  Settle();
  EXPECT_EQ(Editor("DOUBLE"), editor);
  EXPECT_EQ(WindowCount(), before + 1);
  EXPECT_EQ(ActiveForm(), editor);

  // The character matrix opens as a variable.
  EXPECT_TRUE(h.Window()->ObeyCommand(CommandOf(names, "NOTE"), nullptr));
  Settle();
  TAPLEditWin* note = Editor("NOTE");
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->IsVariable());
  EXPECT_EQ(TextOf(note), "NOTE\nHELLO\nWORLD");
  EXPECT_TRUE(h.boxes.empty());
}

// The items are brought up to date when one is chosen: a name erased
// since the menu showed is no longer offered.  Handed over all the same,
// such a name opens as a new function.
TEST_F(RecentFunctionsTest, AnErasedNameIsNotOfferedAndOpensAsANewFunction) {
  ASSERT_TRUE(h.Enter("⎕FX 'R←GONE X' 'R←X'"));
  EditAndClose("GONE");
  ASSERT_EQ(SessionRecentNames(), std::vector<std::string>{"GONE"});
  ASSERT_TRUE(h.Enter(")ERASE GONE"));
  const size_t windows = WindowCount();
  EXPECT_TRUE(h.Window()->ObeyCommand(menu_command::kFirstRecentFunction, nullptr));
  Settle();
  EXPECT_EQ(WindowCount(), windows);
  EXPECT_EQ(h.Window()->MenuBar()->FindItem(menu_command::kFirstRecentFunction)->GetCaption().ToStdString(),
            "(empty)");

  h.Window()->OpenRecentFunction("GONE");
  Settle();
  TAPLEditWin* editor = Editor("GONE");
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(editor->IsVariable());
  EXPECT_EQ(TextOf(editor), "GONE\n");
  EXPECT_TRUE(h.boxes.empty());
}

// A session whose menus have not been shown yet still chooses the name the
// menu would show, never the resource's placeholder text.
TEST_F(RecentFunctionsTest, ItemsChosenBeforeTheMenusShowAreBroughtUpToDate) {
  const size_t windows = WindowCount();
  EXPECT_TRUE(h.Window()->ObeyCommand(menu_command::kFirstRecentFunction, nullptr));
  Settle();
  EXPECT_EQ(WindowCount(), windows);
  ASSERT_TRUE(h.Enter("⎕FX 'R←SOON X' 'R←X'"));
  EditAndClose("SOON");
  EXPECT_TRUE(h.Window()->ObeyCommand(menu_command::kFirstRecentFunction, nullptr));
  Settle();
  ASSERT_NE(Editor("SOON"), nullptr);
  EXPECT_TRUE(h.boxes.empty());
}

// While the task reads a quote-quad line it is busy: the list keeps what
// it showed and a chosen name opens nothing until the line is given.
TEST_F(RecentFunctionsTest, NothingOpensWhileTheTaskIsBusy) {
  ASSERT_TRUE(h.Enter("⎕FX 'R←LATER X' 'R←X'"));
  EditAndClose("LATER");
  ASSERT_EQ(SessionRecentNames(), std::vector<std::string>{"LATER"});
  const int waits = h.Waits();
  h.Text("T←⍞");
  h.Key(os::keycode::kReturn);
  APLTask& task = *Shell().task;
  ASSERT_TRUE(h.RunUntil([&] { return h.Waits() > waits && task.IsWaitingForInput() && task.IsBusy(); }));
  const size_t windows = WindowCount();
  EXPECT_TRUE(h.Window()->ObeyCommand(menu_command::kFirstRecentFunction, nullptr));
  h.Window()->OpenRecentFunction("LATER");
  Settle();
  EXPECT_EQ(WindowCount(), windows);
  EXPECT_EQ(Editor("LATER"), nullptr);
  ASSERT_TRUE(h.Enter("text"));
  EXPECT_TRUE(h.Window()->ObeyCommand(menu_command::kFirstRecentFunction, nullptr));
  Settle();
  EXPECT_NE(Editor("LATER"), nullptr);
}

TEST_F(RecentFunctionsTest, AnEditorsOwnMenuBarListsAndOpensTheNames) {
  ASSERT_TRUE(h.Enter("⎕FX 'R←ONE X' 'R←X'"));
  ASSERT_TRUE(h.Enter("⎕FX 'R←TWO X' 'R←X X'"));
  EditAndClose("ONE");
  ASSERT_TRUE(h.Enter(")EDIT TWO"));
  TAPLEditWin* two = Editor("TWO");
  ASSERT_NE(two, nullptr);
  two->Select();
  Settle();
  TMainMenu* bar = two->GetMenu();
  ASSERT_NE(bar, nullptr);
  two->NotifyMenu();
  const std::vector<std::string> names = RecentFunctionNames(*bar);
  ASSERT_EQ(names, std::vector<std::string>{"ONE"});
  CommandStatus status;
  two->FindCommandStatus(menu_command::kFirstRecentFunction, status);
  EXPECT_TRUE(status.enabled);
  EXPECT_TRUE(two->ObeyCommand(menu_command::kFirstRecentFunction, nullptr));
  Settle();
  TAPLEditWin* one = Editor("ONE");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(TextOf(one), "R←ONE X\nR←X");
  // A hidden item (no name behind it) opens nothing.
  const size_t windows = WindowCount();
  EXPECT_TRUE(two->ObeyCommand(menu_command::kLastRecentFunction, nullptr));
  Settle();
  EXPECT_EQ(WindowCount(), windows);
  EXPECT_TRUE(h.boxes.empty());
}

}  // namespace
}  // namespace zelk::testing
