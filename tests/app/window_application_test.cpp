// The window application started headless: the splash and the session
// window, the banner, typed lines answered by the interpreter's task, an
// attention during a long loop, the end of the session, and the start-up's
// failures with their exact messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task_local.h"
#include "app/app_test_support.h"
#include "components/base/mem_ini_file.h"
#include "app/application.h"
#include "app/front_end.h"
#include "app/main_form.h"
#include "app/shell_window.h"
#include "components/application/application.h"
#include "components/application/message_box.h"
#include "components/controls/menu_track.h"
#include "components/base/message_box_hook.h"
#include "components/controls/label.h"
#include "components/model/timer_screen_mouse.h"
#include "components/window_test_support.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"
#include "host/settings/settings.h"
#include "platform/gfx/font_catalog.h"
#include "platform/os/event.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"
#include "support/killed_writers.h"

namespace zelk::testing {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(WindowApplication, StartsWithTheBannerAndAnswersATypedLine) {
  AppHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_NE(h.Session(), nullptr);
  // The splash shows first; the session window takes its place.
  EXPECT_TRUE(h.frontEnd.mainForm->IsVisible());
  ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }));
  EXPECT_EQ(h.SessionText(),
            "ZELK for Macintosh\n"
            "An APL system by the ZELK developers\n"
            "WS Size = 20.0MB, Version = " ZELK_VERSION "\n"
            "CLEAR WS\n"
            "      \n");
  ASSERT_TRUE(h.RunUntil([&] { return h.Session()->IsVisible(); }));
  EXPECT_FALSE(h.frontEnd.mainForm->IsVisible());
  EXPECT_TRUE(WindowMatchesGolden(*h.frontEnd.mainForm, "app_splash", 64));

  ASSERT_TRUE(h.TypeLine("1+2"));
  ASSERT_TRUE(h.TypeLine("⍳5"));
  ASSERT_TRUE(h.TypeLine("'ZELK'⍳'LEK'"));
  EXPECT_TRUE(Contains(h.SessionText(),
                       "      1+2\n3\n      ⍳5\n1 2 3 4 5\n      'ZELK'⍳'LEK'\n3 2 4\n      \n"))
      << h.SessionText();
  h.app->UpdateWindows();
  EXPECT_TRUE(WindowMatchesGolden(*h.Session(), "app_session_answers", 64));
  EXPECT_TRUE(h.boxes.empty());
}

// Typed APL characters reach the interpreter as they were typed, also
// those the host character set has no code for (⍬), whether the system
// sends them as text or the line holds host characters as well.
TEST(WindowApplication, TypedCharactersWithoutAHostCodeReachTheInterpreter) {
  AppHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.SessionReady());
  h.PostText("⍴⍬");
  ASSERT_TRUE(h.RunUntil([&] { return h.Session()->InputCodes().size() == 2; }));
  EXPECT_TRUE(h.SessionText().ends_with("      ⍴⍬\n")) << h.SessionText();
  h.PostKey(os::keycode::kReturn);
  ASSERT_TRUE(h.RunUntil([&] { return Contains(h.SessionText(), "\n0\n      \n"); })) << h.SessionText();
  // The line stays in the session as it was typed.
  EXPECT_TRUE(Contains(h.SessionText(), "\n      ⍴⍬\n0\n")) << h.SessionText();
  ASSERT_TRUE(h.TypeLine("X←'a⍬b',⍬"));
  ASSERT_TRUE(h.TypeLine("⎕UCS X"));
  EXPECT_TRUE(Contains(h.SessionText(), "\n      X←'a⍬b',⍬\n      ⎕UCS X\n97 9068 98\n      \n")) << h.SessionText();
  EXPECT_TRUE(h.boxes.empty());
}

TEST(WindowApplication, OffEndsTheSessionAndTheApplication) {
  AppHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.frontEnd.desktopIni);
  h.frontEnd.desktopIni->WriteString("Kept", "Left", "40");
  ASSERT_TRUE(h.PostLine(")OFF"));
  EXPECT_TRUE(h.RunUntil([&] { return !h.app->Running(); }));
  EXPECT_TRUE(h.frontEnd.Tasks().empty());
  EXPECT_EQ(h.frontEnd.FirstShell(), nullptr);
  // The last task's end wrote the preference file's folder's INI files:
  // the one with something to keep; the one with nothing made no empty
  // file where none was.
  std::ifstream desktop(h.frontEnd.settings.desktopIniPath);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(desktop), std::istreambuf_iterator<char>()),
            "\n[Kept]\nLeft=40\n");
  EXPECT_FALSE(std::ifstream(h.frontEnd.settings.otherIniPath).good());
}

