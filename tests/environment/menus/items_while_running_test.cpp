// Every menu item a window offers while a function runs does something when
// it is chosen: in the session, an editor and the debugger, each item shown
// enabled is taken by a command handler (chosen as the menus choose it,
// through the target and up its chain), and the items that stop the
// function (Debug > Interrupt, the debugger's Interrupt) stop it, also while
// it reads ⍞ input.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/shell_window.h"
#include "components/application/application.h"
#include "components/application/menus.h"
#include "components/dialogs/printer.h"
#include "environment/debugger/debug_window.h"
#include "environment/session/session_menu_commands.h"
#include "environment/session/session_window.h"
#include "environment/session_test_support.h"
#include "environment/windows/chart_window.h"
#include "environment/windows/display_window.h"
#include "environment/windows/edit_window.h"
#include "environment/windows/explorer_window.h"
#include "environment/windows/watch_window.h"
#include "platform/os/key_codes.h"
#include "platform/framework/periodical.h"
#include "platform/os/clipboard.h"
#include "platform/os/event_loop.h"
#include "support/temporary_folder.h"

namespace zelk::testing {
namespace {

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The commands of a bar's items a user can choose now: shown and enabled,
// with no submenu, below menus that are shown and enabled.
void CollectOffered(const std::vector<TMenuItem*>& items, std::vector<CommandT>& commands) {
  for (TMenuItem* item : items) {
    if (!item->Visible || !item->Enabled) continue;
    const std::vector<TMenuItem*> children = item->MenuItems();
    if (!children.empty()) {
      CollectOffered(children, commands);
    } else if (item->Command > 0 && item->GetCaption().ToStdString() != "-") {
      commands.push_back(item->Command);
    }
  }
}

std::vector<CommandT> OfferedCommands(TAPLShellWindow& window, SessionHarness& h) {
  window.NotifyMenu();
  h.app->UpdateMenus();
  std::vector<CommandT> commands;
  if (TMainMenu* bar = window.GetMenu()) CollectOffered(bar->TopItems(true), commands);
  return commands;
}

// The items that stop the function, and those that close their window:
// chosen last, in that order.
bool Stops(CommandT command) {
  return command == session_menu::kInterrupt || command == debug_command::kInterrupt;
}
bool Closes(CommandT command) {
  return command == window_command::kCloseWindow || command == window_command::kCloseEditDebug ||
         command == editor_command::kClose || command == session_command::kCloseSession ||
         command == session_command::kQuit;
}

class ItemsWhileRunning : public ::testing::Test {
 protected:
  void SetUp() override {
    // Help pages and the home page go to a browser that is not there.
    const std::string opener = bin_.path() + "/xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nexit 0\n";
    ASSERT_EQ(chmod(opener.c_str(), 0700), 0);
    const char* old = std::getenv("PATH");
    savedPath_ = old ? old : "";
    setenv("PATH", (bin_.path() + ":" + savedPath_).c_str(), 1);
    oldRunner_ = SetPrintDialogRunner([](TPrintSpecification&, bool) { return false; });
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.Ready());
    // Every question is left: nothing a command asks ends the session.
    h.boxAnswer = msgbox::kAnswerCancel;
    os::ClearClipboard();
    os::PutClipboardFlavor(os::kFlavorUnicode, os::Utf16FromUtf8("V"));
    // Any modal dialog a command opens is cancelled as soon as it shows.
    // (Not by a timer: while the function runs the loop never waits, and
    // the tests' clock moves only when it does.)
    canceller_.StartIdling();
  }
  void TearDown() override {
    canceller_.StopIdling();
    SetPrintDialogRunner(oldRunner_);
    setenv("PATH", savedPath_.c_str(), 1);
  }

  // Defines F, which stops at its error, runs it and shows the debugger on
  // it, suspended.
  void DebugF() {
    ASSERT_TRUE(h.Enter("⎕FX 'F' '1÷0'"));
    ASSERT_TRUE(h.Enter("F"));
    ASSERT_TRUE(h.Window()->ObeyCommand(session_menu::kShowDebugWindow, nullptr));
    ASSERT_TRUE(h.RunUntil([&] { return h.frontEnd.FirstShell()->debuggerWindow != nullptr; }));
  }

