// The debugger and the display window on a remote task (a zelk-server
// started by the test on loopback, ended by its PID).  A stop line set from
// the client stops the server's function, the debugger window opens on it
// at that line with the function's text fetched from the server, and its
// steps, stop-line toggles and resume act in the server.  A remote
// variable is laid out as the same variable of a local task.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/app_test_support.h"
#include "app/front_end.h"
#include "app/main_form.h"
#include "app/plain_session_window.h"
#include "app/remote_session_test_support.h"
#include "components/controls/buttons.h"
#include "components/controls/label.h"
#include "components/lists/list_box.h"
#include "environment/debugger/debug_window.h"
#include "environment/inspection/editor_task_link.h"
#include "environment/inspection/workspace_inspector.h"
#include "environment/windows/shell_text.h"
#include "host/exchange/char_translation.h"
#include "link/link_key.h"
#include "link/link_test_support.h"
#include "platform/gfx/font_catalog.h"

namespace zelk::testing {
namespace {

struct RemoteDebugger : RemoteSessionHarness {
  int dialogs = 0;

  bool Open() {
    RegisterEnvironmentClasses();
    InstallEditorWindows(h.frontEnd);
    InstallDebugWindow(h.frontEnd);
    // The stopped dialog answered "debug" at once.
    h.frontEnd.stoppedDialog = [this](APLTask&, const std::string&, int32_t, const std::optional<std::string>&) {
      ++dialogs;
      return 1;
    };
    return RemoteSessionHarness::Open();
  }
  TAPLDebugWin* Debugger() const { return dynamic_cast<TAPLDebugWin*>(shell->debuggerWindow); }
  bool Click(PaneIDT button) {
    const int waits = task->inputWaits;
    Debugger()->ButtonOf(button).FireClick();
    return WaitPast(waits);
  }
  std::string Top() const {
    const std::string entry = Debugger()->StackList().GetItems()->Get(0).ToStdString();
    return entry.substr(0, entry.find_first_of(" \r"));
  }
};

constexpr PaneIDT kResume = 5016, kStepOver = 5017, kStepIn = 5018, kRunToEnd = 5019;

TEST(RemoteDebugger, StopsStepsAndResumesInTheServer) {
  RemoteDebugger r;
  ASSERT_TRUE(r.Open()) << r.server.ErrorText();
  // H calls G on its line 3: H 5 gives 2212 (5, 6, 1106, 2212).
  ASSERT_TRUE(r.Line("⎕FX 'Z←G X' 'Z←X+100' 'Z←Z+1000'"));
  ASSERT_TRUE(r.Line("⎕FX 'Z←H X' 'Z←X' 'Z←Z+1' 'Z←G Z' 'Z←Z×2'"));
  const std::unique_ptr<EditorTaskLink> link = MakeEditorTaskLink(r.task);
  ASSERT_NE(link, nullptr);
  ASSERT_EQ(link->SetStopLine("H", 2, true), 0);

  // The stop opens the debugger on H at line 2, nothing reported in the
  // session.
  ASSERT_TRUE(r.Line("H 5"));
  EXPECT_EQ(r.dialogs, 1);
  TAPLDebugWin* w = r.Debugger();
  ASSERT_NE(w, nullptr) << r.Text();
  EXPECT_TRUE(w->IsVisible());
  EXPECT_EQ(w->Note().GetCaption().ToStdString(), "\r\nBreakpoint hit");
  EXPECT_EQ(r.Top(), "H[2]");
  EXPECT_EQ(w->ObjectName(), "H");
  EXPECT_EQ(w->CurrentLine(), 2);
  EXPECT_EQ(w->StoppedName(), "H");
  ASSERT_GE(w->Document().Lines().size(), 5u);
  EXPECT_TRUE(w->IsStopLine(2));
  EXPECT_EQ(r.Text().find("H[2]"), std::string::npos) << r.Text();

  // Step over, step into G, run to G's end (its second line passed by in
  // the server), then step over H's line 4.
  ASSERT_TRUE(r.Click(kStepOver));
  EXPECT_EQ(w->Note().GetCaption().ToStdString(), "\r\n(Stepped)");
  EXPECT_EQ(r.Top(), "H[3]");
  EXPECT_EQ(w->CurrentLine(), 3);
  ASSERT_TRUE(r.Click(kStepIn));
  EXPECT_EQ(r.Top(), "G[1]");
  EXPECT_EQ(w->ObjectName(), "G");
  ASSERT_TRUE(r.Click(kRunToEnd));
  EXPECT_EQ(r.Top(), "H[4]");
  EXPECT_EQ(w->ObjectName(), "H");
  // A stop line toggled in the debugger is set in the server.
  w->ToggleStop(4);
  std::vector<uint8_t> flags(6);
  ASSERT_EQ(link->GetStopLines("H", flags), 0);
  EXPECT_EQ(flags[4], 1) << int(flags[2]) << int(flags[4]);

  // Resume: H finishes with its result in the session.
  // (The plain session window keeps the prompts of the lines the debugger
  // submitted on one line: the result follows them.)
  ASSERT_TRUE(r.Click(kResume));
  EXPECT_NE(r.Text().find(" 2212\n"), std::string::npos) << r.Text();
  EXPECT_EQ(w->Note().GetCaption().ToStdString(), "\r\nExecution finished");
  EXPECT_EQ(r.Top(), "No");
  EXPECT_EQ(r.dialogs, 1);

  // Stepping over from the stop passes G's lines by: the client sees H's
  // lines only, and stops at the line toggled on above.
  ASSERT_TRUE(r.Line("H 7"));
  EXPECT_EQ(r.Top(), "H[2]");
  ASSERT_TRUE(r.Click(kStepOver));
  EXPECT_EQ(r.Top(), "H[3]");
  ASSERT_TRUE(r.Click(kStepOver));
  EXPECT_EQ(r.Top(), "H[4]");
  ASSERT_TRUE(r.Click(kResume));
  EXPECT_NE(r.Text().find(" 2216\n"), std::string::npos) << r.Text();
}

// Error stops still reach the session as errors; a stop answered
// "suspend" by the dialog leaves the function suspended at its line.
TEST(RemoteDebugger, ErrorsAndSuspendedStopsAreReportedInTheSession) {
  RemoteDebugger r;
  ASSERT_TRUE(r.Open()) << r.server.ErrorText();
  r.h.frontEnd.stoppedDialog = [&r](APLTask&, const std::string&, int32_t, const std::optional<std::string>&) {
    ++r.dialogs;
    return 2;
  };
  ASSERT_TRUE(r.Line("⎕FX 'Z←F X' 'Z←X+1' 'Z←Z÷0' 'Z←Z×2'"));
  ASSERT_TRUE(r.Line("1 ⎕STOP 'F'"));
  ASSERT_TRUE(r.Line("F 2"));
  EXPECT_EQ(r.dialogs, 1);
  EXPECT_EQ(r.Debugger(), nullptr);
  EXPECT_NE(r.Text().find("F[1]"), std::string::npos) << r.Text();
  ASSERT_TRUE(r.Line("→⎕LC"));
  EXPECT_NE(r.Text().find("DOMAIN ERROR"), std::string::npos) << r.Text();
  ASSERT_TRUE(r.Line(")SICLEAR"));
  ASSERT_TRUE(r.Line("2+2"));
  EXPECT_NE(r.Text().find("      2+2\n4\n"), std::string::npos) << r.Text();
}

// Nested, numeric, character and empty values of the server's workspace
// have the display form the same values have in the local session.
TEST(RemoteDisplay, ARemoteVariableShowsAsTheLocalOne) {
  RemoteDebugger r;
  ASSERT_TRUE(r.Open()) << r.server.ErrorText();
  const char* lines[] = {
      "P←○1 2",
      "N←(1 2)(2 3⍴⍳6)'abc' (⊂'xy' 3.5)",
      "M←3 4⍴1.5 ¯2 1E10 0 7 100 0.25 ¯0.125",
      "C←2 3⍴'abcdef'",
      "E←0 3⍴0",
      "S←42",
  };
  // The session the harness started with.
  APLTask* local = nullptr;
  for (APLTask* task : r.h.frontEnd.Tasks())
    if (task != r.task) local = task;
  ASSERT_NE(local, nullptr);
  auto* localWindow = dynamic_cast<TAPLPlainSession*>(local->shell->sessionWindow);
  ASSERT_NE(localWindow, nullptr);
  for (const char* line : lines) {
    ASSERT_TRUE(r.Line(line));
    const int waits = local->inputWaits;
    localWindow->TypeText(gfx::FontCatalog::Shared().HostTextOf(line));
    localWindow->SubmitInput();
    ASSERT_TRUE(r.h.RunUntil([&] { return local->inputWaits > waits && local->IsWaitingForInput(); }));
  }
  const std::unique_ptr<WorkspaceInspector> remote = MakeWorkspaceInspector(r.task);
  const std::unique_ptr<WorkspaceInspector> own = MakeWorkspaceInspector(local);
  ASSERT_NE(remote, nullptr);
  ASSERT_NE(own, nullptr);
  for (const char* name : {"P", "N", "M", "C", "E", "S"}) {
    SCOPED_TRACE(name);
    DisplayMatrix there, here;
    ASSERT_EQ(remote->FetchVariable(remote->LookupSymbol(HostToInternalString(name)), there), 0);
    ASSERT_EQ(own->FetchVariable(own->LookupSymbol(HostToInternalString(name)), here), 0);
    EXPECT_EQ(there.rows, here.rows);
    EXPECT_EQ(there.columns, here.columns);
    EXPECT_EQ(there.cells, here.cells);
  }
  DisplayMatrix nested;
  ASSERT_EQ(remote->FetchVariable(remote->LookupSymbol(HostToInternalString("N")), nested), 0);
  EXPECT_GT(nested.rows, 1u);
  EXPECT_EQ(nested.cells.size(), size_t(nested.rows) * nested.columns);
  DisplayMatrix none;
  EXPECT_NE(own->FetchVariable(own->LookupSymbol(HostToInternalString("NOPE")), none), 0);
  EXPECT_NE(remote->FetchVariable(remote->LookupSymbol(HostToInternalString("NOPE")), none), 0);
}

}  // namespace
}  // namespace zelk::testing
