// Statements that build frames, results or messages as they go (execute
// and its controlled and alternate forms, a trap line, fixing a function,
// operators calling defined functions, recursion, component reads, copies,
// formatting, selective assignment) run in a small workspace filled a word
// at a time, from full down to where they have room to finish.  At every
// filling the statement either finishes or fails with an error, and the
// workspace stays whole (the heap check runs after every statement): the
// value set before it is still there, and the session is back at its
// prompt, not in a definition, an input level or a cleared workspace.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/files/host_files.h"
#include "interpreter/commands/workspace_task.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/workspace_check.h"
#include "interpreter/files/component_task.h"
#include "support/temporary_folder.h"
#include "support/workspace_images.h"

namespace zelk::test {
namespace {

// The workspace: small, so that a filling line is short and a step of the
// statement is a large part of the room.
constexpr size_t kWorkspaceBytes = 64 << 10;

struct Shape {
  const char* name;
  std::vector<std::string> setup;  // run once, with room
  std::string statement;  // lines typed in turn, parted by line ends
  // An expression that is 1 when the statement ran to its end (tried with
  // room again); "" for a statement that never finishes.
  std::string finished;
  std::vector<std::string> reset = {};  // run with room before each filling
  // For a statement that never finishes: the fillings tried, in words,
  // enough for every step of its cycle to meet the end of the room.
  int words = 0;
};

const char* const kDyadic = "⎕FX 'R←A G B' 'R←A+B'";
const char* const kRecursion = "⎕FX 'R←REC N' 'R←N' '→(N=0)/0' 'R←REC N-1'";
const char* const kExecutedRecursion = "⎕FX 'R←RE N' 'R←N' '→(N=0)/0' 'R←⍎''RE N-1'''";

const std::vector<Shape> kShapes = {
    {"execute", {}, "Z←⍎'2+2'", "Z≡4"},
    {"execute of an assignment", {}, "⍎'Z←2+2'", "Z≡4"},
    {"execute of statements", {}, "Z←⍎'A←1 ⋄ A+1'", "Z≡2"},
    {"execute in a function", {"⎕FX 'R←EX' 'R←⍎''2+2'''"}, "Z←EX", "Z≡4"},
    {"execute of a failing text", {}, "Z←⍎'÷0'", "", {}, 150},
    {"execute-controlled", {}, "Z←⎕EC '2+2'", "Z≡1(0 0)4"},
    {"execute-controlled of an error", {}, "Z←⎕EC '÷0'", "(↑Z)=0"},
    {"execute-controlled in a function", {"⎕FX 'R←EC' 'R←⎕EC ''2+2'''"}, "Z←EC", "Z≡1(0 0)4"},
    {"execute of execute-controlled", {}, "Z←⍎'⎕EC ''2+2'''", "Z≡1(0 0)4"},
    {"execute-alternate", {}, "Z←'0' ⎕EA '2+2'", "Z≡4"},
    {"execute-alternate taking the alternate", {}, "Z←'5' ⎕EA '÷0'", "Z≡5"},
    {"execute-alternate reading the message", {}, "Z←'⎕ERM' ⎕EA '÷0'", "(⍴Z)≡,29"},
    {"trap line",
     {"⎕FX 'R←TRAPPED;X' 'X←⎕ERX 4' 'R←⍳5' '→0' 'R←0'"},
     "Z←TRAPPED",
     "Z≡⍳5"},
    {"fix", {}, "Z←⎕FX 'R←Q' 'R←1'", "1≡Q", {"⎕EX 'Q'"}},
    {"fix by execute", {}, "Z←⍎'⎕FX ''R←Q'' ''R←1'''", "1≡Q", {"⎕EX 'Q'"}},
    {"fix by execute-controlled", {}, "Z←⎕EC '⎕FX ''R←Q'' ''R←1'''", "1≡Q", {"⎕EX 'Q'"}},
    {"fix in a function", {"⎕FX 'R←FIX' 'R←⎕FX ''R←Q'' ''R←1'''"}, "Z←FIX", "1≡Q", {"⎕EX 'Q'"}},
    // Evaluated input asks again after an error, until a branch escapes.
    {"fix by evaluated input", {}, "Z←⎕\n⎕FX 'R←Q' 'R←1'\n→", "1≡Q", {"⎕EX 'Q'"}},
    {"fix replacing a function", {}, "Z←⎕FX 'R←Q' 'R←1'", "1≡Q", {"⎕FX 'R←Q' 'R←2'"}},
    {"fix by execute replacing a function",
     {},
     "Z←⍎'⎕FX ''R←Q'' ''R←1'''",
     "1≡Q",
     {"⎕FX 'R←Q' 'R←2'"}},
    {"fix by execute-controlled replacing a function",
     {},
     "Z←⎕EC '⎕FX ''R←Q'' ''R←1'''",
     "1≡Q",
     {"⎕FX 'R←Q' 'R←2'"}},
    {"transfer form replacing a variable", {}, "Z←1 ⎕TF 'FQ 2 2 3 R←QR←1'", "1≡Q", {"Q←5"}},
    {"each with a defined function", {kDyadic}, "Z←1 2 G¨3 4", "Z≡4 6"},
    {"each with a defined monadic function", {"⎕FX 'R←H B' 'R←-B'"}, "Z←H¨1 2 3", "Z≡-1 2 3"},
    {"defined operator", {"⎕FX 'R←A(F DOP)B' 'R←A F B'"}, "Z←1 2(+DOP)3 4", "Z≡4 6"},
    {"reduce with a defined function", {kDyadic}, "Z←G/1 2 3 4", "Z≡10"},
    {"scan with a defined function", {kDyadic}, "Z←G\\1 2 3", "Z≡1 3 6"},
    {"outer product with a defined function", {kDyadic}, "Z←1 2∘.G 3 4", "Z≡2 2⍴4 5 5 6"},
    {"inner product with a defined function", {kDyadic}, "Z←1 2 G.×3 4", "Z≡11"},
    {"recursion", {kRecursion}, "Z←REC 4", "Z≡0"},
    {"recursion through execute", {kExecutedRecursion}, "Z←RE 2", "Z≡0"},
    {"recursion without end", {kRecursion}, "Z←REC 1E6", "", {}, 200},
    {"recursion through execute without end", {kExecutedRecursion}, "Z←RE 1E6", "", {}, 400},
    {"loop of quick statements",
     {"⎕FX 'R←LOOP N;I' 'I←0' 'L:I←I+1' '→(I<N)/L' 'R←I'"},
     "Z←LOOP 5",
     "Z≡5"},
    {"component read", {"'sweep' ⎕FCREATE 1", "(⍳50) ⎕FAPPEND 1"}, "Z←⎕FREAD 1 1", "Z≡⍳50"},
    {"copy",
     {"V←⍳20", "⎕FX 'R←F' 'R←1'", ")SAVE SRC", ")ERASE V F"},
     ")COPY SRC V F",
     "(V≡⍳20)∧1≡F",
     {")ERASE V F"}},
    {"copy by execute",
     {"V←⍳20", "⎕FX 'R←F' 'R←1'", ")SAVE SRC", ")ERASE V F"},
     "⍎')COPY SRC V F'",
     "(V≡⍳20)∧1≡F",
     {")ERASE V F"}},
    {"format", {}, "Z←⍕⍳20", "Z≡⍕⍳20"},
    {"format by specification", {}, "Z←'I3' ⎕FMT ⍳20", "Z≡'I3' ⎕FMT ⍳20"},
    {"transfer form of a function", {kDyadic}, "Z←1 ⎕TF 'G'", "Z≡1 ⎕TF 'G'"},
    {"transfer form of a system variable",
     {"⎕LX←200⍴'a'"},
     "Z←2 ⎕TF '⎕LX'",
     "Z≡2 ⎕TF '⎕LX'"},
    {"canonical representation", {kDyadic}, "Z←⎕CR 'G'", "Z≡⎕CR 'G'"},
    {"execute of each", {}, "Z←⍎¨'1+1' '2+2'", "Z≡2 4"},
    {"evaluated input", {}, "Z←⎕\n2+2\n→", "Z≡4"},
    {"fix input", {}, "Z←⎕FI '1 2.5 x 1E3'", "Z≡1 2.5 0 1000"},
    {"fix input by evaluated input", {}, "Z←⎕\n⎕FI '1 2.5 x 1E3'\n→", "Z≡1 2.5 0 1000"},
    {"multiple assignment", {}, "(A Z)←1 2", "Z≡2"},
    {"string search", {}, "Z←⎕SS 'abcabc' 'b' 'xy'", "Z≡'axycaxyc'"},
    {"display of a value", {}, "⍳20 ⋄ Z←1", "Z≡1"},
    {"an error", {}, "÷0", "", {}, 100},
    {"signalled error in a function",
     {"⎕FX 'R←SIG' '⎕ES ''OWN'''"},
     "Z←'1' ⎕EA 'SIG'",
     "Z≡1"},
    {"signalled error under execute-controlled", {}, "Z←⎕EC '⎕ES ''OWN'''", "(↑Z)=0"},
    {"control structures",
     {"⎕FX 'R←CTL;I' 'R←0' ':For I :In ⍳5' ':If I>2' 'R←R+I' ':EndIf' ':EndFor'"},
     "Z←CTL",
     "Z≡12"},
    {"character input", {}, "Z←⍞\nabc", "Z≡'abc'"},
    {"indexed assignment", {"V←⍳10"}, "V[2 3]←9", "V≡1 9 9,3↓⍳10", {"V←⍳10"}},
    {"selective assignment", {"V←⍳10"}, "(2↑V)←9 9", "V≡9 9,2↓⍳10", {"V←⍳10"}},
    {"selective assignment in a function",
     {"V←⍳10", "⎕FX 'SEL' '(2↑V)←9 9'"},
     "SEL",
     "V≡9 9,2↓⍳10",
     {"V←⍳10"}},
};

// A task whose workspace files and component files lie in a folder of the
// test's.
struct SweepTask {
  TemporaryFolder folder;
  LineTask task;
  explicit SweepTask(bool heapCheck) : task(kWorkspaceBytes, heapCheck) {
    const std::string where = folder.path();
    const LibraryFoldersSource folders = [where] {
      LibraryFolders f;
      f.defaultFolder = f.homeFolder = f.library10 = where;
      return f;
    };
    InstallWorkspaceFiles(task.ws(), folders);
    InstallComponentFiles(task.ws(), [folders](TaskServices& services) {
      return std::make_unique<PosixHostFiles>(&services, HostFileTiming{2, 1, 1}, folders);
    });
  }
};

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

// The largest filling (characters) that fits after the setup.
int64_t LargestFilling(LineTask& task) {
  int64_t n = std::stoll(task.Run({"⎕WA"}).substr(std::string("      ⎕WA\n").size()));
  while (n > 0 && task.Run({"P←" + std::to_string(n) + "⍴'x'"}).find("WS FULL") != std::string::npos)
    n -= 4;
  task.Run({")ERASE P"});
  return n;
}

struct SweepCounts {
  int fillings = 0;
  int finished = 0;
};

// Runs the shape at every filling from the largest down, until it has
// finished at a few fillings in a row (or for its fixed number of words).
// Stops at the first filling that does not leave the workspace whole.
SweepCounts Sweep(const Shape& shape, bool heapCheck) {
  SweepTask sweep(heapCheck);
  LineTask& task = sweep.task;
  task.Run({"CANARY←42"});
  task.Run(shape.setup);
  task.Run(shape.reset);
  const std::string check = "'0' ⎕EA " + Quoted(shape.finished.empty() ? "0" : shape.finished);
  const std::string asked = "      CANARY\n42\n      " + check + "\n";
  constexpr int kFinishedInARow = 3;
  constexpr int kMostWords = 3000;
  const int64_t largest = LargestFilling(task);
  const int words = shape.words != 0 ? shape.words : kMostWords;
  SweepCounts counts;
  int inARow = 0;
  for (int64_t n = largest; n > 0 && counts.fillings < words && inARow < kFinishedInARow; n -= 4) {
    std::vector<std::string> lines = {"⎕EX 'Z'"};
    lines.insert(lines.end(), shape.reset.begin(), shape.reset.end());
    lines.push_back("P←" + std::to_string(n) + "⍴'x'");
    for (size_t from = 0, to = 0; to != std::string::npos; from = to + 1) {
      to = shape.statement.find('\n', from);
      lines.push_back(shape.statement.substr(from, to - from));
    }
    lines.insert(lines.end(), {")ERASE P", ")RESET", "CANARY", check});
    const std::string shown = task.Run(lines);
    // A filling the reset left no room for is no filling.
    if (shown.find("⍴'x'\nWS FULL\n") != std::string::npos) continue;
    ++counts.fillings;
    const std::string where = std::string(shape.name) + ", " + std::to_string(n) +
                              " characters of filling\n" + shown;
    const Workspace& ws = task.ws();
    // The heap check runs after every statement; without it the workspace
    // is checked once the filling's lines ran.
    const bool whole = heapCheck || CheckWorkspaceIntegrity(ws).passed();
    const bool atPrompt =
        !(ws.u16(hdr::kExecFlags) & (exec::kDefinitionMode | exec::kNestedInput | exec::kExecuteInProgress)) &&
        !FunctionFramesExist(ws);
    // The answer, then the prompt for a line that does not come.
    const size_t end = shown.rfind(asked);
    const std::string answer = end != std::string::npos ? shown.substr(end + asked.size()) : "";
    const bool answered = answer == "1\n      " || answer == "0\n      ";
    if (task.Cleared() || !whole || !atPrompt || !answered) {
      ADD_FAILURE() << "the workspace or the session was not left whole: " << where;
      return counts;
    }
    const bool finished = answer[0] == '1';
    counts.finished += finished;
    inARow = finished ? inARow + 1 : 0;
  }
  return counts;
}

// With the heap check, and without it, where no compaction comes at every
// allocation and the room runs out at other steps.
TEST(FullHeapStatements, EveryFillingLeavesTheWorkspaceWholeAndTheSessionAtItsPrompt) {
  for (const bool heapCheck : {true, false}) {
    SCOPED_TRACE(heapCheck ? "with the heap check" : "without the heap check");
    for (const Shape& shape : kShapes) {
      const SweepCounts counts = Sweep(shape, heapCheck);
      // A statement that can finish did so once it had room; one that never
      // finishes ran its fillings.
      if (!shape.finished.empty())
        EXPECT_GT(counts.finished, 0) << shape.name << ": never finished in " << counts.fillings;
      else
        EXPECT_EQ(counts.fillings, shape.words) << shape.name;
    }
  }
}

}  // namespace
}  // namespace zelk::test
