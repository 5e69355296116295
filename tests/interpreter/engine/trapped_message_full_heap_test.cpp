// A trapped error on a heap too full for its whole message keeps at least
// its name, the message's first line, for the trap line to read in ⎕EM,
// wherever the heap is filled: a ⎕EM of nothing would leave the program
// unable to tell what happened.  No filling makes the trap go round for
// ever.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_session.h"

namespace zelk {
namespace {

// The workspace of a session started with -wssize 100.
constexpr size_t kWorkspaceBytes = 100 << 10;

std::string RunFilled(int left, const std::string& trap) {
  test::ScriptedSession s;
  // A trap that went round for ever ends here, and fails the test.
  s.pollLimit = 200'000;
  const std::vector<std::string> typed = {
      "⎕FX 'R←T;X' 'X←⎕ERX 4' '" + trap + "' '→0' 'R←⎕EM ⋄ E←⎕ET'",
      "P←(⎕WA-" + std::to_string(left) + ")⍴'x' ⋄ Z←T", "⎕EX 'P'", "E", "Z", "'after'"};
  for (const std::string& line : typed) s.lines.push_back(Utf8LineToInternal(line));
  Workspace ws(kWorkspaceBytes, InterpreterVocabulary());
  ws.services = &s;
  s.ws = &ws;
  RunInterpreterTask(ws, TaskStartSettings{});
  return test::TranscriptOf(s.output);
}

TEST(TrappedMessageFullHeap, TheTrapLineReadsTheErrorsNameAtEveryFilling) {
  struct Case {
    const char* trap;  // the line that meets the error
    const char* et;    // ⎕ET of the error, which the trap line keeps in E
    const char* name;  // its name, which ⎕EM shows
  };
  const Case cases[] = {
      {"R←÷0", "5 4", "DOMAIN ERROR"},
      {"R←1 2+1 2 3", "5 3", "LENGTH ERROR"},
  };
  for (const Case& c : cases) {
    int named = 0;
    for (int left = 380; left <= 640; left += 2) {
      SCOPED_TRACE(std::string(c.trap) + ", all but " + std::to_string(left) + " bytes filled");
      const std::string shown = RunFilled(left, c.trap);
      ASSERT_NE(shown.find("      'after'\nafter\n"), std::string::npos) << shown;
      // The trap line read ⎕EM after the error (not after a WS FULL it met
      // itself, reading a message as long as that): ⎕EM names the error.
      if (shown.find(std::string("      E\n") + c.et + "\n") == std::string::npos) continue;
      ++named;
      const size_t z = shown.find("      Z\n");
      EXPECT_NE(shown.find(c.name, z), std::string::npos) << shown.substr(z);
    }
    // Most fillings leave the trap line room for ⎕EM.
    EXPECT_GT(named, 60) << c.trap;
  }
}

}  // namespace
}  // namespace zelk
