// The application object: key routing to the default and cancel buttons,
// function keys, Command keys without a menu item, and message boxes with
// their flag table, text rules, answers and looks.
#include <gtest/gtest.h>

#include <functional>

#include "components/application/application.h"
#include "components/application/menus.h"
#include "components/application/message_box.h"
#include "components/controls/buttons.h"
#include "components/controls/label.h"
#include "components/window_test_support.h"
#include "platform/os/clock.h"
#include "platform/os/desktop.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"

namespace zelk::testing {
namespace {

TEST(MessageBoxFlags, ChooseTheButtonsTheDefaultAndTheCancel) {
  struct Case {
    const char* name;
    int32_t flags;
    std::array<int32_t, 3> results;
    int32_t default_button, cancel_button;
  };
  const Case cases[] = {
      {"OK", 1, {0, 0, 1}, 2, -1},
      {"OK and Cancel", 2, {0, 2, 1}, 2, 1},
      {"Yes and No", 4, {0, 6, 7}, 1, -1},
      {"Yes, No and Cancel", 8, {6, 7, 2}, 0, 2},
      {"Retry and Cancel", 16, {0, 4, 2}, 1, 2},
      {"Abort, Retry and Ignore", 32, {3, 4, 5}, 0, -1},
      {"no button bit", 64, {0, 0, 0}, -1, -1},
      {"8 wins over every other set", 8 | 32 | 4 | 16 | 2 | 1, {6, 7, 2}, 0, 2},
      {"32 wins over 4, 16, 2, 1", 32 | 4 | 16 | 2 | 1, {3, 4, 5}, 0, -1},
      {"4 wins over 16, 2, 1", 4 | 16 | 2 | 1, {0, 6, 7}, 1, -1},
      {"16 wins over 2 and 1", 16 | 2 | 1, {0, 4, 2}, 1, 2},
      {"2 wins over 1", 2 | 1, {0, 2, 1}, 2, 1},
      {"third shown button default: the cancel is dropped", 8 | 0x1000, {6, 7, 2}, 2, -1},
      {"no second button: no default", 1 | 0x800, {0, 0, 1}, -1, -1},
      {"first shown is the cancel: no cancel", 2 | 0x400, {0, 2, 1}, 1, -1},
      {"a fourth button never exists", 8 | 0x2000, {6, 7, 2}, -1, 2},
      {"the lowest default bit counts", 8 | 0x800 | 0x400, {6, 7, 2}, 0, 2},
  };
  for (const Case& c : cases) {
    MessageBoxButtons set = ChooseMessageBoxButtons(c.flags);
    EXPECT_EQ(set.results, c.results) << c.name;
    EXPECT_EQ(set.default_button, c.default_button) << c.name;
    EXPECT_EQ(set.cancel_button, c.cancel_button) << c.name;
  }
}

TEST(MessageBoxFlags, IconsByTheirBits) {
  EXPECT_EQ(MessageBoxIcon(65), 0);
  EXPECT_EQ(MessageBoxIcon(130), 2);
  EXPECT_EQ(MessageBoxIcon(0x100 | 0x200), 1);
  EXPECT_EQ(MessageBoxIcon(0x200), 3);
  EXPECT_EQ(MessageBoxIcon(64 | 0x80), 0);
  EXPECT_EQ(MessageBoxIcon(2), -1);
}

TEST(MessageBoxText, LineEndsReflowAndEmptyLinesSeparate) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"A\rB", "A B"},         {"A\r\rB", "A\r\rB"},     {"A\n\nB", "A  B"},
      {"A\r\n\r\nB", "A\r\rB"}, {"A\r\n\rB", "A\r\rB"},    {"A\nB", "A B"},
      {"A\r", "A "},           {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageBoxText(c.text), c.shown) << c.text;
  std::string long_text(300, 'x');
  EXPECT_EQ(MessageBoxText(long_text.c_str()).size(), 254u);
  EXPECT_EQ(MessageBoxText(nullptr), "");
}

