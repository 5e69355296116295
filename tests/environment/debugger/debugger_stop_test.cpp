// Stops in a function run from the session window: the stopped dialog's
// answers, stepping by the resume modes, and what the task tells of its
// state indicator.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "base/charset.h"
#include "components/application/menus.h"
#include "components/controls/buttons.h"
#include "components/controls/label.h"
#include "components/controls/resize_handle.h"
#include "components/controls/spin_edit.h"
#include "components/lists/list_box.h"
#include "components/window_test_support.h"
#include "environment/debugger/debug_window.h"
#include "environment/debugger/stop_note.h"
#include "environment/debugger/stopped_dialog.h"
#include "environment/session_test_support.h"
#include "host/exchange/char_translation.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/font_catalog.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"
#include "platform/os/window.h"

namespace zelk::testing {
namespace {

// The session with the stopped dialog answered by a click on one of its
// buttons, and the debugger window's openings recorded.
class StopHarness : public SessionHarness {
 public:
  struct Opening {
    int stopMode;
    std::optional<std::string> message;
  };
  std::vector<Opening> openings;
  std::vector<std::string> dialogs;  // the place and message of every dialog shown
  std::vector<bool> fourthEnabled;   // whether each dialog's fourth button was enabled
  PaneIDT answer = 5001;             // the button the dialog is answered with

  // With `recordOpenings` the debugger window is not made: its openings
  // are recorded instead.
  explicit StopHarness(bool recordOpenings = true) {
    if (recordOpenings)
      frontEnd.showDebugWindow = [this](APLShell&, int mode, const std::optional<std::string>& message) {
        openings.push_back({mode, message});
      };
    const auto dialog = frontEnd.stoppedDialog;
    frontEnd.stoppedDialog = [this, dialog](APLTask& task, const std::string& function, int32_t line,
                                            const std::optional<std::string>& message) {
      const uint64_t timer = os::AddTimer(20, 20, [this] { Answer(); });
      const int result = dialog(task, function, line, message);
      os::CancelTimer(timer);
      return result;
    };
  }

  APLTask& Task() const { return *frontEnd.FirstShell()->task; }

  // Hands a line to the task as the debugger does: the resume mode first.
  bool Submit(int resumeMode, const std::string& internalLine) {
    const int waits = Waits();
    Task().SetResumeMode(resumeMode);
    Window()->SubmitText(internalLine);
    return WaitPast(waits);
  }

 private:
  void Answer() {
    for (TForm* form : TForm::AllForms()) {
      auto* stopped = dynamic_cast<TAPLStoppedDialog*>(form);
      if (!stopped || !stopped->IsModal() || stopped->ModalResult != 0) continue;
      dialogs.push_back(stopped->PlaceLabel().GetCaption().ToStdString() + " / " +
                        stopped->MessageLabel().GetCaption().ToStdString());
      if (auto* fourth = dynamic_cast<TButton*>(stopped->FindPaneByID(5004)))
        fourthEnabled.push_back(fourth->Enabled.Get());
      if (auto* button = dynamic_cast<TButton*>(stopped->FindPaneByID(answer))) button->FireClick();
    }
  }
};

// The branch arrow and a line number in internal characters, as the
// debugger's resume hands them to the task.
std::string BranchTo(int line) {
  constexpr char kBranchArrow = char(93);
  return std::string(1, kBranchArrow) + std::to_string(line);
}

// Starts the session and defines H, which calls G on its line 3, with a
// stop on H's line 2: H 5 gives 2212 (5, 6, 1106, 2212).
bool StartWithTwoFunctions(StopHarness& h) {
  return h.Start() && h.Ready() && h.Enter("⎕FX 'Z←G X' 'Z←X+100' 'Z←Z+1000'") &&
         h.Enter("⎕FX 'Z←H X' 'Z←X' 'Z←Z+1' 'Z←G Z' 'Z←Z×2'") && h.Enter("2 ⎕STOP 'H'");
}

class DebuggerStop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartWithTwoFunctions(h));
  }
  StopHarness h;
};