TEST(WindowApplication, AnAttentionStopsALongLoop) {
  AppHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.TypeLine("⎕FX 'R←SPIN' 'R←0' 'L:R←R+1' '→L'"));
  APLTask* task = h.frontEnd.FirstShell()->task;
  const int waits = task->inputWaits;
  h.PostText("SPIN");
  h.PostKey(os::keycode::kReturn);
  // The loop runs (the window still handles events meanwhile) ...
  ASSERT_TRUE(h.RunUntil([&] { return !h.AwaitingInput() && task->inputWaits == waits; }, 5));
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  h.RunUntil([&] { return std::chrono::steady_clock::now() > until; });
  EXPECT_FALSE(h.AwaitingInput());
  // ... until Command-period.
  h.PostKey(os::keycode::kPeriod, os::modifier::kCommand);
  ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }, 10)) << h.SessionText();
  // The interrupt is reported with the function and its line.
  EXPECT_TRUE(Contains(h.SessionText(), "      SPIN\nINTERRUPT\nSPIN[")) << h.SessionText();
  ASSERT_TRUE(h.TypeLine("2×3"));
  EXPECT_TRUE(Contains(h.SessionText(), "      2×3\n6\n")) << h.SessionText();
}

TEST(WindowApplication, OutputShownWhileATaskComputesKeepsBackTheBlanksItsLineEndDrops) {
  // The task shows its output now and then while it computes; blanks at
  // the end of what it has written so far wait, as the line end that
  // follows drops them.
  AppHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.TypeLine("⎕FX 'SHOW;T' '⍞←''a  ''' 'T←⎕AI[3]+500' 'L:→(⎕AI[3]<T)/L' '⍞←⎕TC[2]' '⍞←''b'''"));
  ASSERT_TRUE(h.TypeLine("SHOW"));
  EXPECT_TRUE(Contains(h.SessionText(), "      SHOW\na\nb")) << h.SessionText();
}

TEST(WindowApplication, LinesTypedWhileTheTaskComputesWaitTheirTurn) {
  AppHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.TypeLine("⎕FX 'R←WAIT N' 'R←⎕DL N'"));
  APLTask* task = h.frontEnd.FirstShell()->task;
  const int waits = task->inputWaits;
  h.PostText("X←WAIT 0.3");
  h.PostKey(os::keycode::kReturn);
  h.PostText("10×10");
  h.PostKey(os::keycode::kReturn);
  ASSERT_TRUE(h.RunUntil([&] { return task->inputWaits >= waits + 2 && h.AwaitingInput(); }))
      << h.SessionText();
  EXPECT_TRUE(Contains(h.SessionText(), "      X←WAIT 0.3\n      10×10\n100\n      \n"))
      << h.SessionText();
}

// A function runs at its usual pace while the user holds a menu open or
// drags with the button down (loops that wait for their input apart from
// the main loop): its pauses of a twentieth of a second end on time, so it
// counts as many as its own clock allows, and with a menu open the output
// it writes meanwhile is shown.  Nothing here is timed: the task measures
// its pauses itself (⎕DL answers the time it waited).
TEST(WindowApplication, AFunctionRunsOnWhileAMenuIsOpenOrTheMouseDrags) {
  for (const bool menu : {true, false}) {
    SCOPED_TRACE(menu ? "a menu held open" : "a drag");
    AppHarness h;
    ASSERT_TRUE(h.Start());
    // Counts its pauses until they add up to two seconds, writing a dot
    // before each one when asked to; the longest pause is M.
    ASSERT_TRUE(h.TypeLine("⎕FX 'COUNT P' 'N←T←M←0' 'L:⍞←P/''.''' 'D←⎕DL 0.05' 'N←N+1 ⋄ T←T+D ⋄ M←M⌈D' "
                           "'→(T<2)/L'"));
    h.PostText(menu ? "COUNT 1" : "COUNT 0");
    h.PostKey(os::keycode::kReturn);
    ASSERT_TRUE(h.RunUntil([&] { return !h.AwaitingInput(); }, 5));
    // The tracking goes on for a second and a half of real time (the
    // window clock of these tests is a fake one, which the waits move).
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    bool over = false;
    size_t dotsShown = 0;
    const uint64_t watch = os::AddTimer(10, 10, [&] {
      if (over) return;
      if (std::chrono::steady_clock::now() < until) {
        // The pointer stirs where it rests: a menu left alone for long
        // closes, and the fake clock's waits run through that in no time.
        os::Event stir;
        stir.kind = os::EventKind::MouseMoved;
        stir.global = os::GlobalMouse();
        os::PostEvent(stir);
        return;
      }
      over = true;
      const std::string text = h.SessionText();
      dotsShown = size_t(std::count(text.begin(), text.end(), '.'));
      h.PostKey(os::keycode::kEscape);
    });
    if (menu) {
      std::vector<MenuLine> lines(2);
      lines[0].text = "First";
      lines[1].text = "Second";
      TrackMenuLines(lines, {100, 100}, -1, true);
    } else {
      while (!over) {
        os::Event moved;
        os::WaitMouseEvent(moved, 100);
      }
    }
    os::CancelTimer(watch);
    EXPECT_TRUE(over);
    if (menu) EXPECT_GE(dotsShown, 10u) << h.SessionText();
    ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }, 20)) << h.SessionText();
    ASSERT_TRUE(h.TypeLine("N T M"));
    const std::string text = h.SessionText();
    const size_t at = text.rfind("      N T M\n");
    ASSERT_NE(at, std::string::npos) << text;
    std::istringstream answer(text.substr(at + 12));
    double count = 0, total = 0, longest = 0;
    ASSERT_TRUE(answer >> count >> total >> longest) << text;
    // At least half the pauses the two seconds hold, and none stretched
    // over the tracking.
    EXPECT_GE(count, total / 0.05 / 2) << text;
    EXPECT_LT(longest, 1.0) << text;
  }
}

