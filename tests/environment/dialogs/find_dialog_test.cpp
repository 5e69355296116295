// The find dialog on an editor window's text: Find, Replace, Replace All
// and Find Selection through the dialog's fields and buttons, the status
// line they leave, and which buttons are offered.
#include "environment/dialogs/find_dialog.h"

#include <gtest/gtest.h>

#include "components/controls/buttons.h"
#include "components/controls/edit.h"
#include "components/window_test_support.h"
#include "environment/windows/edit_window.h"

namespace zelk {
namespace {

class FindDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::StartHeadlessWindows();
    RegisterEnvironmentClasses();
    editor = std::make_unique<TAPLEditWin>(nullptr);
    dialog = std::make_unique<TAPLFindDialog>(nullptr);
    dialog->SetTarget(editor.get(), editor->TextPane());
  }
  MRichEdit* Pane() { return editor->TextPane(); }
  void SetText(const char* text) {
    Pane()->SetText(text);
    Pane()->SetSelection(0, 0);
  }
  void Search(const char* pattern, const char* replacement = "") {
    dialog->SearchField()->SetText(pattern);
    dialog->ReplaceField()->SetText(replacement);
  }
  std::pair<int32_t, int32_t> Selection() {
    int32_t start = 0, end = 0;
    Pane()->GetSelection(start, end);
    return {start, end};
  }

  std::unique_ptr<TAPLEditWin> editor;
  std::unique_ptr<TAPLFindDialog> dialog;
};

TEST_F(FindDialogTest, FindNextWrapsAndSaysSo) {
  SetText("abc x abc");
  Search("abc");
  dialog->FindNext();
  EXPECT_EQ(Selection(), std::make_pair(0, 3));
  EXPECT_EQ(dialog->StatusText(), "Did not wrap");
  EXPECT_FALSE(dialog->StatusProminent());
  dialog->FindNext();
  EXPECT_EQ(Selection(), std::make_pair(6, 9));
  dialog->FindNext();
  EXPECT_EQ(Selection(), std::make_pair(0, 3));
  EXPECT_EQ(dialog->StatusText(), "Wrapped");
  EXPECT_TRUE(dialog->StatusProminent());
  Search("zz");
  dialog->FindNext();
  EXPECT_EQ(dialog->StatusText(), "Search string not found");
  EXPECT_EQ(Selection(), std::make_pair(0, 3));
}

TEST_F(FindDialogTest, ReplaceButtonsFollowTheSelection) {
  SetText("abc abc");
  Search("abc", "X");
  dialog->UpdateButtons();
  EXPECT_TRUE(dialog->DefaultButton->GetEnabled());
  EXPECT_FALSE(dynamic_cast<TControl*>(dialog->FindPaneByID(5010))->GetEnabled());
  dialog->FindNext();
  dialog->UpdateButtons();
  EXPECT_TRUE(dynamic_cast<TControl*>(dialog->FindPaneByID(5010))->GetEnabled());
  dialog->ReplaceAndFindNext();
  EXPECT_EQ(Pane()->CopyText(), "X abc");
  EXPECT_EQ(Selection(), std::make_pair(2, 5));
  dialog->ReplaceAll();
  EXPECT_EQ(Pane()->CopyText(), "X X");
  EXPECT_EQ(dialog->StatusText(), "1 string replaced");
  EXPECT_FALSE(dynamic_cast<TControl*>(dialog->FindPaneByID(5011))->GetEnabled());
  // A target that is gone leaves the buttons off.
  dialog->ForgetTarget(editor.get());
  dialog->UpdateButtons();
  EXPECT_FALSE(dialog->DefaultButton->GetEnabled());
}

TEST_F(FindDialogTest, FindSelectionSearchesForTheSelectedText) {
  SetText("ab cd ab cd");
  Pane()->SetSelection(3, 5);
  dialog->FindSelection(editor.get(), editor->TextPane());
  EXPECT_EQ(dialog->SearchField()->GetText().ToStdString(), "cd");
  EXPECT_EQ(Selection(), std::make_pair(9, 11));
}

TEST_F(FindDialogTest, LooksRight) {
  Search("abc", "xyz");
  dialog->Show();
  EXPECT_TRUE(testing::WindowMatchesGolden(*dialog, "find_dialog"));
}

}  // namespace
}  // namespace zelk
