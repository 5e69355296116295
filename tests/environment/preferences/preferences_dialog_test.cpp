// The preferences dialog headless: its pages as the user sees them, the
// checks on OK (the first invalid field keeps the dialog open with its
// message), the unit switch of the margins and the Defaults button.
#include "environment/preferences/preferences_dialog.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "components/base/message_box_hook.h"
#include "components/controls/buttons.h"
#include "components/controls/combo_box.h"
#include "components/controls/edit.h"
#include "components/controls/label.h"
#include "components/controls/page_control.h"
#include "components/model/timer_screen_mouse.h"
#include "components/window_test_support.h"
#include "environment/debugger/debug_window.h"
#include "environment/preferences/preference_fields.h"
#include "environment/windows/edit_window.h"
#include "environment/windows/shell_text.h"
#include "host/exchange/char_translation.h"
#include "host/settings/server_policy.h"
#include "host/settings/settings.h"
#include "platform/framework/commander.h"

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

// OK with nothing touched changes no setting, whatever odd values the
// preference file gave: only what the user changes is written back.
TEST_F(PreferencesDialogTest, OkWithNothingTouchedChangesNoSetting) {
  SettingsBlock block = settings.block;
  block.wssize = 20001;
  block.quad_pw = 41;
  block.session_length = 123457;
  block.text_font_size = 13;
  block.print_margin_left = 1234;
  block.print_margin_right = 1;
  block.print_margin_top = 0;
  block.print_margin_bottom = 99999;
  block.port = 65535;
  block.session_background_color = 0x123456;
  for (bool metric : {false, true}) {
    block.print_units_metric = metric;
    dialog->SetSettings(block);
    ASSERT_TRUE(dialog->CheckFields()) << dialog->LastMessage();
    const SettingsBlock chosen = dialog->GetSettings();
    for (const SettingRow& row : SettingsTable)
      EXPECT_TRUE(SameSettingValue(row, chosen, block)) << row.name << (metric ? " metric" : "");
  }
}

