// ⎕WI end to end in the window application: lines typed into the session
// reach the task's System object through the task's request path, and Quit
// goes to the program's "onQuitMenu" handler while a function runs.
#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/application.h"
#include "app/front_end.h"
#include "platform/os/key_codes.h"
#include "wi/qwi_task_port.h"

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

}  // namespace
}  // namespace zelk::testing
