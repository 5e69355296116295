// The one-line edit and the combo box: typing and the user's changes
// against the program's, the whole text however long, the selection keys,
// the clipboard, the items and index of a combo box and its pop-up list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/base/message_box_hook.h"
#include "components/base/text_clipboard.h"
#include "components/controls/combo_box.h"
#include "components/controls/edit.h"
#include "components/controls/menu_track.h"
#include "components/window_test_support.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"
#include "platform/framework/edit_commands.h"
#include "platform/os/clipboard.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"

namespace zelk::testing {
namespace {

class Changes : public TObject {
 public:
  void Changed(TObject*) { ++count; }
  int count = 0;
};

class Fields : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessWindows();
    form_.reset(new TForm(nullptr, 2011));
    form_->Show();
    first_ = dynamic_cast<TEdit*>(FindControl(form_.get(), "First"));
    combo_ = dynamic_cast<TComboBox*>(FindControl(form_.get(), "Choice"));
    ASSERT_TRUE(first_ && combo_);
    Drain(app_);
  }
  void Key(uint8_t code, uint16_t modifiers = 0, const std::string& text = {}) {
    os::InjectSystemKey(form_->GetSystemWindow(), code, true, modifiers, text);
    os::InjectSystemKey(form_->GetSystemWindow(), code, false, modifiers);
    Drain(app_);
  }
  void Type(const std::string& text) {
    for (char c : text) Key(os::keycode::kA, 0, std::string(1, c));
  }

  TestApplication app_;
  std::unique_ptr<TForm> form_;
  TEdit* first_ = nullptr;
  TComboBox* combo_ = nullptr;
};

TEST_F(Fields, TypingIsTheUsersChangeAndSettingIsNot) {
  Changes changes;
  first_->OnChange.Set(&changes, &Changes::Changed);
  first_->SetFocus();
  first_->Text.Set(AnsiString("abc"));
  EXPECT_FALSE(first_->Modified);
  EXPECT_EQ(changes.count, 0);
  EXPECT_EQ(first_->GetSelStart(), 0);
  EXPECT_EQ(first_->GetSelEnd(), 3) << "the program's text is selected whole";
  Type("x");
  EXPECT_EQ(first_->GetText().ToStdString(), "x");
  EXPECT_TRUE(first_->Modified);
  EXPECT_EQ(changes.count, 1);
}

TEST_F(Fields, TheWholeTextIsReadHoweverLong) {
  std::string long_text(300, 'q');
  long_text[299] = 'z';
  first_->Text.Set(AnsiString(long_text.c_str()));
  EXPECT_EQ(first_->GetText().ToStdString(), long_text);
  EXPECT_EQ(first_->GetTextLen(), 300);
  std::string too_long(40000, 'w');
  first_->Text.Set(AnsiString(too_long.c_str()));
  EXPECT_EQ(first_->GetText().Length(), TEdit::kMaxLength);
}

TEST_F(Fields, SelectionKeysAndTheClipboard) {
  first_->SetFocus();
  first_->Text.Set(AnsiString("Hello world"));
  EXPECT_EQ(first_->SelStart.Set(3), 3);
  EXPECT_EQ(first_->GetSelStart(), 3);
  EXPECT_EQ(first_->GetSelEnd(), 3);
  Key(os::keycode::kRightArrow, os::modifier::kShift);
  Key(os::keycode::kRightArrow, os::modifier::kShift);
  EXPECT_EQ(first_->GetSelEnd(), 5);
  Key(os::keycode::kX, os::modifier::kCommand);
  EXPECT_EQ(first_->GetText().ToStdString(), "Hel world");
  Key(os::keycode::kEnd);
  Key(os::keycode::kV, os::modifier::kCommand);
  EXPECT_EQ(first_->GetText().ToStdString(), "Hel worldlo");
  Key(os::keycode::kDelete);
  Key(os::keycode::kHome);
  Key(os::keycode::kForwardDelete);
  EXPECT_EQ(first_->GetText().ToStdString(), "el worldl");
  Key(os::keycode::kA, os::modifier::kCommand);
  Key(os::keycode::kC, os::modifier::kCommand);
  auto copied = os::GetClipboardFlavor(os::kFlavorText);
  ASSERT_TRUE(copied);
  EXPECT_EQ(std::string(copied->begin(), copied->end()), "el worldl");
}