// Each answer of the dialog at a breakpoint: go on past it, stop with the
// stop reported in the session, or stop for the debugger (nothing printed,
// the debugger opened before the next input).
TEST_F(DebuggerStop, TheDialogsAnswersAtABreakpoint) {
  struct Case {
    PaneIDT button;
    const char* lastLine;  // the session's last output line after "H 5"
    size_t openings;
    const char* stateIndicator;  // its newest entry
  };
  const Case cases[] = {
      {5004, "2212", 0, ""},
      {5002, "H[2]", 0, "H[2]"},
      {5001, "      H 5", 1, "H[2]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    h.answer = c.button;
    h.dialogs.clear();
    h.openings.clear();
    ASSERT_TRUE(h.Enter("H 5"));
    ASSERT_EQ(h.dialogs.size(), 1u);
    EXPECT_EQ(h.dialogs[0], "Stopped at H line number 2 / Breakpoint hit");
    const std::string text = h.Text();
    const std::string beforePrompt = text.substr(0, text.rfind("\n      "));
    EXPECT_EQ(beforePrompt.substr(beforePrompt.rfind('\n') + 1), c.lastLine);
    EXPECT_EQ(h.openings.size(), c.openings);
    if (c.openings) {
      EXPECT_EQ(h.openings[0].stopMode, 0);
    }
    const auto si = h.Task().GetSIText(20, 0, false);
    ASSERT_TRUE(si.has_value());
    EXPECT_EQ(si->substr(0, 4), c.stateIndicator);
    EXPECT_FALSE(h.Task().IsSIDamaged());
    ASSERT_TRUE(h.Enter(")SICLEAR")) << h.Text();
    EXPECT_EQ(h.Task().GetSIText(20, 0, false), std::string());
  }
}

// Stepping from the breakpoint: step in stops in the called function, step
// over passes its lines, running to the end of the function stops only
// once it has returned; a plain resume runs to the end.
TEST_F(DebuggerStop, SteppingByTheResumeModes) {
  h.answer = 5001;
  ASSERT_TRUE(h.Enter("H 5"));
  auto top = [&] {
    const auto si = h.Task().GetSIText(20, 0, false);
    return si ? si->substr(0, si->find_first_of(" *\r")) : std::string("none");
  };
  EXPECT_EQ(top(), "H[2]");
  // Step over from line 2: line 2 runs, the step stops before line 3.
  ASSERT_TRUE(h.Submit(1, BranchTo(2)));
  EXPECT_EQ(top(), "H[3]");
  ASSERT_EQ(h.openings.size(), 2u);
  EXPECT_EQ(h.openings[1].stopMode, 1);
  // Step in: into G.
  ASSERT_TRUE(h.Submit(2, BranchTo(3)));
  EXPECT_EQ(top(), "G[1]");
  // Run to the end of G: its lines pass, the step stops back in H.
  ASSERT_TRUE(h.Submit(3, BranchTo(1)));
  EXPECT_EQ(top(), "H[4]");
  // Resume: H ends with its result, nothing is left suspended and the
  // debugger does not open again.
  const size_t openings = h.openings.size();
  ASSERT_TRUE(h.Submit(0, BranchTo(4)));
  EXPECT_EQ(h.LastLine(), "      ");
  EXPECT_NE(h.Text().find("\n2212\n"), std::string::npos) << h.Text();
  EXPECT_EQ(h.Task().GetSIText(20, 0, false), std::string());
  EXPECT_EQ(h.openings.size(), openings);
  EXPECT_TRUE(h.dialogs.size() == 1);
}

// A step over a line that calls a function passes every line of it; a
// plain →N typed afterwards does not step.
TEST_F(DebuggerStop, StepOverPassesACalledFunction) {
  h.answer = 5001;
  ASSERT_TRUE(h.Enter("H 5"));
  ASSERT_TRUE(h.Submit(1, BranchTo(3)));
  const auto si = h.Task().GetSIText(20, 0, false);
  ASSERT_TRUE(si.has_value());
  EXPECT_EQ(si->substr(0, 4), "H[4]");
  ASSERT_TRUE(h.Enter("Z"));
  EXPECT_EQ(h.LastLine(), "      ");
  // Line 2 was passed by the branch to 3.
  EXPECT_NE(h.Text().find("\n1105\n"), std::string::npos) << h.Text();
  ASSERT_TRUE(h.Enter("→4"));
  EXPECT_NE(h.Text().find("\n2210\n"), std::string::npos) << h.Text();
  EXPECT_EQ(h.Task().GetSIText(20, 0, false), std::string());
}

// A suspended function erased: the state indicator is damaged.
TEST_F(DebuggerStop, AnErasedSuspendedFunctionDamagesTheStateIndicator) {
  h.answer = 5002;
  ASSERT_TRUE(h.Enter("H 5"));
  EXPECT_FALSE(h.Task().IsSIDamaged());
  ASSERT_TRUE(h.Enter(")ERASE H"));
  EXPECT_TRUE(h.Task().IsSIDamaged());
  ASSERT_TRUE(h.Enter(")SICLEAR"));
  EXPECT_FALSE(h.Task().IsSIDamaged());
}

// The debugger window driven by its buttons: it opens at the breakpoint
// with the stopped function shown, steps over, in and to the end of the
// function, and shows the end of execution once the function returns.
class DebuggerWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartWithTwoFunctions(h));
    h.answer = 5001;
    ASSERT_TRUE(h.Enter("H 5"));
  }
  TAPLDebugWin* Window() const { return dynamic_cast<TAPLDebugWin*>(h.frontEnd.FirstShell()->debuggerWindow); }
  // Clicks a button of the window and waits for the task's next input.
  bool Click(PaneIDT button) {
    const int waits = h.Waits();
    Window()->ButtonOf(button).FireClick();
    return h.WaitPast(waits);
  }
  std::string Top() const { return Window()->StackList().GetItems()->Get(0).ToStdString(); }
  StopHarness h{false};
};

