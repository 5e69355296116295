// Every dialog the environment opens stands centred over the window it was
// asked from (on the work area), wherever that window stands: each is
// asked for as the menus ask, from the session moved away from where
// windows open and from an editor elsewhere again.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/apl_shell.h"
#include "app/front_end.h"
#include "components/model/form.h"
#include "environment/dialogs/find_dialog.h"
#include "environment/keyboard/keymap_edit_window.h"
#include "environment/keyboard/keymap_files.h"
#include "environment/menus/text_window_menus.h"
#include "environment/session/session_menu_commands.h"
#include "environment/session/session_window.h"
#include "environment/session_test_support.h"
#include "environment/windows/edit_window.h"
#include "environment/windows/inspection_commands.h"
#include "environment/windows/small_dialogs.h"
#include "components/application/application.h"
#include "components/application/menus.h"
#include "components/lists/list_box.h"
#include "app/shell_window.h"
#include "components/window_test_support.h"
#include "platform/framework/commander.h"
#include "platform/framework/periodical.h"
#include "platform/os/desktop.h"
#include "support/temporary_folder.h"

namespace zelk::testing {
namespace {

os::Point Centre(const os::Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// The first modal form that shows: its title and frame, then it is
// cancelled.  Checked at every turn of the loop, the modal run's too.
class ModalWatch : public LPeriodical {
 public:
  void SpendTime(const os::Event&) override {
    for (TForm* form : TForm::AllForms()) {
      if (!form->IsModal() || !form->IsVisible()) continue;
      if (title.empty()) {
        title = form->GetDescriptor();
        frame = form->GetStructureBounds();
      }
      form->ModalResult = 2;
    }
  }
  std::string title;
  os::Rect frame;
};

class DialogsOverTheirWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.Ready());
    ASSERT_TRUE(h.Enter("V←⍳4 ⋄ M←2 3⍴⍳6 ⋄ ⎕FX 'FOO' '1'"));
    watch_.StartIdling();
  }
  void TearDown() override { watch_.StopIdling(); }

  // Puts the window at a place of its own on the work area, in front.
  static void PlaceWindow(TForm& window, os::Point at, int32_t width, int32_t height) {
    window.Select();
    window.MoveWindowTo(at.h, at.v);
    window.ResizeWindowTo(width, height);
    window.Select();
  }

  // Runs a command as its menu item runs it, from the window; answers the
  // frame of the modal dialog it opened (empty when none showed).
  os::Rect ModalFrameOf(TForm& window, CommandT command, std::string& title) {
    watch_.title.clear();
    watch_.frame = {};
    window.Select();
    h.Settle();
    if (LCommander* target = LCommander::GetTarget()) target->ProcessCommand(command, nullptr);
    h.Settle();
    title = watch_.title;
    return watch_.frame;
  }

  // The dialog stands centred over the window (within a pixel or two), or
  // as near to that as the work area lets it.
  static void ExpectOver(const os::Rect& dialog, const os::Rect& window) {
    const os::Rect area = os::WorkArea();
    ASSERT_GT(dialog.Width(), 0);
    const int32_t left = std::clamp(Centre(window).h - dialog.Width() / 2, area.left, area.right - dialog.Width());
    const int32_t top = std::clamp(Centre(window).v - dialog.Height() / 2, area.top, area.bottom - dialog.Height());
    EXPECT_NEAR(dialog.left, left, 2);
    EXPECT_NEAR(dialog.top, top, 2);
  }

  SessionHarness h;
  ModalWatch watch_;
};