TEST(WindowApplication, ClearWithASizeTellsTheNewSize) {
  AppHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.TypeLine(")CLEAR 100K"));
  // The least size a resize gives is 200 KB.
  EXPECT_TRUE(Contains(h.SessionText(), "      )CLEAR 100K\nWS Size = 200KB\nCLEAR WS\n"))
      << h.SessionText();
  auto* task = static_cast<APLTaskLocal*>(h.frontEnd.FirstShell()->task);
  EXPECT_EQ(task->GetWorkspaceSize(), 204800.0);
  EXPECT_EQ(task->GetWorkspace()->size(), 204800u);
}

// --- further sessions ---------------------------------------------------------------

TEST(WindowApplication, AFurtherSessionRunsBesideTheFirst) {
  AppHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.TypeLine("⎕FX 'R←WAIT N' 'R←⎕DL N'"));
  APLTask* first = h.frontEnd.FirstShell()->task;
  APLShell* shell = OpenFurtherSession(h.frontEnd, h.Session(), static_cast<APLTaskLocal*>(first));
  ASSERT_NE(shell, nullptr);
  ASSERT_EQ(h.frontEnd.Tasks().size(), 2u);
  auto* second = dynamic_cast<TAPLPlainSession*>(shell->sessionWindow);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetContentBounds().left, h.Session()->GetContentBounds().left + 16);
  APLTask* task = shell->task;
  ASSERT_TRUE(h.RunUntil([&] { return task->IsWaitingForInput(); }));
  // A clear workspace of its own: no banner, the first one's names unknown.
  EXPECT_EQ(SessionTextOf(*second), "CLEAR WS\n      \n");

  // The first task waits half a second; the second answers meanwhile.
  const int firstWaits = first->inputWaits;
  // (The new window is in front: lines go to each window directly.)
  auto type = [](TAPLPlainSession& session, const char* utf8) {
    session.TypeText(gfx::FontCatalog::Shared().HostTextOf(utf8));
    session.SubmitInput();
  };
  type(*h.Session(), "X←WAIT 0.5");
  ASSERT_TRUE(h.RunUntil([&] { return first->inputWaits == firstWaits && !first->IsWaitingForInput(); }));
  const int waits = task->inputWaits;
  type(*second, "⎕NC 'WAIT'");
  ASSERT_TRUE(h.RunUntil([&] { return task->inputWaits > waits && task->IsWaitingForInput(); }));
  EXPECT_FALSE(first->IsWaitingForInput());
  EXPECT_EQ(SessionTextOf(*second), "CLEAR WS\n      ⎕NC 'WAIT'\n0\n      \n");
  ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }));

  // The second session's )OFF ends it alone; Quit then ends the first.
  type(*second, ")OFF");
  ASSERT_TRUE(h.RunUntil([&] { return h.frontEnd.Tasks().size() == 1; }));
  EXPECT_EQ(h.frontEnd.Shells().size(), 1u);
  EXPECT_TRUE(h.app->Running());
  type(*h.Session(), "2+2");
  ASSERT_TRUE(h.RunUntil([&] { return SessionTextOf(*h.Session()).ends_with("      2+2\n4\n      \n"); }));
  QuitCommand(h.frontEnd);
  EXPECT_TRUE(h.RunUntil([&] { return !h.app->Running(); }));
}

TEST(WindowApplication, AFurtherSessionWithoutRoomIsDiscarded) {
  AppHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }));
  h.frontEnd.settings.block.wssize = 99;
  EXPECT_EQ(OpenFurtherSession(h.frontEnd), nullptr);
  EXPECT_EQ(h.boxes, std::vector<std::string>{"ZELK Error: Could not get enough memory for new APL task"});
  EXPECT_EQ(h.frontEnd.Tasks().size(), 1u);
  EXPECT_EQ(h.frontEnd.Shells().size(), 1u);
  h.boxes.clear();
  h.frontEnd.settings.block.wssize = 1024;
  h.frontEnd.makers.sessionWindow = [](TForm*) -> TAPLShellWindow* { throw std::bad_alloc(); };
  EXPECT_EQ(OpenFurtherSession(h.frontEnd), nullptr);
  EXPECT_EQ(h.boxes, std::vector<std::string>{"ZELK Error: Cannot create new session window - out of memory"});
  EXPECT_EQ(h.frontEnd.Tasks().size(), 1u);
  ASSERT_TRUE(h.TypeLine("1"));
}

// --- quitting --------------------------------------------------------------------------

constexpr char kUnsavedQuestion[] = "ZELK Warning: Any unsaved changes will be lost. Exit anyway?";

