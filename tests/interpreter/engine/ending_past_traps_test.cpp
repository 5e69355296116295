// An ending's INTERRUPT suspends the innermost running function where it
// is, past every trap that would take an ordinary interrupt: the function
// keeps its level and its locals, and nothing after it runs (no alternate
// of ⎕EA, no line after ⎕EC, no ⎕ERX line).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/workspace_images.h"

namespace zelk {
namespace {

// The work an ending meets: a loop without end, and a read of ⎕.  Each
// says it has started (its output is the session's cue to end) and has a
// local V.
struct Work {
  const char* name;
  const char* cue;
  std::vector<std::string> lines;
};

const Work kWork[] = {
    {"a loop", "looping", {"∇LOOP;V", "V←⍳5", "⎕←'loop','ing'", ":While 1", ":EndWhile", "∇"}},
    {"a read of ⎕", "⎕:", {"∇R←LOOP;V", "V←⍳5", "R←⎕", "∇"}},
};

// Every construct that traps an error or an interrupt, around the work:
// the lines that define OUTER, and the level the saved state indicator
// must show at its top.
struct Trap {
  const char* name;
  std::vector<std::string> lines;
};

const Trap kTraps[] = {
    {"⎕EA", {"∇OUTER;A", "A←'outer'", "R←'AFTERALT←1' ⎕EA 'LOOP'", "AFTER←1", "∇"}},
    {"⎕EC", {"∇OUTER;A", "A←'outer'", "R←⎕EC 'LOOP'", "AFTER←1", "∇"}},
    {"⍎", {"∇OUTER;A", "A←'outer'", "R←⍎'LOOP'", "AFTER←1", "∇"}},
    {"⎕EA under ⎕EC", {"∇OUTER;A", "A←'outer'", "R←⎕EC '''AFTERALT←1'' ⎕EA ''LOOP'''", "AFTER←1", "∇"}},
};

TEST(EndingPastTraps, TheInnermostFunctionStaysSuspendedWithItsLocals) {
  for (const Work& work : kWork) {
    for (const Trap& trap : kTraps) {
      SCOPED_TRACE(std::string(trap.name) + " over " + work.name);
      test::LineTask task(1 << 20, false);
      std::vector<std::string> lines = work.lines;
      lines.insert(lines.end(), trap.lines.begin(), trap.lines.end());
      task.Run(lines);
      task.EndWhenOutputHas(work.cue);
      const std::string out = task.Run({"OUTER", ")SI", "V", "A", "(⎕NC 'AFTER'),(⎕NC 'AFTERALT'),⎕NC 'R'"});
      EXPECT_NE(out.find("      )SI\nLOOP["), std::string::npos) << out;
      EXPECT_NE(out.find("      V\n1 2 3 4 5\n"), std::string::npos) << out;
      EXPECT_NE(out.find("      A\nouter\n"), std::string::npos) << out;
      EXPECT_NE(out.find("⎕NC 'R'\n0 0 0\n"), std::string::npos) << out;
      // The read, resumed, is answered, and the construct around it ends
      // as it would have: the line after it runs.
      if (work.cue == std::string("⎕:")) {
        const std::string resumed = task.Run({"→⎕LC", "42", ")SI", "AFTER"});
        EXPECT_NE(resumed.find("      )SI\n      AFTER\n1\n"), std::string::npos) << resumed;
      }
    }
  }
}

// ⎕ERX traps errors and interrupts in the function that set it: the
// ending's passes by it, and the trap's line never runs.
TEST(EndingPastTraps, AnErrorTrapLineNeverRunsAtAnEnding) {
  test::LineTask task(1 << 20, false);
  task.Run({"∇ERXF;V", "X←⎕ERX 6", "V←⍳5", "⎕←'loop','ing'", ":While 1", ":EndWhile",
            "TRAPPED←1", "∇"});
  task.EndWhenOutputHas("looping");
  const std::string out = task.Run({"ERXF", ")SI", "V", "⎕NC 'TRAPPED'"});
  EXPECT_NE(out.find("      )SI\nERXF["), std::string::npos) << out;
  EXPECT_NE(out.find("      V\n1 2 3 4 5\n"), std::string::npos) << out;
  EXPECT_NE(out.find("'TRAPPED'\n0\n"), std::string::npos) << out;
}

// A locked function never stops: the ending's INTERRUPT leaves it for its
// caller, which stops at its call, still past the caller's ⎕EA.
TEST(EndingPastTraps, ALockedFunctionIsLeftForItsCaller) {
  test::LineTask task(1 << 20, false);
  task.Run({"∇LOOP;V", "V←⍳5", "⎕←'loop','ing'", ":While 1", ":EndWhile", "⍫",
            "∇OUTER;A", "A←'outer'", "R←'AFTERALT←1' ⎕EA 'LOOP'", "AFTER←1", "∇"});
  task.EndWhenOutputHas("looping");
  const std::string out = task.Run({"OUTER", ")SI", "A", "(⎕NC 'AFTER'),(⎕NC 'AFTERALT'),⎕NC 'R'"});
  EXPECT_NE(out.find("      )SI\nOUTER[2] *"), std::string::npos) << out;
  EXPECT_NE(out.find("      A\nouter\n"), std::string::npos) << out;
  EXPECT_NE(out.find("⎕NC 'R'\n0 0 0\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace zelk
