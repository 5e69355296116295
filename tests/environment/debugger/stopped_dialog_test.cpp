// The stopped dialog at a breakpoint and at an error: its texts, colours,
// fonts, icon and buttons, the results its buttons give, and its Help.
#include "environment/debugger/stopped_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "components/controls/buttons.h"
#include "components/controls/label.h"
#include "components/graphics/fonts.h"
#include "components/window_test_support.h"
#include "environment/debugger/stop_note.h"
#include "platform/gfx/font_catalog.h"
#include "platform/os/key_codes.h"

namespace zelk::testing {
namespace {

TEST(StoppedDialog, ABreakpointAndAnError) {
  AppHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }));
  // As in the application, which has its help: Help is live.
  h.frontEnd.showHelpTopic = [](const std::string&) {};

  auto* breakpoint = new TAPLStoppedDialog(h.Session());
  breakpoint->SetStop("FOO", 3, std::nullopt);
  EXPECT_EQ(breakpoint->PlaceLabel().GetCaption().ToStdString(), "Stopped at FOO line number 3");
  EXPECT_EQ(breakpoint->MessageLabel().GetCaption().ToStdString(), "Breakpoint hit");
  EXPECT_EQ(breakpoint->MessageLabel().Font.Get()->GetColor(), stop_colour::kStop);
  EXPECT_EQ(breakpoint->Icon(), 2);
  EXPECT_TRUE(breakpoint->FourthButton().Enabled.Get());
  breakpoint->Show();
  h.app->UpdateWindows();
  EXPECT_TRUE(WindowMatchesGolden(*breakpoint, "stopped_dialog_breakpoint", 64));
  breakpoint->FourthButton().FireClick();
  EXPECT_EQ(breakpoint->ModalResult, stopped_result::kContinue);
  breakpoint->Release();

  // The error's message as the session shows it, in the session's
  // fixed-pitch font: the caret stands under the ÷.
  auto* error = new TAPLStoppedDialog(h.Session());
  const gfx::FontCatalog& fonts = gfx::FontCatalog::Shared();
  const std::string message = "DOMAIN ERROR\r\n" + fonts.HostTextOf("1+2÷0") + "\r\n" + fonts.HostTextOf("   ∧");
  error->SetStop("", 0, message);
  EXPECT_EQ(error->PlaceLabel().GetCaption().ToStdString(), "Stopped in Execute");
  EXPECT_EQ(error->MessageLabel().GetCaption().ToStdString(), message);
  EXPECT_EQ(error->MessageLabel().Font.Get()->GetColor(), stop_colour::kError);
  EXPECT_EQ(error->MessageLabel().Font.Get()->GetName().ToStdString(), "ZELK");
  EXPECT_EQ(error->Icon(), 0);
  EXPECT_FALSE(error->FourthButton().Enabled.Get());
  error->Show();
  h.app->UpdateWindows();
  EXPECT_TRUE(WindowMatchesGolden(*error, "stopped_dialog_error", 64));
  error->Release();
}

// The keys of the dialog as the user presses them: Escape is its cancel
// (Stop), Return its default (Debug).
TEST(StoppedDialog, EscapeStopsAndReturnDebugs) {
  AppHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }));
  const struct {
    uint8_t key;
    int32_t result;
  } keys[] = {{os::keycode::kEscape, stopped_result::kStop}, {os::keycode::kReturn, stopped_result::kDebug}};
  for (const auto& key : keys) {
    auto* dialog = new TAPLStoppedDialog(h.Session());
    dialog->SetStop("FOO", 3, std::nullopt);
    dialog->Show();
    ASSERT_TRUE(dialog->IsWindowActive());
    PostKeyTo(dialog->GetSystemWindow(), key.key);
    EXPECT_TRUE(h.RunUntil([&] { return dialog->ModalResult != 0; }, 5)) << int(key.key);
    EXPECT_EQ(dialog->ModalResult, key.result) << int(key.key);
    dialog->Release();
  }
}

// Help opens the help's page on the stopped dialog as the Help menu opens
// its pages, and leaves the dialog up; without help the button is grey.
TEST(StoppedDialog, HelpOpensItsPageOrIsGreyWithoutHelp) {
  AppHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }));
  std::vector<std::string> opened;
  h.frontEnd.showHelpTopic = [&opened](const std::string& topic) { opened.push_back(topic); };
  auto* dialog = new TAPLStoppedDialog(h.Session());
  dialog->SetStop("FOO", 3, std::nullopt);
  dialog->Show();
  EXPECT_TRUE(dialog->HelpButton().Enabled.Get());
  dialog->HelpButton().FireClick();
  EXPECT_EQ(opened, std::vector<std::string>{TAPLStoppedDialog::kHelpTopic});
  EXPECT_EQ(dialog->ModalResult, 0);
  EXPECT_TRUE(std::filesystem::exists(std::string(ZELK_HELP_FOLDER) + "/" + TAPLStoppedDialog::kHelpTopic + ".htm"));
  dialog->Release();

  h.frontEnd.showHelpTopic = nullptr;
  auto* helpless = new TAPLStoppedDialog(h.Session());
  EXPECT_FALSE(helpless->HelpButton().Enabled.Get());
  helpless->Release();
}

}  // namespace
}  // namespace zelk::testing