TEST_F(DebuggerWindow, StopStepAndResume) {
  TAPLDebugWin* w = Window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->WindowKind(), 16);
  EXPECT_TRUE(w->IsVisible());
  EXPECT_EQ(w->Note().GetCaption().ToStdString(), "\r\nBreakpoint hit");
  EXPECT_EQ(w->StatusIcon(), 2);
  EXPECT_EQ(Top().substr(0, 4), "H[2]");
  EXPECT_EQ(w->StoppedName(), "H");
  EXPECT_EQ(w->ResumeLine(), 2);
  EXPECT_EQ(w->CurrentLine(), 2);
  EXPECT_EQ(w->ObjectName(), "H");
  EXPECT_EQ(w->GetTitle(), "Debug CLEAR WS:H");
  EXPECT_TRUE(w->ButtonOf(5016).Enabled.Get());
  EXPECT_TRUE(w->ButtonOf(5017).Enabled.Get());
  EXPECT_FALSE(w->ButtonOf(5020).Enabled.Get());
  EXPECT_FALSE(w->TextPane()->GetReadOnly());
  h.app->UpdateWindows();
  EXPECT_TRUE(WindowMatchesGolden(*w, "debugger_window_breakpoint", 64));

  // Step over: line 2 runs, the window shows the stop before line 3.
  ASSERT_TRUE(Click(5017));
  EXPECT_EQ(w->Note().GetCaption().ToStdString(), "\r\n(Stepped)");
  EXPECT_EQ(w->StatusIcon(), -1);
  EXPECT_EQ(Top().substr(0, 4), "H[3]");
  EXPECT_EQ(w->CurrentLine(), 3);
  // Step in: into G, with H's level below it in the list.
  ASSERT_TRUE(Click(5018));
  EXPECT_EQ(Top().substr(0, 4), "G[1]");
  ASSERT_EQ(w->StackList().GetItems()->GetCount(), 2);
  EXPECT_EQ(w->ObjectName(), "G");
  // H's level shown read-only, without stepping; the top again editable.
  w->StackList().SetItemIndex(1);
  EXPECT_EQ(w->ObjectName(), "H");
  EXPECT_TRUE(w->TextPane()->GetReadOnly());
  EXPECT_FALSE(w->ButtonOf(5017).Enabled.Get());
  w->StackList().SetItemIndex(0);
  EXPECT_EQ(w->ObjectName(), "G");
  EXPECT_FALSE(w->TextPane()->GetReadOnly());
  // Run to the end of G: back in H before line 4.
  ASSERT_TRUE(Click(5019));
  EXPECT_EQ(Top().substr(0, 4), "H[4]");
  // Resume: H finishes; the window shows that execution finished.  The
  // margin is drawn anew even when it showed no current line any more (as
  // when the running state was shown before the end).
  w->Margin()->SetCurrentLine(-1);
  h.app->UpdateWindows();
  ASSERT_TRUE(Click(5016));
  EXPECT_NE(h.Text().find("2212"), std::string::npos) << h.Text();
  EXPECT_EQ(w->Note().GetCaption().ToStdString(), "\r\nExecution finished");
  EXPECT_EQ(w->StatusIcon(), 1);
  ASSERT_EQ(w->StackList().GetItems()->GetCount(), 1);
  EXPECT_EQ(Top(), "No )SI");
  EXPECT_EQ(w->Document().Lines().at(0), "No function to display");
  EXPECT_FALSE(w->ButtonOf(5016).Enabled.Get());
  EXPECT_EQ(w->GetTitle(), "Debug CLEAR WS");
  EXPECT_EQ(h.dialogs.size(), 1u);
  h.app->UpdateWindows();
  EXPECT_TRUE(WindowMatchesGolden(*w, "debugger_window_finished", 64));
}

// The debugger's Debug items as the task's state allows them: the resume
// commands and Interrupt as their buttons are (Interrupt lit from the
// start of execution until the task waits for an ordinary line, through
// a read of ⎕ input), Breakpoints and Watch only while the task waits for
// an ordinary line.
TEST_F(DebuggerWindow, ItsDebugItemsFollowTheTask) {
  TAPLDebugWin* w = Window();
  ASSERT_NE(w, nullptr);
  // Interrupt Resume Clear StepOver StepIn RunToEnd Breakpoints Watch
  const auto shown = [&] {
    std::string out;
    for (CommandT command : {debug_command::kInterrupt, debug_command::kResume, debug_command::kClearStack,
                             debug_command::kStepOver, debug_command::kStepIn, debug_command::kRunToEnd,
                             debug_command::kBreakpoints, debug_command::kWatch}) {
      CommandStatus status;
      w->FindCommandStatus(command, status);
      out += status.enabled ? '1' : '0';
    }
    return out;
  };
  EXPECT_EQ(shown(), "01111111") << "stopped at the breakpoint";
  // Typing goes to the session.
  SelectShellWindow(h.Window());
  ASSERT_TRUE(h.Enter(")SICL"));
  EXPECT_EQ(shown(), "00000011") << "cleared";
  ASSERT_TRUE(h.Enter("⎕FX 'Q' 'V←⎕'"));
  ASSERT_TRUE(h.Enter("Q"));
  EXPECT_EQ(shown(), "10000000") << "reading ⎕ input";
  ASSERT_TRUE(h.Enter("7"));
  ASSERT_TRUE(h.Enter("⎕FX 'R←SPIN' 'R←0' 'L:R←R+1' '→L'"));
  const int waits = h.Waits();
  h.Text("SPIN");
  h.Key(os::keycode::kReturn);
  ASSERT_TRUE(h.RunUntil([&] { return !h.AwaitingInput(); }));
  h.Settle();
  EXPECT_EQ(shown(), "10000000") << "running";
  h.Task().Interrupt(true);
  ASSERT_TRUE(h.WaitPast(waits, 30));
  EXPECT_EQ(shown(), "01111111") << "interrupted";
}

// The line field chooses where to resume: a line past the text's five
// lines is line 5, which ends the function; what is not a number leaves
// the resume line.
TEST_F(DebuggerWindow, TheLineFieldChoosesTheResumeLine) {
  TAPLDebugWin* w = Window();
  ASSERT_NE(w, nullptr);
  w->LineField().Text.Set("7");
  w->LineFieldEntered();
  EXPECT_EQ(w->ResumeLine(), 5);
  EXPECT_EQ(w->CurrentLine(), 5);
  w->LineField().Text.Set("x");
  w->LineFieldEntered();
  EXPECT_EQ(w->ResumeLine(), 5);
  EXPECT_EQ(w->LineField().GetText().ToStdString(), "5");
  w->LineField().Text.Set("4");
  w->LineFieldEntered();
  EXPECT_EQ(w->ResumeLine(), 4);
  // Resumed at line 4: lines 2 and 3 are passed by.
  ASSERT_TRUE(Click(5016));
  EXPECT_NE(h.Text().find("10\n"), std::string::npos) << h.Text();
}

