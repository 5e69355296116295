// The Socket object driven from the session of the window application: a
// program listens, connects to itself, adopts the accepted connection,
// exchanges bytes, takes its events through ⎕WE, and an interrupt ends a
// receive that waits without a limit while the session goes on.
#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/front_end.h"
#include "wi/qwi_task_port.h"

namespace zelk::testing {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class SocketSession : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallWindowingObjects(h.frontEnd);
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.SessionReady());
  }
  AppHarness h;
};

TEST_F(SocketSession, AProgramTalksToItselfAndHearsItsEvents) {
  const char* lines[] = {
      "'L' ⎕WI 'New' 'Socket'",
      "'L' ⎕WI 'listen'",
      "P←'L' ⎕WI 'port'",
      "P>0",
      "'C' ⎕WI 'New' 'Socket'",
      "'C' ⎕WI 'open' ('127.0.0.1' P)",
      "'L' ⎕WI 'onConnectRequest' 'ASKED←1'",
      "FD←'L' ⎕WI 'accept'",
      "'S' ⎕WI 'New' 'Socket'",
      "'S' ⎕WI 'handle' FD",
      "'S' ⎕WI 'status'",
      "'S' ⎕WI 'onReceive' 'GOT←''S'' ⎕WI ''receive'''",
      "'S' ⎕WI 'onDisconnect' 'GONE←''S'' ⎕WI ''status'''",
      "'C' ⎕WI 'send' 'hello, world'",
      "⎕WE 0",
      "GOT",
      "'C' ⎕WI 'close'",
      "⎕WE 0",
      "GONE",
      "'S' ⎕WI 'handle' FD",
      "'L' ⎕WI 'open' 'nohost'",
      "'L' ⎕WI 'open' ('nohost' 1 2)",
  };
  for (const char* line : lines) ASSERT_TRUE(h.TypeLine(line)) << line;
  const std::string text = h.SessionText();
  const char* expected[] = {
      "      'L' ⎕WI 'listen'\n0\n",
      "      P>0\n1\n",
      "      'C' ⎕WI 'open' ('127.0.0.1' P)\n0\n",
      "      'S' ⎕WI 'status'\n1 0\n",
      "      GOT\nhello, world\n",
      "      GONE\n0 0\n",
      "      'S' ⎕WI 'handle' FD\nDOMAIN ERROR",
      "      'L' ⎕WI 'open' 'nohost'\nDOMAIN ERROR",
      "      'L' ⎕WI 'open' ('nohost' 1 2)\nLENGTH ERROR",
  };
  for (const char* part : expected) EXPECT_TRUE(Contains(text, part)) << part << "\n" << text;
}

TEST_F(SocketSession, AnInterruptEndsAReceiveWithoutALimit) {
  APLTask* task = h.frontEnd.FirstShell()->task;
  const char* lines[] = {
      "'L' ⎕WI 'New' 'Socket'", "'L' ⎕WI 'listen'", "'C' ⎕WI 'New' 'Socket'",
      "'C' ⎕WI 'open' ('127.0.0.1' ('L' ⎕WI 'port'))", "'S' ⎕WI 'New' 'Socket'",
      "'S' ⎕WI 'handle' ('L' ⎕WI 'accept')",
  };
  for (const char* line : lines) ASSERT_TRUE(h.TypeLine(line)) << line;
  const int waits = task->inputWaits;
  ASSERT_TRUE(h.PostLine("R←'S' ⎕WI 'receive'"));
  ASSERT_TRUE(h.RunUntil([&] { return !task->IsWaitingForInput() && task->inputWaits == waits; }));
  // The loop turns while the receive waits: the task gives the baton back.
  ASSERT_TRUE(h.Settle());
  EXPECT_FALSE(task->IsWaitingForInput());
  task->Interrupt(true);
  ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput() && task->inputWaits > waits; }));
  const std::string text = h.SessionText();
  EXPECT_TRUE(Contains(text, "INTERRUPT")) << text;
}

}  // namespace
}  // namespace zelk::testing
