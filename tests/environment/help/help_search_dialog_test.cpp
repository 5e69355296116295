// The help search dialog, headless: made once by the help object, all
// words chosen and the words field the target; Search leaves it open and
// runs the search; Cancel hides it with its contents kept; the keyboard
// switch flips the APL keyboard and the menu text follows.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/front_end.h"
#include "components/controls/buttons.h"
#include "components/controls/edit.h"
#include "components/window_test_support.h"
#include "environment/dialogs/keyboard_switch.h"
#include "environment/help/help_index_builder.h"
#include "environment/help/help_search_dialog.h"
#include "environment/help/help_viewer.h"
#include "host/exchange/char_translation.h"
#include "platform/os/desktop.h"
#include "support/temporary_folder.h"

namespace zelk {
namespace {

class HelpSearchDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::StartHeadlessWindows();
    HelpIndexBuilder builder;
    builder.AddPage("rho.htm", "<title>Shape</title>rho reshape");
    std::string error;
    std::ofstream(folder_ / "zelk_help.idx", std::ios::binary) << builder.Serialize(&error);
    HelpViewer::Hooks hooks;
    hooks.messageBox = [this](const std::string& text, const std::string&, int) {
      messages_.push_back(text);
      return 1;
    };
    hooks.openUrl = [this](const std::string& url, const BrowserFailure&) {
      urls_.push_back(url);
      return std::string();
    };
    help_ = std::make_unique<HelpViewer>(folder_.path(), std::move(hooks));
    help_->SetSearchDialogMaker([this] {
      ++made_;
      return new TAPLHelpSearchDialog(nullptr, *help_, &frontEnd_);
    });
  }
  TAPLHelpSearchDialog* Dialog() { return dynamic_cast<TAPLHelpSearchDialog*>(help_->SearchDialog()); }

  test::TemporaryFolder folder_;
  FrontEnd frontEnd_;
  std::vector<std::string> messages_;
  std::vector<std::string> urls_;
  int made_ = 0;
  std::unique_ptr<HelpViewer> help_;
};

TEST_F(HelpSearchDialogTest, OpensWithAllWordsAndTheWordsFieldTarget) {
  help_->ShowTopic("SEARCH");
  TAPLHelpSearchDialog* dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->IsVisible());
  EXPECT_TRUE(dialog->AllWordsButton()->GetChecked());
  EXPECT_FALSE(dialog->AnyWordButton()->GetChecked());
  EXPECT_EQ(LCommander::GetTarget(), static_cast<LCommander*>(dialog->WordsField()));
  testing::TestApplication app;
  app.UpdateWindows();
  EXPECT_TRUE(testing::WindowMatchesGolden(*dialog, "help_search_dialog"));
}

TEST_F(HelpSearchDialogTest, SearchStaysOpenAndCancelHidesKeepingTheWords) {
  help_->ShowSearchDialog();
  TAPLHelpSearchDialog* dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  dialog->OKClick();
  EXPECT_EQ(messages_, std::vector<std::string>{"No matches found"});
  EXPECT_TRUE(dialog->IsVisible());
  dialog->WordsField()->SetText(AnsiString("Reshape"));
  dialog->AnyWordButton()->SetChecked(true);
  dialog->OKClick();
  EXPECT_EQ(urls_.size(), 1u);
  EXPECT_TRUE(dialog->IsVisible());
  dialog->CancelClick();
  EXPECT_FALSE(dialog->IsVisible());
  EXPECT_EQ(dialog->ModalResult, 2);
  help_->ShowTopic("SEARCH");
  EXPECT_EQ(Dialog(), dialog);
  EXPECT_EQ(made_, 1);
  EXPECT_TRUE(dialog->IsVisible());
  EXPECT_EQ(dialog->WordsField()->GetText().ToStdString(), "Reshape");
  EXPECT_TRUE(dialog->AnyWordButton()->GetChecked());
  EXPECT_FALSE(dialog->AllWordsButton()->GetChecked());
  EXPECT_TRUE(dialog->ObeyCommand(TAPLHelpSearchDialog::kCloseCommand, nullptr));
  EXPECT_FALSE(dialog->IsVisible());
}

