// Attentions in functions that trap errors with ⎕ERX: a trap takes the
// INTERRUPT of a single attention, but not that of a second one pressed while
// the first is pending or within a second of the last INTERRUPT a trap took,
// so that a trap whose handling runs back into the loop (or fails again at
// once, even on a heap too full for its message) can still be stopped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_session.h"

namespace zelk {
namespace {

// A session that defines the function, runs it, and looks at where it
// stopped.  The task's clock starts at noon and moves `clockStep`
// milliseconds at every poll.  The session ends at the poll limit at the
// latest, so that a loop no attention stops fails the test instead of
// running on.
std::string RunTrapped(const std::vector<std::string>& definition, std::vector<long> attentions,
                       uint32_t clockStep) {
  test::ScriptedSession s;
  s.attentionPolls = std::move(attentions);
  s.pressesWait = true;
  s.clock = ClockReading{12 * 3600 * 1000};
  s.clockStepPerPoll = clockStep;
  s.pollLimit = 2'000'000;
  std::vector<std::string> typed = definition;
  typed.insert(typed.end(), {"LOOP", "⎕ET", "⎕LC", "'after'", "N"});
  return test::RunScriptedSession(typed, &s);
}

// What the session shows once an INTERRUPT stopped LOOP at `line`: the
// report (whose message line an INTERRUPT between two lines leaves out),
// then ⎕ET and ⎕LC typed after it, and the session going on.
void ExpectStoppedAt(const std::string& shown, const std::string& line, const char* name) {
  const size_t report = shown.find("\nLOOP[" + line + "]");
  ASSERT_NE(report, std::string::npos) << name << "\n" << shown;
  EXPECT_NE(shown.find("      ⎕ET\n1 1\n      ⎕LC\n" + line + "\n      'after'\nafter\n", report),
            std::string::npos)
      << name << "\n" << shown;
}

TEST(TrappedAttention, ASecondAttentionSoonAfterATrappedOneStopsTheFunction) {
  // The clock stands still: the second attention comes within the second.
  const struct {
    const char* name;
    std::vector<std::string> definition;
    const char* stoppedAt;
  } cases[] = {
      {"the trap line fails again", {"⎕FX 'R←LOOP' 'X←⎕ERX 2' 'R←÷0'"}, "2"},
      {"the trap line goes back into the loop",
       {"⎕FX 'R←LOOP' 'X←⎕ERX 2' 'R←0' 'L:R←R+1' '→L'"}, ""},
      // Every pass meets WS FULL calling the operator on a heap too full for
      // the error's message: the message is the trap's, kept and not shown
      // (shown, its writing held attentions off and the loop ran for ever).
      {"the trap line fails again on a full heap, 404 bytes left",
       {"⎕FX 'R←(F OPX) X' 'R←F X'", "⎕FX 'R←LOOP' 'X←⎕ERX 2' 'R←-OPX 1 2 3'",
        "P←(⎕WA-404)⍴'x'"},
       "2"},
      {"the trap line fails again on a full heap, 440 bytes left",
       {"⎕FX 'R←(F OPX) X' 'R←F X'", "⎕FX 'R←LOOP' 'X←⎕ERX 2' 'R←-OPX 1 2 3'",
        "P←(⎕WA-440)⍴'x'"},
       "2"},
      {"the trap line fails again on a full heap, 476 bytes left",
       {"⎕FX 'R←(F OPX) X' 'R←F X'", "⎕FX 'R←LOOP' 'X←⎕ERX 2' 'R←-OPX 1 2 3'",
        "P←(⎕WA-476)⍴'x'"},
       "2"},
  };
  for (const auto& c : cases) {
    const std::string shown = RunTrapped(c.definition, {20000, 40000}, 0);
    EXPECT_EQ(shown.find("WS FULL"), std::string::npos) << c.name << "\n" << shown;
    if (*c.stoppedAt != 0) {
      ExpectStoppedAt(shown, c.stoppedAt, c.name);
    } else {
      // Stopped on one line of the loop or the other.
      const bool atThree = shown.find("\nLOOP[3]") != std::string::npos;
      ExpectStoppedAt(shown, atThree ? "3" : "4", c.name);
    }
  }
}

TEST(TrappedAttention, AttentionsFarApartAreEachTrapped) {
  // The trap counts the attentions it took and ends the function at the
  // third.  A second apart or more, each is the program's; two in quick
  // succession stop the function at the second.
  const std::vector<std::string> definition = {
      "⎕FX 'R←LOOP' 'N←0' 'X←⎕ERX 4' 'L:→L' 'N←N+1 ⋄ →(N<3)/L' 'R←N'"};
  const std::vector<long> attentions = {20000, 40000, 60000};
  const std::string apart = RunTrapped(definition, attentions, 1);
  EXPECT_EQ(apart.find("INTERRUPT"), std::string::npos) << apart;
  EXPECT_NE(apart.find("      LOOP\n3\n"), std::string::npos) << apart;

  const std::string together = RunTrapped(definition, attentions, 0);
  ExpectStoppedAt(together, "3", "in quick succession");
  EXPECT_NE(together.find("      N\n1\n"), std::string::npos) << together;
}

TEST(TrappedAttention, ASecondAttentionWhileTheFirstIsPendingIsNotTrapped) {
  // The line never ends: the first attention only marks it, and the second,
  // pressed while the first waits, stops the function however long after
  // the last trapped INTERRUPT it comes.  A single one that acts is trapped.
  const std::vector<std::string> definition = {
      "⎕FX 'R←LOOP' 'X←⎕ERX 3' ':While 1 ⋄ :EndWhile' 'R←⎕ET'"};
  ExpectStoppedAt(RunTrapped(definition, {20000, 20001}, 1), "2", "pending");

  const std::vector<std::string> atLineEnd = {
      "⎕FX 'R←LOOP' 'X←⎕ERX 3' 'L:→L' 'R←⎕ET'"};
  const std::string single = RunTrapped(atLineEnd, {20000}, 1);
  EXPECT_EQ(single.find("INTERRUPT"), std::string::npos) << single;
  EXPECT_NE(single.find("      LOOP\n1 1\n"), std::string::npos) << single;
}

}  // namespace
}  // namespace zelk