// A quit while a modal dialog runs waits for the dialog: the dialog comes
// forward and stays, and once it has ended the application quits.
TEST(WindowApplication, QuitWaitsForAModalDialog) {
  AppHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }));
  TForm dialog(nullptr, 2002);
  bool quitDuringTheDialog = false;
  const uint64_t quit = os::AddTimer(50, 0, [&] { QuitCommand(h.frontEnd); });
  const uint64_t check = os::AddTimer(400, 0, [&] {
    quitDuringTheDialog = h.frontEnd.FirstShell()->task->sessionEndingRequested || !h.app->Running();
    EXPECT_TRUE(dialog.IsVisible());
    EXPECT_TRUE(dialog.IsWindowActive());
    dialog.ModalResult = 2;
  });
  dialog.ShowModal();
  os::CancelTimer(quit);
  os::CancelTimer(check);
  EXPECT_FALSE(quitDuringTheDialog);
  EXPECT_TRUE(h.RunUntil([&] { return !h.app->Running(); }));
}

TEST(WindowApplication, QuitAsksFirstWhenAWorkspaceHasContents) {
  AppHarness h;
  h.frontEnd.settingLines = {"*safety: True"};
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.TypeLine("KEEP←42"));
  // Cancel: the session goes on.
  h.boxAnswer = msgbox::kAnswerCancel;
  QuitCommand(h.frontEnd);
  EXPECT_EQ(h.boxes, std::vector<std::string>{kUnsavedQuestion});
  EXPECT_FALSE(h.frontEnd.FirstShell()->task->sessionEndingRequested);
  ASSERT_TRUE(h.TypeLine("KEEP"));
  EXPECT_TRUE(Contains(h.SessionText(), "      KEEP\n42\n")) << h.SessionText();
  // OK, through the session window's close box: the session and the
  // application end.
  h.boxAnswer = msgbox::kAnswerOk;
  h.Session()->ClickInGoAway({});
  EXPECT_EQ(h.boxes.size(), 2u);
  EXPECT_TRUE(h.RunUntil([&] { return !h.app->Running(); }));
  EXPECT_TRUE(h.frontEnd.Tasks().empty());
}

// The application's own box: the quit question shows in the message box
// (OK and Cancel, OK the default), and the keys answer it without the
// component library's application object.
TEST(WindowApplication, TheMessageBoxAnswersTheQuitQuestion) {
  AppHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }));
  struct Case {
    const char* name;
    uint8_t key;
    uint16_t modifiers;
    const char* text;
    int answer;
  };
  for (const Case& c : {Case{"Return", os::keycode::kReturn, 0, "", msgbox::kAnswerOk},
                        Case{"Enter", os::keycode::kKeypadEnter, 0, "", msgbox::kAnswerOk},
                        Case{"Escape", os::keycode::kEscape, 0, "", msgbox::kAnswerCancel},
                        Case{"Command-period", os::keycode::kPeriod, os::modifier::kCommand, ".",
                             msgbox::kAnswerCancel}}) {
    SCOPED_TRACE(c.name);
    std::string shown;
    uint64_t timer = os::AddTimer(100, 0, [&] {
      auto* box = dynamic_cast<TMessageBox*>(ActiveForm());
      ASSERT_NE(box, nullptr);
      auto* label = dynamic_cast<TLabel*>(box->FindPaneByID(TMessageBox::kTextPane));
      ASSERT_NE(label, nullptr);
      shown = box->GetDescriptor() + ": " + label->Caption.Get().c_str();
      os::InjectSystemKey(box->GetSystemWindow(), c.key, true, c.modifiers, c.text);
      os::InjectSystemKey(box->GetSystemWindow(), c.key, false, c.modifiers);
    });
    uint64_t guard = os::AddTimer(60000, 0, [] {
      if (TForm* form = ActiveForm()) form->ModalResult = -99;
    });
    const int answer = ShowApplicationMessageBox("Any unsaved changes will be lost. Exit anyway?",
                                                 kWarningCaption, msgbox::kWarning);
    os::CancelTimer(timer);
    os::CancelTimer(guard);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(shown, kUnsavedQuestion);
  }
}

// A box's label shows the message's characters, APL ones among them,
// whether the text is the application's own (UTF-8: its words and a path
// from the disc) or holds a name as a window shows it (screen text).
TEST(WindowApplication, ABoxShowsTheCharactersOfItsMessage) {
  AppHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }));
  const std::string screenName = InternalToScreenString(HostTextToInternal("∆NAME⍝ ⍬"));
  struct Case {
    std::string text, shown;  // what the box is given; what it shows, as UTF-8
  };
  for (const Case& c : {Case{"Set ⎕LX yourself and try again", "Set ⎕LX yourself and try again"},
                        Case{"Cannot save /tmp/café/ws", "Cannot save /tmp/café/ws"},
                        Case{"Save changes to " + screenName + "?", "Save changes to ∆NAME⍝ ⍬?"}}) {
    SCOPED_TRACE(c.shown);
    std::string shown;
    uint64_t timer = os::AddTimer(100, 0, [&] {
      auto* box = dynamic_cast<TMessageBox*>(ActiveForm());
      ASSERT_NE(box, nullptr);
      auto* label = dynamic_cast<TLabel*>(box->FindPaneByID(TMessageBox::kTextPane));
      ASSERT_NE(label, nullptr);
      shown = InternalToUtf8(ScreenToInternalString(label->Caption.Get().c_str()));
      box->ModalResult = msgbox::kAnswerOk;
    });
    uint64_t guard = os::AddTimer(60000, 0, [] {
      if (TForm* form = ActiveForm()) form->ModalResult = -99;
    });
    ShowApplicationMessageBox(c.text, kErrorCaption, msgbox::kError);
    os::CancelTimer(timer);
    os::CancelTimer(guard);
    EXPECT_EQ(shown, c.shown);
  }
}