// F10 opens the menu bar while the line field has the keys, as everywhere
// else in the window: the field takes digits and its editing keys, and
// lets a function key go on.
TEST_F(DebuggerWindow, F10OpensTheMenuBarFromTheLineField) {
  TAPLDebugWin* w = Window();
  ASSERT_NE(w, nullptr);
  w->Select();
  SetFocusedControl(&w->LineField());
  ASSERT_TRUE(h.Settle());
  ASSERT_EQ(GetFocusedControl(), &w->LineField());
  TMainMenu* menu = w->GetMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(menu->GetBarView(), nullptr);
  int32_t opened = -1;
  bool looked = false;
  const uint64_t look = os::AddTimer(100, 0, [&] {
    looked = true;
    opened = menu->GetBarView()->OpenIndex();
    os::InjectSystemKey(w->GetSystemWindow(), os::keycode::kEscape, true, 0);
    os::InjectSystemKey(w->GetSystemWindow(), os::keycode::kEscape, false, 0);
  });
  os::InjectSystemKey(w->GetSystemWindow(), os::keycode::kF10, true, 0);
  os::InjectSystemKey(w->GetSystemWindow(), os::keycode::kF10, false, 0);
  ASSERT_TRUE(h.RunUntil([&] { return looked; }, 5));
  os::CancelTimer(look);
  EXPECT_EQ(opened, 0) << "F10 opened no menu";
  // Digits still go into the field.
  os::InjectSystemKey(w->GetSystemWindow(), os::keycode::k4, true, 0, "4");
  os::InjectSystemKey(w->GetSystemWindow(), os::keycode::k4, false, 0);
  ASSERT_TRUE(h.Settle());
  EXPECT_NE(w->LineField().GetText().ToStdString().find('4'), std::string::npos);
}

// The arrows beside the line field choose the resume line as typing does:
// each click moves the line, the margin's arrow with it, and Resume runs
// from there.
TEST_F(DebuggerWindow, TheLineArrowsChooseTheResumeLine) {
  TAPLDebugWin* w = Window();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->ResumeLine(), 2);
  const os::Rect arrows = w->FindPaneByID(5101)->CalcPortFrameRect();
  auto click = [&](bool up) {
    const os::Point at{(arrows.left + arrows.right) / 2, up ? arrows.top + 3 : arrows.bottom - 3};
    os::InjectSystemMouse(w->GetSystemWindow(), os::EventKind::MouseDown, at);
    os::InjectSystemMouse(w->GetSystemWindow(), os::EventKind::MouseUp, at);
    ASSERT_TRUE(h.Settle());
  };
  struct Step {
    bool up;
    int32_t line;  // the field, the resume line and the margin's arrow after it
  };
  for (const Step& step : {Step{true, 3}, Step{false, 2}, Step{false, 1}, Step{false, 1}, Step{true, 2},
                           Step{true, 3}, Step{true, 4}}) {
    click(step.up);
    EXPECT_EQ(w->LineField().GetText().ToStdString(), std::to_string(step.line));
    EXPECT_EQ(w->ResumeLine(), step.line);
    EXPECT_EQ(w->CurrentLine(), step.line);
    EXPECT_EQ(w->Margin()->GetCurrentLine(), step.line);
  }
  // Resumed at line 4: lines 2 and 3 are passed by.
  ASSERT_TRUE(Click(5016));
  EXPECT_NE(h.Text().find("10\n"), std::string::npos) << h.Text();
}

// A stop far down a long function: the debugger shows the stopped line
// with its arrow and its stop dot, and when the wheel scrolls the text the
// margin goes with it (the header beside [0], the dot and the arrow beside
// their lines): the window shows what drawing it anew shows.
TEST(DebuggerMargin, FollowsTheTextItNumbers) {
  StopHarness h(false);
  ASSERT_TRUE(h.Start() && h.Ready());
  ASSERT_TRUE(h.Enter("⎕FX (⊂'L'),60⍴⊂'X←1'"));
  ASSERT_TRUE(h.Enter("50 ⎕STOP 'L'"));
  h.answer = 5001;
  ASSERT_TRUE(h.Enter("L"));
  auto* w = dynamic_cast<TAPLDebugWin*>(h.frontEnd.FirstShell()->debuggerWindow);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->CurrentLine(), 50);
  ASSERT_TRUE(h.Settle());
  TAPLTextPane& pane = *w->TextPane();
  const int32_t top = pane.GetScrollPosition().v;
  ASSERT_GT(top, 0);
  pane.HideCaret();
  EXPECT_TRUE(WindowShowsAFreshDraw(*w, "debugger_margin_stopped"));
  const os::Rect text = pane.CalcPortFrameRect();
  for (int notch = 0; notch < 3; ++notch)
    os::InjectSystemWheel(w->GetSystemWindow(), {text.left + 40, text.top + 60}, 0, 1);
  ASSERT_TRUE(h.Settle());
  EXPECT_LT(pane.GetScrollPosition().v, top);
  pane.HideCaret();
  EXPECT_TRUE(WindowShowsAFreshDraw(*w, "debugger_margin_wheel"));
}