// Another program's text reaches a field through the one conversion the
// text controls share, by the key and by the Edit menu's command alike: its
// characters whole (ü, ⍬ and ⍳ as the interpreter has them, not the bytes
// of a one-byte set), up to the first line end; text holding a character the
// field cannot hold is refused with a notice, the field as it was.  What the
// field copies reaches the other programs as the same characters.
TEST_F(Fields, TheClipboardCrossesWholeOrIsRefusedWithAReason) {
  struct Case {
    const char* name;
    std::string other;  // UTF-8, as another program puts it
    bool byCommand;     // the Edit menu's Paste rather than Command-V
    const char* shown;  // UTF-8 of the field afterwards
    const char* notice; // empty: none
  };
  const Case cases[] = {
      {"letters and APL symbols", "ws_⍬_ü", false, "<ws_⍬_ü>", ""},
      {"the same by the menu", "aü⍬⍳b", true, "<aü⍬⍳b>", ""},
      {"up to the line end", "⍳5\nsecond", false, "<⍳5>", ""},
      {"an unknown character", "a\U0001F600", false, "<>",
       "ZELK Error: The clipboard's text holds a character ZELK does not know (U+1F600): nothing was pasted."},
      // The field holds what it shows, and shows no tab nor other control.
      {"a tab as a blank", "0.1\t07", false, "<0.1 07>", ""},
      {"a tab by the menu", "\ta\t", true, "< a >", ""},
      {"another control character", "a\x01" "b", false, "<>",
       "ZELK Error: The clipboard's text holds a control character (U+0001): nothing was pasted."},
      {"an escape", "a\x1b", true, "<>",
       "ZELK Error: The clipboard's text holds a control character (U+001B): nothing was pasted."},
      // A paste that brings nothing says so.
      {"a line end first", "\nxyz", false, "<>",
       "ZELK Error: The clipboard's text starts with a line end, and a one-line field takes the text only up to "
       "its first line end: nothing was pasted."},
      {"no text", "", false, "<>", "ZELK Error: The clipboard's text is empty: nothing was pasted."},
  };
  std::vector<std::string> notices;
  SetMessageBoxHook([&](const std::string& text, const std::string& caption, int32_t) {
    notices.push_back(caption + ": " + text);
    return 1;
  });
  first_->SetFocus();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notices.clear();
    first_->Text.Set(AnsiString("<>"));
    first_->SetSelection(1, 1);
    // As the system's clipboard hands another program's text over: its
    // Unicode, and beside it a one-byte form that holds no APL symbol.
    os::ClearClipboard();
    os::PutClipboardFlavor(os::kFlavorUnicode, os::Utf16FromUtf8(c.other));
    os::PutClipboardFlavor(os::kFlavorText, os::Latin1FromUtf8(c.other));
    if (c.byCommand) {
      first_->ProcessCommand(text_command::kPaste, nullptr);
    } else {
      Key(os::keycode::kV, os::modifier::kCommand);
    }
    EXPECT_EQ(InternalToUtf8(ScreenToInternalString(first_->GetText().ToStdString())), c.shown);
    EXPECT_EQ(notices, std::string(c.notice).empty() ? std::vector<std::string>{}
                                                     : std::vector<std::string>{c.notice});
  }
  SetMessageBoxHook(nullptr);

  // Copied and cut, by the keys and by the menu: the other programs read the
  // characters the field shows.
  const std::string screen = InternalToScreenString(HostTextToInternal("x⍳ü⍬"));
  for (const CommandT command : {text_command::kCopy, text_command::kCut}) {
    first_->Text.Set(AnsiString(screen.c_str()));
    os::ClearClipboard();
    first_->ProcessCommand(command, nullptr);
    const auto unicode = os::GetClipboardFlavor(os::kFlavorUnicode);
    ASSERT_TRUE(unicode);
    EXPECT_EQ(os::Utf8FromUtf16(*unicode), "x⍳ü⍬");
    EXPECT_EQ(first_->GetText().ToStdString(), command == text_command::kCut ? "" : screen);
  }
}