// Escape and Command-period press a box's cancel button and nothing else:
// a box without one (Yes and No, OK alone, or a set whose cancel button is
// its default) stays up for them.  The close box answers 0, no button, and
// Return the default button.  Each case's keys come one after another, the
// last of them ending the box.
TEST(WindowApplication, LeavingABoxPressesOnlyItsCancelButton) {
  AppHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }));
  constexpr int kYesNoCaution = msgbox::kYesNo | 0x80;
  constexpr int kSecondDefault = 0x800, kThirdDefault = 0x1000;
  enum class Leave { kReturn, kEscape, kCommandPeriod, kCloseBox };
  struct Case {
    const char* name;
    int flags;
    std::vector<Leave> leave;
    int answer;
  };
  const Case cases[] = {
      {"Yes/No: Escape leaves it up", kYesNoCaution, {Leave::kEscape, Leave::kCloseBox}, msgbox::kAnswerNone},
      {"Yes/No: Command-period leaves it up", kYesNoCaution, {Leave::kCommandPeriod, Leave::kReturn},
       msgbox::kAnswerYes},
      {"Yes/No: the close box answers nothing", kYesNoCaution, {Leave::kCloseBox}, msgbox::kAnswerNone},
      {"Yes/No: Return answers the default, Yes", kYesNoCaution, {Leave::kReturn}, msgbox::kAnswerYes},
      {"Yes/No with No the default: Escape leaves it up", kYesNoCaution | kSecondDefault,
       {Leave::kEscape, Leave::kReturn}, msgbox::kAnswerNo},
      {"Yes/No/Cancel: Escape answers Cancel", msgbox::kYesNoCancel | 0x80, {Leave::kEscape},
       msgbox::kAnswerCancel},
      {"Yes/No/Cancel: Command-period answers Cancel", msgbox::kYesNoCancel | 0x80, {Leave::kCommandPeriod},
       msgbox::kAnswerCancel},
      {"Yes/No/Cancel with Cancel the default: Escape leaves it up", msgbox::kYesNoCancel | kThirdDefault,
       {Leave::kEscape, Leave::kCloseBox}, msgbox::kAnswerNone},
      {"Yes/No/Cancel: the close box answers nothing", msgbox::kYesNoCancel, {Leave::kCloseBox},
       msgbox::kAnswerNone},
      {"OK/Cancel: Escape answers Cancel", msgbox::kWarning, {Leave::kEscape}, msgbox::kAnswerCancel},
      {"OK alone: Escape leaves it up", msgbox::kError, {Leave::kEscape, Leave::kReturn}, msgbox::kAnswerOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool shown = false;
    uint64_t timer = os::AddTimer(100, 0, [&] {
      auto* box = dynamic_cast<TMessageBox*>(ActiveForm());
      ASSERT_NE(box, nullptr);
      shown = true;
      os::Window* window = box->GetSystemWindow();
      for (const Leave leave : c.leave) {
        switch (leave) {
          case Leave::kReturn:
            os::InjectSystemKey(window, os::keycode::kReturn, true, 0, "");
            os::InjectSystemKey(window, os::keycode::kReturn, false, 0);
            break;
          case Leave::kEscape:
            os::InjectSystemKey(window, os::keycode::kEscape, true, 0, "");
            os::InjectSystemKey(window, os::keycode::kEscape, false, 0);
            break;
          case Leave::kCommandPeriod:
            os::InjectSystemKey(window, os::keycode::kPeriod, true, os::modifier::kCommand, ".");
            os::InjectSystemKey(window, os::keycode::kPeriod, false, os::modifier::kCommand);
            break;
          case Leave::kCloseBox: {
            os::Event close;
            close.kind = os::EventKind::CloseBox;
            close.window = window;
            os::PostEvent(close);
            break;
          }
        }
      }
    });
    uint64_t guard = os::AddTimer(60000, 0, [] {
      if (TForm* form = ActiveForm()) form->ModalResult = -99;
    });
    const int answer = ShowApplicationMessageBox("Ship the order?", kWarningCaption, c.flags);
    os::CancelTimer(timer);
    os::CancelTimer(guard);
    EXPECT_TRUE(shown);
    EXPECT_EQ(answer, c.answer);
  }
}