// Where the debugger opens beside the session: frames are {top, left,
// bottom, right}; the debugger is 782 by 523 at most and 402 by 223 at
// least.
TEST(DebuggerPlacement, BesideTheSessionWhereTheScreenHasRoom) {
  const os::Point size{782, 523}, minimum{402, 223};
  const os::Rect screen{0, 0, 800, 1280}, wide{0, 0, 1080, 1920};
  const struct {
    const char* name;
    os::Rect area, session, expected;
  } cases[] = {
      {"room on the right at full size", wide, {0, 0, 563, 782}, {0, 782, 523, 1564}},
      {"narrower on the right rather than lower below", screen, {0, 0, 563, 700}, {0, 700, 523, 1280}},
      {"below a session as wide as the screen", screen, {0, 0, 400, 1280}, {400, 0, 800, 782}},
      {"left when the right is full", screen, {0, 500, 563, 1280}, {0, 0, 523, 500}},
      {"above when nothing else has room", screen, {300, 0, 800, 1280}, {0, 0, 300, 782}},
      {"centred on a wide screen: on the right", wide, {258, 569, 821, 1351}, {258, 1351, 781, 1920}},
      // No side has room for the smallest debugger: on the right, over the
      // end of the session's lines, which covers less than the bottom.
      {"centred on a small screen", screen, {128, 249, 691, 1031}, {128, 878, 651, 1280}},
      {"a wide session on a small screen: over its last lines", screen, {0, 0, 700, 1200}, {577, 0, 800, 782}},
  };
  for (const auto& c : cases) {
    const os::Rect frame = DebuggerFrame(c.session, size, minimum, c.area);
    EXPECT_EQ(frame, c.expected) << c.name << ": " << frame.top << " " << frame.left << " " << frame.bottom << " "
                                 << frame.right;
  }
}

// Whatever width the debugger is given (Window > Tile makes it narrow),
// every button and the line field show whole in the button strip, in rows,
// with the function below them.
TEST_F(DebuggerWindow, ItsButtonsFitAnyWidth) {
  TAPLDebugWin* w = Window();
  ASSERT_NE(w, nullptr);
  LPane* strip = w->FindPaneByID(5026);
  LPane* margin = w->FindPaneByID(5050);
  for (const int32_t width : {1000, 780, 600, 424, 300}) {
    w->Width.Set(width);
    ASSERT_TRUE(h.Settle());
    const os::Rect window = w->CalcPortFrameRect();
    const os::Rect inside = strip->CalcPortFrameRect();
    EXPECT_LE(inside.right, window.right) << width;
    std::vector<os::Rect> shown;
    for (PaneIDT id : {5016, 5017, 5018, 5019, 5020, 5024, 5033, 5032, 5101}) {
      const os::Rect pane = w->FindPaneByID(id)->CalcPortFrameRect();
      EXPECT_EQ(pane.Intersect(inside), pane) << width << ": pane " << id << " is cut off";
      for (const os::Rect& other : shown) EXPECT_TRUE(pane.Intersect(other).IsEmpty()) << width << ": pane " << id;
      shown.push_back(pane);
    }
    EXPECT_EQ(margin->CalcPortFrameRect().top, inside.bottom) << width;
  }
  // Narrow, the buttons take more rows, and the function gives way.
  EXPECT_GT(strip->GetFrameHeight(), 30);
  h.app->UpdateWindows();
  EXPECT_TRUE(WindowShowsAFreshDraw(*w, "debugger_narrow"));
}

// Unsaved changes in the window: choosing another level or resuming asks
// first; Cancel (and the close box) keeps everything as it was, No drops
// the changes.
TEST_F(DebuggerWindow, UnsavedChangesAreAskedAbout) {
  TAPLDebugWin* w = Window();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(Click(5018));
  ASSERT_TRUE(Click(5018));
  ASSERT_EQ(Top().substr(0, 4), "G[1]");
  w->SetModified(true);
  h.boxes.clear();
  h.boxAnswer = 2;  // Cancel
  w->StackList().SetItemIndex(1);
  ASSERT_EQ(h.boxes.size(), 1u);
  EXPECT_EQ(h.boxes[0], "ZELK Warning: Save changes to G?");
  EXPECT_EQ(w->ObjectName(), "G");
  EXPECT_TRUE(w->IsModified());
  h.boxAnswer = 7;  // No
  w->StackList().SetItemIndex(0);
  w->StackList().SetItemIndex(1);
  EXPECT_EQ(w->ObjectName(), "H");
  EXPECT_FALSE(w->IsModified());
  w->StackList().SetItemIndex(0);
  w->SetModified(true);
  h.boxes.clear();
  h.boxAnswer = 2;
  const int waits = h.Waits();
  w->Resume(0);
  ASSERT_EQ(h.boxes.size(), 1u);
  EXPECT_EQ(h.boxes[0], "ZELK Warning: You have edited G\r\n\r\nSave changes before resuming execution?");
  EXPECT_EQ(h.Waits(), waits);
  EXPECT_EQ(Top().substr(0, 4), "G[1]");
  // A question closed by its close box answers no button: as Cancel, the
  // changes stay and nothing resumes.
  h.boxes.clear();
  h.boxAnswer = 0;
  w->StackList().SetItemIndex(1);
  w->Resume(0);
  ASSERT_EQ(h.boxes.size(), 2u);
  EXPECT_EQ(w->ObjectName(), "G");
  EXPECT_TRUE(w->IsModified());
  EXPECT_EQ(h.Waits(), waits);
  EXPECT_EQ(Top().substr(0, 4), "G[1]");
}

