// ⎕WI end to end in the window application: lines typed into the session
// reach the task's System object through the task's request path, and Quit
// goes to the program's "onQuitMenu" handler while a function runs.  The
// documents the desktop hands over are read through "file" and "action";
// in runtime mode their arrival raises "onOpen".
#include <gtest/gtest.h>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/app_test_support.h"
#include "app/application.h"
#include "app/front_end.h"
#include "components/model/form.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"
#include "wi/hostcalls/host_call_services.h"
#include "wi/tasks/qwi_task_port.h"

namespace zelk::testing {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class TaskWindowing : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallWindowingObjects(h.frontEnd);
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.SessionReady());
  }
  AppHarness h;
};

TEST_F(TaskWindowing, TheSystemObjectAnswersFromTheSession) {
  ASSERT_NE(h.frontEnd.FirstShell()->task->windowing, nullptr);
  ASSERT_TRUE(h.TypeLine("'#' ⎕WI 'self'"));
  ASSERT_TRUE(h.TypeLine("'#' ⎕WI '∆x' 42"));
  ASSERT_TRUE(h.TypeLine("'#' ⎕WI '∆x'"));
  ASSERT_TRUE(h.TypeLine("'#' ⎕WI 'xclasses'"));
  ASSERT_TRUE(h.TypeLine("⍴'#' ⎕WI 'xclasses'"));
  ASSERT_TRUE(h.TypeLine("'#' ⎕WI 'close'"));
  ASSERT_TRUE(h.TypeLine("'#' ⎕WI 'nosuchmember'"));
  ASSERT_TRUE(h.TypeLine("'NOWHERE' ⎕WI 'caption'"));
  ASSERT_TRUE(h.TypeLine("⍴'NOWHERE' ⎕WI 'self'"));
  ASSERT_TRUE(h.TypeLine("'#' ⎕WI 'aplkeyboard' 4"));
  ASSERT_TRUE(h.TypeLine("2↑'#' ⎕WI 'version'"));
  const std::string text = h.SessionText();
  EXPECT_TRUE(Contains(text, "      '#' ⎕WI 'self'\n#\n")) << text;
  EXPECT_TRUE(Contains(text, "      '#' ⎕WI '∆x'\n42\n")) << text;
  EXPECT_TRUE(Contains(text, "      ⍴'#' ⎕WI 'xclasses'\n0 4\n")) << text;
  EXPECT_TRUE(Contains(text, "      '#' ⎕WI 'close'\nDOMAIN ERROR")) << text;
  EXPECT_TRUE(Contains(text, "      '#' ⎕WI 'nosuchmember'\nDOMAIN ERROR")) << text;
  EXPECT_TRUE(Contains(text, "      ⍴'NOWHERE' ⎕WI 'self'\n0\n")) << text;
  EXPECT_TRUE(Contains(text, "      '#' ⎕WI 'aplkeyboard' 4\nDOMAIN ERROR")) << text;
  EXPECT_TRUE(Contains(text, "      2↑'#' ⎕WI 'version'\n10 0\n")) << text;
}

TEST_F(TaskWindowing, QuitWhileAFunctionRunsQueuesOnQuitMenuForThePrograms) {
  APLTask* task = h.frontEnd.FirstShell()->task;
  EXPECT_FALSE(QuitMenuHandled(*task));
  ASSERT_TRUE(h.TypeLine("'#' ⎕WI 'onQuitMenu' 'QUITTING←1'"));
  EXPECT_TRUE(QuitMenuHandled(*task));
  ASSERT_TRUE(h.TypeLine("QUITTING←0"));
  ASSERT_TRUE(h.TypeLine("⎕FX 'R←WAIT N' 'R←⎕DL N'"));
  const int waits = task->inputWaits;
  ASSERT_TRUE(h.PostLine("X←WAIT 0.5"));
  ASSERT_TRUE(h.RunUntil([&] { return !task->IsWaitingForInput() && task->inputWaits == waits; }));
  QuitCommand(h.frontEnd);
  EXPECT_FALSE(task->sessionEndingRequested);
  ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput() && task->inputWaits > waits; }));
  // The event waits in the ring until the program asks for it.
  ASSERT_TRUE(h.TypeLine("QUITTING"));
  ASSERT_TRUE(h.TypeLine("⎕WE 0"));
  ASSERT_TRUE(h.TypeLine("QUITTING"));
  const std::string text = h.SessionText();
  EXPECT_TRUE(Contains(text, "      QUITTING\n0\n")) << text;
  EXPECT_TRUE(Contains(text, "      QUITTING\n1\n")) << text;
  EXPECT_TRUE(h.app->Running());
}

}  // namespace
}  // namespace zelk::testing

