// A remote session's output on its way to the session window: the client
// answers the server's output blocks several in one write, yet the server,
// which reads every answer before it waits for the next line, is never left
// waiting for an answer the client only holds; output shown before a long
// computation reaches the window while the server computes; and an
// interrupt stops an endless output within the blocks already under way.
#include <gtest/gtest.h>

#include <string>

#include "app/apl_task.h"
#include "app/remote_session_test_support.h"

namespace zelk::testing {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(RemoteOutput, EveryAmountOfOutputIsAnsweredWholeAndTheSessionGoesOn) {
  RemoteSessionHarness r;
  ASSERT_TRUE(r.Open()) << r.Failure();
  // From less than one block to many times the blocks the server sends
  // before it waits: the answers of a short last batch go too, or the next
  // prompt never comes.
  for (int lines : {1, 100, 600, 900, 1300, 2000, 5000}) {
    const std::string line = std::to_string(lines) + " 1⍴⍳" + std::to_string(lines);
    ASSERT_TRUE(r.Line(line)) << line << "\n" << r.Text().substr(0, 2000);
    // Every line, once, in order (right-aligned in the column), and the
    // prompt after them.
    const size_t width = std::to_string(lines).size();
    std::string expected;
    for (int i = 1; i <= lines; ++i) {
      const std::string number = std::to_string(i);
      expected += std::string(width - number.size(), ' ') + number + "\n";
    }
    const std::string shown = r.After(line);
    EXPECT_TRUE(shown == expected + "      \n") << line << ": " << shown.size() << " characters shown";
  }
}

TEST(RemoteOutput, OutputBeforeALongComputationIsShownWhileTheServerComputes) {
  RemoteSessionHarness r;
  ASSERT_TRUE(r.Open()) << r.Failure();
  ASSERT_TRUE(r.Line("⎕FX 'L' '⎕←''before''' '→2'"));
  r.Submit("L");
  ASSERT_TRUE(r.h.RunUntil([&] { return Contains(r.Answer(), "before\n"); })) << r.Text();
  ASSERT_TRUE(r.server.WaitUntilComputing());
  // The server has its answer: an interrupt on its own reaches it.
  r.task->Interrupt(true);
  ASSERT_TRUE(r.Done()) << r.Text();
  EXPECT_TRUE(Contains(r.Answer(), "INTERRUPT")) << r.Text();
}

TEST(RemoteOutput, AnInterruptStopsEndlessOutputWithinTheBlocksUnderWay) {
  RemoteSessionHarness r;
  ASSERT_TRUE(r.Open()) << r.Failure();
  ASSERT_TRUE(r.Line("⎕FX 'L' '⎕←⍳20' '→1'"));
  const int waits = r.task->inputWaits;
  const size_t start = r.window->appendedCharacters;
  TypeLine(*r.window, "L");
  ASSERT_TRUE(r.h.RunUntil([&] { return r.window->appendedCharacters > start + 200000; })) << r.Text();
  const size_t atInterrupt = r.window->appendedCharacters;
  r.task->Interrupt(true);
  ASSERT_TRUE(r.WaitPast(waits)) << r.Text().substr(0, 2000);
  // What follows the interrupt is at most the output gathered for the
  // window (16 KB), the blocks the server sends ahead of their answers
  // (16 of 512 characters) and the interrupt's own message.
  EXPECT_LT(r.window->appendedCharacters - atInterrupt, size_t(32000));
  EXPECT_TRUE(Contains(r.Text(), "INTERRUPT")) << r.Text().substr(r.Text().size() - 500);
  ASSERT_TRUE(r.Line("1+1"));
  EXPECT_EQ(r.After("1+1"), "2\n      \n");
}

}  // namespace
}  // namespace zelk::testing