// The handle between the list and the function shares the width between
// them.
TEST_F(DebuggerWindow, TheHandleSharesTheWidth) {
  TAPLDebugWin* w = Window();
  ASSERT_NE(w, nullptr);
  auto* handle = dynamic_cast<CResizeHandle*>(w->FindPaneByID(5102));
  ASSERT_NE(handle, nullptr);
  const int32_t list = w->FindPaneByID(5030)->GetFrameWidth();
  const int32_t text = w->FindPaneByID(5050)->GetFrameWidth();
  handle->MoveHandle(40, 0);
  EXPECT_EQ(w->FindPaneByID(5030)->GetFrameWidth(), list + 40);
  EXPECT_EQ(w->FindPaneByID(5060)->GetFrameWidth(), list + 40);
  EXPECT_EQ(w->FindPaneByID(5050)->GetFrameWidth(), text - 40);
  EXPECT_EQ(w->FindPaneByID(5011)->GetFrameWidth(), w->FindPaneByID(5026)->GetFrameWidth());
}

// A header too long for the function part ends in "..." once the handle
// has narrowed it, and shows whole again when it widens.
TEST(DebuggerWindowHeader, IsMeasuredAgainWhenTheHandleMoves) {
  StopHarness h{false};
  ASSERT_TRUE(h.Start() && h.Ready());
  ASSERT_TRUE(h.Enter("⎕FX 'THECOMBINEDRESULT←THELEFTARGUMENTVALUE COMBINE THERIGHTARGUMENTVALUE' "
                      "'THECOMBINEDRESULT←THELEFTARGUMENTVALUE,THERIGHTARGUMENTVALUE' 'THECOMBINEDRESULT'"));
  ASSERT_TRUE(h.Enter("2 ⎕STOP 'COMBINE'"));
  h.answer = 5001;
  ASSERT_TRUE(h.Enter("1 COMBINE 2"));
  auto* w = dynamic_cast<TAPLDebugWin*>(h.frontEnd.FirstShell()->debuggerWindow);
  ASSERT_NE(w, nullptr);
  auto* handle = dynamic_cast<CResizeHandle*>(w->FindPaneByID(5102));
  ASSERT_NE(handle, nullptr);
  const std::string whole = w->HeaderLabel()->GetCaption().ToStdString();
  ASSERT_NE(whole.find("COMBINE THERIGHTARGUMENTVALUE"), std::string::npos) << whole;
  const int32_t wide = w->FindPaneByID(5050)->GetFrameWidth();
  // As a drag ends: the handle moves, then tells its listeners.
  handle->MoveHandle(wide - 200, 0);
  handle->BroadcastMessage(kResizeHandleMoved, nullptr);
  const std::string cut = w->HeaderLabel()->GetCaption().ToStdString();
  EXPECT_LT(cut.size(), whole.size());
  EXPECT_EQ(cut.substr(cut.size() - 3), "...");
  EXPECT_EQ(cut.substr(0, cut.size() - 3), whole.substr(0, cut.size() - 3));
  handle->MoveHandle(-(wide - 200), 0);
  handle->BroadcastMessage(kResizeHandleMoved, nullptr);
  EXPECT_EQ(w->HeaderLabel()->GetCaption().ToStdString(), whole);
}

// Clear Execution Stack empties the state indicator and closes the window;
// a damaged state indicator refuses to resume.
TEST_F(DebuggerWindow, ClearingTheStackAndADamagedStateIndicator) {
  ASSERT_NE(Window(), nullptr);
  // Typing goes to the session again.
  SelectShellWindow(h.Window());
  ASSERT_TRUE(h.Enter(")ERASE H"));
  h.boxes.clear();
  Window()->Resume(0);
  ASSERT_EQ(h.boxes.size(), 1u);
  EXPECT_NE(h.boxes[0].find("Cannot resume execution, )SI DAMAGE"), std::string::npos);
  EXPECT_EQ(Top(), ")SI DAMAGE");
  ASSERT_TRUE(h.Enter(")SICLEAR"));
  EXPECT_EQ(Top(), "No )SI");
  ASSERT_TRUE(h.Enter("⎕FX 'Z←H X' 'Z←X' 'Z←Z+1'"));
  ASSERT_TRUE(h.Enter("1 ⎕STOP 'H'"));
  ASSERT_TRUE(h.Enter("H 5"));
  // The window exists: no dialog, the window shows the stop.
  EXPECT_EQ(h.dialogs.size(), 1u);
  EXPECT_EQ(Top().substr(0, 4), "H[1]");
  const int waits = h.Waits();
  Window()->ClearStack();
  ASSERT_TRUE(h.WaitPast(waits));
  EXPECT_EQ(h.frontEnd.FirstShell()->debuggerWindow, nullptr);
  EXPECT_EQ(h.Task().GetSIText(20, 0, false), std::string());
}