// While the application exists, the text controls' boxes are the front
// end's.
TEST(WindowApplication, TheTextControlsShowTheFrontEndsBox) {
  AppHarness h;
  ASSERT_TRUE(h.Start());
  h.boxes.clear();
  h.boxAnswer = msgbox::kAnswerCancel;
  EXPECT_EQ(ShowMessageBox("The file cannot be written.", kErrorCaption, kOkStopIcon), msgbox::kAnswerCancel);
  EXPECT_EQ(h.boxes, std::vector<std::string>{"ZELK Error: The file cannot be written."});
}

TEST(WindowApplication, QuitWithAClearWorkspaceOrWithoutSafetyAsksNothing) {
  struct Case {
    const char* name;
    const char* safety;
    const char* line;  // typed first, or null
  };
  for (const Case& c : {Case{"a clear workspace", "True", nullptr}, Case{"no safety", "False", "KEEP←42"}}) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    h.frontEnd.settingLines = {std::string("*safety: ") + c.safety};
    ASSERT_TRUE(h.Start());
    if (c.line) {
      ASSERT_TRUE(h.TypeLine(c.line));
    }
    ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }));
    QuitCommand(h.frontEnd);
    EXPECT_TRUE(h.RunUntil([&] { return !h.app->Running(); }));
    EXPECT_TRUE(h.boxes.empty());
  }
}

TEST(WindowApplication, QuitStopsATaskThatComputes) {
  AppHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.TypeLine("⎕FX 'SPIN' 'L:→L'"));
  APLTask* task = h.frontEnd.FirstShell()->task;
  const int waits = task->inputWaits;
  ASSERT_TRUE(h.PostLine("SPIN"));
  ASSERT_TRUE(h.RunUntil([&] { return !task->IsWaitingForInput() && task->inputWaits == waits; }));
  // "onQuitMenu" cannot be raised (no windowing objects): the loop is
  // stopped and the session ends at its next input wait.
  QuitCommand(h.frontEnd);
  EXPECT_TRUE(h.RunUntil([&] { return !h.app->Running(); }, 10));
  EXPECT_TRUE(h.frontEnd.Tasks().empty());
}

TEST(WindowApplication, QuitGoesToTheProgramWhileTheTaskComputes) {
  AppHarness h;
  ASSERT_TRUE(h.Start());
  int raised = 0;
  h.frontEnd.raiseQuitMenuEvent = [&](APLTask&) {
    ++raised;
    return true;
  };
  ASSERT_TRUE(h.TypeLine("⎕FX 'R←WAIT N' 'R←⎕DL N'"));
  APLTask* task = h.frontEnd.FirstShell()->task;
  const int waits = task->inputWaits;
  ASSERT_TRUE(h.PostLine("X←WAIT 0.5"));
  ASSERT_TRUE(h.RunUntil([&] { return !task->IsWaitingForInput() && task->inputWaits == waits; }));
  QuitCommand(h.frontEnd);
  EXPECT_EQ(raised, 1);
  EXPECT_FALSE(task->sessionEndingRequested);
  // The program decides: the session goes on.
  ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput() && task->inputWaits > waits; }));
  ASSERT_TRUE(h.TypeLine("1+1"));
  EXPECT_TRUE(Contains(h.SessionText(), "      1+1\n2\n")) << h.SessionText();
  // Waiting for an ordinary line, Quit ends the session itself.
  QuitCommand(h.frontEnd);
  EXPECT_EQ(raised, 1);
  EXPECT_TRUE(h.RunUntil([&] { return !h.app->Running(); }));
}

// --- the start-up's failures --------------------------------------------------------

struct StartupFailure {
  const char* name;
  std::function<void(AppHarness&)> inject;
  std::vector<std::string> boxes;
  bool started;      // Start answered true
  bool exited;       // the process ended (status -1)
};

class StartupFailures : public ::testing::TestWithParam<StartupFailure> {};

TEST_P(StartupFailures, ShowTheirMessageAndEnd) {
  const StartupFailure& c = GetParam();
  AppHarness h;
  c.inject(h);
  EXPECT_EQ(h.Start(), c.started);
  EXPECT_EQ(h.boxes, c.boxes);
  EXPECT_EQ(h.exited, c.exited);
  if (c.exited) {
    EXPECT_EQ(h.exitStatus, -1);
  }
}