// The fields hold the screen set's text; the index and the page of results
// hold UTF-8: a name with ∆ and ⍙ typed in the field is found, and stands
// whole on the page.
TEST_F(HelpSearchDialogTest, ANameWithDeltasIsFoundAndShownWhole) {
  HelpIndexBuilder builder;
  builder.AddPage("delta.htm", "<title>Deltas</title>total∆sum and ⍙first");
  std::string error;
  std::ofstream(folder_ / "zelk_help.idx", std::ios::binary) << builder.Serialize(&error);
  help_->ShowSearchDialog();
  TAPLHelpSearchDialog* dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  dialog->WordsField()->SetText(AnsiString(HostTextToScreenText("total∆sum ⍙first")));
  dialog->OKClick();
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  ASSERT_EQ(urls_.size(), 1u);
  const std::string page = urls_[0].substr(urls_[0].find("//") + 2);
  std::ifstream in(page);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("delta.htm"), std::string::npos) << text;
  EXPECT_NE(text.find("total∆sum ⍙first"), std::string::npos) << text;
}

// Each time it opens the dialog stands centred over the window in front,
// wherever that stands, and on the work area when that window is near an
// edge.
TEST_F(HelpSearchDialogTest, OpensCentredOverTheWindowInFrontOnTheScreen) {
  const os::Rect area = os::WorkArea();
  for (const os::Point at : {os::Point{300, 200}, os::Point{40, 330}, os::Point{area.right - 120, area.bottom - 90}}) {
    SCOPED_TRACE(at.h);
    TForm front;
    testing::ShowInFrontAt(front, at);
    const os::Rect over = front.GetStructureBounds();
    help_->ShowSearchDialog();
    TAPLHelpSearchDialog* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    const os::Rect placed = dialog->GetStructureBounds();
    if (over.right <= area.right && over.bottom <= area.bottom) {
      EXPECT_NEAR(placed.left + placed.right, over.left + over.right, 2);
      EXPECT_NEAR(placed.top + placed.bottom, over.top + over.bottom, 2);
    }
    EXPECT_GE(placed.left, area.left);
    EXPECT_GE(placed.top, area.top);
    EXPECT_LE(placed.right, area.right);
    EXPECT_LE(placed.bottom, area.bottom);
    // Cancel hides it; it opens again over the window then in front.
    dialog->CancelClick();
  }
  EXPECT_EQ(made_, 1);
}

TEST_F(HelpSearchDialogTest, KeyboardSwitchFlipsTheAplKeyboard) {
  help_->ShowSearchDialog();
  TAPLHelpSearchDialog* dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  frontEnd_.settings.block.apl_keyboard = false;
  CommandStatus status;
  dialog->FindCommandStatus(kKeyboardSwitchCommand, status);
  EXPECT_TRUE(status.enabled);
  EXPECT_EQ(status.name, "Switch to APL Keyboard");
  EXPECT_TRUE(dialog->ObeyCommand(kKeyboardSwitchCommand, nullptr));
  EXPECT_TRUE(frontEnd_.settings.block.apl_keyboard);
  dialog->FindCommandStatus(kKeyboardSwitchCommand, status);
  EXPECT_EQ(status.name, "Switch to Non-APL Keyboard");
  dialog->ObeyCommand(kKeyboardSwitchCommand, nullptr);
  EXPECT_FALSE(frontEnd_.settings.block.apl_keyboard);
  // The switch's key reaches the dialog, which shows no menu bar, from
  // its field.
  os::Event key;
  key.kind = os::EventKind::KeyDown;
  key.char_code = 'k';
  key.modifiers = os::modifier::kCommand;
  EXPECT_TRUE(dialog->WordsField()->ProcessKeyPress(key));
  EXPECT_TRUE(frontEnd_.settings.block.apl_keyboard);
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

// The environment's installation: the start-up's help maker makes the help
// object, and the windows below the environment reach it through the front
// end's two help hooks.
TEST(HelpInstallation, TheFrontEndReachesTheHelpObject) {
  testing::StartHeadlessWindows();
  FrontEnd frontEnd;
  InstallHelp(frontEnd);
  std::string description, topic;
  ASSERT_TRUE(frontEnd.makers.helpObject);
  frontEnd.makers.helpObject();
  ASSERT_NE(TheHelpViewer(frontEnd), nullptr);
  ASSERT_TRUE(frontEnd.findHelpTopic("Form", &description, &topic));
  EXPECT_EQ(description, "Form object");
  EXPECT_FALSE(frontEnd.findHelpTopic("NOSUCH", &description, &topic));
  frontEnd.showHelpTopic("SEARCH");
  TForm* dialog = TheHelpViewer(frontEnd)->SearchDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->IsVisible());
  frontEnd.helpViewer.reset();
  EXPECT_FALSE(frontEnd.findHelpTopic("Form", &description, &topic));
}

}  // namespace
}  // namespace zelk