// An error in a function, by the function_error_action setting: 0 leaves
// it to the session's report; 1 opens the debugger at the failing line
// without asking; 2 asks first with the stopped dialog (no going on past an
// error), whose OK opens the debugger and whose Cancel does not.  The
// session shows the usual report every time, and the function stays
// suspended at the failing line.  An error typed in the session is no stop.
TEST(DebuggerErrorStop, TheSettingChoosesHowAnErrorIsShown) {
  StopHarness h;
  ASSERT_TRUE(h.Start() && h.Ready());
  ASSERT_TRUE(h.Enter("⎕FX 'Z←F X' 'Z←X' 'Z←Z÷0' 'Z←Z+1'"));
  const std::string report = "DOMAIN ERROR\nF[2] Z←Z÷0\n       ∧";
  // The message in host characters, each line end CR LF, read as UTF-8.
  const std::string message = "DOMAIN ERROR\n\nF[2] Z←Z÷0\n\n       ∧";
  struct Case {
    int action;
    PaneIDT answer;
    const char* line;
    bool dialog;
    bool opened;
  };
  const Case cases[] = {
      {0, 5001, "F 5", false, false}, {1, 5001, "F 5", false, true}, {2, 5001, "F 5", true, true},
      {2, 5002, "F 5", true, false},  {1, 5001, "1÷0", false, false}, {2, 5001, "1÷0", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.action) + " " + c.line + " " + std::to_string(c.answer));
    h.frontEnd.settings.block.function_error_action = c.action;
    h.answer = c.answer;
    h.dialogs.clear();
    h.fourthEnabled.clear();
    h.openings.clear();
    ASSERT_TRUE(h.Enter(c.line));
    const std::string text = h.Text();
    const bool inFunction = std::string(c.line) == "F 5";
    const std::string expected = std::string("      ") + c.line + "\n" +
                                 (inFunction ? report : "DOMAIN ERROR\n      1÷0\n      ∧") + "\n      ";
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), expected.size())), expected) << text;
    ASSERT_EQ(h.dialogs.size(), c.dialog ? 1u : 0u);
    if (c.dialog) {
      EXPECT_EQ(Utf8OfHost(h.dialogs[0]), "Stopped at F line number 2 / " + message);
      ASSERT_EQ(h.fourthEnabled.size(), 1u);
      EXPECT_FALSE(h.fourthEnabled[0]);
    }
    ASSERT_EQ(h.openings.size(), c.opened ? 1u : 0u);
    if (c.opened) {
      EXPECT_EQ(h.openings[0].stopMode, 2);
      ASSERT_TRUE(h.openings[0].message.has_value());
      EXPECT_EQ(Utf8OfHost(*h.openings[0].message), message);
    }
    const auto si = h.Task().GetSIText(20, 0, false);
    ASSERT_TRUE(si.has_value());
    EXPECT_EQ(si->substr(0, 4), inFunction ? "F[2]" : "");
    ASSERT_TRUE(h.Enter(")SICLEAR"));
  }
}

// With the debugger open at the failing line, it shows the error's message
// in place of a breakpoint's note; a second error updates it without a
// dialog.
TEST(DebuggerErrorStop, TheDebuggerOpensAtTheFailingLine) {
  StopHarness h(false);
  ASSERT_TRUE(h.Start() && h.Ready());
  ASSERT_TRUE(h.Enter("⎕FX 'Z←F X' 'Z←X' 'Z←Z÷0' 'Z←Z+1'"));
  h.frontEnd.settings.block.function_error_action = 2;
  h.answer = 5001;
  ASSERT_TRUE(h.Enter("F 5"));
  auto* w = dynamic_cast<TAPLDebugWin*>(h.frontEnd.FirstShell()->debuggerWindow);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(h.dialogs.size(), 1u);
  EXPECT_EQ(Utf8OfHost(w->Note().GetCaption().ToStdString()), "DOMAIN ERROR\n\nF[2] Z←Z÷0\n\n       ∧");
  EXPECT_EQ(w->StatusIcon(), 0);
  EXPECT_EQ(w->StackList().GetItems()->Get(0).ToStdString().substr(0, 4), "F[2]");
  EXPECT_EQ(w->CurrentLine(), 2);
  EXPECT_EQ(w->ObjectName(), "F");
  h.app->UpdateWindows();
  EXPECT_TRUE(WindowMatchesGolden(*w, "debugger_window_error", 64));
  SelectShellWindow(h.Window());
  ASSERT_TRUE(h.Enter("⎕FX 'G' '⍳''a'''"));
  ASSERT_TRUE(h.Enter("G"));
  EXPECT_EQ(h.dialogs.size(), 1u);
  EXPECT_EQ(Utf8OfHost(w->Note().GetCaption().ToStdString()).substr(0, 22), "DOMAIN ERROR\n\nG[1] ⍳");
  ASSERT_EQ(w->StackList().GetItems()->GetCount(), 2);
  EXPECT_EQ(w->StackList().GetItems()->Get(0).ToStdString().substr(0, 4), "G[1]");
}

// The message an error stop hands to the windows is in the host characters
// of the translation pair the settings choose, as the session's output is.
TEST(DebuggerErrorStop, TheMessageTakesTheSettingsTranslationPair) {
  StopHarness h;
  ASSERT_TRUE(h.Start() && h.Ready());
  ASSERT_TRUE(h.Enter("⎕FX 'Z←F X' 'Z←X' 'Z←Z÷0' 'Z←Z+1'"));
  h.frontEnd.settings.block.function_error_action = 1;
  const gfx::FontCatalog& fonts = gfx::FontCatalog::Shared();
  auto inPair = [&](const std::string& utf8, int pair) {
    return InternalToHostString(HostToInternalString(fonts.HostTextOf(utf8)), pair);
  };
  auto message = [&](int pair) {
    return inPair("DOMAIN ERROR", pair) + "\r\n" + inPair("F[2] Z←Z÷0", pair) + "\r\n" + inPair("       ∧", pair);
  };
  ASSERT_NE(message(2), message(kDefaultTranslationPair));
  // The line typed is plain letters, the same in every pair.
  h.frontEnd.settings.translationPair = 2;
  ASSERT_TRUE(h.Enter("F 5"));
  ASSERT_EQ(h.openings.size(), 1u);
  ASSERT_TRUE(h.openings[0].message.has_value());
  EXPECT_EQ(*h.openings[0].message, message(2));
}

