// The find dialog as the user works it from the keyboard in the running
// application: its fields type on the APL keyboard (Alt+I is ⍳, whatever
// text the layout gave the key), the keyboard switch's key flips that
// keyboard from inside the dialog, which has no menu bar; Find (Return)
// leaves the dialog in front with the keys and the match shown in its
// window, while Find Next from the window brings the window forward.
#include <gtest/gtest.h>

#include <string>

#include "app/apl_shell.h"
#include "app/front_end.h"
#include "components/controls/edit.h"
#include "environment/dialogs/find_dialog.h"
#include "environment/menus/text_window_menus.h"
#include "environment/session/session_window.h"
#include "environment/session_test_support.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"

namespace zelk::testing {
namespace {

class FindDialogKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.Ready());
    ASSERT_TRUE(h.Enter("'abc' 'xyz' 'abc'"));
    h.Window()->ObeyCommand(menu_command::kFindReplace, nullptr);
    dialog = FindDialogOf(&h.frontEnd);
    ASSERT_NE(dialog, nullptr);
    Settle();
    ASSERT_TRUE(dialog->IsWindowActive());
  }
  void Settle() {
    for (int i = 0; i < 10; ++i) h.app->RunOneRound();
  }
  // A key pressed in the dialog as the window system gives it: with the
  // text the layout made of it (Alt+I gives "i" on a desktop whose Alt is
  // no third level).
  void Press(uint8_t key, uint16_t modifiers, const std::string& text = {}) {
    os::InjectSystemKey(dialog->GetSystemWindow(), key, true, modifiers, text);
    os::InjectSystemKey(dialog->GetSystemWindow(), key, false, modifiers);
    Settle();
  }
  std::string Search() const {
    return InternalToUtf8(ScreenToInternalString(dialog->SearchField()->GetText().ToStdString()));
  }

  SessionHarness h;
  TAPLFindDialog* dialog = nullptr;
};

TEST_F(FindDialogKeys, TheFieldsTypeOnTheAplKeyboardWhichItsKeySwitches) {
  ASSERT_TRUE(h.frontEnd.settings.block.apl_keyboard);
  Press(os::keycode::kA, 0, "a");
  Press(os::keycode::kI, os::modifier::kOption, "i");
  EXPECT_EQ(Search(), "a⍳");
  // Command-K, the Options menu's key of the switch: the APL keyboard goes
  // off, and the key types what the layout gave it.
  Press(os::keycode::kK, os::modifier::kCommand);
  EXPECT_FALSE(h.frontEnd.settings.block.apl_keyboard);
  Press(os::keycode::kI, os::modifier::kOption, "i");
  EXPECT_EQ(Search(), "a⍳i");
  Press(os::keycode::kK, os::modifier::kCommand);
  EXPECT_TRUE(h.frontEnd.settings.block.apl_keyboard);
  EXPECT_TRUE(dialog->IsWindowActive());
  EXPECT_TRUE(h.boxes.empty());
}

TEST_F(FindDialogKeys, FindKeepsTheDialogInFrontAndFindNextBringsTheWindow) {
  Press(os::keycode::kA, 0, "a");
  Press(os::keycode::kB, 0, "b");
  Press(os::keycode::kC, 0, "c");
  // Return in the dialog is its Find: the match is selected in the
  // session, and the dialog keeps the front and the keys, so that Return
  // finds again and Escape puts it away.
  Press(os::keycode::kReturn, 0);
  TAPLSessionWin& session = *h.Window();
  const std::string text = session.TextPane()->CopyText();
  const size_t first = text.find("abc");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(session.TextPane()->GetSelStart(), int32_t(first));
  EXPECT_EQ(session.TextPane()->GetSelLength(), 3);
  EXPECT_TRUE(dialog->IsWindowActive());
  EXPECT_EQ(LCommander::GetTarget(), static_cast<LCommander*>(dialog->SearchField()));
  Press(os::keycode::kReturn, 0);
  EXPECT_EQ(session.TextPane()->GetSelStart(), int32_t(text.find("abc", first + 1)));
  EXPECT_TRUE(dialog->IsWindowActive());
  Press(os::keycode::kEscape, 0);
  EXPECT_FALSE(dialog->IsVisible());

  // Find Next from the window: the window comes forward with the keys in
  // its text.
  dialog->ShowFor(&session, session.TextPane());
  Settle();
  ASSERT_TRUE(dialog->IsWindowActive());
  session.ObeyCommand(menu_command::kFindNext, nullptr);
  Settle();
  EXPECT_TRUE(session.IsWindowActive());
  EXPECT_EQ(LCommander::GetTarget(), static_cast<LCommander*>(session.TextPane()));
}

}  // namespace
}  // namespace zelk::testing