const StartupFailure kStartupFailures[] = {
    {"TaskNeverMade", [](AppHarness& h) { h.frontEnd.makers.failingTaskAttempts = 3; },
     {"ZELK Error: Cannot create initial APL task"}, false, false},
    {"ShellNotMade", [](AppHarness& h) { h.frontEnd.makers.failShell = true; }, {}, false, true},
    {"SystemObjectNotMade",
     [](AppHarness& h) { h.frontEnd.makers.systemObject = [](APLTask&) { throw std::bad_alloc(); }; },
     {"ZELK Error: Out of memory - Cannot create system object"}, false, true},
    {"HelpObjectNotMade",
     [](AppHarness& h) { h.frontEnd.makers.helpObject = [] { throw std::bad_alloc(); }; },
     {"ZELK Error: Out of memory - Cannot create help object"}, false, true},
    {"FindDialogNotMade",
     [](AppHarness& h) { h.frontEnd.makers.findDialog = [](TForm*) { throw std::bad_alloc(); }; },
     {"ZELK Error: Out of memory - Cannot create find dialog"}, false, true},
    {"SessionWindowNotMade",
     [](AppHarness& h) {
       h.frontEnd.makers.sessionWindow = [](TForm*) -> TAPLShellWindow* { throw std::bad_alloc(); };
     },
     {"ZELK Error: Out of memory - Cannot create APL session window"}, false, true},
    {"PrintingLockNotMade", [](AppHarness& h) { h.frontEnd.makers.failPrintingLock = true; },
     {"ZELK Error: Cannot create lock to control printing"}, false, false},
    {"WorkspaceTooSmall", [](AppHarness& h) { h.frontEnd.settingLines = {"*wssize: 99"}; },
     {"ZELK Error: Invalid WS size (less than 100 KB). Program aborted\r\r"
      "Given by the start-up setting \"*wssize: 99\""},
     false, false},
};

INSTANTIATE_TEST_SUITE_P(WindowApplication, StartupFailures, ::testing::ValuesIn(kStartupFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowApplication, TheFirstTaskIsTriedAgainAfterAFailure) {
  AppHarness h;
  h.frontEnd.makers.failingTaskAttempts = 2;
  ASSERT_TRUE(h.Start());
  EXPECT_TRUE(h.boxes.empty());
  EXPECT_EQ(h.frontEnd.Tasks().size(), 1u);
  EXPECT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }));
}

TEST(WindowApplication, AStartupWorkspaceThatCannotBeOpenedEndsTheRun) {
  AppHarness h;
  h.frontEnd.settingLines = {"*loadws: NOSUCHWS"};
  ASSERT_TRUE(h.Start());
  h.RunUntil([&] { return h.aborted; });
  EXPECT_TRUE(h.aborted);
  EXPECT_EQ(h.boxes,
            std::vector<std::string>{"ZELK Error: Cannot load NOSUCHWS - not a valid workspace file"});
  // No banner while a load was pending.
  EXPECT_FALSE(Contains(h.SessionText(), "ZELK for Macintosh"));
}

// A start-up that cannot go on ends the program with a status that says so.
TEST(WindowApplication, AnAbandonedStartUpEndsWithAFailureStatus) {
  for (const char* line : {"*wssize: 99", "*loadws: NOSUCHWS"}) {
    SCOPED_TRACE(line);
    AppHarness h;
    h.frontEnd.settingLines = {line};
    h.app = std::make_unique<CZELK>(h.frontEnd);
    EXPECT_EQ(h.app->Run(), 1);
    EXPECT_EQ(h.boxes.size(), 1u);
  }
}

// Damaged lines of a preference file: a value that cannot be used keeps
// its default or is told with the file and line that gave it, and a file
// the user changed nothing in is never written back.
TEST(WindowApplication, DamagedPreferenceFiles) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> boxes;  // "PATH" stands for the preference file's path
    bool starts;
  };
  const Case cases[] = {
      {"a workspace size below 100 KB", "! mine\n*wssize: -99999999999\n",
       {"ZELK Error: Invalid WS size (less than 100 KB). Program aborted\r\r"
        "Given by line 2 of PATH: *wssize: -99999999999"},
       false},
      {"a workspace size beyond the largest", "*wssize: 99999999999\n",
       {"ZELK Error: Invalid WS size (more than 2097078 KB). Program aborted\r\r"
        "Given by line 1 of PATH: *wssize: 99999999999"},
       false},
      {"an unreadable colour", "*session_background_color: 0xZZ\n*session_user_input_color: zz\n", {},
       true},
      {"a colour beyond 24 bits",
       "*session_background_color: 0xFFFFFFFFFFFF\n*session_user_input_color: -16777216\n",
       {"ZELK Warning: The colour session_background_color lies outside 0 to 0xFFFFFF: it is not used\r\r"
        "Given by line 1 of PATH: *session_background_color: 0xFFFFFFFFFFFF",
        "ZELK Warning: The colour session_user_input_color lies outside 0 to 0xFFFFFF: it is not used\r\r"
        "Given by line 2 of PATH: *session_user_input_color: -16777216"},
       true},
      {"a print margin beyond the paper", "*print_margin_left: 2147483647\n",
       {"ZELK Warning: The print margin print_margin_left lies outside 0 to 100000 hundredths of a "
        "millimetre: the default is used\r\rGiven by line 1 of PATH: *print_margin_left: 2147483647"},
       true},
      {"an unknown charset", "*charset: NOSUCHCHARSET\n",
       {"ZELK Warning: Unknown charset \"NOSUCHCHARSET\" in the preference file: the default "
        "translation is used"},
       true},
      {"values out of range", "*text_font_size: 100000\r*quad_pw: 0\r", {}, true},
      {"a window size beyond the screen",
       "*session_win_default_w: 2147483647\n*session_win_default_h: 2147483647\n",
       {"ZELK Warning: The session window's place in the preference file lies beyond the screen: the default "
        "is used\r\rGiven by line 1 of PATH: *session_win_default_w: 2147483647\r"
        "Given by line 2 of PATH: *session_win_default_h: 2147483647"},
       true},
      {"a window place beyond the screen",
       "*edit_win_default_x: -99999\n*edit_win_default_y: 30000\n*edit_win_default_w: 300\n"
       "*edit_win_default_h: 200\n",
       {"ZELK Warning: The editor window's place in the preference file lies beyond the screen: the default "
        "is used\r\rGiven by line 1 of PATH: *edit_win_default_x: -99999\r"
        "Given by line 2 of PATH: *edit_win_default_y: 30000"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    const std::string path = h.frontEnd.settings.folders.preferences + "/ZELK Preferences";
    test::WriteWholeFile(path, c.file);
    std::vector<std::string> boxes;
    for (std::string box : c.boxes) {
      for (size_t at; (at = box.find("PATH")) != std::string::npos;) box.replace(at, 4, path);
      boxes.push_back(box);
    }
    if (!c.starts) {
      h.app = std::make_unique<CZELK>(h.frontEnd);
      EXPECT_EQ(h.app->Run(), 1);
      EXPECT_EQ(h.boxes, boxes);
      continue;
    }
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.SessionReady());
    EXPECT_EQ(h.boxes, boxes);
    const SettingsBlock& block = h.frontEnd.settings.block;
    const SettingsBlock& defaults = h.frontEnd.settings.defaults;
    EXPECT_EQ(block.session_background_color, defaults.session_background_color);
    EXPECT_EQ(block.session_user_input_color, defaults.session_user_input_color);
    for (int32_t SettingsBlock::*field :
         {&SettingsBlock::session_win_default_w, &SettingsBlock::session_win_default_h,
          &SettingsBlock::edit_win_default_x, &SettingsBlock::edit_win_default_y,
          &SettingsBlock::edit_win_default_w, &SettingsBlock::edit_win_default_h,
          &SettingsBlock::print_margin_left})
      EXPECT_EQ(block.*field, defaults.*field);
    QuitCommand(h.frontEnd);
    EXPECT_TRUE(h.RunUntil([&] { return !h.app->Running(); }));
    EXPECT_EQ(test::ReadWholeFile(path), c.file);
  }
}

