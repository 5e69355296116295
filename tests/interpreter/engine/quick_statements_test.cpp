// Statements run straight from their tokens answer as the parse does: each
// program runs twice, with quick statements and without, and the two
// sessions must show the same transcript and leave the same workspace (the
// header apart from the dispatch's scratch fields, the heap up to its top and
// the stack), whether the statements qualify, overflow, fail, branch or are
// interrupted.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "scripted_session.h"

namespace zelk {
namespace {

struct Run {
  test::ScriptedSession session;
  std::unique_ptr<Workspace> ws;
  std::string transcript;
};

// Runs the typed lines in a session of its own, with or without quick
// statements; attentions come at the chosen polls.
std::unique_ptr<Run> RunSession(const std::vector<std::string>& typed, bool quick,
                                std::vector<long> attentions = {}, bool heapCheck = false) {
  auto run = std::make_unique<Run>();
  for (const std::string& line : typed) run->session.lines.push_back(Utf8LineToInternal(line));
  run->session.attentionPolls = std::move(attentions);
  run->session.pressesWait = true;
  run->session.pollLimit = 20'000'000;
  // A clock that stands still: the functions' time stamps agree.
  run->session.clock = ClockReading{12 * 3600 * 1000};
  run->ws = std::make_unique<Workspace>(size_t(1) << 20, InterpreterVocabulary());
  run->ws->services = &run->session;
  run->ws->quickStatements = quick;
  run->ws->heapCheck = heapCheck;
  run->session.ws = run->ws.get();
  RunInterpreterTask(*run->ws, TaskStartSettings{});
  run->transcript = test::TranscriptOf(run->session.output);
  return run;
}

// Header fields the dispatch, the primitives and the formatting use as
// scratch between two statements, and the read position once no line runs:
// what they hold there means nothing.
bool ScratchHeaderByte(const Workspace& ws, int64_t at) {
  const struct {
    int64_t from, to;
  } kScratch[] = {
      {hdr::kWorkArea, hdr::kWorkArea + hdr::kWorkAreaBytes},
      {hdr::kLastAllocCount, hdr::kLastAllocCount + 4},
      {hdr::kPropertyWord, hdr::kPropertyWord + 4},
      {hdr::kCapturePointer, hdr::kCapturePointer + 4},
      {hdr::kLeftDescriptor, hdr::kExecuteNesting},
      {hdr::kSymbolCode, hdr::kSymbolCode + 4},
      // Set from the heap top when a scratch build begins.
      {hdr::kScratchTop, hdr::kScratchTop + 4},
  };
  for (const auto& range : kScratch)
    if (at >= range.from && at < range.to) return true;
  return ws.u32(hdr::kCurrentLine) == 0 && at >= hdr::kReadPosition && at < hdr::kReadPosition + 4;
}

// Where two workspaces differ, or an empty string.
std::string Difference(const Workspace& a, const Workspace& b) {
  if (a.size() != b.size()) return "sizes";
  std::string d;
  for (int64_t at = 0; at < hdr::kHeaderBytes; ++at)
    if (!ScratchHeaderByte(a, at) && a.u8(at) != b.u8(at))
      d += "header byte " + std::to_string(at) + " " + std::to_string(a.u8(at)) + "/" + std::to_string(b.u8(at)) + "; ";
  if (!d.empty()) return d;
  const uint32_t top = a.u32(hdr::kHeapTop);
  for (int64_t at = hdr::kHeaderBytes; at < top; ++at)
    if (a.u8(at) != b.u8(at)) {
      int64_t o = FirstHeapObject(a);
      while (o + a.u32(o + obj::kSize) <= at) o += a.u32(o + obj::kSize) + 4;
      std::string t = "heap byte " + std::to_string(at) + " object " + std::to_string(o) + " size " + std::to_string(a.u32(o+obj::kSize)) + " type " + std::to_string(a.u8(o+obj::kType)) + " tag " + std::to_string(a.u8(o)) + " at+" + std::to_string(at-o) + ":";
      for (int64_t k = at - 8; k < at + 8; ++k) t += " " + std::to_string(a.u8(k)) + "/" + std::to_string(b.u8(k));
      return t;
    }
  for (int64_t at = a.u32(hdr::kStackPointer); at < a.size(); ++at)
    if (a.u8(at) != b.u8(at)) return "stack byte " + std::to_string(at);
  return "";
}

void ExpectAlike(const std::vector<std::string>& typed, const std::string& name,
                 std::vector<long> attentions = {}) {
  const auto quick = RunSession(typed, true, attentions);
  const auto general = RunSession(typed, false, attentions);
  EXPECT_EQ(quick->transcript, general->transcript) << name;
  // The general way leaves holes where its temporary values were.
  ForceCompaction(*quick->ws);
  ForceCompaction(*general->ws);
  EXPECT_EQ(Difference(*quick->ws, *general->ws), "") << name << "\n" << quick->transcript;
}

TEST(QuickStatements, AnswerAsTheParseDoes) {
  const struct {
    const char* name;
    std::vector<std::string> typed;
  } cases[] = {
      {"a count and a compress branch, a comment after it",
       {"∇Z←COUNT N;I", "Z←I←0", "L:I←I+1 ⋄ →(I<N)/L ⍝ again", "Z←I", "∇", "COUNT 10", "COUNT 0",
        "COUNT 1"}},
      {"doubles and a reshape branch",
       {"∇Z←F N;I;J", "I←J←0.5", "L:I←I+1 ⋄ J←J×2 ⋄ →(I<N)⍴L", "Z←I,J", "∇", "F 5", "F ¯1"}},
      {"an error in a later statement of the line",
       {"∇G", "I←1", "I←I+1 ⋄ I←I÷0", "∇", "G", "⎕SI", "I", "→", "⎕SI"}},
      {"an integer count that overflows to a double",
       {"∇Z←OV;I", "I←2147483640", "L:I←I+1 ⋄ →(I<2147483650)/L", "Z←I", "∇", "OV",
        "⎕DR OV"}},
      {"a double beyond the doubles",
       {"∇Z←BIG;X", "X←1E300", "L:X←X×10 ⋄ →L", "∇", "BIG", "⎕SI", "X", "→"}},
      {"division by doubles",
       {"∇Z←DIV A;X;Y", "X←A ⋄ Y←0.5-0.5 ⋄ X←X÷Y ⋄ Z←X", "∇", "DIV 0.5-0.5", "DIV 0", "DIV 0.25",
        "→"}},
      {"comparisons under ⎕CT, and ⎕CT 0",
       {"∇Z←TOL A;B;⎕CT", "Z←0 ⋄ B←1+1E¯14 ⋄ Z←A=B ⋄ Z←Z,A<B", "⎕CT←0 ⋄ Z←Z,0", "Z[3]←A=B", "∇",
        "TOL 1", "TOL 1.5"}},
      {"booleans, with the logical functions left to the parse",
       {"∇Z←BOOL;B", "B←1 ⋄ B←B≠1 ⋄ Z←B ⋄ B←B∧0 ⋄ Z←Z,B ⋄ B←B<2 ⋄ Z←Z,B ⋄ B←B∨2", "∇", "BOOL", "⎕SI",
        "→"}},
      {"compressing by 2, by ¯1 and by a double",
       {"∇Z←REP C;I", "I←0", "L:I←I+1 ⋄ →((I<3)×C)/L", "Z←I", "∇", "REP 2", "REP 1.0", "REP ¯1",
        "→"}},
      {"branches to a number, to 0, beyond the function, by a product",
       {"∇Z←BR N;I", "Z←0 ⋄ I←0", "L:Z←Z+1 ⋄ →L×Z<N", "→4", "Z←-Z", "→0", "Z←99", "∇", "BR 3",
        "∇Y←OUT", "Y←1", "→100", "Y←2", "∇", "OUT"}},
      {"one-element vectors and the rank they give",
       {"∇Z←VEC N;V;S", "V←,0 ⋄ S←0", "L:V←V+1 ⋄ →(V<N)/L", "S←S+V", "Z←(⍴S),S", "∇", "VEC 3",
        "⍴VEC 3"}},
      {"names that hold no single number",
       {"∇Z←ODD;C;N;I", "C←'a' ⋄ Z←0", "N←⊂1 2 ⋄ N←N+1", "I←J+1", "∇", "ODD", "⎕SI", "→",
        "∇Z←ODD2;C", "C←'a' ⋄ C←C+1", "∇", "ODD2", "→", "∇Z←ODD3;I", "I←⍳0 ⋄ I←I+1 ⋄ Z←I", "∇",
        "⍴ODD3"}},
      {"a label and a system variable as targets",
       {"∇Z←LAB", "Z←0", "L:L←L+1", "∇", "LAB", "→", "∇Z←SYS;⎕IO", "Z←0 ⋄ ⎕IO←⎕IO+1 ⋄ Z←⎕IO", "∇",
        "SYS"}},
      {"the target named again on the right, and in a multiple assignment",
       {"∇Z←AGAIN;I;J", "I←3 ⋄ J←0 ⋄ I←I+I ⋄ J←I←I+1 ⋄ Z←I,J", "∇", "AGAIN"}},
      {"parentheses, strands and monadic functions",
       {"∇Z←PAR;I", "I←1 ⋄ I←(I+1)×2 ⋄ I←((I))-(1) ⋄ Z←I", "I←I+1 2", "I←-I", "Z←Z,I", "∇", "PAR",
        "⎕SI", "→"}},
      {"a statement whose value is shown",
       {"∇SHOW;I", "I←1", "I+1 ⋄ I←I+1", "I×10", "∇", "SHOW"}},
      {"a traced line and a stopped line",
       {"∇Z←TR;I", "I←0", "L:I←I+1 ⋄ →(I<3)/L", "Z←I", "∇", "2 ⎕TRACE 'TR'", "TR", "0 ⎕TRACE 'TR'",
        "2 ⎕STOP 'TR'", "TR", "→⎕LC", "0 ⎕STOP 'TR'"}},
      {"branching from execute and from a suspended level",
       {"∇Z←EX;I", "I←0", "L:I←I+1 ⋄ ⍎'→(I<3)/L'", "Z←I", "∇", "EX", "→", "∇Z←SUS;I", "I←0",
        "L:I←I+1 ⋄ →(I<3)/L", "Z←I÷0", "∇", "SUS", "I←I+1 ⋄ →(I<5)/2", "⎕SI", "→"}},
      {"results of a function called by each, new values of another size",
       {"∇Z←INC B", "Z←B+1", "∇", "INC¨⍳5", "INC¨1.5 2147483647", "⍴INC¨⍳0", "INC¨'a'", "→",
        "∇Z←GROW;I", "I←1 ⋄ I←I+0.5 ⋄ I←I-0.5 ⋄ Z←I", "∇", "GROW", "⎕DR GROW"}},
      {"a function redefined between two runs, and more statements than the plans kept",
       {"⎕FX 'Z←RE;I' 'I←1 ⋄ I←I+1 ⋄ Z←I'", "RE", "⎕FX 'Z←RE;I' 'I←1 ⋄ I←I×5 ⋄ Z←I'", "RE",
        "∇Z←MANY;A;B;C;D;E;F;G;H;I;J", "A←B←C←D←E←F←G←H←I←J←0",
        "L:A←A+1 ⋄ B←B+2 ⋄ C←C+3 ⋄ D←D+4 ⋄ E←E+5 ⋄ F←F+6 ⋄ G←G+7 ⋄ H←H+8 ⋄ I←I+9 ⋄ J←J+10",
        "→(A<20)/L", "Z←A,B,C,D,E,F,G,H,I,J", "∇", "MANY"}},
      {"one statement run again as its names change type between runs",
       {"∇Z←STEP;I", "I←X", "L:I←I+1 ⋄ →(I<X+3)/L", "Z←I", "∇", "X←1", "STEP", "X←1.5", "STEP",
        "X←,2", "STEP", "X←2147483646", "STEP", "X←'a'", "STEP", "→", "X←⊂1 2", "STEP", "→",
        "X←1 2", "STEP", "→", "⎕EX 'X'", "∇Z←X", "Z←4", "∇", "STEP", "⎕EX 'X'", "STEP", "→"}},
      {"a name that is a label in one function and a variable in another",
       {"∇Z←LB;I", "I←0", "L:I←I+1 ⋄ →(I<3)/L", "Z←I", "∇", "∇Z←VB L;I", "I←0",
        "I←I+1 ⋄ →(I<3)/L", "Z←I", "∇", "LB", "VB 3", "VB 3 1", "VB ,4", "VB 'a'", "→", "VB 2.5",
        "→", "VB ⊂3", "→", "LB"}},
      {"⎕IO and ⎕CT changed between runs of one statement",
       {"∇Z←CMP A;I", "Z←0 ⋄ I←0", "L:I←I+1 ⋄ Z←Z+A=1+I×1E¯14 ⋄ →(I<⎕IO+3)/L", "∇", "CMP 1",
        "⎕CT←0", "CMP 1", "⎕IO←0", "CMP 1", "⎕CT←1E¯13 ⋄ ⎕IO←1", "CMP 1"}},
      {"a variable its caller holds, given a new value in the function called",
       {"X←5", "∇Z←F B", "Z←X", "X←X+B", "∇", "∇Z←G B", "X←X×B", "∇", "X+F 1", "(F 1)+X", "X",
        "X+G 2", "(G 2)+X", "X", "X G 3", "X←1.5", "(F 1)+X", "X+G 2", "X"}},
      {"a local and a global of one name",
       {"I←5", "∇Z←LOC;I", "I←1 ⋄ I←I+1 ⋄ Z←I", "∇", "LOC", "I", "∇GLO", "I←I+1", "∇", "GLO", "I"}},
  };
  for (const auto& c : cases) ExpectAlike(c.typed, c.name);
  // With the heap compacted at every allocation and checked after every
  // statement, as the heap-checking sessions run.
  for (const auto& c : cases) {
    const auto quick = RunSession(c.typed, true, {}, true);
    EXPECT_EQ(quick->transcript, RunSession(c.typed, false, {}, true)->transcript) << c.name;
  }
}

TEST(QuickStatements, RunTheLoopsTheyServe) {
  // Without the parse the count loop polls the host once a statement: far
  // fewer polls than the parse's one a token.
  const std::vector<std::string> typed = {"∇Z←COUNT N;I", "Z←I←0", "L:I←I+1 ⋄ →(I<N)/L", "Z←I",
                                          "∇", "COUNT 1000"};
  const auto quick = RunSession(typed, true);
  const auto general = RunSession(typed, false);
  EXPECT_EQ(quick->transcript, general->transcript);
  EXPECT_LT(4 * quick->session.polls, general->session.polls)
      << quick->session.polls << " " << general->session.polls;
}

TEST(QuickStatements, AnAttentionInTheFirstPassStopsItAsThroughTheParse) {
  // Pressed during the first pass, the attention is acted on where that
  // pass restarts its line, either way: the workspaces then agree whole,
  // the suspended function's frame included.
  std::vector<std::string> typed = {"∇Z←LOOP;I", "Z←I←0", "L:I←I+1 ⋄ Z←Z+I ⋄ →(I>0)/L", "∇"};
  // The polls made before the loop starts.
  const long before = RunSession(typed, true)->session.polls;
  ASSERT_EQ(before, RunSession(typed, false)->session.polls);
  typed.insert(typed.end(), {"LOOP", "⎕SI", "I Z"});
  for (const long at : {2L, 3L}) {
    ExpectAlike(typed, "attention at poll " + std::to_string(at), {before + at});
    EXPECT_NE(RunSession(typed, true, {before + at})->transcript.find("LOOP[2] *"),
              std::string::npos);
  }
}

TEST(QuickStatements, AnAttentionStopsALoopAsThroughTheParse) {
  // The loop is stopped at the restart of its line either way; only the
  // count reached differs, so the report and the state indicator agree (the
  // workspace is compared with the function still suspended).
  const std::vector<std::string> typed = {"∇Z←LOOP;I", "Z←I←0", "L:I←I+1 ⋄ Z←Z+I ⋄ →(I>0)/L", "∇",
                                          "LOOP", "⎕SI", "⎕LC", "I>1000"};
  for (const long at : {3000L, 3001L, 3003L}) {
    const auto quick = RunSession(typed, true, {at});
    const auto general = RunSession(typed, false, {at});
    EXPECT_EQ(quick->transcript, general->transcript) << at;
    EXPECT_NE(quick->transcript.find("LOOP[2] *"), std::string::npos) << quick->transcript;

  }
}

TEST(QuickStatements, AnAttentionStopsEachAsThroughTheParse) {
  // The last line of a function, run where it is stored, polls the host as
  // the copy's first token would: an attention pressed while each calls the
  // function stops it at the same line either way (before the line after
  // the one the attention met, the first line of the next call when it met
  // the last), and each goes on from there to the same result.
  const std::vector<std::string> define = {"∇Z←INC B", "Z←B", "Z←Z+1", "∇"};
  std::vector<std::string> typed = define;
  typed.insert(typed.end(), {"R←INC¨⍳3000", "⎕SI", "→⎕LC", "⎕SI", "(⍴R),+/R"});
  const long before = RunSession(define, true)->session.polls;
  ASSERT_EQ(before, RunSession(define, false)->session.polls);
  for (const long at : {before + 2, before + 3, before + 500, before + 2001}) {
    ExpectAlike(typed, "attention at poll " + std::to_string(at), {at});
    const std::string transcript = RunSession(typed, true, {at})->transcript;
    EXPECT_TRUE(transcript.find("INC[1] *") != std::string::npos ||
                transcript.find("INC[2] *") != std::string::npos)
        << transcript;
    EXPECT_NE(transcript.find("3000 4504500"), std::string::npos) << transcript;
  }
}

}  // namespace
}  // namespace zelk