TEST_F(DialogsOverTheirWindow, EveryDialogOpensOverTheWindowItWasAskedFrom) {
  const os::Rect area = os::WorkArea();
  ASSERT_GE(area.Width(), 1000);
  ASSERT_GE(area.Height(), 700);
  TAPLSessionWin& session = *h.Window();
  APLShell& shell = *h.frontEnd.FirstShell();
  ASSERT_TRUE(h.PostLine(")EDIT FOO"));
  ASSERT_TRUE(h.RunUntil([&] { return shell.FindWindowByName("FOO") != nullptr; }));
  ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }));
  TAPLShellWindow& editor = *shell.FindWindowByName("FOO");
  // Both away from where windows and dialogs open by themselves: the
  // session at the right, the editor lower left.
  PlaceWindow(session, {area.left + area.Width() - 640, area.top + 150}, 600, 420);
  PlaceWindow(editor, {area.left + 40, area.top + area.Height() - 360}, 460, 320);

  // The modal dialogs, each asked from the session and from the editor
  // where its window offers it.
  constexpr CommandT kPreferences = 27, kPrintWindow = 13900;
  const struct {
    const char* name;
    CommandT command;
    bool fromEditor;
  } modal[] = {
      {"Display Variable", menu_command::kDisplayVariable, true},
      {"Chart Variable", menu_command::kChartVariable, true},
      {"Edit Function", menu_command::kEditName, true},
      {"Breakpoints", inspection_command::kBreakpoints, false},
      {"Preferences", kPreferences, true},
      {"About", command::kAbout, true},
      {"Page Setup", menu_command::kPageSetup, true},
      {"Print", kPrintWindow, true},
      {"Open workspace", session_menu::kOpenWorkspace, false},
      {"Save session", session_command::kSaveSession, false},
  };
  for (const auto& c : modal) {
    for (TForm* window : {static_cast<TForm*>(&session), static_cast<TForm*>(&editor)}) {
      if (window == &editor && !c.fromEditor) continue;
      SCOPED_TRACE(std::string(c.name) + (window == &editor ? " from the editor" : " from the session"));
      // The session's caret at the end of its prompt: no name under it.
      session.TextPane()->CaretToEnd();
      std::string title;
      const os::Rect dialog = ModalFrameOf(*window, c.command, title);
      ASSERT_FALSE(title.empty()) << "no dialog showed";
      ExpectOver(dialog, window->GetStructureBounds());
    }
  }

  // The dialogs that stay open beside their window: Find and Replace and
  // the help search, each opened from one window, closed, then from the
  // other.
  TAPLFindDialog* find = FindDialogOf(&h.frontEnd);
  ASSERT_NE(find, nullptr);
  for (TForm* window : {static_cast<TForm*>(&session), static_cast<TForm*>(&editor), static_cast<TForm*>(&session)}) {
    SCOPED_TRACE(window == &editor ? "Find and Replace from the editor" : "Find and Replace from the session");
    window->Select();
    h.Settle();
    ASSERT_TRUE(LCommander::GetTarget()->ProcessCommand(menu_command::kFindReplace, nullptr));
    h.Settle();
    ASSERT_TRUE(find->IsVisible());
    ExpectOver(find->GetStructureBounds(), window->GetStructureBounds());
    find->CancelClick(find);
    h.Settle();
  }
  // One already open stays where the user put it when another window asks.
  session.Select();
  ASSERT_TRUE(LCommander::GetTarget()->ProcessCommand(menu_command::kFindReplace, nullptr));
  find->MoveWindowTo(area.left + 20, area.top + 30);
  const os::Rect moved = find->GetStructureBounds();
  editor.Select();
  h.Settle();
  ASSERT_TRUE(LCommander::GetTarget()->ProcessCommand(menu_command::kFindReplace, nullptr));
  EXPECT_EQ(find->GetStructureBounds(), moved);
  EXPECT_EQ(find->Target(), &editor);
  find->CancelClick(find);
}

// The keymap editor, asked for by the preferences' Customize button, runs
// modally over the window it was asked from.
TEST_F(DialogsOverTheirWindow, TheKeymapEditorOpensOverTheWindowItWasAskedFrom) {
  const os::Rect area = os::WorkArea();
  TForm asking;
  ShowInFrontAt(asking, {area.left + 300, area.top + 200});
  h.Settle();
  const std::string file = h.home.path() + "/mine.mkm";
  ASSERT_EQ(WriteKeymapFile(file, *h.frontEnd.keymaps.Table(false)), 0);
  watch_.title.clear();
  EditKeymapFile(h.frontEnd, file, true);
  ASSERT_FALSE(watch_.title.empty()) << "no editor showed";
  ExpectOver(watch_.frame, asking.GetStructureBounds());
}

// Window > More Windows... (offered once more than ten windows are open)
// lists the session's windows in a dialog over the window it was asked
// from; the one chosen comes to the front.
TEST_F(DialogsOverTheirWindow, MoreWindowsListsTheWindowsAndBringsTheChosenOneForward) {
  watch_.StopIdling();
  TAPLSessionWin& session = *h.Window();
  APLShell& shell = *h.frontEnd.FirstShell();
  for (int n = 1; n <= 10; ++n) {
    session.Select();
    session.TextPane()->CaretToEnd();
    const std::string name = "F" + std::to_string(n);
    ASSERT_TRUE(h.PostLine(")EDIT " + name));
    ASSERT_TRUE(h.RunUntil([&] { return shell.FindWindowByName(name) != nullptr; })) << name;
    ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }));
  }
  ASSERT_EQ(shell.Windows().size(), 11u);
  TAPLShellWindow* last = shell.FindWindowByName("F10");
  const os::Rect area = os::WorkArea();
  PlaceWindow(session, {area.left + area.Width() - 640, area.top + 150}, 600, 420);
  session.NotifyMenu();
  h.app->UpdateMenus();
  TMenuItem* more = session.GetMenu()->FindItem(window_command::kMoreWindows);
  ASSERT_NE(more, nullptr);
  ASSERT_TRUE(more->Enabled && more->Visible);

  // Chooses the last line of the list when it shows.
  struct Chooser : LPeriodical {
    void SpendTime(const os::Event&) override {
      for (TForm* form : TForm::AllForms()) {
        auto* list = dynamic_cast<TAPLWindowListDialog*>(form);
        if (list == nullptr || !list->IsModal() || !list->IsVisible() || lines >= 0) continue;
        frame = list->GetStructureBounds();
        lines = list->List()->GetItems()->GetCount();
        list->List()->SetItemIndex(lines - 1);
        list->ClickOK();
      }
    }
    int32_t lines = -1;
    os::Rect frame;
  } chooser;
  chooser.StartIdling();
  session.Select();
  h.Settle();
  ASSERT_TRUE(LCommander::GetTarget()->ProcessCommand(window_command::kMoreWindows, nullptr));
  h.Settle();
  chooser.StopIdling();
  EXPECT_EQ(chooser.lines, 11);
  ExpectOver(chooser.frame, session.GetStructureBounds());
  EXPECT_EQ(ActiveForm(), last);
}

}  // namespace
}  // namespace zelk::testing