// A preference file that is no file of settings (here a folder) is told
// and passed over: the session starts with the defaults.
TEST(WindowApplication, APreferenceFileThatIsNoFileIsPassedOver) {
  AppHarness h;
  const std::string path = h.frontEnd.settings.folders.preferences + "/ZELK Preferences";
  std::filesystem::create_directories(path);
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.SessionReady());
  EXPECT_EQ(h.boxes, std::vector<std::string>{"ZELK Warning: The preference file " + path +
                                              " is a directory: the defaults are used"});
  EXPECT_EQ(h.frontEnd.settings.block.quad_pw, h.frontEnd.settings.defaults.quad_pw);
}

// The temporaries killed writers left in a library and in the preferences
// folder go when the application starts again; a file of the user's named
// like one stays.
TEST(WindowApplication, TheTemporaryOfAKilledSaveGoesAtTheStart) {
  AppHarness h;
  const std::string library = h.frontEnd.settings.folders.workspaces;
  const std::string preferences = h.frontEnd.settings.folders.preferences;
  std::vector<std::string> killed;
  for (const std::string& folder : {library, preferences}) {
    std::filesystem::create_directories(folder);
    for (const std::string& name : test::TemporariesOfKilledWriters(folder, 1)) killed.push_back(folder + "/" + name);
  }
  ASSERT_EQ(killed.size(), 2u);
  test::WriteWholeFile(library + "/.zelk-save-Kill01", "the user's");
  test::WriteWholeFile(library + "/KEEP", "kept");
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.SessionReady());
  for (const std::string& path : killed) EXPECT_FALSE(std::filesystem::exists(path)) << path;
  EXPECT_EQ(test::ReadWholeFile(library + "/.zelk-save-Kill01"), "the user's");
  EXPECT_EQ(test::ReadWholeFile(library + "/KEEP"), "kept");
}

// Neither the banner, nor the clear workspace the load replaces, nor the
// load command shows: what the workspace's latent expression prints stands
// where the first prompt stood.
TEST(WindowApplication, AStartupWorkspaceIsLoadedWithoutTheBannerOrItsCommand) {
  AppHarness h;
  {
    // Saved by a first run.
    AppHarness first;
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(first.TypeLine("MARK←'loaded' ⋄ ⎕LX←'''started'''"));
    ASSERT_TRUE(first.TypeLine(")SAVE " + (h.home / "MARKED")));
  }
  h.frontEnd.settingLines = {"*loadws: " + (h.home / "MARKED")};
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }));
  ASSERT_TRUE(h.TypeLine("MARK"));
  const std::string text = h.SessionText();
  EXPECT_EQ(text.rfind("started\n      MARK\nloaded\n", 0), 0u) << text;
  EXPECT_FALSE(Contains(text, "CLEAR WS")) << text;
  EXPECT_FALSE(Contains(text, "SLOAD")) << text;
}

}  // namespace
}  // namespace zelk::testing
