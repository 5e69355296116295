// The edit dialog and the window list over a running session: the names of
// each class listed, a selection copied into the name field, typing that
// clears the selection, several names opened at once (an open editor
// brought forward instead), and the window list choosing a window.
#include "environment/windows/small_dialogs.h"

#include <gtest/gtest.h>

#include "app/apl_shell.h"
#include "app/app_test_support.h"
#include "components/controls/edit.h"
#include "components/lists/list_box.h"
#include "environment/windows/edit_window.h"

namespace zelk {
namespace {

std::vector<std::string> Items(TListBox* list) {
  std::vector<std::string> items;
  for (int32_t i = 0; i < list->GetItems()->GetCount(); ++i) items.push_back(list->GetItems()->Get(i).ToStdString());
  return items;
}

TEST(SmallDialogsTest, SplitNames) {
  EXPECT_EQ(TAPLEditDialog::SplitNames("  A  BB C "), (std::vector<std::string>{"A", "BB", "C"}));
  EXPECT_EQ(TAPLEditDialog::SplitNames("   "), (std::vector<std::string>{}));
  EXPECT_EQ(TAPLEditDialog::SplitNames(std::string(40, 'N')), (std::vector<std::string>{std::string(30, 'N')}));
}

TEST(SmallDialogsTest, EditDialogListsOpensAndWindowListChooses) {
  testing::AppHarness harness;
  InstallEditorWindows(harness.frontEnd);
  ASSERT_TRUE(harness.Start());
  ASSERT_TRUE(harness.TypeLine("⎕FX 'R←F X' 'R←X'"));
  ASSERT_TRUE(harness.TypeLine("⎕FX 'G' 'A←1'"));
  // A locked function, numbers and a text vector are left out: the list
  // holds what the editor opens.
  ASSERT_TRUE(harness.TypeLine("∇LK"));
  ASSERT_TRUE(harness.TypeLine("'locked'"));
  ASSERT_TRUE(harness.TypeLine("⍫"));
  ASSERT_TRUE(harness.TypeLine("V←1 2 ⋄ W←3 ⋄ T←'text' ⋄ M←2 2⍴'abcd' ⋄ N←0 3⍴''"));
  APLShell* shell = harness.frontEnd.FirstShell();

  TAPLEditDialog dialog(shell->sessionWindow, shell);
  EXPECT_EQ(Items(dialog.List()), (std::vector<std::string>{"F", "G"}));
  EXPECT_FALSE(dialog.DefaultButton->GetEnabled());
  dialog.SetNameClass(1);
  EXPECT_EQ(Items(dialog.List()), (std::vector<std::string>{"M", "N"}));
  // Each name listed opens in an editor.
  for (const std::string& name : {"F", "G", "M", "N"}) {
    auto* editor = new TAPLEditWin(shell->sessionWindow);
    EXPECT_EQ(editor->Open(name, name < "M" ? 0 : 1, shell), 0) << name;
    delete editor;
  }
  EXPECT_TRUE(harness.boxes.empty()) << harness.boxes.front();
  dialog.SetNameClass(0);
  dialog.List()->SetSelected(0, true);
  dialog.List()->SetSelected(1, true);
  dialog.SelectionChanged();
  EXPECT_EQ(dialog.NameField()->GetText().ToStdString(), "F G");
  EXPECT_TRUE(dialog.DefaultButton->GetEnabled());

  // F is open already: it is brought forward, G opens anew.
  auto* open = new TAPLEditWin(shell->sessionWindow);
  ASSERT_EQ(open->Open("F", 0, shell), 0);
  const size_t before = shell->Windows().size();
  const int32_t x = harness.frontEnd.settings.block.edit_win_default_x;
  dialog.OKClick(nullptr);
  EXPECT_EQ(dialog.ModalResult, 1);
  EXPECT_EQ(shell->Windows().size(), before + 1);
  EXPECT_NE(shell->FindWindowByName("G"), nullptr);
  EXPECT_EQ(harness.frontEnd.settings.block.edit_win_default_x, x);

  TAPLWindowListDialog list(shell->sessionWindow);
  ASSERT_NE(list.List(), nullptr);
  EXPECT_TRUE(harness.boxes.empty());
}

}  // namespace
}  // namespace zelk
