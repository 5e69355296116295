// The keyboard-layout window: its key geometry, its legends in each
// keyboard mode, the keyboard switch, and its picture with and without
// modifiers held.
#include "environment/keyboard/keyboard_layout_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app/apl_keyboard.h"
#include "app/apl_shell.h"
#include "app/front_end.h"
#include "app/window_menu.h"
#include "components/controls/paint_box_splitter.h"
#include "components/window_test_support.h"
#include "environment/session_test_support.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"
#include "host/settings/settings.h"
#include "platform/gfx/font_catalog.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"

namespace zelk {
namespace {

using testing::Drain;
using testing::TestApplication;
using testing::WindowMatchesGolden;
namespace key = os::keycode;

class KeyboardLayoutWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The user's own layout, where the picture shows it, is a US one.
    setenv("XKB_DEFAULT_LAYOUT", "us", 1);
    testing::StartHeadlessWindows();
    frontEnd_.settings.block.apl_keyboard = true;
    frontEnd_.settings.block.unified_keyboard = false;
    frontEnd_.keymaps.Load(frontEnd_.settings.block);
    window_ = std::make_unique<TAPLKeymapWin>(frontEnd_, nullptr);
  }
  // The legends of the first key of that code, as text.
  std::string LegendsOf(uint8_t code) const {
    const auto& table = window_->KeyTable();
    for (size_t i = 0; i < table.size(); ++i) {
      if (!IsKeyTableMarker(table[i]) && uint8_t(table[i]) == code) {
        std::string text;
        for (uint8_t c : window_->Legends()[i]) text.push_back(c ? char(c) : '.');
        return text;
      }
    }
    return "no key";
  }
  // The legends of the first key of that code as the picture draws them
  // (the characters of its font's table), in UTF-8.
  std::string ShownLegendsOf(uint8_t code) const {
    const auto& table = window_->KeyTable();
    const auto& unicode = gfx::FontCatalog::Shared().HostUnicode();
    for (size_t i = 0; i < table.size(); ++i) {
      if (IsKeyTableMarker(table[i]) || uint8_t(table[i]) != code) continue;
      std::string text;
      for (uint8_t c : window_->Legends()[i]) {
        if (c == 0) text += '.';
        else AppendUtf8(text, unicode[c]);
      }
      return text;
    }
    return "no key";
  }
  std::string Host(const char* internal) const { return InternalToHostString(internal); }
  void Show() {
    window_->Show();
    window_->Select();
    Drain(app_);
  }
  void Key(uint8_t code, bool down, uint16_t modifiers) {
    os::InjectSystemKey(window_->GetSystemWindow(), code, down, modifiers, "");
    Drain(app_);
  }

  TestApplication app_;
  FrontEnd frontEnd_;
  std::unique_ptr<TAPLKeymapWin> window_;
};

TEST_F(KeyboardLayoutWindow, KeysAreLaidOutInFiveRows) {
  EXPECT_EQ(TAPLKeymapWin::KeyWidth(23, 30), 69);
  EXPECT_EQ(TAPLKeymapWin::KeyWidth(78, 30), 234);
  EXPECT_EQ(TAPLKeymapWin::KeyWidth(0, 30), 30);
  EXPECT_EQ(TAPLKeymapWin::KeyWidth(-1, 30), 51);
  EXPECT_EQ(window_->KeyTable().size(), 67u);
  const int32_t height = window_->KeyHeight();
  EXPECT_EQ(window_->Picture()->Height.Get(), 3 + 5 * (height + 3));
  // The widest row ends 3 pixels before the picture's right edge.
  int32_t right = 0;
  for (const auto& r : window_->KeyRects()) right = std::max(right, r.right);
  EXPECT_EQ(window_->Picture()->Width.Get(), right + 1 + 3);
  EXPECT_EQ(window_->GetClientHeight(), window_->Picture()->Height.Get());
  EXPECT_EQ(window_->GetClientWidth(), window_->Picture()->Width.Get());
}

TEST_F(KeyboardLayoutWindow, OnlyOrdinaryKeysTakeSymbols) {
  const auto& rects = window_->KeyRects();
  const auto& table = window_->KeyTable();
  auto indexOf = [&](uint8_t code) {
    for (size_t i = 0; i < table.size(); ++i)
      if (!IsKeyTableMarker(table[i]) && uint8_t(table[i]) == code) return int(i);
    return -1;
  };
  const auto& q = rects[size_t(indexOf(key::kQ))];
  struct Case {
    int32_t x, y;
    int key, quadrant;
  };
  const int qKey = indexOf(key::kQ);
  for (Case c : {Case{q.left + 1, q.top + 1, qKey, 0}, Case{q.right - 1, q.top + 1, qKey, 1},
                 Case{q.left + 1, q.bottom - 1, qKey, 2}, Case{q.right - 1, q.bottom - 1, qKey, 3},
                 Case{q.right, q.top + 1, -1, 0}, Case{0, 0, -1, 0}}) {
    const KeyQuadrant at = window_->EditableKeyAt(c.x, c.y);
    EXPECT_EQ(at.key, c.key) << c.x << "," << c.y;
    if (c.key >= 0) EXPECT_EQ(at.quadrant, c.quadrant) << c.x << "," << c.y;
  }
  // Tab, Return and the space bar take none.
  for (uint8_t code : {key::kTab, key::kReturn, key::kSpace}) {
    const auto& r = rects[size_t(indexOf(code))];
    EXPECT_EQ(window_->EditableKeyAt(r.left + 2, r.top + 2).key, -1) << int(code);
  }
}