// Folders and keymap files are named as the disc names them (UTF-8): a
// field shows the name in the screen set, and gives back the disc's name,
// exactly while untouched (a letter the interpreter has no code for shows
// as a question mark) and through the one conversion once typed.
TEST_F(PreferencesDialogTest, FileNamesShowAndComeBackAsTheDiscNamesThem) {
  SettingsBlock block = settings.block;
  block.library3 = "/data/Grüße ⍬/";
  block.library4 = "/data/Ωμέγα/";
  block.std_keymap = "/data/Tasten ü.mkm";
  dialog->SetSettings(block);
  EXPECT_EQ(dialog->LibraryField(3)->Text.Get().ToStdString(), HostTextToScreenText("/data/Grüße ⍬/"));
  EXPECT_EQ(dialog->KeymapField(0)->Text.Get().ToStdString(), HostTextToScreenText("/data/Tasten ü.mkm"));
  Type(dialog->LibraryField(2), HostTextToScreenText("/data/neu ü⍬/").c_str());
  ASSERT_TRUE(dialog->CheckFields()) << dialog->LastMessage();
  const SettingsBlock chosen = dialog->GetSettings();
  EXPECT_EQ(chosen.library2, "/data/neu ü⍬/");
  EXPECT_EQ(chosen.library3, "/data/Grüße ⍬/");
  EXPECT_EQ(chosen.library4, "/data/Ωμέγα/");
  EXPECT_EQ(chosen.std_keymap, "/data/Tasten ü.mkm");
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

// What a session on an interpreter server may do on this computer, on the
// Workspace page: each pop-up shows its mode as the settings give it (the
// older server_host_calls standing for shell commands while their own
// setting is empty); OK stores a changed pop-up in its own setting and
// leaves an untouched one as it was; Defaults refuse all seven.
TEST_F(PreferencesDialogTest, TheServerSessionChoicesAreShownAndStored) {
  SettingsBlock block = settings.block;
  block.server_host_calls = "allow";
  block.server_external_calls = "ask";
  block.server_clipboard = "allow";
  block.server_network = "ask";
  block.server_user_files = "allow";
  dialog->SetSettings(block);
  dialog->Pages()->ActivePage.Set(dialog->Pages()->GetPage(7));
  dialog->Show();
  Drain(app);
  EXPECT_TRUE(WindowMatchesGolden(*dialog, "preferences_workspace", 8));
  const int32_t expected[] = {
      0,  // child tasks: refuse
      2,  // shell commands: allow, as server_host_calls says
      1,  // external calls: ask
      0,  // function keys: refuse, server_host_calls notwithstanding
      2,  // clipboard: allow
      1,  // network: ask
      2,  // the user's own files: allow
  };
  for (int i = 0; i < 7; ++i) EXPECT_EQ(dialog->ServerReachList(i)->GetItemIndex(), expected[i]) << i;
  ASSERT_TRUE(dialog->CheckFields()) << dialog->LastMessage();
  for (const SettingRow& row : SettingsTable)
    EXPECT_TRUE(SameSettingValue(row, dialog->GetSettings(), block)) << row.name;

  dialog->ServerReachList(0)->SetItemIndex(2);
  dialog->ServerReachList(1)->SetItemIndex(1);
  dialog->ServerReachList(3)->SetItemIndex(1);
  dialog->ServerReachList(5)->SetItemIndex(2);
  dialog->ServerReachList(6)->SetItemIndex(1);
  ASSERT_TRUE(dialog->CheckFields()) << dialog->LastMessage();
  SettingsBlock chosen = dialog->GetSettings();
  EXPECT_EQ(chosen.server_child_tasks, "allow");
  EXPECT_EQ(chosen.server_shell_commands, "ask");
  EXPECT_EQ(chosen.server_external_calls, "ask");
  EXPECT_EQ(chosen.server_host_calls, "allow");
  EXPECT_EQ(chosen.server_function_keys, "ask");
  EXPECT_EQ(chosen.server_clipboard, "allow");
  EXPECT_EQ(chosen.server_network, "allow");
  EXPECT_EQ(chosen.server_user_files, "ask");

  dialog->RestorePageDefaults();
  for (int i = 0; i < 7; ++i) EXPECT_EQ(dialog->ServerReachList(i)->GetItemIndex(), 0) << i;
  ASSERT_TRUE(dialog->CheckFields()) << dialog->LastMessage();
  chosen = dialog->GetSettings();
  for (ServerReach reach : {ServerReach::kChildTasks, ServerReach::kShellCommands, ServerReach::kExternalCalls,
                            ServerReach::kFunctionKeys, ServerReach::kClipboard, ServerReach::kNetwork,
                            ServerReach::kUserFiles})
    EXPECT_EQ(ServerReachMode(chosen, reach), ReachMode::kRefuse);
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

// The colour picker the dialog runs: records each prompt and position and
// answers the colour given (none: cancelled).
struct PickerScript {
  std::vector<std::string> prompts;
  int32_t left = 0, top = 0;
  std::optional<int32_t> answer;
  void Install(TAPLPreferencesDialog& dialog) {
    dialog.colourPicker = [this](const std::string& prompt, int32_t& colour, int32_t l, int32_t t) {
      prompts.push_back(prompt);
      left = l;
      top = t;
      if (!answer) return false;
      colour = *answer;
      return true;
    };
  }
};

// The offset of the first sample piece of a kind.
int32_t OffsetOfKind(const std::vector<PreferenceSampleRange>& sample, int32_t kind) {
  for (const PreferenceSampleRange& piece : sample)
    if (piece.kind == kind) return piece.start;
  return -1;
}

TEST_F(PreferencesDialogTest, TheSessionPreviewShowsTheColoursAndAClickChoosesThem) {
  const auto& lines = dialog->SessionSample();
  ASSERT_EQ(lines.size(), 5u);
  auto* preview = dialog->SessionPreview();
  // Line ends count one character: the error message's three lines.
  EXPECT_EQ(lines[3].length, 11 + 1 + 13 + 1 + 7 + 1);
  EXPECT_EQ(preview->GetColorAt(lines[0].start), settings.block.session_user_input_color);
  EXPECT_EQ(preview->GetColorAt(lines[3].start + 14), settings.block.session_error_message_color);
  EXPECT_EQ(preview->GetColorAt(lines[4].start), settings.block.session_system_message_color);

  PickerScript picker;
  picker.Install(*dialog);
  // Cancelled: nothing changes.
  EXPECT_FALSE(dialog->SessionPreviewClick(lines[3].start + 2));
  EXPECT_EQ(picker.prompts, std::vector<std::string>{"Error messages"});
  EXPECT_EQ(dialog->GetSettings().session_error_message_color, settings.block.session_error_message_color);
  // Chosen: the setting, its swatch and every line of that kind.
  picker.answer = 0x123456;
  EXPECT_TRUE(dialog->SessionPreviewClick(lines[2].start));
  EXPECT_EQ(picker.prompts.back(), "User input");
  EXPECT_EQ(dialog->GetSettings().session_user_input_color, 0x123456);
  EXPECT_EQ(dialog->Swatch(1)->colour, 0x123456);
  EXPECT_EQ(preview->GetColorAt(lines[0].start + 7), 0x123456);
  EXPECT_EQ(preview->GetColorAt(lines[2].start + 7), 0x123456);
  EXPECT_EQ(preview->GetColorAt(lines[1].start), settings.block.session_apl_output_color);
  // Past the last line: nothing is offered.
  picker.prompts.clear();
  EXPECT_FALSE(dialog->SessionPreviewClick(preview->GetTextLength() + 5));
  EXPECT_FALSE(dialog->SessionPreviewClick(-1));
  EXPECT_TRUE(picker.prompts.empty());

  // A new text size goes to the font sample and both previews.
  dialog->FontSizeList()->SetItemIndex(4);
  dialog->ListenToMessage(6, nullptr);  // the size list's message
  EXPECT_EQ(dialog->GetSettings().text_font_size, 20);
  EXPECT_EQ(dialog->FontSample()->GetFont()->Size.Get(), 20);
  EXPECT_EQ(dialog->SyntaxPreview()->GetFont()->Size.Get(), 20);
}

TEST_F(PreferencesDialogTest, TheSyntaxPreviewHoldsEveryTokenKindAndAClickChoosesItsColour) {
  const auto& pieces = dialog->SyntaxSample();
  EXPECT_EQ(pieces.size(), 61u);
  for (int32_t kind = 1; kind <= 15; ++kind) EXPECT_GE(OffsetOfKind(pieces, kind), 0) << kind;
  auto* preview = dialog->SyntaxPreview();
  PickerScript picker;
  picker.Install(*dialog);
  picker.answer = 0x00AA00;

  SettingsBlock block = settings.block;
  block.syntax_color_on = true;
  dialog->SetSettings(block);
  EXPECT_EQ(preview->GetColorAt(OffsetOfKind(pieces, 12)), block.syntax_comment_color);
  EXPECT_EQ(preview->GetColorAt(OffsetOfKind(pieces, 15)), block.syntax_undefined_color);
  // A blank has no colour of its own to offer.
  EXPECT_FALSE(dialog->SyntaxPreviewClick(OffsetOfKind(pieces, 13)));
  EXPECT_TRUE(picker.prompts.empty());
  EXPECT_TRUE(dialog->SyntaxPreviewClick(OffsetOfKind(pieces, 14)));
  EXPECT_EQ(picker.prompts, std::vector<std::string>{"Diamonds"});
  EXPECT_EQ(dialog->GetSettings().syntax_diamond_color, 0x00AA00);
  EXPECT_EQ(preview->GetColorAt(OffsetOfKind(pieces, 14)), 0x00AA00);

  // Off: the whole text in the plain colour, and any click offers it.
  block.syntax_color_on = false;
  block.syntax_unknown_color = 0x000080;
  dialog->SetSettings(block);
  EXPECT_EQ(preview->GetColorAt(OffsetOfKind(pieces, 12)), 0x000080);
  picker.prompts.clear();
  picker.answer = 0x404040;
  EXPECT_TRUE(dialog->SyntaxPreviewClick(OffsetOfKind(pieces, 1)));
  EXPECT_EQ(picker.prompts, std::vector<std::string>{""});  // the plain text's swatch has no caption
  EXPECT_EQ(dialog->GetSettings().syntax_unknown_color, 0x404040);
  EXPECT_EQ(preview->GetColorAt(OffsetOfKind(pieces, 4)), 0x404040);
}

TEST_F(PreferencesDialogTest, ThePickerStaysOnTheScreen) {
  struct Case {
    int32_t dialogLeft, dialogTop, left, top;
  } cases[] = {
      {100, 80, 150, 130},    // 50 below and right of the dialog
      {900, 700, 491, 480},   // near the bottom-right corner
      {-40, -30, 50, 50},     // above and left of the screen
  };
  for (const Case& c : cases) {
    int32_t left = 0, top = 0;
    TAPLPreferencesDialog::PickerPosition(c.dialogLeft, c.dialogTop, 1024, 768, left, top);
    EXPECT_EQ(left, c.left) << c.dialogLeft;
    EXPECT_EQ(top, c.top) << c.dialogTop;
  }
}

// Without the application's screen object the picker measures the screen
// itself: it opens beside the dialog, not at the screen's top left.
TEST_F(PreferencesDialogTest, ThePickerOpensBesideTheDialogWithoutAScreenObject) {
  ASSERT_EQ(Screen, nullptr);
  PickerScript picker;
  picker.Install(*dialog);
  dialog->SetLeft(200);
  dialog->SetTop(150);
  EXPECT_FALSE(dialog->SessionPreviewClick(0));
  ASSERT_EQ(picker.prompts.size(), 1u);
  EXPECT_EQ(picker.left, 250);
  EXPECT_EQ(picker.top, 200);
}

TEST_F(PreferencesDialogTest, AFieldIsCheckedWhenItLosesTheFocusUnlessTowardsCancel) {
  dialog->Show();
  Drain(app);
  // Leaving towards another field: the message, and the field keeps the focus.
  Type(dialog->PortField(), "70000");
  SetFocusedControl(dialog->HostField());
  dialog->PortField()->FireExit();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], std::string("ZELK Error: ") + kPortMessage);
  EXPECT_EQ(GetFocusedControl(), dialog->PortField());
  // Leaving towards Cancel: no message.
  boxes.clear();
  SetFocusedControl(dialog->CancelControl());
  dialog->PortField()->FireExit();
  EXPECT_TRUE(boxes.empty());
  // A valid value is stored at once; a text field is stored as typed.
  Type(dialog->MarginField(2), "2.5");
  SetFocusedControl(dialog->HostField());
  dialog->MarginField(2)->FireExit();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(dialog->GetSettings().print_margin_top, 6350);
  Type(dialog->LibraryField(4), "/tmp/lib4/");
  dialog->LibraryField(4)->FireExit();
  EXPECT_EQ(dialog->GetSettings().library4, "/tmp/lib4/");
}

