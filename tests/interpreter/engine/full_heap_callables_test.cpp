// Every kind of thing that can be called (a primitive, a derived function,
// defined functions, defined operators with function and array operands, an
// operator of a function derived from a defined operator, the operators that
// call a defined function for each item), called by every road into it
// (typed, from a function, ⍎, ⎕EC, ⎕EA, under a ⎕ERX trap, as evaluated
// input, ⍎ inside ⎕EC and ⎕EC inside ⍎), in a small workspace filled to
// every word from where the call meets WS FULL at its first step to where it
// has room to finish.  At each filling the call runs twice in a row, the
// second time on whatever the first left behind, with the heap check after
// every statement: the workspace stays whole, the marker variable keeps its
// value, and the session is back at its prompt.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "support/sanitized_build.h"
#include "support/workspace_images.h"

// A namespace of its own: a unity build compiles this file with the other
// full-heap sweep, whose file-local names are the same.
namespace zelk::test::full_heap_callables {
namespace {

// Small, so that a filling line is short and every step of a call is a
// large part of the room.
constexpr size_t kWorkspaceBytes = 64 << 10;

// The fillings go a word apart; the sanitized build, which runs every line
// many times slower and looks for what the heap check cannot see, takes
// every second word.
constexpr int64_t kFillingStep = test::kSanitizedBuild ? 8 : 4;

// The functions and operators the callables use.
const std::vector<std::string> kDefinitions = {
    "⎕FX 'R←DF X' 'R←-X'",
    "⎕FX 'R←A DG B' 'R←A+B'",
    "⎕FX 'R←DL X;T' 'T←X' 'L1:R←-T' 'L2:→0'",
    "⎕FX 'R←NIL' 'R←7 8'",
    "⎕FX 'R←(F OPX) X' 'R←F X'",
    "⎕FX 'R←A(F OPM)B' 'R←A F B'",
    "⎕FX 'R←(A OPA) X' 'R←A+X'",
    "⎕FX 'R←A(F OPD G)B' 'R←A F G B'",
    "⎕FX 'R←(F OPR N) X' 'R←F X+N'",
    "⎕FX 'R←(F OPL) X;T' 'T←F X' 'L:R←T'",
};

struct Callable {
  const char* name;
  std::string call;   // an expression that calls it
  std::string value;  // what the call gives, as an expression
};

const std::vector<Callable> kCallables = {
    {"primitive", "-1 2 3", "¯1 ¯2 ¯3"},
    {"derived function", "+/1 2 3", "6"},
    {"defined function", "DF 1 2 3", "¯1 ¯2 ¯3"},
    {"dyadic defined function", "1 2 DG 3 4", "4 6"},
    {"defined function with locals and labels", "DL 1 2 3", "¯1 ¯2 ¯3"},
    {"niladic defined function", "NIL", "7 8"},
    {"monadic operator of a primitive", "-OPX 1 2 3", "¯1 ¯2 ¯3"},
    {"monadic operator of a defined function", "DF OPX 1 2 3", "¯1 ¯2 ¯3"},
    {"monadic operator of a derived function", "+/OPX 1 2 3", "6"},
    {"monadic operator called dyadically", "1 2 +OPM 3", "4 5"},
    {"monadic operator of an array", "(1 2 OPA) 3", "4 5"},
    {"monadic operator with locals and a label", "-OPL 1 2 3", "¯1 ¯2 ¯3"},
    {"dyadic operator of functions", "1 2 3 +OPD- 4", "¯3 ¯2 ¯1"},
    {"dyadic operator of a function and an array", "(-OPR 10) 1 2 3", "¯11 ¯12 ¯13"},
    {"operator of a function derived from a defined operator", "(-OPX)OPX 1 2 3", "¯1 ¯2 ¯3"},
    {"each of a function derived from a defined operator", "(-OPX)¨1 2 3", "¯1 ¯2 ¯3"},
    {"each of a defined function", "DF¨1 2 3", "¯1 ¯2 ¯3"},
    {"reduction by a defined function", "DG/1 2 3", "6"},
    {"outer product of a defined function", "1 2∘.DG 3 4", "2 2⍴4 5 5 6"},
    {"inner product of a defined function", "1 2 DG.×3 4", "11"},
};

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

struct Road {
  const char* name;
  // The lines that define what the road needs, for the call.
  std::function<std::vector<std::string>(const std::string&)> setup;
  // The lines that take the call's value into Z by this road.
  std::function<std::vector<std::string>(const std::string&)> statement;
  bool controlled;  // Z is ⎕EC's answer
};

// The test's name for a road.
void PrintTo(const Road& road, std::ostream* out) { *out << road.name; }

std::vector<std::string> None(const std::string&) { return {}; }

const std::vector<Road> kRoads = {
    {"typed", None, [](const std::string& e) { return std::vector<std::string>{"Z←" + e}; }, false},
    {"in a function",
     [](const std::string& e) {
       return std::vector<std::string>{"⎕FX " + Quoted("R←ROAD") + " " + Quoted("R←" + e)};
     },
     [](const std::string&) { return std::vector<std::string>{"Z←ROAD"}; }, false},
    {"execute", None,
     [](const std::string& e) { return std::vector<std::string>{"Z←⍎" + Quoted(e)}; }, false},
    {"execute-controlled", None,
     [](const std::string& e) { return std::vector<std::string>{"Z←⎕EC " + Quoted(e)}; }, true},
    {"execute-alternate", None,
     [](const std::string& e) { return std::vector<std::string>{"Z←'0' ⎕EA " + Quoted(e)}; },
     false},
    // The trap's line is shorter than the call's, so that it has room
    // wherever the call's line had.
    {"under a trap",
     [](const std::string& e) {
       return std::vector<std::string>{"⎕FX 'R←TRAP;X' 'X←⎕ERX 4' " + Quoted("R←" + e) +
                                       " '→0' 'R←0'"};
     },
     [](const std::string&) { return std::vector<std::string>{"Z←TRAP"}; }, false},
    // Evaluated input asks again after an error, until a branch escapes.
    {"evaluated input", None,
     [](const std::string& e) { return std::vector<std::string>{"Z←⎕", e, "→"}; }, false},
    {"execute inside execute-controlled", None,
     [](const std::string& e) {
       return std::vector<std::string>{"Z←⎕EC " + Quoted("⍎" + Quoted(e))};
     },
     true},
    {"execute-controlled inside execute", None,
     [](const std::string& e) {
       return std::vector<std::string>{"Z←⍎" + Quoted("⎕EC " + Quoted(e))};
     },
     true},
};

// The filling line: all the free space but `left` bytes.
std::string Filling(int64_t left) { return "P←(⎕WA-" + std::to_string(left) + ")⍴'x'"; }

// Runs the call by the road at every filling, a word more room each time,
// from the fullest workspace the filling line makes until the call has
// finished a few fillings in a row.  Each filling is made twice, relative to
// the free space of the moment, and the call runs after each.  Stops at the
// first filling that does not leave the workspace whole.
void Sweep(const Road& road, const Callable& callable) {
  LineTask task(kWorkspaceBytes, true);
  task.Run({"CANARY←42"});
  task.Run(kDefinitions);
  task.Run(road.setup(callable.call));
  const std::vector<std::string> statement = road.statement(callable.call);
  const std::string finished =
      road.controlled ? "Z≡1(0 0)(" + callable.value + ")" : "Z≡" + callable.value;
  const std::string check = "CANARY,'0' ⎕EA " + Quoted(finished);
  const std::string asked = "      " + check + "\n42 ";
  // The least room the filling line itself needs.
  int64_t left = 0;
  while (task.Run({Filling(left), ")ERASE P"}).find("WS FULL") != std::string::npos) left += 4;
  constexpr int kFinishedInARow = 3;
  constexpr int kMostFillings = 2000;
  int fillings = 0;
  for (int inARow = 0; inARow < kFinishedInARow && fillings < kMostFillings;
       left += kFillingStep) {
    // Z starts as 0, which no call gives.  A level left suspended may leave
    // no room for a line: the filling is erased by a command.
    std::vector<std::string> lines;
    for (const char* before : {"Z←0 ⋄ ", ""}) {
      lines.push_back(before + Filling(left));
      lines.insert(lines.end(), statement.begin(), statement.end());
      lines.push_back(")ERASE P");
    }
    // A level left on the state indicator stands at a line it reached: a
    // call that never began leaves none.
    lines.insert(lines.end(), {"0∊⎕LC", ")RESET", check});
    const std::string shown = task.Run(lines);
    const bool levelsBegun = shown.find("      0∊⎕LC\n0\n") != std::string::npos;
    ++fillings;
    const Workspace& ws = task.ws();
    const bool atPrompt =
        !(ws.u16(hdr::kExecFlags) &
          (exec::kDefinitionMode | exec::kNestedInput | exec::kExecuteInProgress)) &&
        !FunctionFramesExist(ws);
    // The answer, then the prompt for a line that does not come.
    const size_t end = shown.rfind(asked);
    const std::string answer = end != std::string::npos ? shown.substr(end + asked.size()) : "";
    const bool answered = answer == "1\n      " || answer == "0\n      ";
    if (task.Cleared() || !atPrompt || !answered || !levelsBegun) {
      ADD_FAILURE() << callable.name << " " << road.name << ", all the free space but " << left
                    << " bytes filled, twice: the workspace or the session was not left whole\n"
                    << shown;
      return;
    }
    inARow = answer[0] == '1' ? inARow + 1 : 0;
  }
  EXPECT_LT(fillings, kMostFillings) << callable.name << " " << road.name << ": never finished";
}

class FullHeapCallables : public testing::TestWithParam<Road> {};

TEST_P(FullHeapCallables, EveryFillingTwiceInARowLeavesTheWorkspaceWhole) {
  for (const Callable& callable : kCallables) Sweep(GetParam(), callable);
}

INSTANTIATE_TEST_SUITE_P(Roads, FullHeapCallables, testing::ValuesIn(kRoads),
                         [](const testing::TestParamInfo<Road>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c != 0; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

}  // namespace
}  // namespace zelk::test::full_heap_callables