TEST_F(KeyboardLayoutWindow, LegendsFollowTheKeyboardMode) {
  EXPECT_EQ(window_->GetDescriptor(), "Keyboard Layout - Standard (classic) APL");
  // i I ⍳ ⍸ from the standard keymap; no legend on the space bar or Tab.
  EXPECT_EQ(LegendsOf(key::kI), Host("\xE9\x69\x49\xAA"));
  EXPECT_EQ(LegendsOf(key::kSpace), "....");
  EXPECT_EQ(LegendsOf(key::kTab), "....");

  frontEnd_.settings.block.apl_keyboard = false;
  window_->HandleSessionMessage(session_message::kKeyboardMode, 0, 0);
  EXPECT_EQ(window_->GetDescriptor(), "Keyboard Layout - Default non-APL");
  EXPECT_EQ(LegendsOf(key::kA), "aA..");
  EXPECT_EQ(LegendsOf(key::k1), "1!..");

  frontEnd_.settings.block.apl_keyboard = true;
  frontEnd_.settings.block.unified_keyboard = true;
  window_->HandleSessionMessage(session_message::kKeyboardMode, 0, 0);
  EXPECT_EQ(window_->GetDescriptor(), "Keyboard Layout - Unified APL");
  EXPECT_EQ(LegendsOf(key::kR), Host("\xF2\x72\x52") + ".");
}

// ⍬, which the host set lacks, stands above the ~ of T in both APL
// layouts and is drawn as itself.
TEST_F(KeyboardLayoutWindow, ZildeIsShownAboveTheTildeOfT) {
  EXPECT_EQ(ShownLegendsOf(key::kT), "tT~⍬");
  EXPECT_EQ(ShownLegendsOf(key::kR), "rR⍴.");
  frontEnd_.settings.block.unified_keyboard = true;
  window_->HandleSessionMessage(session_message::kKeyboardMode, 0, 0);
  EXPECT_EQ(ShownLegendsOf(key::kT), "tT~⍬");
}

TEST_F(KeyboardLayoutWindow, CtrlNSwitchesTheAplKeyboard) {
  Show();
  Key(key::kN, true, os::modifier::kCommand);
  EXPECT_FALSE(frontEnd_.settings.block.apl_keyboard);
  EXPECT_EQ(window_->GetDescriptor(), "Keyboard Layout - Default non-APL");
  Key(key::kN, false, os::modifier::kCommand);
  Key(key::kN, true, os::modifier::kCommand);
  EXPECT_TRUE(frontEnd_.settings.block.apl_keyboard);
  EXPECT_EQ(window_->GetDescriptor(), "Keyboard Layout - Standard (classic) APL");
  Key(key::kN, false, os::modifier::kCommand);
}

TEST_F(KeyboardLayoutWindow, ThePictureGreysWhatTheHeldModifiersDoNotChoose) {
  Show();
  EXPECT_TRUE(WindowMatchesGolden(*window_, "keyboard_layout_standard", 64));
  Key(key::kOption, true, os::modifier::kOption);
  Key(key::kShift, true, os::modifier::kOption | os::modifier::kShift);
  EXPECT_TRUE(WindowMatchesGolden(*window_, "keyboard_layout_option_shift_held", 64));
  Key(key::kShift, false, os::modifier::kOption);
  Key(key::kOption, false, 0);
}

// Closed by its close box, the window leaves its shell before it is freed;
// asked for again, the shell makes a new one rather than show the freed one.
TEST(KeyboardLayoutWindowOfAShell, OpensAgainAfterItWasClosed) {
  testing::SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  APLShell* shell = h.frontEnd.FirstShell();
  shell->ShowKeyboardLayoutWindow();
  ASSERT_NE(shell->keyboardLayoutWindow, nullptr);
  shell->keyboardLayoutWindow->HandleSessionMessage(session_message::kClose, 0, 0);
  h.Settle();
  EXPECT_EQ(shell->keyboardLayoutWindow, nullptr);
  shell->ShowKeyboardLayoutWindow();
  ASSERT_NE(shell->keyboardLayoutWindow, nullptr);
  h.Settle();
  EXPECT_TRUE(shell->keyboardLayoutWindow->IsVisible());
  EXPECT_EQ(shell->keyboardLayoutWindow->GetDescriptor(), "Keyboard Layout - Standard (classic) APL");
}

// The window's title names the layout shown, in its caption and in the
// Window menu alike, and follows Ctrl+N.
TEST(KeyboardLayoutWindowOfAShell, TheWindowMenuNamesTheLayoutShown) {
  testing::SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  h.frontEnd.settings.block.apl_keyboard = true;
  h.frontEnd.settings.block.unified_keyboard = false;
  APLShell* shell = h.frontEnd.FirstShell();
  shell->ShowKeyboardLayoutWindow();
  TAPLShellWindow* window = shell->keyboardLayoutWindow;
  ASSERT_NE(window, nullptr);
  h.Settle();
  auto listed = [&] {
    for (const WindowMenuEntry& entry : WindowMenuEntries(h.frontEnd))
      if (entry.window == window) return entry.text;
    return std::string("not listed");
  };
  for (const char* title : {"Keyboard Layout - Standard (classic) APL", "Keyboard Layout - Default non-APL"}) {
    SCOPED_TRACE(title);
    EXPECT_EQ(window->GetDescriptor(), title);
    EXPECT_EQ(window->GetTitle(), title);
    EXPECT_EQ(listed(), std::string("  ") + title);
    // Ctrl+N: the other keyboard.
    os::Event press{};
    press.char_code = 'n';
    press.modifiers = os::modifier::kCommand;
    ASSERT_TRUE(dynamic_cast<TAPLKeymapWin*>(window)->HandleKey(press));
  }
}

}  // namespace
}  // namespace zelk