// A field its owner limits takes no more than the limit and loses nothing
// of what it is given: a key past it beeps and types nothing, a paste that
// would not fit whole is refused with the reason (the field as it was),
// and the selection a key or a paste replaces counts as room.
TEST_F(Fields, ALimitedFieldTakesNoMoreAndCutsNothing) {
  std::vector<std::string> notices;
  SetMessageBoxHook([&](const std::string& text, const std::string&, int32_t) {
    notices.push_back(text);
    return 1;
  });
  first_->SetFocus();
  first_->SetMaxLength(5);
  struct Case {
    const char* name;
    const char* before;  // the field's text, with the caret at its end
    size_t selected;     // characters selected before the caret
    const char* pasted;  // empty: the letter q typed instead
    const char* after;
    bool refused;
  };
  const Case cases[] = {
      {"a key that fits", "abcd", 0, "", "abcdq", false},
      {"a key past the limit", "abcde", 0, "", "abcde", true},
      {"a key over a selection", "abcde", 2, "", "abcq", false},
      {"a paste that fits", "ab", 0, "⍬⍳ü", "ab⍬⍳ü", false},
      {"a paste one too long", "abc", 0, "⍬⍳ü", "abc", true},
      {"a paste over a selection", "abcde", 3, "⍬⍳ü", "ab⍬⍳ü", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notices.clear();
    first_->Text.Set(AnsiString(c.before));
    const size_t end = std::string(c.before).size();
    first_->SetSelection(end - c.selected, end);
    if (*c.pasted != '\0') {
      os::ClearClipboard();
      os::PutClipboardFlavor(os::kFlavorUnicode, os::Utf16FromUtf8(c.pasted));
      Key(os::keycode::kV, os::modifier::kCommand);
      EXPECT_EQ(notices.size(), c.refused ? 1u : 0u);
      if (c.refused && !notices.empty()) EXPECT_NE(notices[0].find("room for 2 more"), std::string::npos) << notices[0];
    } else {
      Type("q");
    }
    EXPECT_EQ(InternalToUtf8(ScreenToInternalString(first_->GetText().ToStdString())), c.after);
  }
  SetMessageBoxHook(nullptr);
  first_->SetMaxLength(TEdit::kMaxLength);
}

// No key types what the field cannot show: a keyboard whose key gives a
// control character (the host set's two codes of DEL) types nothing there,
// while its other keys type their characters.
TEST_F(Fields, NoKeyTypesAControlCharacter) {
  first_->SetFocus();
  first_->Text.Set(AnsiString("<>"));
  first_->SetSelection(1, 1);
  uint8_t next = 0;
  SetKeyTranslation([&](const os::Event&) { return next; });
  for (const uint8_t code : {uint8_t('q'), uint8_t(0x7F), uint8_t(0xFF), uint8_t('z')}) {
    next = code;
    Key(os::keycode::kA, 0, "a");
  }
  SetKeyTranslation(nullptr);
  EXPECT_EQ(first_->GetText().ToStdString(), "<qz>");
}

TEST_F(Fields, HowTheFieldsLook) {
  auto* second = dynamic_cast<TEdit*>(FindControl(form_.get(), "Second"));
  second->Enabled.Set(false);
  combo_->Items.Add(AnsiString("Apples"));
  first_->SetFocus();
  first_->SetSelection(6, 11);
  Drain(app_);
  EXPECT_TRUE(WindowMatchesGolden(*form_, "edit_and_combo", 8));
}

TEST_F(Fields, ComboItemsIndexAndChanges) {
  Changes changes;
  combo_->OnChange.Set(&changes, &Changes::Changed);
  EXPECT_EQ(combo_->ItemIndex.Get(), -1);
  EXPECT_EQ(combo_->Style.Get(), 2);
  std::unique_ptr<char[]> text(combo_->GetItemsText());
  EXPECT_STREQ(text.get(), "");
  combo_->Items.Add(AnsiString("a"));
  EXPECT_EQ(changes.count, 1) << "the first item becomes current";
  combo_->Items.Add(AnsiString("b;("));
  combo_->Items.Add(AnsiString("c"));
  EXPECT_EQ(combo_->ItemIndex.Get(), 0);
  text.reset(combo_->GetItemsText());
  EXPECT_STREQ(text.get(), "a\rb;(\rc\r");
  EXPECT_EQ(combo_->GetText().ToStdString(), "a");
  EXPECT_EQ(combo_->ItemIndex.Set(2), 2);
  EXPECT_EQ(changes.count, 2);
  combo_->ItemIndex.Set(2);
  EXPECT_EQ(changes.count, 2);
  EXPECT_EQ(combo_->ItemIndex.Set(7), 2);
  EXPECT_EQ(combo_->ItemIndex.Set(-1), 0);
  combo_->SetText(AnsiString("zzz"));
  EXPECT_EQ(combo_->GetText().ToStdString(), "a");
  changes.count = 0;
  combo_->Clear();
  EXPECT_EQ(combo_->ItemIndex.Get(), -1);
  EXPECT_EQ(changes.count, 1);
}

TEST_F(Fields, TheComboListChoosesByMouseAndKeys) {
  for (const char* item : {"One", "Two", "Three"}) combo_->Items.Add(AnsiString(item));
  os::Rect r = combo_->CalcPortFrameRect();
  os::Point centre{r.left + 20, r.top + r.Height() / 2};
  os::Window* window = form_->GetSystemWindow();
  // Press on the button, drag two lines down, release.
  os::InjectSystemMouse(window, os::EventKind::MouseMoved, centre);
  os::InjectSystemMouse(window, os::EventKind::MouseDown, centre);
  os::Point two_down{centre.h, centre.v + 2 * kMenuLineHeight};
  os::InjectSystemMouse(window, os::EventKind::MouseMoved, two_down);
  os::InjectSystemMouse(window, os::EventKind::MouseUp, two_down);
  Drain(app_);
  EXPECT_EQ(combo_->ItemIndex.Get(), 2);
  // A quick click leaves the list open; Up and Return choose.
  os::InjectSystemMouse(window, os::EventKind::MouseDown, centre);
  os::InjectSystemMouse(window, os::EventKind::MouseUp, centre);
  os::InjectSystemKey(window, os::keycode::kUpArrow, true, 0);
  os::InjectSystemKey(window, os::keycode::kReturn, true, 0);
  Drain(app_);
  EXPECT_EQ(combo_->ItemIndex.Get(), 1);
  // Escape leaves it as it was.
  os::InjectSystemMouse(window, os::EventKind::MouseDown, centre);
  os::InjectSystemMouse(window, os::EventKind::MouseUp, centre);
  os::InjectSystemKey(window, os::keycode::kDownArrow, true, 0);
  os::InjectSystemKey(window, os::keycode::kEscape, true, 0);
  Drain(app_);
  EXPECT_EQ(combo_->ItemIndex.Get(), 1);
}

TEST(MenuLines, LinesBySeparatorsAndSkippingDisabledOnes) {
  std::vector<MenuLine> lines = {{"Open"}, {"-"}, {"Close", false}, {"Quit"}};
  EXPECT_EQ(MenuLineAt(lines, 1), 0);
  EXPECT_EQ(MenuLineAt(lines, 1 + kMenuLineHeight), -1) << "the separator";
  EXPECT_EQ(MenuLineAt(lines, 1 + kMenuLineHeight + kMenuSeparatorHeight), 2);
  EXPECT_EQ(MenuLineAt(lines, 1000), -1);
  EXPECT_EQ(NextMenuLine(lines, 0, 1), 3);
  EXPECT_EQ(NextMenuLine(lines, 3, 1), 0) << "wraps";
  EXPECT_EQ(NextMenuLine(lines, -1, -1), 3);
  EXPECT_EQ(NextMenuLine({{"-"}}, -1, 1), -1);
}

}  // namespace
}  // namespace zelk::testing