// A message too long for the box keeps what it says after a long path
// (its reason): the path loses its middle, not the message its end.
TEST(MessageBoxText, ALongPathLosesItsMiddleAndTheReasonShows) {
  const std::string path = "/tmp/" + std::string(300, 'n') + ".pdf";
  const std::string reason = "cannot be written: its folder /tmp/gone does not exist.";
  const std::string shown = MessageBoxText(("\"" + path + "\" " + reason).c_str());
  EXPECT_EQ(shown.size(), 254u);
  EXPECT_TRUE(shown.ends_with(reason)) << shown;
  EXPECT_TRUE(shown.starts_with("\"/tmp/nnn")) << shown;
  EXPECT_NE(shown.find("n...n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("nnn.pdf\" cannot"), std::string::npos) << shown;
  // Words no longer than a line's: the start is kept.
  std::string words;
  while (words.size() < 300) words += "word ";
  EXPECT_EQ(MessageBoxText(words.c_str()), words.substr(0, 254));
}

// Ten pixels a character.
int32_t TenPerCharacter(std::string_view text, void*) { return int32_t(text.size()) * 10; }

TEST(MessageBoxText, WordsWiderThanTheBoxBreakAtASlashOrWhereTheyFill) {
  struct Case {
    const char* name;
    const char* text;
    const char* shown;
  };
  // Lines of at most 10 characters.
  const Case cases[] = {
      {"words that fit stay", "Could not write it", "Could not write it"},
      {"a path breaks after its folders", "/home/ann/.config/ZELK/x",
       "/home/ann/\r.config/\rZELK/x"},
      {"the last slash that fits", "a/b/c/defghijkl/m", "a/b/c/\rdefghijkl/\rm"},
      {"no slash: where the line fills", "abcdefghijklmnopqrstuvwxy", "abcdefghij\rklmnopqrst\ruvwxy"},
      {"a leading slash is no break", "/abcdefghijklm", "/abcdefghi\rjklm"},
      {"blanks and line ends are kept", "Cannot write /tmp/a/very/longer:\r\rNo space",
       "Cannot write /tmp/a/\rvery/\rlonger:\r\rNo space"},
      {"exactly as wide as the box", "abcdefghij", "abcdefghij"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(BreakLongWords(c.text, 100, TenPerCharacter, nullptr), c.shown) << c.name;
  // Narrower than one character: one character a line, and it ends.
  EXPECT_EQ(BreakLongWords("abc", 5, TenPerCharacter, nullptr), "a\rb\rc");
}

// An application that records the commands and function keys it gets.
class RecordingApplication : public TestApplication {
 public:
  bool ObeyCommand(CommandT command, void* parameter) override {
    commands.push_back(command);
    return true;
  }
  bool FunctionKey(int32_t index, uint16_t modifiers) override {
    function_keys.push_back(index);
    return take_function_keys;
  }
  void RedrawMenuBar() override { ++menu_bar_redraws; }
  std::vector<CommandT> commands;
  std::vector<int32_t> function_keys;
  bool take_function_keys = true;
  int menu_bar_redraws = 0;
};

class ApplicationKeys : public ::testing::Test {
 protected:
  void SetUp() override { StartHeadlessWindows(); }

  void Key(uint8_t code, uint16_t modifiers = 0, const std::string& text = {}) {
    os::Window* window = form_->GetSystemWindow();
    os::InjectSystemKey(window, code, true, modifiers, text);
    os::InjectSystemKey(window, code, false, modifiers);
    Drain(app_);
  }
  void Open() {
    form_ = new TForm(nullptr, 2000);
    log_.Attach(form_);
    form_->Show();
    Drain(app_);
  }
  void TearDown() override { delete form_; }

  RecordingApplication app_;
  TForm* form_ = nullptr;
  EventLog log_;
};

TEST_F(ApplicationKeys, CommandKeysWithoutAMenuItemQuitOrAskForHelp) {
  Open();
  Key(os::keycode::kQ, os::modifier::kCommand, "q");
  Key(os::keycode::kI, os::modifier::kCommand | os::modifier::kShift, "I");
  EXPECT_EQ(app_.commands, (std::vector<CommandT>{command::kQuit, command::kHelpOnSelection}));
}

TEST_F(ApplicationKeys, FunctionKeysUpToF15ReachTheHook) {
  Open();
  Key(os::keycode::kF1);
  Key(os::keycode::kF13);
  Key(os::keycode::kF15, os::modifier::kShift);
  EXPECT_EQ(app_.function_keys, (std::vector<int32_t>{0, 12, 14}));
  EXPECT_EQ(FunctionKeyIndex(os::keycode::kF10), 9);
  EXPECT_EQ(FunctionKeyIndex(os::keycode::kA), -1);
}

TEST_F(ApplicationKeys, FunctionKeyTextsAreKeptPerShiftState) {
  app_.SetFunctionKeyText(2, false, AnsiString("plain"));
  app_.SetFunctionKeyText(2, true, AnsiString("shifted"));
  app_.SetFunctionKeyText(15, false, AnsiString("nowhere"));
  AnsiString text("unchanged");
  app_.GetFunctionKeyText(2, true, text);
  EXPECT_EQ(text.ToStdString(), "shifted");
  app_.GetFunctionKeyText(2, false, text);
  EXPECT_EQ(text.ToStdString(), "plain");
  text = AnsiString("unchanged");
  app_.GetFunctionKeyText(15, false, text);
  EXPECT_EQ(text.ToStdString(), "unchanged");
}

TEST_F(ApplicationKeys, ReturnGoesToAComponentThatWantsIt) {
  Open();
  // The first control hears that it has the focus as the form comes up.
  EXPECT_EQ(log_.Take(), "Name.Enter");
  TControl* name = FindControl(form_, "Name");
  ASSERT_NE(name, nullptr);
  name->wants_return = true;
  Key(os::keycode::kReturn, 0, "");
  EXPECT_EQ(log_.Take(), "") << "no button click";
  name->wants_return = false;
  Key(os::keycode::kReturn, 0, "");
  // The default button takes the focus, with both its events, and is pressed.
  EXPECT_EQ(log_.Take(), "Name.Exit OK.Enter OK.Click");
}

// Moves the focus elsewhere when the focused control is left.
class FocusThief : public TObject {
 public:
  void Exit(TObject*) { SetFocusedControl(elsewhere); }
  TComponent* elsewhere = nullptr;
};

TEST_F(ApplicationKeys, AnExitHandlerThatMovesTheFocusPreventsTheClick) {
  Open();
  FocusThief thief;
  thief.elsewhere = FindControl(form_, "City");
  TControl* name = FindControl(form_, "Name");
  name->OnExit.Set(&thief, &FocusThief::Exit);
  log_.Take();
  Key(os::keycode::kReturn);
  EXPECT_EQ(log_.Take(), "");
  EXPECT_EQ(form_->ModalResult, 0);
}

TEST_F(ApplicationKeys, EscapeWithoutACancelButtonIsAnOrdinaryKey) {
  Open();
  form_->CancelButton = nullptr;
  TControl* name = FindControl(form_, "Name");
  struct Presses : TObject {
    void Press(TObject*, char& key) { keys.push_back(key); }
    std::string keys;
  } presses;
  name->OnKeyPress.Set(&presses, &Presses::Press);
  Key(os::keycode::kEscape);
  EXPECT_EQ(presses.keys, std::string(1, '\x1B'));
  EXPECT_TRUE(form_->IsVisible());
}

TEST_F(ApplicationKeys, AFormsMenuBarIsDrawnLateAndTheDefaultAtOnce) {
  TMainMenu menu(nullptr);
  app_.NoteMenuBarInstalled(&menu);
  EXPECT_EQ(app_.GetCurrentMenuBar(), &menu);
  EXPECT_NE(app_.MenuBarRedrawTick, 0u);
  // Within 12 ticks nothing is drawn; after them the next round draws it.
  os::AdvanceFakeClock(10 * 1000 / 60);
  app_.ProcessMessages();
  EXPECT_EQ(app_.menu_bar_redraws, 0);
  os::AdvanceFakeClock(5 * 1000 / 60);
  app_.ProcessMessages();
  EXPECT_EQ(app_.menu_bar_redraws, 1);
  EXPECT_EQ(app_.MenuBarRedrawTick, 0u);
  // The default bar comes back drawn at once.
  app_.NoteMenuBarInstalled(nullptr);
  EXPECT_EQ(app_.menu_bar_redraws, 2);
  EXPECT_EQ(app_.GetCurrentMenuBar(), nullptr);
}

TEST_F(ApplicationKeys, TheIdleWorkIsTheApplicationsPeriodical) {
  app_.ProcessNextEvent(0);
  EXPECT_EQ(app_.idle_rounds, 0);
  app_.StartIdling();
  app_.ProcessNextEvent(0);
  EXPECT_GE(app_.idle_rounds, 1);
  app_.StopIdling();
}

// ----- message boxes

class MessageBoxes : public ::testing::Test {
 protected:
  void SetUp() override { StartHeadlessWindows(); }

  // Runs a box; `act` runs once it shows (on the fake clock's timer), with
  // the box, and must end it.
  int32_t Run(const char* text, int32_t flags, std::function<void(TMessageBox&)> act,
              const char* caption = "ZELK Error") {
    uint64_t timer = os::AddTimer(100, 0, [&] {
      auto* box = dynamic_cast<TMessageBox*>(ActiveForm());
      ASSERT_NE(box, nullptr);
      act(*box);
    });
    uint64_t guard = os::AddTimer(60000, 0, [] {
      if (TForm* form = ActiveForm()) form->ModalResult = -99;
    });
    int32_t result = app_.MessageBox(text, caption, flags);
    os::CancelTimer(timer);
    os::CancelTimer(guard);
    return result;
  }
  static void Key(TMessageBox& box, uint8_t code, uint16_t modifiers = 0, const std::string& text = {}) {
    os::InjectSystemKey(box.GetSystemWindow(), code, true, modifiers, text);
    os::InjectSystemKey(box.GetSystemWindow(), code, false, modifiers);
  }
  static void Click(TMessageBox& box, PaneIDT id) {
    os::Rect r = box.FindPaneByID(id)->CalcPortFrameRect();
    os::Point p{r.left + r.Width() / 2, r.top + r.Height() / 2};
    os::InjectSystemMouse(box.GetSystemWindow(), os::EventKind::MouseMoved, p);
    os::InjectSystemMouse(box.GetSystemWindow(), os::EventKind::MouseDown, p);
    os::InjectSystemMouse(box.GetSystemWindow(), os::EventKind::MouseUp, p);
  }
  static void Close(TMessageBox& box) {
    os::Event close;
    close.kind = os::EventKind::CloseBox;
    close.window = box.GetSystemWindow();
    os::PostEvent(close);
  }

  TestApplication app_;
};

TEST_F(MessageBoxes, ReturnAndEscapeAnswerWithTheDefaultAndCancelButtons) {
  EXPECT_EQ(Run("Return", 130, [](TMessageBox& b) { Key(b, os::keycode::kReturn); }), mb_result::kOK);
  EXPECT_EQ(Run("Escape", 130, [](TMessageBox& b) { Key(b, os::keycode::kEscape); }), mb_result::kCancel);
  EXPECT_EQ(Run("Command-period", 130,
                [](TMessageBox& b) { Key(b, os::keycode::kPeriod, os::modifier::kCommand, "."); }),
            mb_result::kCancel);
  EXPECT_EQ(Run("Enter", 4, [](TMessageBox& b) { Key(b, os::keycode::kKeypadEnter); }), mb_result::kYes);
}

TEST_F(MessageBoxes, ClicksAnswerWithTheirButton) {
  EXPECT_EQ(Run("No", 8, [](TMessageBox& b) { Click(b, TMessageBox::kMiddleButton); }), mb_result::kNo);
  EXPECT_EQ(Run("Ignore", 32, [](TMessageBox& b) { Click(b, TMessageBox::kRightButton); }), mb_result::kIgnore);
}

TEST_F(MessageBoxes, DroppedRolesTakeNoKeys) {
  // 8 + 0x1000: the right button is the default, so Escape no longer answers.
  EXPECT_EQ(Run("Escape then Return", 8 | 0x1000, [](TMessageBox& b) {
              Key(b, os::keycode::kEscape);
              Key(b, os::keycode::kReturn);
            }),
            mb_result::kCancel);
  EXPECT_EQ(Run("no default", 1 | 0x800, [](TMessageBox& b) {
              Key(b, os::keycode::kReturn);
              Click(b, TMessageBox::kRightButton);
            }),
            mb_result::kOK);
}

// Closed without a button, whatever buttons it shows, a box answers 0:
// neither its default nor its cancel button.
TEST_F(MessageBoxes, ClosingWithoutAButtonAnswersNothing) {
  for (int32_t flags : {130, 4, 8, 1, 64}) EXPECT_EQ(Run("closed", flags, Close), 0) << flags;
}

// The caption is the box's title whole, however long.
TEST_F(MessageBoxes, TheTitleIsTheWholeCaption) {
  const std::string caption(300, 'c');
  std::string title;
  Run("text", 130, [&](TMessageBox& box) {
    title = box.GetSystemWindow()->Title();
    Key(box, os::keycode::kReturn);
  }, caption.c_str());
  EXPECT_EQ(title, caption);
}

TEST_F(MessageBoxes, TheBoxGrowsWithItsText) {
  int32_t one_line = 0, paragraphs = 0;
  Run("short", 1, [&](TMessageBox& b) {
    one_line = b.GetClientHeight();
    Key(b, os::keycode::kReturn);
  });
  Run("first\r\rsecond\r\rthird", 1, [&](TMessageBox& b) {
    paragraphs = b.GetClientHeight();
    auto* label = dynamic_cast<TLabel*>(b.FindPaneByID(TMessageBox::kTextPane));
    EXPECT_EQ(b.GetClientHeight(), label->GetHeight() + 76);
    Key(b, os::keycode::kReturn);
  });
  EXPECT_GT(paragraphs, one_line);
}

TEST(MessageBoxPlace, CentredOverItsWindowAndOnTheWorkArea) {
  const os::Rect area{20, 0, 800, 1280};
  struct Case {
    const char* name;
    os::Rect owner;
    os::Rect placed;
  } cases[] = {
      {"centred over the window", {100, 200, 500, 800}, {250, 320, 350, 680}},
      {"no window: the work area's centre", {}, {360, 460, 460, 820}},
      {"a window near the bottom right: on the work area", {700, 1100, 1000, 1500}, {700, 920, 800, 1280}},
      {"a window above and left of the screen", {-300, -400, 0, 0}, {20, 0, 120, 360}},
      {"a window smaller than the box", {300, 300, 340, 340}, {270, 140, 370, 500}},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageBoxFrame(c.owner, 360, 100, area), c.placed) << c.name;
  EXPECT_EQ(MessageBoxFrame({}, 2000, 900, area), (os::Rect{20, 0, 920, 2000})) << "larger than the work area";
}

TEST_F(MessageBoxes, TheBoxOpensCentredOverTheWindowInFront) {
  TForm front(nullptr, 2000);
  front.SetLeft(430);
  front.SetTop(150);
  front.Show();
  const os::Rect owner = front.GetStructureBounds();
  os::Rect box;
  Run("centred", 1, [&](TMessageBox& b) {
    box = b.GetStructureBounds();
    Key(b, os::keycode::kReturn);
  });
  EXPECT_NEAR(box.left + box.Width() / 2, owner.left + owner.Width() / 2, 1);
  EXPECT_NEAR(box.top + box.Height() / 2, owner.top + owner.Height() / 2, 1);
  EXPECT_TRUE(os::WorkArea().Contains({box.left, box.top}));
}

TEST_F(MessageBoxes, HowTheyLook) {
  struct Look {
    const char* golden;
    const char* text;
    int32_t flags;
  };
  const Look looks[] = {
      {"message_box_error", "VALUE ERROR: the name has no value.", 65},
      {"message_box_ok_cancel", "Save the changes to the workspace before closing it?", 130},
      {"message_box_yes_no_cancel",
       "The file has changed on disk.\r\rLoad it again and lose the changes made here, or keep them?", 8 | 0x100},
      {"message_box_abort_retry_ignore", "The printer does not answer.", 32 | 0x200},
      {"message_box_long_path",
       "Could not write /home/a-user-with-a-long-name/.config/ZELK/ZELK Desktop Preferences: "
       "Permission denied\r\r/home/a-user-with-a-long-name/.local/share/ZELK/workspaces/"
       "a_workspace_name_that_is_longer_than_the_box_is_wide.aws",
       65},
  };
  for (const Look& look : looks) {
    Run(look.text, look.flags, [&](TMessageBox& b) {
      app_.UpdateWindows();
      EXPECT_TRUE(WindowMatchesGolden(b, look.golden, 8));
      b.ModalResult = -1;
    });
  }
}

}  // namespace
}  // namespace zelk::testing