  // Starts SPIN from the session and waits until the task has taken the
  // line (not only been given it) and its windows have heard that it runs.
  // The task takes the line on its own thread and posts the news to the
  // windows as a step the main thread runs on a later pass: on a slow
  // machine a pass may end between the two, and a debugger that has not yet
  // heard still offers its suspended items (Resume, Clear stack, the steps)
  // rather than Interrupt.
  bool StartSpin() {
    TAPLSessionWin& session = *h.Window();
    session.Select();
    session.TextPane()->CaretToEnd();
    if (!h.PostLine("SPIN")) return false;
    APLShell& shell = *h.frontEnd.FirstShell();
    return h.RunUntil([&] {
      if (shell.task->IsWaitingForInput()) return false;
      auto* debugger = dynamic_cast<TAPLDebugWin*>(shell.debuggerWindow);
      if (debugger == nullptr) return true;
      CommandStatus interrupt;
      debugger->FindCommandStatus(debug_command::kInterrupt, interrupt);
      return interrupt.enabled;
    });
  }

  // Chooses every item the window offers while SPIN runs, the closing and
  // stopping ones last; answers the commands no handler took.  A stopping
  // item must end SPIN with an interrupt.
  std::vector<CommandT> ChooseEveryOffered(TAPLShellWindow& window, const char* name) {
    window.Select();
    h.Settle();
    std::vector<CommandT> commands = OfferedCommands(window, h);
    std::stable_partition(commands.begin(), commands.end(), [](CommandT c) { return !Stops(c) && !Closes(c); });
    std::stable_partition(commands.begin(), commands.end(), [](CommandT c) { return !Closes(c); });
    EXPECT_FALSE(commands.empty()) << name;
    std::vector<CommandT> ignored;
    for (CommandT command : commands) {
      SCOPED_TRACE(std::string(name) + " command " + std::to_string(command));
      if (window.IsCollapsed()) window.SetCollapsed(0);
      window.Select();
      const int waits = h.Waits();
      const size_t interrupts = Occurrences(h.Text(), "INTERRUPT\nSPIN[");
      // An item no handler takes falls through to the item's own click,
      // which standard items leave empty: here it tells.
      TMenuItem* item = window.GetMenu() ? window.GetMenu()->FindItem(command) : nullptr;
      if (item == nullptr) {
        ADD_FAILURE() << "no item";
        continue;
      }
      if (!item->OnClick.IsSet()) item->OnClick.Set(&fellThrough_, &FellThrough::Clicked);
      fellThrough_.commands.clear();
      LCommander* target = LCommander::GetTarget();
      if (target == nullptr || !target->ProcessCommand(command, nullptr) || !fellThrough_.commands.empty())
        ignored.push_back(command);
      h.Settle();
      if (Stops(command)) {
        EXPECT_TRUE(h.WaitPast(waits, 10)) << "the function goes on";
        EXPECT_EQ(Occurrences(h.Text(), "INTERRUPT\nSPIN["), interrupts + 1) << h.Text();
      } else if (!Closes(command)) {
        EXPECT_FALSE(h.AwaitingInput()) << "the function stopped";
      }
      if (Closes(command)) break;  // the window is gone
    }
    return ignored;
  }

  SessionHarness h;

 private:
  test::TemporaryFolder bin_;
  std::string savedPath_;
  PrintDialogRunner oldRunner_;
  // Records the items chosen that nothing but the item itself took.
  struct FellThrough : public TObject {
    void Clicked(TObject* sender) {
      if (auto* item = dynamic_cast<TMenuItem*>(sender)) commands.push_back(item->Command);
    }
    std::vector<CommandT> commands;
  } fellThrough_;
  // Cancels the modal dialogs that show, at every turn of the loop.
  class ModalCanceller : public LPeriodical {
   public:
    void SpendTime(const os::Event&) override {
      for (TForm* form : TForm::AllForms())
        if (form->IsModal() && form->IsVisible()) form->ModalResult = 2;
    }
  } canceller_;
};

TEST_F(ItemsWhileRunning, EveryItemOfferedActsInTheSessionAnEditorAndTheDebugger) {
  ASSERT_TRUE(h.Enter("⎕FX 'R←SPIN' 'R←0' 'L:R←R+1' '→L'"));
  ASSERT_TRUE(h.Enter("⎕FX 'FOO' '1'"));
  APLShell& shell = *h.frontEnd.FirstShell();
  TAPLSessionWin& session = *h.Window();
  ASSERT_NO_FATAL_FAILURE(DebugF());
  auto* debugger = dynamic_cast<TAPLDebugWin*>(shell.debuggerWindow);
  ASSERT_NE(debugger, nullptr);

  ASSERT_TRUE(StartSpin());
  EXPECT_EQ(ChooseEveryOffered(*debugger, "debugger"), std::vector<CommandT>{});

  session.Select();
  session.TextPane()->CaretToEnd();
  ASSERT_TRUE(h.PostLine(")EDIT FOO"));
  ASSERT_TRUE(h.RunUntil([&] { return shell.FindWindowByName("FOO") != nullptr; }));
  auto* editor = dynamic_cast<TAPLEditWin*>(shell.FindWindowByName("FOO"));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }));
  ASSERT_TRUE(StartSpin());
  EXPECT_EQ(ChooseEveryOffered(*editor, "editor"), std::vector<CommandT>{});
  EXPECT_EQ(ChooseEveryOffered(session, "session"), std::vector<CommandT>{});
}