TEST_F(PreferencesDialogTest, AFieldLeftByTabIsCheckedAsWhenLeftByAClick) {
  dialog->Show();
  dialog->Pages()->ActivePage.Set(dialog->Pages()->GetPage(7));
  Drain(app);
  SetFocusedControl(dialog->HostField());
  LCommander::SwitchTarget(dynamic_cast<LCommander*>(dialog->HostField()->GetPane()));
  ASSERT_TRUE(LCommander::GetTarget() == dynamic_cast<LCommander*>(dialog->HostField()->GetPane()));
  os::Event tab;
  tab.char_code = '\t';
  // A valid field lets the focus go on to the next one.
  app.KeyPressed(tab);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(GetFocusedControl(), dialog->PortField());
  EXPECT_TRUE(LCommander::GetTarget() == dynamic_cast<LCommander*>(dialog->PortField()->GetPane()));
  // A bad value: its message, and the field keeps the focus.
  Type(dialog->PortField(), "70000");
  app.KeyPressed(tab);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], std::string("ZELK Error: ") + kPortMessage);
  EXPECT_EQ(GetFocusedControl(), dialog->PortField());
  EXPECT_TRUE(LCommander::GetTarget() == dynamic_cast<LCommander*>(dialog->PortField()->GetPane()));
  // Corrected, it is stored as it is left.
  Type(dialog->PortField(), "2000");
  app.KeyPressed(tab);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(dialog->GetSettings().port, 2000);
  EXPECT_NE(GetFocusedControl(), dialog->PortField());
}