namespace zelk::testing {
namespace {

TEST_F(TaskWindowing, RawKeysFollowTheSystemObjectsMasksWhileTheTaskWaits) {
  APLTask* task = h.frontEnd.FirstShell()->task;
  QwiSystem& system = static_cast<QwiTaskPort&>(*task->windowing).System();
  // Key downs reported, everything passed on.
  system.queueMask = 1;
  h.PostKey(os::keycode::kA);
  ASSERT_TRUE(h.Settle());
  ASSERT_EQ(system.count, 1);
  EXPECT_EQ(system.ring[system.head].eventCode, 1);
  EXPECT_EQ(system.ring[system.head].arguments[2], os::keycode::kA);
  EXPECT_EQ(system.ring[system.head].handler, nullptr);
  // Key downs withheld: Return does not enter the typed line.
  system.passMask = ~1u;
  const int waits = task->inputWaits;
  h.PostText("2+3");
  h.PostKey(os::keycode::kReturn);
  ASSERT_TRUE(h.Settle());
  EXPECT_EQ(system.count, 2);
  EXPECT_EQ(task->inputWaits, waits);
  EXPECT_FALSE(Contains(h.SessionText(), "VALUE ERROR")) << h.SessionText();
  // Passed again, the same key enters it.
  system.passMask = ~0u;
  system.queueMask = 0;
  h.PostKey(os::keycode::kReturn);
  ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput() && task->inputWaits > waits; }));
  // The passed A typed its letter first.
  EXPECT_TRUE(Contains(h.SessionText(), "      a2+3\nVALUE ERROR")) << h.SessionText();
  EXPECT_EQ(system.count, 2);
}

// While the task runs, the masks of the program's window the event is in
// decide: a key withheld from the form (its onKeyDown handler hears
// nothing) and reported raw with the window's number; the family 15 masks
// of a window number no window has answer 88.
TEST_F(TaskWindowing, RawEventsFollowTheWindowsMasksWhileTheTaskRuns) {
  APLTask* task = h.frontEnd.FirstShell()->task;
  auto& port = static_cast<QwiTaskPort&>(*task->windowing);
  QwiSystem& system = port.System();
  ASSERT_TRUE(h.TypeLine("'F' ⎕WI 'new' 'Form' ('onKeyDown' 'K←1') ⋄ 'F' ⎕WI 'show'"));
  QwiObj* window = system.firstChild;
  ASSERT_NE(window, nullptr);
  auto* form = dynamic_cast<TForm*>(window->nativeControl);
  ASSERT_NE(form, nullptr);
  uint32_t pass = 0, report = 0;
  ASSERT_EQ(port.GetHostWindowMasks(window->hostWindowNumber, pass, report), 0);
  EXPECT_EQ(pass, ~0u);
  EXPECT_EQ(report, 0u);
  EXPECT_EQ(port.SetHostWindowMasks(window->hostWindowNumber + 1, 0, 0), 88);
  // Key downs withheld from the form and reported.
  ASSERT_EQ(port.SetHostWindowMasks(window->hostWindowNumber, ~1u, 1u), 0);
  h.SessionWindow()->Select();
  ASSERT_TRUE(h.PostLine("X←⎕DL 2"));
  ASSERT_TRUE(h.RunUntil([&] { return !h.AwaitingInput(); }));
  form->Select();
  os::Event key;
  key.kind = os::EventKind::KeyDown;
  key.window = form->GetSystemWindow();
  key.key_code = os::keycode::kA;
  key.char_code = 'a';
  os::PostEvent(key);
  ASSERT_TRUE(h.RunUntil([&] { return system.count > 0; }, 5));
  ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }));
  ASSERT_EQ(system.count, 1);
  EXPECT_EQ(system.ring[system.head].eventCode, 1);
  EXPECT_EQ(system.ring[system.head].tie, window->hostWindowNumber);
  EXPECT_EQ(system.ring[system.head].arguments[2], os::keycode::kA);
  EXPECT_EQ(system.ring[system.head].handler, nullptr);
}

// "file" gives the waiting documents each followed by CR and empties the
// list; "action" says what the desktop asked for while documents wait.
TEST_F(TaskWindowing, TheSystemObjectHandsOverTheDesktopsDocuments) {
  h.frontEnd.application.bundle = "/opt/Tools/Demo.app";
  ASSERT_TRUE(h.TypeLine("⍴'#' ⎕WI 'action'"));
  h.app->OpenOrPrintDocuments({"/a/one", "/b/two"}, document_request::kPrint);
  ASSERT_TRUE(h.TypeLine("'#' ⎕WI 'action'"));
  ASSERT_TRUE(h.TypeLine("F←'#' ⎕WI 'file'"));
  ASSERT_TRUE(h.TypeLine("(F=⎕TC[2])/⍳⍴F"));
  ASSERT_TRUE(h.TypeLine("F~⎕TC[2]"));
  ASSERT_TRUE(h.TypeLine("⍴'#' ⎕WI 'file'"));
  ASSERT_TRUE(h.TypeLine("⍴'#' ⎕WI 'action'"));
  // A path seen before arrives again once the program has taken it.
  h.app->OpenOrPrintDocuments({"/a/one"}, document_request::kOpen);
  ASSERT_TRUE(h.TypeLine("'#' ⎕WI 'action'"));
  ASSERT_TRUE(h.TypeLine("⍴'#' ⎕WI 'file'"));
  ASSERT_TRUE(h.TypeLine("'#' ⎕WI 'directory'"));
  // Documents longer than the first reading room arrive whole all the same.
  h.app->OpenOrPrintDocuments({"/" + std::string(3000, 'x'), "/" + std::string(3000, 'y')},
                              document_request::kOpen);
  ASSERT_TRUE(h.TypeLine("⍴'#' ⎕WI 'file'"));
  ASSERT_TRUE(h.TypeLine("⍴'#' ⎕WI 'file'"));
  const std::string text = h.SessionText();
  EXPECT_TRUE(Contains(text, "      ⍴'#' ⎕WI 'file'\n6004\n      ⍴'#' ⎕WI 'file'\n0\n")) << text;
  EXPECT_TRUE(Contains(text, "      ⍴'#' ⎕WI 'action'\n0\n      '#' ⎕WI 'action'\nprint\n")) << text;
  EXPECT_TRUE(Contains(text, "      (F=⎕TC[2])/⍳⍴F\n7 14\n")) << text;
  EXPECT_TRUE(Contains(text, "      F~⎕TC[2]\n/a/one/b/two\n")) << text;
  EXPECT_TRUE(Contains(text, "      ⍴'#' ⎕WI 'file'\n0\n      ⍴'#' ⎕WI 'action'\n0\n")) << text;
  EXPECT_TRUE(Contains(text, "      '#' ⎕WI 'action'\nopen\n      ⍴'#' ⎕WI 'file'\n7\n")) << text;
  EXPECT_TRUE(Contains(text, "      '#' ⎕WI 'directory'\n/opt/Tools\n")) << text;
  EXPECT_TRUE(h.app->DocumentList().empty());
}

