// The preferences dialog headless: its pages as the user sees them, the
// checks on OK (the first invalid field keeps the dialog open with its
// message), the unit switch of the margins and the Defaults button.
#include "environment/preferences_dialog.h"

#include <gtest/gtest.h>

#include "components/buttons.h"
#include "components/edit.h"
#include "components/message_box_hook.h"
#include "components/page_control.h"
#include "components/window_test_support.h"
#include "environment/preference_fields.h"
#include "host/settings.h"

namespace zelk::testing {
namespace {

class PreferencesDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessWindows();
    LoadDefaultSettings(settings);
    SetMessageBoxHook([this](const std::string& text, const std::string& caption, int32_t) {
      boxes.push_back(caption + ": " + text);
      return 1;
    });
    dialog = std::make_unique<TAPLPreferencesDialog>(settings.defaults);
    dialog->SetSettings(settings.block);
  }
  void TearDown() override {
    dialog.reset();
    SetMessageBoxHook(nullptr);
  }
  void Type(TEdit* field, const char* text) { field->Text.Set(AnsiString(text)); }

  TestApplication app;
  Settings settings;
  std::unique_ptr<TAPLPreferencesDialog> dialog;
  std::vector<std::string> boxes;
};

TEST_F(PreferencesDialogTest, ThePagesShowTheSettings) {
  dialog->Show();
  Drain(app);
  EXPECT_TRUE(WindowMatchesGolden(*dialog, "preferences_session", 8));
  dialog->Pages()->ActivePage.Set(dialog->Pages()->GetPage(2));
  Drain(app);
  EXPECT_TRUE(WindowMatchesGolden(*dialog, "preferences_printing", 8));
  EXPECT_EQ(dialog->MarginField(0)->Text.Get().ToStdString(), "1.00");
  EXPECT_EQ(dialog->WorkspaceSizeField()->Text.Get().ToStdString(), "20.0 MB");
  EXPECT_EQ(dialog->PortField()->Text.Get().ToStdString(), "1134");
}

TEST_F(PreferencesDialogTest, OkChecksTheFieldsInOrderAndStopsAtTheFirstBadOne) {
  struct Case {
    const char* name;
    TEdit* (TAPLPreferencesDialog::*field)() const;
    const char* text;
    std::string message;
  } cases[] = {
      {"print width", &TAPLPreferencesDialog::PrintWidthField, "391", "Please enter a number between 40 and 390"},
      {"session length", &TAPLPreferencesDialog::SessionLengthField, "1999",
       "Please enter a number between 2000 and 10000000"},
      {"workspace size", &TAPLPreferencesDialog::WorkspaceSizeField, "3GB", kLocalSizeMessage},
      {"port", &TAPLPreferencesDialog::PortField, "0", kPortMessage},
  };
  for (const Case& c : cases) {
    dialog->SetSettings(settings.block);
    boxes.clear();
    Type((dialog.get()->*c.field)(), c.text);
    EXPECT_FALSE(dialog->CheckFields()) << c.name;
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_EQ(boxes[0], "ZELK Error: " + c.message) << c.name;
  }
  dialog->SetSettings(settings.block);
  boxes.clear();
  Type(dialog->MarginField(3), "1,25");
  EXPECT_FALSE(dialog->CheckFields());
  EXPECT_EQ(dialog->LastMessage(), kMarginMessage);
  // The page of the bad field is brought forward.
  EXPECT_EQ(dialog->Pages()->ActivePage.Get(), dialog->Pages()->GetPage(2));

  dialog->SetSettings(settings.block);
  Type(dialog->PrintWidthField(), "120");
  Type(dialog->WorkspaceSizeField(), "3.5MB");
  Type(dialog->PortField(), " 8080 ");
  Type(dialog->LibraryField(2), "/data/ws/");
  Type(dialog->MarginField(0), "0.5");
  EXPECT_TRUE(dialog->CheckFields()) << dialog->LastMessage();
  const SettingsBlock chosen = dialog->GetSettings();
  EXPECT_EQ(chosen.quad_pw, 120);
  EXPECT_EQ(chosen.wssize, 3584);
  EXPECT_EQ(chosen.port, 8080);
  EXPECT_EQ(chosen.library2, "/data/ws/");
  EXPECT_EQ(chosen.print_margin_left, 1270);
}

TEST_F(PreferencesDialogTest, TheUnitSwitchRereadsTheMarginsInTheOldUnit) {
  Type(dialog->MarginField(0), "0.5");
  dialog->MetricButton()->Checked.Set(true);
  dialog->ListenToMessage(4, nullptr);  // the unit buttons' message
  EXPECT_EQ(dialog->MarginField(0)->Text.Get().ToStdString(), "12.70");
  EXPECT_EQ(dialog->MarginField(1)->Text.Get().ToStdString(), "25.40");
}

TEST_F(PreferencesDialogTest, DefaultsOnTheWorkspacePageAreFixedValues) {
  settings.defaults.wssize = 4096;
  settings.defaults.safety = false;
  dialog = std::make_unique<TAPLPreferencesDialog>(settings.defaults);
  SettingsBlock block = settings.block;
  block.wssize = 500;
  block.safety = false;
  dialog->SetSettings(block);
  dialog->Pages()->ActivePage.Set(dialog->Pages()->GetPage(7));
  dialog->RestorePageDefaults();
  EXPECT_EQ(dialog->GetSettings().wssize, 20480);
  EXPECT_TRUE(dialog->GetSettings().safety);
  EXPECT_EQ(dialog->WorkspaceSizeField()->Text.Get().ToStdString(), "20.0 MB");
}

TEST_F(PreferencesDialogTest, ADisabledPrintWidthIsNotCheckedAndKeepsItsValue) {
  SettingsBlock block = settings.block;
  block.fixed_print_width = false;
  block.quad_pw = 100;
  dialog->SetSettings(block);
  EXPECT_FALSE(dialog->PrintWidthField()->Enabled.Get());
  Type(dialog->PrintWidthField(), "junk");
  EXPECT_TRUE(dialog->CheckFields());
  EXPECT_EQ(dialog->GetSettings().quad_pw, 100);
}

TEST_F(PreferencesDialogTest, TokenColoursGoGreyWhileSyntaxColouringIsOff) {
  SettingsBlock block = settings.block;
  block.syntax_color_on = false;
  dialog->SetSettings(block);
  EXPECT_TRUE(dialog->Swatch(5)->enabled);   // the background
  EXPECT_TRUE(dialog->Swatch(6)->enabled);   // the plain text
  EXPECT_FALSE(dialog->Swatch(7)->enabled);  // primitives
  EXPECT_FALSE(dialog->Swatch(20)->enabled);
  EXPECT_EQ(dialog->Swatch(1)->colour, block.session_user_input_color);
  dialog->Pages()->ActivePage.Set(dialog->Pages()->GetPage(1));
  dialog->Show();
  Drain(app);
  EXPECT_TRUE(WindowMatchesGolden(*dialog, "preferences_syntax_off", 8));
  block.syntax_color_on = true;
  dialog->SetSettings(block);
  EXPECT_TRUE(dialog->Swatch(7)->enabled);
  EXPECT_EQ(dialog->Swatch(8)->colour, block.syntax_flow_color);
}

}  // namespace
}  // namespace zelk::testing