// The columns of red ink (the error colour) a pane shows in its window:
// for each run of rows holding any, which columns do.
std::vector<std::vector<bool>> RedInkLines(LWindow& window, LPane& pane) {
  window.UpdatePort();
  const std::unique_ptr<gfx::Bitmap> pixels = gfx::Bitmap::WrapSurface(window.GetSystemWindow()->BackingStore());
  const os::Rect frame = pane.CalcPortFrameRect();
  std::vector<std::vector<bool>> lines;
  bool inLine = false;
  for (int32_t y = frame.top; y < frame.bottom; ++y) {
    std::vector<bool> row(size_t(frame.Width()));
    bool any = false;
    for (int32_t x = frame.left; x < frame.right; ++x) {
      const gfx::Pixel32 p = pixels->ReadPixel32(x, y);
      const int red = int((p >> 16) & 0xFF), green = int((p >> 8) & 0xFF);
      if (red - green > 60) row[size_t(x - frame.left)] = any = true;
    }
    if (!any) {
      inLine = false;
      continue;
    }
    if (!inLine) lines.emplace_back(row.size());
    inLine = true;
    for (size_t x = 0; x < row.size(); ++x)
      if (row[x]) lines.back()[x] = true;
  }
  return lines;
}

// The middle of the rightmost run of inked columns, in half pixels.
int RightmostMark(const std::vector<bool>& columns) {
  int right = int(columns.size()) - 1;
  while (right >= 0 && !columns[size_t(right)]) --right;
  int left = right;
  while (left > 0 && columns[size_t(left - 1)]) --left;
  return left + right;
}

// An error's message keeps its columns as the session shows them: the
// caret stands under the character it points at, however wide the
// characters before that one are in other fonts.  The note shows all three
// lines whatever size the session's text has.
TEST(DebuggerErrorStop, TheCaretStandsUnderItsColumn) {
  StopHarness h(false);
  ASSERT_TRUE(h.Start() && h.Ready());
  ASSERT_TRUE(h.Enter("⎕FX 'Z←F X' 'Z←X' 'Z←Z÷0' 'Z←Z+1'"));
  h.frontEnd.settings.block.function_error_action = 1;
  ASSERT_TRUE(h.Enter("F 5"));
  auto* w = dynamic_cast<TAPLDebugWin*>(h.frontEnd.FirstShell()->debuggerWindow);
  ASSERT_NE(w, nullptr);
  const std::string caret = InternalToHostString(std::string(1, char(ch::kCaret)));
  for (const int sessionTextSize : {12, 28}) {
    SCOPED_TRACE(sessionTextSize);
    h.frontEnd.settings.block.text_font_size = sessionTextSize;
    w->NotifyStopped(debug_stop::kError, "DOMAIN ERROR\r\nWWWWWWW|\r\n       " + caret);
    h.app->UpdateWindows();
    const auto lines = RedInkLines(*w, w->Note());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NEAR(RightmostMark(lines[2]), RightmostMark(lines[1]), 3);
  }
  // The notes that are no message keep the dialog font.
  w->NotifyStopped(debug_stop::kBreakpoint, std::nullopt);
  EXPECT_EQ(w->Note().Font.Get()->GetName().ToStdString(), "DejaVu Sans");
  EXPECT_EQ(w->Note().Font.Get()->GetColor(), stop_colour::kStop);
}

// An application has no debugger: a stop is its error, shown in a message
// box, and the session ends.
TEST(DebuggerRuntimeStop, ABreakpointEndsTheApplicationsSession) {
  StopHarness h;
  ASSERT_TRUE(StartWithTwoFunctions(h));
  h.frontEnd.runtimeMode = true;
  h.Text("H 5");
  h.Key(os::keycode::kReturn);
  ASSERT_TRUE(h.RunUntil([&] { return !h.boxes.empty(); }));
  EXPECT_EQ(h.boxes[0], "Application error (breakpoint hit): Stopped at H line number 2");
  EXPECT_TRUE(h.dialogs.empty());
  EXPECT_TRUE(h.openings.empty());
  EXPECT_TRUE(h.RunUntil([&] { return h.frontEnd.Tasks().empty(); }));
}

// Step Over from the session window while no debugger window exists: the
// window opens with the note of a step, then steps.
TEST(DebuggerSessionCommands, StepOverOpensTheDebuggerFirst) {
  StopHarness h(false);
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  ASSERT_TRUE(h.Enter("⎕FX 'Z←H X' 'Z←X' 'Z←Z+1' 'Z←Z×2'"));
  ASSERT_TRUE(h.Enter("2 ⎕STOP 'H'"));
  h.answer = 5002;
  ASSERT_TRUE(h.Enter("H 5"));
  ASSERT_EQ(h.frontEnd.FirstShell()->debuggerWindow, nullptr);
  const int waits = h.Waits();
  ASSERT_TRUE(h.Window()->ObeyCommand(14106, nullptr));
  auto* w = dynamic_cast<TAPLDebugWin*>(h.frontEnd.FirstShell()->debuggerWindow);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Note().GetCaption().ToStdString(), "\r\n(Stepped)");
  ASSERT_TRUE(h.WaitPast(waits));
  EXPECT_EQ(w->StackList().GetItems()->Get(0).ToStdString().substr(0, 4), "H[3]");
  EXPECT_EQ(w->Note().GetCaption().ToStdString(), "\r\n(Stepped)");
  // Show Debug Window with the window open: brought up to date, no step.
  ASSERT_TRUE(h.Window()->ObeyCommand(14104, nullptr));
  EXPECT_EQ(w->StackList().GetItems()->Get(0).ToStdString().substr(0, 4), "H[3]");
  EXPECT_EQ(h.dialogs.size(), 1u);
}

}  // namespace
}  // namespace zelk::testing
