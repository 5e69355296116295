// A function that waits for the user (stopped, suspended after an error or
// an attention, left at an ending under ⍎, ⎕EA or ⎕EC, asking for evaluated
// input) keeps its level's state in the workspace header while the user
// types lines at it.  A typed line is no line of the function: it runs at
// the function's place (its names, ⎕LC), under no trap of the function's,
// and hands no error to a caller; the function has all of its state again
// once it goes on.
//
// Every field a level keeps (what a state-indicator frame saves of it, each
// execution flag, each trap flag) has a row here saying what a typed line
// makes of it, read from the headers that define them: a new field fails
// the test until it has a row.  The rows whose field would reach the typed
// line name the probes that show it does not, and every probe runs at every
// kind of waiting level.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/workspace_images.h"

namespace zelk {
namespace {

// The constants of one namespace of a header, by name.
std::set<std::string> NamesIn(const std::string& header, const std::string& space) {
  std::ifstream in(std::string(ZELK_TESTS_DIR) + "/../src/interpreter/engine/" + header);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  const size_t open = all.find("namespace " + space + " {");
  const size_t close = all.find("}  // namespace " + space, open);
  EXPECT_NE(open, std::string::npos) << header << " " << space;
  EXPECT_NE(close, std::string::npos) << header << " " << space;
  std::set<std::string> names;
  if (open == std::string::npos || close == std::string::npos) return names;
  const std::string body = all.substr(open, close - open);
  const std::regex constant(R"(constexpr\s+\w+\s+(k\w+)\s*=)");
  for (std::sregex_iterator it(body.begin(), body.end(), constant), end; it != end; ++it)
    names.insert((*it)[1]);
  return names;
}

// What a line typed at a waiting level makes of a field of that level.
enum class Typed {
  kNotPerLevel,  // not the level's state at all: a layout constant, or a flag of the task
  kPlace,        // the typed line runs at the function's place, with it
  kOwn,          // the typed line's own, as any line's: the function keeps its own in the frame or past its line
  kNotTyped,     // governs the function's own lines only: a typed line runs without it (the probes)
};

struct FieldRow {
  const char* space;  // siframe, exec or trapflag
  const char* name;
  Typed typed;
  const char* probes;  // for kNotTyped: the probes that show it
};

const FieldRow kFields[] = {
    // What a frame saves of the level that opens a new one.
    {"siframe", "kEntryCount", Typed::kNotPerLevel, ""},
    {"siframe", "kErrorMessage", Typed::kOwn, ""},  // errors of typed lines are theirs (⎕EM, ⎕ET)
    {"siframe", "kErrorClass", Typed::kOwn, ""},
    {"siframe", "kErrorSubcode", Typed::kOwn, ""},
    {"siframe", "kTabStops", Typed::kPlace, ""},  // localised ⎕HT: the function's names
    {"siframe", "kTolerance", Typed::kPlace, ""},
    {"siframe", "kBinding", Typed::kPlace, ""},
    {"siframe", "kSymbol", Typed::kPlace, ""},
    {"siframe", "kExecFlags", Typed::kNotTyped, "execute call error stop trace lexical"},
    {"siframe", "kLine", Typed::kOwn, ""},
    {"siframe", "kRegister", Typed::kOwn, ""},
    {"siframe", "kStackPointer", Typed::kOwn, ""},
    {"siframe", "kLineNumber", Typed::kPlace, ""},
    {"siframe", "kErrorTokenCount", Typed::kOwn, ""},
    {"siframe", "kTokenCounter", Typed::kOwn, ""},
    {"siframe", "kReadPosition", Typed::kOwn, ""},  // with output flag 0x08, a traced line's header
    {"siframe", "kLevelKind", Typed::kPlace, ""},
    {"siframe", "kErrorTrap", Typed::kNotTyped, "execute call error lexical road-trap"},
    {"siframe", "kBodyBytes", Typed::kNotPerLevel, ""},
    {"siframe", "kNotSaved", Typed::kNotPerLevel, ""},
    {"siframe", "kReadPositionFlag", Typed::kNotPerLevel, ""},
    // The execution flags.
    {"exec", "kFullPrecision", Typed::kOwn, ""},
    {"exec", "kLineExecuting", Typed::kOwn, ""},
    {"exec", "kDefinitionMode", Typed::kNotPerLevel, ""},  // the session's, kept on a pop
    {"exec", "kErrorsToCaller", Typed::kNotTyped, "call error stop"},
    {"exec", "kMessageShown", Typed::kOwn, ""},
    {"exec", "kLineStarted", Typed::kOwn, ""},
    {"exec", "kImmediate", Typed::kPlace, ""},  // what makes the line a typed one
    {"exec", "kAttentionPending", Typed::kNotPerLevel, ""},  // the task's, kept on a pop
    {"exec", "kQuiet", Typed::kOwn, ""},
    {"exec", "kCaptureOverflow", Typed::kOwn, ""},
    {"exec", "kFormattingCapture", Typed::kOwn, ""},
    {"exec", "kExecuteInProgress", Typed::kPlace, ""},
    {"exec", "kNestedInput", Typed::kPlace, ""},
    // The trap flags, the top byte of the trap word.
    {"trapflag", "kAlternate", Typed::kNotTyped, "execute error"},
    {"trapflag", "kControlled", Typed::kNotTyped, "execute error"},
};

TEST(WaitingLevelFields, EveryFieldOfALevelHasARow) {
  const std::pair<const char*, const char*> spaces[] = {
      {"state_indicator.h", "siframe"}, {"header.h", "exec"}, {"header.h", "trapflag"}};
  for (const auto& [header, space] : spaces) {
    std::set<std::string> rows;
    for (const FieldRow& row : kFields)
      if (std::string(row.space) == space) rows.insert(row.name);
    const std::set<std::string> defined = NamesIn(header, space);
    for (const std::string& name : defined)
      EXPECT_TRUE(rows.count(name)) << space << "::" << name
                                    << " needs a row: what does a line typed at a waiting level make of it?";
    for (const std::string& name : rows) EXPECT_TRUE(defined.count(name)) << space << "::" << name << " is gone";
  }
}

// A kind of waiting level: the lines that define its functions (besides
// DIV and S below), the line that leaves it waiting, the top of )SI then,
// and the lines that let it go on with what they must show.
struct Kind {
  const char* name;
  std::vector<std::string> functions;
  std::string run;
  std::string waitingTop;  // the first line )SI shows while it waits
  bool evaluatedInput;     // typed lines answer ⎕ (→ there ends the levels beneath too)
  std::vector<std::string> resume;
  std::vector<std::string> resumed;  // what the resumed level shows, in order
  enum class Wait { kLine, kEnding, kTwoAttentions } wait = Wait::kLine;
};

// The loop an ending or two attentions stop: it goes on once GO is set,
// then meets an error of its own.
const std::vector<std::string> kLoop = {"∇LOOP", "⎕←'loop','ing'", ":While 0=⎕NC 'GO'", ":EndWhile",
                                        "÷0", "∇"};

const Kind kKinds[] = {
    {"stopped before a line",
     {"∇R←T", "X←⎕ERX 5", "R←1", "R←÷0", "→0", "R←'TRAPPED'", "∇", "3 ⎕STOP 'T'"},
     "T",
     "T[3] *",
     false,
     {"→⎕LC"},
     {"TRAPPED"}},
    {"suspended at an error its trap names no line for",
     {"∇R←T", "X←⎕ERX 99", "R←÷0", "R←DIV 1 2 3", "∇"},
     "T",
     "T[2] *",
     false,
     {"→3"},
     // The function called under its trap leaves its error to it.
     {"DOMAIN ERROR\nT[3] R←DIV 1 2 3"}},
    {"suspended by two attentions past its trap",
     {"∇R←T", "X←⎕ERX 4", "LOOP", "→0", "R←'TRAPPED'", "∇", kLoop[0], kLoop[1], kLoop[2], kLoop[3],
      kLoop[4], kLoop[5]},
     "T",
     // LOOP, called under the trap, is left for T, where the INTERRUPT stops.
     "T[2] *",
     false,
     {"GO←1", "→⎕LC"},
     // LOOP, called under T's trap, leaves its error to T, whose trap takes it.
     {"TRAPPED"},
     Kind::Wait::kTwoAttentions},
    {"pendent under ⍎ with a trap, stopped at an ending",
     {"∇R←OUTER", "X←⎕ERX 4", "R←⍎'LOOP'", "→0", "R←'TRAPPED'", "∇", kLoop[0], kLoop[1], kLoop[2],
      kLoop[3], kLoop[4], kLoop[5]},
     "OUTER",
     "LOOP[",
     false,
     {"GO←1", "→⎕LC"},
     {"TRAPPED"},
     Kind::Wait::kEnding},
    {"pendent under ⎕EA, stopped at an ending",
     {"∇R←OUTER", "R←'''ALTERNATE''' ⎕EA 'LOOP'", "∇", kLoop[0], kLoop[1], kLoop[2], kLoop[3],
      kLoop[4], kLoop[5]},
     "OUTER",
     "LOOP[",
     false,
     {"GO←1", "→⎕LC"},
     {"ALTERNATE"},
     Kind::Wait::kEnding},
    {"pendent under ⎕EC, stopped at an ending",
     {"∇R←OUTER", "R←1↑⎕EC 'LOOP'", "∇", kLoop[0], kLoop[1], kLoop[2], kLoop[3], kLoop[4], kLoop[5]},
     "OUTER",
     "LOOP[",
     false,
     {"GO←1", "→⎕LC"},
     {"\n0\n"},
     Kind::Wait::kEnding},
    {"asking for evaluated input",
     {"∇R←T", "X←⎕ERX 5", "R←⎕", "R←÷R", "→0", "R←'TRAPPED'", "∇"},
     "T",
     "",
     true,
     {"0"},
     {"TRAPPED"}},
};

// Typed at the waiting level; what it must show, in order, and not show.
// A line that makes a value ends in a branch to nothing: at evaluated input
// the value would answer the ⎕.
struct Probe {
  const char* name;
  std::vector<std::string> lines;
  std::vector<std::string> shown;
  std::vector<std::string> notShown;
  bool leavesAFunctionWaiting;  // → is typed after it, except at evaluated input
};

const Probe kProbes[] = {
    {"execute",
     {"⍎'÷0'", "⎕←'''EAALT''' ⎕EA '÷0' ⋄ →⍬", "⎕←1↑⎕EC '÷0' ⋄ →⍬"},
     {"⍎ DOMAIN ERROR\n      ÷0\n      ∧\n", "\nEAALT\n", "\n0\n"},
     {"TRAPPED", "ALTERNATE"},
     false},
    // A trap set inside the typed road (execute, ⎕EA, ⎕EC, nested) is the
    // typed line's, as at the session level: it takes no error into line 2
    // of the waiting function, which neither goes on nor ends.
    {"road-trap",
     {"⍎'X←⎕ERX 2 ⋄ ÷0'", "⍎'⍎''X←⎕ERX 2 ⋄ ÷0'''", "⎕←'''EAALT''' ⎕EA 'X←⎕ERX 2 ⋄ ÷0' ⋄ →⍬",
      "⎕←1↑⎕EC 'X←⎕ERX 2 ⋄ ÷0' ⋄ →⍬", "⎕←'''EAALT2''' ⎕EA '⍎''X←⎕ERX 2 ⋄ ÷0''' ⋄ →⍬",
      "⍎'X←⎕ERX 2 ⋄ DIV 1 2 3'"},
     {"⍎ DOMAIN ERROR\n      X←⎕ERX 2 ⋄ ÷0\n", "⍎ DOMAIN ERROR\n      X←⎕ERX 2 ⋄ ÷0\n", "\nEAALT\n",
      "\n0\n", "\nEAALT2\n", "⍎ DOMAIN ERROR\n      X←⎕ERX 2 ⋄ DIV 1 2 3\n"},
     {"TRAPPED", "ALTERNATE", "LENGTH ERROR"},
     false},
    {"call", {"DIV 1 2 3"}, {"LENGTH ERROR\nDIV[1] R←1 2+X\n"}, {"TRAPPED", "ALTERNATE"}, true},
    {"error", {"÷0"}, {"DOMAIN ERROR\n      ÷0\n      ∧\n"}, {"TRAPPED", "ALTERNATE"}, false},
    {"lexical", {"X ∇"}, {"DEFN ERROR\n"}, {"TRAPPED", "ALTERNATE"}, false},
    {"stop", {"S"}, {"      S\nS[2]"}, {"TRAPPED", "ALTERNATE", "ENDED"}, true},
    {"trace",
     {"⎕←1 ⎕TRACE 'TR' ⋄ →⍬", "TR ⋄ →⍬", "⎕←0 ⎕TRACE 'TR' ⋄ →⍬"},
     {"TR[1] 1\n"},
     {"TRAPPED", "ALTERNATE"},
     false},
};

const std::vector<std::string> kCalled = {"∇R←DIV X", "R←1 2+X",    "∇",           "∇R←S",
                                          "R←1",      "R←'ENDED'",  "∇",           "2 ⎕STOP 'S'",
                                          "∇R←TR",    "R←1",        "∇"};

// Starts a task and leaves the kind's level waiting.
std::unique_ptr<test::LineTask> Waiting(const Kind& kind) {
  auto task = std::make_unique<test::LineTask>(1 << 20, false);
  std::vector<std::string> lines = kCalled;
  lines.insert(lines.end(), kind.functions.begin(), kind.functions.end());
  task->Run(lines);
  if (kind.wait == Kind::Wait::kEnding) task->EndWhenOutputHas("looping");
  if (kind.wait == Kind::Wait::kTwoAttentions) task->AttentionsWhenOutputHas("looping", 2);
  task->Run({kind.run});
  return task;
}

// The first line )SI shows.
std::string SiTop(test::LineTask& task) {
  const std::string shown = task.Run({")SI"});
  const size_t first = shown.find('\n') + 1;
  return shown.substr(first, shown.find('\n', first) - first);
}

TEST(WaitingLevelFields, TypedLinesRunUnderNoneOfTheWaitingFunctionsTrapsAndItGetsThemBack) {
  // Every probe a row names is one of the probes.
  for (const FieldRow& row : kFields) {
    if (row.typed != Typed::kNotTyped) continue;
    std::istringstream names(row.probes);
    std::string name;
    int count = 0;
    for (; names >> name; ++count) {
      bool known = false;
      for (const Probe& p : kProbes) known = known || name == p.name;
      EXPECT_TRUE(known) << row.name << ": no probe " << name;
    }
    EXPECT_GT(count, 0) << row.name << " reaches typed lines unless a probe shows it does not";
  }
  for (const Kind& kind : kKinds) {
    for (const Probe& probe : kProbes) {
      SCOPED_TRACE(std::string(kind.name) + ", probe " + probe.name);
      auto task = Waiting(kind);
      const std::string top = SiTop(*task);
      if (!kind.evaluatedInput) ASSERT_EQ(top.rfind(kind.waitingTop, 0), 0u) << top;
      const std::string shown = task->Run(probe.lines);
      size_t at = 0;
      for (const std::string& s : probe.shown) {
        const size_t found = shown.find(s, at);
        EXPECT_NE(found, std::string::npos) << "missing:\n" << s << "\nin:\n" << shown;
        if (found != std::string::npos) at = found + s.size();
      }
      for (const std::string& s : probe.notShown) EXPECT_EQ(shown.find(s), std::string::npos) << shown;
      if (probe.leavesAFunctionWaiting) {
        // The function the typed line called waits on its own level.
        EXPECT_NE(SiTop(*task).find('['), std::string::npos);
        // → at evaluated input ends the levels beneath too: no going on.
        if (kind.evaluatedInput) continue;
        task->Run({"→"});
      }
      // The typed lines left the function where it waited, with its state.
      EXPECT_EQ(SiTop(*task), top);
      const std::string resumed = task->Run(kind.resume);
      at = 0;
      for (const std::string& s : kind.resumed) {
        const size_t found = resumed.find(s, at);
        EXPECT_NE(found, std::string::npos) << "resumed, missing:\n" << s << "\nin:\n" << resumed;
        if (found != std::string::npos) at = found + s.size();
      }
    }
  }
}

}  // namespace
}  // namespace zelk