// In runtime mode a document request opens nothing: it queues "onOpen" on
// the first task's System object when the program handles it, and the
// program reads the documents itself.
TEST_F(TaskWindowing, InRuntimeModeDocumentsRaiseOnOpen) {
  std::vector<std::string> loaded;
  h.frontEnd.loadWorkspaceDocument = [&loaded](const std::string& path) { loaded.push_back(path); };
  QwiSystem& system = static_cast<QwiTaskPort&>(*h.frontEnd.FirstShell()->task->windowing).System();
  const std::string first = h.home / "FIRST", second = h.home / "SECOND";
  h.frontEnd.runtimeMode = true;
  // Without a handler nothing is queued; the list waits all the same.
  h.app->OpenDocuments({first});
  EXPECT_EQ(system.count, 0);
  ASSERT_TRUE(h.TypeLine("'#' ⎕WI 'onOpen' 'N←⍴''#'' ⎕WI ''file'''"));
  ASSERT_TRUE(h.TypeLine("N←¯1"));
  h.app->OpenOrPrintDocuments({second}, document_request::kPrint);
  EXPECT_EQ(system.count, 1);
  // A request without documents raises nothing.
  h.app->OpenOrPrintDocuments({}, document_request::kOpen);
  EXPECT_EQ(system.count, 1);
  h.frontEnd.runtimeMode = false;
  ASSERT_TRUE(h.TypeLine("N"));
  ASSERT_TRUE(h.TypeLine("⎕WE 0"));
  ASSERT_TRUE(h.TypeLine("N"));
  const std::string text = h.SessionText();
  EXPECT_TRUE(Contains(text, "      N\n¯1\n")) << text;
  EXPECT_TRUE(Contains(text, "      N\n" + std::to_string(first.size() + second.size() + 2) + "\n")) << text;
  EXPECT_TRUE(loaded.empty());
}

// A form the start-up workspace's latent expression opens comes up while
// the splash shows; when the splash gives way, the session shows behind the
// form, which stays the active window.
TEST(TaskWindowingStartUp, AFormTheLatentExpressionOpensStaysInFront) {
  AppHarness h;
  {
    AppHarness first;
    InstallWindowingObjects(first.frontEnd);
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(first.TypeLine("⎕LX←'''F'' ⎕WI ''new'' ''Form'' (''caption'' ''Ledger'') ⋄ X←⎕WE 0'"));
    ASSERT_TRUE(first.TypeLine(")SAVE " + (h.home / "LEDGER")));
  }
  InstallWindowingObjects(h.frontEnd);
  h.frontEnd.settingLines = {"*loadws: " + (h.home / "LEDGER")};
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.SessionReady());
  TForm* ledger = nullptr;
  for (TForm* form : TForm::AllForms()) {
    if (form->GetCaption().ToStdString() == "Ledger") ledger = form;
  }
  ASSERT_NE(ledger, nullptr) << h.SessionText();
  EXPECT_TRUE(ledger->IsVisible());
  EXPECT_TRUE(ledger->IsWindowActive());
  EXPECT_FALSE(h.SessionWindow()->IsWindowActive());
  EXPECT_EQ(LWindow::AllWindows().front(), static_cast<LWindow*>(ledger));
  // Selected, the session takes what the user types.
  h.SessionWindow()->Select();
  ASSERT_TRUE(h.TypeLine("'F' ⎕WI 'caption'"));
  EXPECT_TRUE(Contains(h.SessionText(), "      'F' ⎕WI 'caption'\nLedger\n")) << h.SessionText();
}

}  // namespace
}  // namespace zelk::testing