TEST_F(PreferencesDialogTest, ThePreviewsAsTheUserSeesThem) {
  SettingsBlock block = settings.block;
  block.syntax_color_on = true;
  dialog->SetSettings(block);
  dialog->Show();
  Drain(app);
  EXPECT_TRUE(WindowMatchesGolden(*dialog, "preferences_session_preview", 8));
  dialog->Pages()->ActivePage.Set(dialog->Pages()->GetPage(1));
  Drain(app);
  EXPECT_TRUE(WindowMatchesGolden(*dialog, "preferences_syntax_preview", 8));
}

TEST_F(PreferencesDialogTest, ASampleWindowSetsTheDefaultPositionOfItsKind) {
  RegisterEnvironmentClasses();
  // The user moves and sizes the sample, then closes it.
  std::vector<std::string> titles;
  std::vector<std::array<int32_t, 4>> opened;
  bool shot = false;
  std::vector<std::string> debuggerNotes;
  dialog->runSample = [&](TForm& sample) {
    titles.push_back(sample.GetDescriptor());
    if (auto* debugger = dynamic_cast<TAPLDebugWin*>(&sample))
      debuggerNotes.push_back(debugger->Note().Caption.Get().c_str());
    if (!shot) {
      // The first sample as the user sees it, with its instructions.
      shot = true;
      sample.Show();
      Drain(app);
      EXPECT_TRUE(WindowMatchesGolden(sample, "preferences_sample_watch", 8));
      sample.Hide();
    }
    opened.push_back({sample.GetLeft(), sample.GetTop(), sample.GetWidth(), sample.GetHeight()});
    sample.SetLeft(120);
    sample.SetTop(90);
    sample.SetWidth(500);
    sample.SetHeight(300);
  };
  SettingsBlock block = settings.block;
  block.watch_win_default_x = 40;
  block.watch_win_default_y = 60;
  block.watch_win_default_w = 320;
  block.watch_win_default_h = 200;
  block.edit_win_default_w = 0;
  dialog->SetSettings(block);
  dialog->Pages()->ActivePage.Set(dialog->Pages()->GetPage(4));
  dialog->Show();
  Drain(app);
  EXPECT_TRUE(WindowMatchesGolden(*dialog, "preferences_windows", 8));

  ASSERT_TRUE(dialog->SetWindowPosition(3));
  EXPECT_EQ(titles.back(), "Sample APL watch window");
  EXPECT_EQ(opened.back(), (std::array<int32_t, 4>{40, 60, 320, 200}));
  SettingsBlock chosen = dialog->GetSettings();
  EXPECT_EQ((std::array<int32_t, 4>{chosen.watch_win_default_x, chosen.watch_win_default_y,
                                    chosen.watch_win_default_w, chosen.watch_win_default_h}),
            (std::array<int32_t, 4>{120, 90, 500, 300}));

  // A width of 0: the sample opens at its natural place.
  ASSERT_TRUE(dialog->SetWindowPosition(1));
  EXPECT_EQ(titles.back(), "Sample APL edit window");
  EXPECT_NE(opened.back()[2], 0);
  chosen = dialog->GetSettings();
  EXPECT_EQ(chosen.edit_win_default_x, 120);
  EXPECT_EQ(chosen.edit_win_default_w, 500);
  EXPECT_EQ(chosen.debug_win_default_w, block.debug_win_default_w);

  // The debugger's sample is a debugger window with an empty note.
  ASSERT_TRUE(dialog->SetWindowPosition(2));
  EXPECT_EQ(titles.back(), "Sample APL debug window");
  EXPECT_EQ(debuggerNotes, std::vector<std::string>{""});
  EXPECT_EQ(dialog->GetSettings().debug_win_default_w, 500);

  // A sample that cannot be made is reported and nothing changes.
  dialog->sampleWindowMaker = [](int) -> TForm* { return nullptr; };
  EXPECT_FALSE(dialog->SetWindowPosition(0));
  EXPECT_EQ(dialog->LastMessage(), "Cannot create sample window");
  EXPECT_EQ(dialog->GetSettings().session_win_default_w, block.session_win_default_w);
  EXPECT_FALSE(dialog->SetWindowPosition(4));
}

}  // namespace
}  // namespace zelk::testing