// Reading ⍞ input the function may be interrupted: Debug > Interrupt of the
// session and the debugger's Interrupt each end the read.
TEST_F(ItemsWhileRunning, InterruptEndsAQuoteQuadRead) {
  ASSERT_TRUE(h.Enter("⎕FX 'QQ' 'V←⍞'"));
  APLShell& shell = *h.frontEnd.FirstShell();
  TAPLSessionWin& session = *h.Window();
  ASSERT_NO_FATAL_FAILURE(DebugF());
  TAPLShellWindow* debugger = shell.debuggerWindow;
  const struct {
    const char* name;
    TAPLShellWindow* window;
    CommandT command;
  } cases[] = {
      {"Debug > Interrupt", &session, session_menu::kInterrupt},
      {"the debugger's Interrupt", debugger, debug_command::kInterrupt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session.Select();
    ASSERT_TRUE(h.Enter("QQ"));
    const size_t interrupts = Occurrences(h.Text(), "INTERRUPT\nQQ[1]");
    std::vector<CommandT> offered = OfferedCommands(*c.window, h);
    ASSERT_NE(std::find(offered.begin(), offered.end(), c.command), offered.end()) << "not offered";
    const int waits = h.Waits();
    c.window->Select();
    h.Settle();
    LCommander* target = LCommander::GetTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->ProcessCommand(c.command, nullptr));
    EXPECT_TRUE(h.WaitPast(waits, 30)) << "the read goes on";
    EXPECT_EQ(Occurrences(h.Text(), "INTERRUPT\nQQ[1]"), interrupts + 1) << h.Text();
  }
}

// Command-period interrupts the running function in every window of the
// session's environment, whichever part of the window has the keys (the
// debugger's line field, an editor's text, a watch window's expression, the
// explorer's tree), as it does in the session.
TEST_F(ItemsWhileRunning, TheInterruptKeyStopsTheFunctionInEveryWindow) {
  ASSERT_TRUE(h.Enter("⎕FX 'R←SPIN' 'R←0' 'L:R←R+1' '→L'"));
  ASSERT_TRUE(h.Enter("⎕FX 'FOO' '1'"));
  ASSERT_TRUE(h.Enter("N←1 2 3"));
  APLShell& shell = *h.frontEnd.FirstShell();
  ASSERT_NO_FATAL_FAILURE(DebugF());
  h.Window()->Select();
  ASSERT_TRUE(h.Enter("⎕EDIT 'FOO'"));
  ASSERT_EQ(OpenDisplayWindow(shell, "N", "no display"), DisplayLaunch::kShown);
  ASSERT_EQ(OpenChartWindow(shell, "N", "no chart"), ChartLaunch::kShown);
  ASSERT_NE(ShowExplorer(shell), nullptr);
  auto* watch = new TAPLWatchWindow(h.Window());
  watch->shell = &shell;
  ASSERT_EQ(watch->SetExpression(std::string("N")), 0);
  ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }));
  // Every kind of window the shells know is open.
  for (int kind : {window_kind::kSession, window_kind::kFunctionEditor, window_kind::kWatch,
                   window_kind::kDebugger, window_kind::kDisplay, window_kind::kChart})
    ASSERT_NE(shell.FirstWindow(kind), nullptr) << kind;

  const std::vector<TAPLShellWindow*> windows = shell.Windows();
  for (TAPLShellWindow* window : windows) {
    SCOPED_TRACE(window->GetTitle());
    ASSERT_TRUE(StartSpin());
    window->Select();
    h.Settle();
    const int waits = h.Waits();
    const size_t interrupts = Occurrences(h.Text(), "INTERRUPT\nSPIN[");
    PostKeyTo(window->GetSystemWindow(), os::keycode::kPeriod, os::modifier::kCommand);
    EXPECT_TRUE(h.WaitPast(waits, 10)) << "the function goes on";
    EXPECT_EQ(Occurrences(h.Text(), "INTERRUPT\nSPIN["), interrupts + 1) << h.Text();
    if (!h.AwaitingInput()) {
      h.Window()->Attention();
      ASSERT_TRUE(h.WaitPast(waits, 10));
    }
  }
}

}  // namespace
}  // namespace zelk::testing
