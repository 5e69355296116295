// An attention while a primitive works through a big argument stops it with
// INTERRUPT within a block of its work: the value it was making is never
// assigned, and what follows on the line does not run.  An attention that
// comes too late to stop the primitive still ends the line with INTERRUPT.
// Every loop of the primitive reports its work to the attention's ticker as
// it goes, a tick's worth or so at a time: a loop that reports only after a
// long stretch (a table built whole, a run copied whole, a long pattern
// compared at a place) would stop at the attention only once that stretch
// is done.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "interpreter/engine/executor.h"
#include "interpreter/engine/handler_codes.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "scripted_session.h"
#include "support/vocabulary_feeds.h"
#include "support/workspace_images.h"

namespace zelk {
namespace {

// Reports one attention at the poll `attentionAfter` polls after the line
// `watched` was read for the last time (none when 0), and counts the polls
// from its first reading to the read of the next line.
struct AttentionInLine : test::ScriptedSession {
  std::string watched;  // internal characters
  int readings = 0;     // of the watched line
  int attentionReading = 1;
  long attentionAfter = 0;
  long readAt = -1;
  long pollsInLine = -1;
  int64_t largestStep = -1;  // the most work the first reading's loops reported at once
  size_t outputAtLastReading = 0;
  bool ReadTaskLine(std::string& line) override {
    if (readings == 1 && pollsInLine < 0) {
      pollsInLine = polls - readAt;
      largestStep = ws->largestAttentionStep;
    }
    const size_t outputAt = output.size();
    const bool read = ScriptedSession::ReadTaskLine(line);
    if (line == watched) {
      outputAtLastReading = outputAt;
      ++readings;
      readAt = polls;
      ws->largestAttentionStep = 0;
    }
    return read;
  }
  int PollInterpreter() override {
    ++polls;
    const bool pressed =
        attentionAfter > 0 && readings == attentionReading && polls - readAt == attentionAfter;
    // As the terminal keeps it: an attention pressed while the task holds
    // attentions off stays pending until a poll made while polling clears it.
    waiting = waiting || pressed;
    if (!waiting) return 0;
    if (clearing) waiting = false;
    return 1;
  }
};

struct LineRun {
  std::string shown;  // from the last reading of the line on
  long pollsInLine;   // of its first reading
  int64_t largestStep;
  std::string heap;  // what the heap verifier found wrong after the last line
};

// Types `setup`, then `line` with the name `argument` put in place of each
// `@`, then `after`; that `readings` times, the attention in the last.
LineRun RunLine(const std::vector<std::string>& setup, std::string line,
                const std::string& argument, long attentionAfter,
                const std::vector<std::string>& after, int readings = 1) {
  for (size_t at = line.find('@'); at != std::string::npos; at = line.find('@', at))
    line.replace(at, 1, argument);
  AttentionInLine s;
  s.watched = Utf8LineToInternal(line);
  s.attentionAfter = attentionAfter;
  s.attentionReading = readings;
  std::vector<std::string> typed = setup;
  for (int k = 0; k < readings; ++k) {
    typed.push_back(line);
    typed.insert(typed.end(), after.begin(), after.end());
  }
  for (const std::string& t : typed) s.lines.push_back(Utf8LineToInternal(t));
  Workspace ws(size_t(96) << 20, InterpreterVocabulary());
  ws.services = &s;
  s.ws = &ws;
  RunInterpreterTask(ws, TaskStartSettings{});
  return {test::TranscriptOf(s.output.substr(s.outputAtLastReading)), s.pollsInLine, s.largestStep,
          VerifyHeap(ws)};
}

// The setup lines that make S, the small argument.
std::vector<std::string> SmallOnly(const std::vector<std::string>& setup) {
  std::vector<std::string> lines;
  for (const std::string& line : setup)
    if (line.rfind("B←", 0) != 0) lines.push_back(line);
  return lines;
}

struct LongPrimitive {
  const char* name;
  std::vector<std::string> setup;  // makes B, a big argument, and S, a small one
  const char* expression;          // @ stands for the argument
};

// The most work a loop may report at once: a tick's worth, and the step
// that reaches it (a word of places for a pattern, a slice of a row).
constexpr int64_t kLongestStep = 3 * kElementsPerPollTick;

// The line assigns the primitive's value to A, which was 0, and shows X
// after it.  The polls the line makes with the small argument are the
// executor's; with the big one the primitive's own come between them, more
// of them than the executor makes after it, so that an attention reported
// at the poll after the small line's last comes while the primitive works.
// Run to its end first, the primitive's loops report their work a tick's
// worth at a time.
void ExpectInterruptedInside(const LongPrimitive& p) {
  const std::string line = std::string("A←0 ⋄ A←") + p.expression + " ⋄ 'X'";
  const std::vector<std::string> after = {"A≡0", "'after'"};
  const LineRun small = RunLine(SmallOnly(p.setup), line, "S", 0, after);
  ASSERT_NE(small.shown.find("\nX\n      A≡0\n0\n"), std::string::npos) << p.name << "\n" << small.shown;
  const LineRun stopped = RunLine(p.setup, line, "B", small.pollsInLine + 1, after, 2);
  EXPECT_LE(stopped.largestStep, kLongestStep) << p.name << ": work reported only after a long stretch";
  EXPECT_NE(stopped.shown.find("INTERRUPT\n"), std::string::npos) << p.name << "\n" << stopped.shown;
  EXPECT_EQ(stopped.shown.find("\nX\n"), std::string::npos) << p.name << "\n" << stopped.shown;
  EXPECT_NE(stopped.shown.find("      A≡0\n1\n      'after'\nafter\n"), std::string::npos)
      << p.name << ": the primitive ran to its end\n" << stopped.shown;
}

const std::vector<std::string> kIntegers = {"B←?3E6⍴1E6", "S←?3⍴1E6"};
const std::vector<std::string> kFloats = {"B←3E6⍴1.5 2.5", "S←3⍴1.5 2.5"};
const std::vector<std::string> kBooleans = {"B←3E6⍴1 0 1", "S←3⍴1 0 1"};
const std::vector<std::string> kOnes = {"B←3E6⍴1", "S←3⍴1"};
const std::vector<std::string> kCharacters = {"B←3E6⍴'abc'", "S←3⍴'abc'"};
const std::vector<std::string> kMatrix = {"B←1500 2000⍴⍳7", "S←3 2⍴⍳7"};
const std::vector<std::string> kNested = {"B←3E5⍴(1 2)(3 4 5)", "S←3⍴(1 2)(3 4 5)"};
const std::vector<std::string> kCount = {"B←3E6", "S←3"};

TEST(LongPrimitiveAttention, ReductionsAndScans) {
  const LongPrimitive cases[] = {
      {"float sum", kFloats, "+/@"},
      {"integer sum", kIntegers, "+/@"},
      {"boolean product", kOnes, "×/@"},
      {"integer maximum", kIntegers, "⌈/@"},
      {"integer alternating sum", kIntegers, "-/@"},
      {"float alternating quotient", {"B←3E6⍴1", "S←3⍴1"}, "÷/@+0.5"},
      {"count of bits", kBooleans, "+/@"},
      {"and of bits", kOnes, "∧/@"},
      {"sums of columns", kMatrix, "+⌿@"},
      {"sums of rows", kMatrix, "+/@"},
      {"pair sums", kIntegers, "2+/@"},
      {"running sum", kIntegers, "+\\@"},
      {"running float product", {"B←3E6⍴1.5 0.5", "S←3⍴1.5 0.5"}, "×\\@"},
      {"running or", kBooleans, "∨\\@"},
      // Each element of a scan with a function that does not associate is
      // made from all before it: a single vector is a long loop of its own.
      {"running difference of one vector", {"B←2000⍴2147483648", "S←3⍴2147483648"}, "-\\@"},
      {"running quotient of one vector", {"B←2000⍴2147483648", "S←3⍴2147483648"}, "÷\\@"},
      {"running differences of rows", kMatrix, "-\\@"},
  };
  for (const LongPrimitive& p : cases) ExpectInterruptedInside(p);
}

TEST(LongPrimitiveAttention, SearchesAndGrades) {
  const LongPrimitive cases[] = {
      {"integer index-of", kIntegers, "@⍳@"},
      {"float index-of", kFloats, "@⍳@+1"},
      {"character index-of", kCharacters, "@⍳⌽@"},
      {"item index-of", {"B←(⍳1E6),¨1", "S←(⍳3),¨1"}, "@⍳⌽@"},
      {"membership", kIntegers, "@∊@"},
      {"without", kIntegers, "@~@"},
      {"find", kBooleans, "(1 1 1 1)⍷@"},
      {"integer grade", kIntegers, "⍋@"},
      {"float grade down", kFloats, "⍒@"},
      {"character grade", kCharacters, "⍋@"},
      {"character matrix grade", {"B←3E5 8⍴'abcdefghijk'", "S←3 8⍴'abcdefghijk'"}, "⍋@"},
      {"match", kIntegers, "@≡1↓0,@"},
  };
  for (const LongPrimitive& p : cases) ExpectInterruptedInside(p);
}

TEST(LongPrimitiveAttention, ProductsAndNumbers) {
  const std::vector<std::string> square = {"B←?300 300⍴1000", "S←?2 2⍴1000"};
  const LongPrimitive cases[] = {
      {"integer outer product", {"B←⍳2000", "S←⍳3"}, "@∘.×@"},
      {"outer equality", {"B←⍳2000", "S←⍳3"}, "@∘.=@"},
      {"inner product", square, "@+.×@"},
      {"matrix inverse", square, "⌹@"},
      {"integer sum of arrays", kIntegers, "@+@"},
      {"float power", kFloats, "@*@"},
      {"integer comparison", kIntegers, "@<⌽@"},
      {"floor", kFloats, "⌊@"},
      {"roll", kCount, "?@⍴1000"},
      {"deal", kCount, "@?@"},
      // Three digits a column: ten to the 1500th would overflow at once.
      {"decode", {"B←3 1E6⍴⍳7", "S←3 2⍴⍳7"}, "10⊥@"},
      {"encode", kIntegers, "(3⍴1000)⊤@"},
  };
  for (const LongPrimitive& p : cases) ExpectInterruptedInside(p);
}

TEST(LongPrimitiveAttention, StructuresAndItems) {
  const LongPrimitive cases[] = {
      {"reshape of a number", kCount, "@⍴1.5"},
      {"reshape of booleans", kCount, "@⍴1 0 1"},
      {"reshape of a vector", kFloats, "(2×⍴@)⍴@"},
      {"index generator", kCount, "⍳@"},
      {"replicate", kIntegers, "3/@"},
      {"compress", kBooleans, "@/@"},
      {"expand", kBooleans, "@\\@/@"},
      {"laminate", kIntegers, "@,[0.5]@"},
      {"rotate", kIntegers, "1⌽@"},
      {"reverse", kIntegers, "⌽@"},
      {"transpose", kMatrix, "⍉@"},
      {"indexing", kIntegers, "@[⍳⍴@]"},
      {"squad", kIntegers, "(⊂⍳⍴@)⌷@"},
      {"disclose", {"B←1E6⍴(1 2)(3 4 5)", "S←3⍴(1 2)(3 4 5)"}, "⊃@"},
      {"enlist", kNested, "∊@"},
      {"depth", kNested, "≡@"},
      {"format", kIntegers, "⍕@"},
      {"each of a primitive", {"B←?3E5⍴1E6", "S←?3⍴1E6"}, "-¨@"},
      {"each of a primitive on pairs", {"B←?3E5⍴1E6", "S←?3⍴1E6"}, "@,¨@"},
      {"first of each", kNested, "↑¨@"},
      {"enclose", kIntegers, "⊂@"},
  };
  for (const LongPrimitive& p : cases) ExpectInterruptedInside(p);
}

// An operator that has a defined function called item after item is a long
// loop too, whatever each call does (its own lines end, and poll, many times
// over): an attention during the calls ends the operator with INTERRUPT
// between two of them, and its value is never made.  Every resume code the
// vocabulary has a row for has a case here, or the reason it makes no such
// loop.
TEST(LongPrimitiveAttention, OperatorsCallingFunctions) {
  const std::vector<std::string> functions = {
      "⎕FX 'R←F X' 'R←X+1'", "⎕FX 'R←L G X' 'R←X+L+1'", "⎕FX 'R←(H OP) X' 'R←H X'"};
  const auto with = [&](std::vector<std::string> data) {
    data.insert(data.begin(), functions.begin(), functions.end());
    return data;
  };
  const std::vector<std::string> items = with({"B←⍳5000", "S←⍳3"});
  struct Case {
    uint32_t code;
    LongPrimitive p;
  };
  const Case cases[] = {
      {resumecode::kEachMonadic, {"each of a defined function", items, "F¨@"}},
      {resumecode::kEachMonadic, {"each of a defined operator's function", items, "(-OP)¨@"}},
      {resumecode::kEachDyadic, {"each of a dyadic defined function", items, "@ G¨@"}},
      {resumecode::kOuterProduct, {"outer product of a defined function", items, "1 2∘.G @"}},
      {resumecode::kReduce, {"reduction by a defined function", items, "G/@"}},
      // Each item of the scan is a reduction of all before it.
      {resumecode::kScan, {"scan by a defined function", with({"B←⍳400", "S←⍳3"}), "G\\@"}},
      {resumecode::kInnerProductReduceEach,
       {"inner product of a defined function", items, "(((⍴@),1)⍴@)+.G 1 1⍴1"}},
  };
  const std::map<uint32_t, const char*> noLoop = {
      {resumecode::kInnerProductEncloseLeft, "encloses an argument: one primitive's call"},
      {resumecode::kInnerProductOuter, "encloses the other argument: one primitive's call"},
      {resumecode::kReduceIdentity, "calls only a primitive, for each identity item"},
      {resumecode::kEachMonadicEmpty, "calls only a primitive, on the prototype"},
      {resumecode::kEachDyadicEmpty, "calls only a primitive, on the prototypes"},
      {resumecode::kSelectiveAssignment, "calls nothing: a defined function in it is a DOMAIN ERROR"},
      {resumecode::kEventWait, "calls one callback for each event it waits for"},
  };
  const Vocabulary& vocabulary = test::LineTask().ws().vocabulary();
  std::vector<uint32_t> codes = {resumecode::kSelectiveAssignment};
  for (uint32_t code = 0; code <= kLastResumeCode; code += 4)
    if (vocabulary.resumes[code / 4] != nullptr) codes.push_back(code);
  for (const uint32_t code : codes) {
    int met = int(noLoop.count(code));
    for (const Case& c : cases) met += c.code == code ? 1 : 0;
    EXPECT_GE(met, 1) << "resume code " << code
                      << " needs a case, or the reason it makes no loop of calls";
  }
  for (const Case& c : cases) ExpectInterruptedInside(c.p);
}

// A long pattern is compared a slice at a time at each place of find; the
// searches build their tables, and scan a long table for one value, a
// tick's worth at a time.
TEST(LongPrimitiveAttention, LongPatternsAndSearchTables) {
  const LongPrimitive cases[] = {
      {"find of a long integer pattern",
       {"B←1E5⍴1 2 3", "S←3⍴1 2 3", "D←(1E5+2048)⍴1 2 3"},
       "@⍷D"},
      {"find of a long character pattern",
       {"B←1E5⍴'ab'", "S←'ab'", "D←(1E5+2048)⍴'ab'"},
       "@⍷D"},
      {"find of a long boolean pattern", {"B←1E5⍴1 0 1", "S←1 0 1", "D←(1E5+64)⍴1 0 1"}, "@⍷D"},
      {"find of a long float pattern",
       {"B←2.5E5⍴1.5 2.5", "S←1.5 2.5", "D←(2.5E5+32)⍴1.5 2.5"},
       "@⍷D"},
      {"find of a long pattern in a matrix",
       {"B←1 2.5E5⍴1.5 2.5", "S←1 2⍴1.5 2.5", "D←(2,2.5E5+32)⍴1.5 2.5"},
       "@⍷D"},
      {"float membership", kFloats, "@∊@+1"},
      {"integer index-of of a wide range", {"B←?3E6⍴2E9", "S←?3⍴2E9"}, "@⍳@+1"},
      {"index-of one value", kFloats, "@⍳0.25"},
      {"membership of one value", kFloats, "~0.25∊@"},
  };
  for (const LongPrimitive& p : cases) ExpectInterruptedInside(p);
}

// Conversions and formatting, each a loop over the data (or over its
// fields) from the first element to the last.
TEST(LongPrimitiveAttention, ConversionsAndFormatting) {
  // Formatting a number takes many steps: fewer numbers serve, enough for
  // the fields' ticks to outnumber the executor's polls after them.
  const std::vector<std::string> floats = {"B←1.5E6⍴1.5 2.5", "S←3⍴1.5 2.5"};
  const std::vector<std::string> integers = {"B←?1.5E6⍴1E6", "S←?3⍴1E6"};
  const LongPrimitive cases[] = {
      {"floats as characters", kFloats, "3 ⎕DR @"},
      {"booleans as characters", kBooleans, "4 ⎕DR @"},
      {"characters as integers", {"B←3E6⍴'abcd'", "S←4⍴'abcd'"}, "2 ⎕DR @"},
      {"format by specification", floats, "'F10.2' ⎕FMT @"},
      {"format by specification of integers", integers, "'F12.3' ⎕FMT @"},
      {"format of a matrix by specification", kMatrix, "'I5' ⎕FMT @"},
      {"format with a width", integers, "2⍕@"},
      {"format with widths and precision", floats, "10 2⍕@"},
      {"format with automatic widths", floats, "0 2⍕@"},
      {"format by example", integers, "'5555555'⍕@"},
      {"format by field widths", integers, "10 2⍺@"},
      {"format by picture", integers, "'ZZZZZZ9'⍺@"},
      {"string search", kCharacters, "⎕SS @ 'b' 'xy'"},
      {"transfer form", floats, "2 ⎕TF '@'"},
      {"fix input", {"B←1E6⍴'12 3.5 '", "S←'12 3.5 '"}, "⎕FI @"},
      {"verify input", {"B←1E6⍴'12 3.5 '", "S←'12 3.5 '"}, "⎕VI @"},
      {"codes of characters", kCharacters, "⎕UCS @"},
      {"characters of codes", {"B←3E6⍴97 98", "S←97 98 99"}, "⎕UCS @"},
      {"internal codes", kCharacters, "⎕AF @"},
      {"classes of names", {"B←3E5 3⍴'ABC'", "S←3 3⍴'ABC'"}, "⎕NC @"},
      {"display of a nested array", kNested, "⎕DISPLAY @"},
      {"display of a matrix", kMatrix, "⎕DISPLAY @"},
      {"display of a nested matrix", {"B←1000 300⍴(1 2)'ab'", "S←2 3⍴(1 2)'ab'"}, "⎕DISPLAY @"},
      {"blank removal", {"B←3E6⍴'ab  c '", "S←'ab  c '"}, "⎕DBR @"},
      {"blank removal of blanks", {"B←3E6⍴' '", "S←3⍴' '"}, "⎕DBR @"},
      {"blank removal at delimiters", {"B←3E6⍴'ab , c '", "S←'ab , c '"}, "',' ⎕DBR @"},
      {"rows of delimited text", {"B←3E6⍴'ab/c/'", "S←'ab/c/'"}, "⎕BOX @"},
      {"delimited rows of a matrix", {"B←1E6 3⍴'abc'", "S←3 3⍴'abc'"}, "⎕BOX @"},
      {"hexadecimal dump", {"B←?5E5⍴1E6", "S←?3⍴1E6"}, "⎕1421 @"},
  };
  for (const LongPrimitive& p : cases) ExpectInterruptedInside(p);
}

// Definitions as text and back: a function of thousands of long lines
// listed (⎕CR in each form, its transfer form) or fixed (⎕FX, the transfer
// form read back).  Fixing the big rows over an old definition of the same
// name stops inside, and the old definition stands as it was: nothing of
// the new one is fixed, and the heap holds nothing the fix left behind
// (every object owned, none of the rows' lines).
const std::vector<std::string> kBigFunction = {
    "Z←⎕FX (⊂'Z←FB'),9000⍴⊂'Z←',200⍴'1 ' ⋄ B←'FB'", "Z←⎕FX 'Z←FS' 'Z←1' ⋄ S←'FS'"};

TEST(LongPrimitiveAttention, DefinitionsListed) {
  const LongPrimitive cases[] = {
      {"canonical representation", kBigFunction, "⎕CR @"},
      {"lines with newlines", kBigFunction, "1 ⎕CR @"},
      {"nested lines", kBigFunction, "2 ⎕CR @"},
      {"transfer form of a function", kBigFunction, "2 ⎕TF @"},
      {"transfer form as a matrix", kBigFunction, "1 ⎕TF @"},
  };
  for (const LongPrimitive& p : cases) ExpectInterruptedInside(p);
}

TEST(LongPrimitiveAttention, DefinitionFixedOverAnOldOne) {
  struct Fix {
    const char* name;
    std::vector<std::string> setup;  // makes B and S, then G and A
    const char* expression;
  };
  const std::string big = "B←(⊂'Z←G'),9000⍴⊂'Z←',200⍴'1 '";
  const std::string small = "S←(⊂'Z←G'),3⍴⊂'Z←1'";
  const std::string old = "Z←⎕FX 'Z←G' 'Z←7' ⋄ A←0";
  const Fix cases[] = {
      {"rows as a nested vector", {big, small, old}, "⎕FX @"},
      {"rows as a matrix", {big + " ⋄ B←⊃B", small + " ⋄ S←⊃S", old}, "⎕FX @"},
      {"rows between newlines", {big + " ⋄ B←1↓∊(⎕TCNL,¨B)", small + " ⋄ S←1↓∊(⎕TCNL,¨S)", old}, "⎕FX @"},
      {"locked", {big, small, old}, "1 ⎕FX @"},
      {"transfer form",
       {big + " ⋄ Z←⎕FX B ⋄ B←2 ⎕TF 'G'", small + " ⋄ Z←⎕FX S ⋄ S←2 ⎕TF 'G'", old},
       "2 ⎕TF @"},
      {"transfer form as a matrix",
       {big + " ⋄ Z←⎕FX B ⋄ B←1 ⎕TF 'G'", small + " ⋄ Z←⎕FX S ⋄ S←1 ⎕TF 'G'", old},
       "1 ⎕TF @"},
  };
  const std::vector<std::string> after = {"(A≡0),G≡7", "'after'"};
  for (const Fix& p : cases) {
    // The line is read twice, the attention in the second: it puts the
    // old definition back first.
    const std::string line = std::string("Z←⎕FX 'Z←G' 'Z←7' ⋄ A←0 ⋄ A←") + p.expression + " ⋄ 'X'";
    const LineRun quiet = RunLine(SmallOnly(p.setup), line, "S", 0, after);
    ASSERT_NE(quiet.shown.find("\nX\n      (A≡0),G≡7\n0 0\n"), std::string::npos)
        << p.name << "\n" << quiet.shown;
    const LineRun stopped = RunLine(p.setup, line, "B", quiet.pollsInLine + 1, after, 2);
    EXPECT_LE(stopped.largestStep, kLongestStep) << p.name << ": work reported only after a long stretch";
    EXPECT_NE(stopped.shown.find("INTERRUPT\n"), std::string::npos) << p.name << "\n" << stopped.shown;
    EXPECT_EQ(stopped.shown.find("\nX\n"), std::string::npos) << p.name << "\n" << stopped.shown;
    EXPECT_NE(stopped.shown.find("      (A≡0),G≡7\n1 1\n      'after'\nafter\n"),
              std::string::npos)
        << p.name << ": the fix ran to its end or left something behind\n" << stopped.shown;
    EXPECT_EQ(stopped.heap, "") << p.name;
  }
}

// A display formats each item of a nested array on its own, holding
// attentions off while it does: an attention met halfway through the line,
// in the middle of an item's formatting, is kept for the display's next
// poll, not forgotten when the next item's formatting begins.
TEST(LongPrimitiveAttention, DisplayKeepsAnAttentionMetWhileAnItemIsFormatted) {
  const LongPrimitive cases[] = {
      {"display of a nested vector", kNested, "⎕DISPLAY @"},
      {"display of a nested matrix", {"B←1000 300⍴(1 2)'ab'", "S←2 3⍴(1 2)'ab'"}, "⎕DISPLAY @"},
  };
  const std::vector<std::string> after = {"A≡0", "'after'"};
  for (const LongPrimitive& p : cases) {
    const std::string line = std::string("A←0 ⋄ A←") + p.expression + " ⋄ 'X'";
    const LineRun whole = RunLine(p.setup, line, "B", 0, after);
    for (const long at : {whole.pollsInLine / 4, whole.pollsInLine / 2}) {
      const LineRun stopped = RunLine(p.setup, line, "B", at, after, 2);
      EXPECT_NE(stopped.shown.find("INTERRUPT\n"), std::string::npos) << p.name << " " << at << "\n" << stopped.shown;
      EXPECT_NE(stopped.shown.find("      A≡0\n1\n"), std::string::npos) << p.name << " " << at << "\n" << stopped.shown;
    }
  }
}

// Structural primitives that move a whole argument as one run: a vector's
// run is moved a tick's worth at a time.
TEST(LongPrimitiveAttention, RunsMovedWhole) {
  const LongPrimitive cases[] = {
      {"overtake", kFloats, "(2×⍴@)↑@"},
      {"take of rows", kMatrix, "(¯1+⍴@)↑@"},
      {"drop", kFloats, "1↓@"},
      {"catenate", kFloats, "@,@"},
      {"catenate of items", {"B←1E6⍴(1 2)(3 4 5)", "S←3⍴(1 2)(3 4 5)"}, "@,@"},
      {"catenate first", kMatrix, "@⍪@"},
      {"reshape of a matrix", kMatrix, "(⌽⍴@)⍴@"},
      {"ravel of a matrix", kMatrix, ",@"},
      {"rotate first", kMatrix, "1⊖@"},
      {"reverse first", kMatrix, "⊖@"},
  };
  for (const LongPrimitive& p : cases) ExpectInterruptedInside(p);
}

// Indexed and selective assignments store into a variable: V is made a copy
// of the argument, then stored into, and X shown after it.  With the small
// argument the store runs to its end (V changes); with the big one an
// attention at the poll after the small line's last stops it inside, and V
// is still the argument, whether the store went into a copy or into V in
// place.  Run to its end first, every loop reports its work a tick's worth
// at a time.
struct LongStore {
  const char* name;
  std::vector<std::string> setup;  // makes B and S, and I@ indices of each
  const char* store;               // into V; @ stands for B or S
};

void ExpectStoreInterruptedInside(const LongStore& p) {
  const std::string line = std::string("V←@ ⋄ ") + p.store + " ⋄ 'X'";
  const LineRun small = RunLine(SmallOnly(p.setup), line, "S", 0, {"V≡S", "'after'"});
  ASSERT_NE(small.shown.find("\nX\n      V≡S\n0\n"), std::string::npos) << p.name << "\n" << small.shown;
  const LineRun stopped =
      RunLine(p.setup, line, "B", small.pollsInLine + 1, {"V≡B", "'after'"}, 2);
  EXPECT_LE(stopped.largestStep, kLongestStep) << p.name << ": work reported only after a long stretch";
  EXPECT_NE(stopped.shown.find("INTERRUPT\n"), std::string::npos) << p.name << "\n" << stopped.shown;
  EXPECT_EQ(stopped.shown.find("\nX\n"), std::string::npos) << p.name << "\n" << stopped.shown;
  EXPECT_NE(stopped.shown.find("      V≡B\n1\n      'after'\nafter\n"), std::string::npos)
      << p.name << ": V was changed\n" << stopped.shown;
}

TEST(LongPrimitiveAttention, IndexedAndSelectiveStores) {
  const LongStore cases[] = {
      {"vector index", {"B←3E6⍴0 ⋄ IB←⍳3E6", "S←3⍴0 ⋄ IS←⍳3"}, "V[I@]←1"},
      {"shuffled index in place", {"B←3E6⍴7 ⋄ IB←3E6?3E6", "S←3⍴7 ⋄ IS←3?3"}, "V[I@]←I@"},
      {"shuffled index widening", {"B←3E6⍴0 ⋄ IB←3E6?3E6", "S←3⍴0 ⋄ IS←3?3"}, "V[I@]←I@+0.5"},
      {"one float", {"B←3E6⍴0.5 ⋄ IB←⌽⍳3E6", "S←3⍴0.5 ⋄ IS←⌽⍳3"}, "V[I@]←2.5"},
      {"characters", {"B←3E6⍴'a' ⋄ IB←⍳3E6", "S←3⍴'a' ⋄ IS←⍳3"}, "V[I@]←'b'"},
      {"nested", {"B←3E5⍴⊂1 2 ⋄ IB←⍳3E5", "S←3⍴⊂1 2 ⋄ IS←⍳3"}, "V[I@]←⊂3 4"},
      // A whole axis reads no indices: the store is the line's first long loop.
      {"whole vector", {"B←3E6⍴0", "S←3⍴0"}, "V[]←1"},
      {"whole rows of a matrix", {"B←1500 2000⍴0", "S←3 2⍴0"}, "V[⍳1↑⍴V;]←1"},
      {"a column of a matrix", {"B←3E6 2⍴0", "S←3 2⍴0"}, "V[;2]←1.5"},
      {"squad", {"B←3E6⍴0 ⋄ IB←⍳3E6", "S←3⍴0 ⋄ IS←⍳3"}, "((⊂I@)⌷V)←1"},
      {"selective compress", {"B←3E6⍴0 1", "S←3⍴0 1"}, "((V=0)/V)←2"},
      {"selective compress in place", {"B←3E6⍴0 1", "S←3⍴0 1"}, "((V=0)/V)←1"},
  };
  for (const LongStore& p : cases) ExpectStoreInterruptedInside(p);
}

// Wherever an attention comes while a store goes into a variable in place,
// the variable is left as it was (INTERRUPT) or wholly assigned (the line
// goes on): never with a part of the store.  The last polls of the line are
// the store's, between its slices, and the executor's after it.
TEST(LongPrimitiveAttention, AStoreInPlaceIsWholeOrNotAtAll) {
  struct InPlace {
    const char* name;
    std::vector<std::string> setup;  // makes W, and R: W after the store
    const char* store;               // into V
  };
  const InPlace cases[] = {
      {"shuffled integers",
       {"W←3E5⍴7 ⋄ I←3E5?3E5 ⋄ R←W ⋄ R[I]←I"},
       "V[I]←I"},
      {"a column of booleans", {"W←3E5 2⍴0 ⋄ R←W ⋄ R[;1]←1"}, "V[;1]←1"},
      {"a selection of floats", {"W←3E5⍴0.5 1.5 ⋄ R←W ⋄ R[2×⍳1.5E5]←2.5"}, "((V>1)/V)←2.5"},
  };
  constexpr long kLastPolls = 16;
  for (const InPlace& p : cases) {
    const std::string line = std::string("V←W ⋄ ") + p.store + " ⋄ 'X'";
    const std::vector<std::string> after = {"(V≡W),V≡R"};
    const LineRun quiet = RunLine(p.setup, line, "", 0, after);
    ASSERT_NE(quiet.shown.find("\nX\n      (V≡W),V≡R\n0 1\n"), std::string::npos)
        << p.name << "\n" << quiet.shown;
    ASSERT_GT(quiet.pollsInLine, kLastPolls) << p.name;
    for (long at = quiet.pollsInLine - kLastPolls; at <= quiet.pollsInLine; ++at) {
      const std::string shown = RunLine(p.setup, line, "", at, after).shown;
      const bool stored = shown.find("      (V≡W),V≡R\n0 1\n") != std::string::npos;
      const bool stopped = shown.find("INTERRUPT\n") != std::string::npos &&
                           shown.find("      (V≡W),V≡R\n1 0\n") != std::string::npos;
      EXPECT_TRUE(stored || stopped) << p.name << ", attention at poll " << at << "\n" << shown;
      if (shown.find("\nX\n") != std::string::npos) EXPECT_TRUE(stored) << p.name << " " << at;
    }
  }
}

// The line of a user who pressed the attention key while a sum ran: the sum
// stops, A keeps its old value and X is not shown.
TEST(LongPrimitiveAttention, TheSumOfAnIndexedAssignmentStops) {
  const std::vector<std::string> setup = {"B←3E6⍴1.5", "S←3⍴1.5"};
  const std::string line = "A←⍳3 ⋄ A[2]←+/@ ⋄ 'X'";
  const std::vector<std::string> after = {"A", "'after'"};
  const LineRun small = RunLine(SmallOnly(setup), line, "S", 0, after);
  const LineRun stopped = RunLine(setup, line, "B", small.pollsInLine + 1, after);
  const std::string report =
      "INTERRUPT\n"
      "      A←⍳3 ⋄ A[2]←+/B ⋄ 'X'\n"
      "                  ∧\n"
      "      A\n"
      "1 2 3\n"
      "      'after'\n"
      "after\n";
  EXPECT_NE(stopped.shown.find(report), std::string::npos) << stopped.shown;
}

// Wherever an attention comes while an immediate line runs, the line never
// ends with what follows dropped and nothing said: either the rest runs and
// shows its value, or INTERRUPT is reported.
TEST(LongPrimitiveAttention, ALineNeverEndsSilentlyShort) {
  const std::vector<std::string> setup = {"B←3E5⍴1.5"};
  const std::string line = "A←⍳3 ⋄ A[2]←+/@ ⋄ 'X'";
  const std::vector<std::string> after = {"'after'"};
  const LineRun quiet = RunLine(setup, line, "B", 0, after);
  ASSERT_GT(quiet.pollsInLine, 10);
  for (long at = 1; at <= quiet.pollsInLine; ++at) {
    const std::string shown = RunLine(setup, line, "B", at, after).shown;
    const bool shownX = shown.find("\nX\n") != std::string::npos;
    const bool reported = shown.find("INTERRUPT\n") != std::string::npos;
    EXPECT_TRUE(shownX || reported) << "attention at poll " << at << "\n" << shown;
    EXPECT_NE(shown.find("      'after'\nafter\n"), std::string::npos) << at << "\n" << shown;
  }
}

// Every system name of the vocabulary's table, each probe of its feed (the
// memory sweep's, support/vocabulary_feeds.h) run on big arguments with an
// attention reported at the first poll the line would not make on small
// ones: a name whose work grows with its argument reports that work as it
// goes, and the attention stops it inside with INTERRUPT; the line's W and
// the arguments are as they were, and the session goes on.  A probe whose
// polls do not grow with its arguments does no long work unheard only when
// its name takes no argument (a niladic name, by its row) or is listed
// below with the reason its work stays short.
constexpr const char* kSmallArguments = "30";
constexpr const char* kBigArguments = "1E6";
// The polls a probe's own loops must add on the big arguments: more than
// the executor makes after the probe on its line, so that the attention
// comes while the probe works.
constexpr long kGrownPolls = 8;

struct NameWhy {
  const char* name;
  const char* reason;
};

// Names whose feed gives them work that does not grow with the arguments.
const NameWhy kShortWork[] = {
    {"⎕HC", "a print control code"},
    {"⎕DL", "a wait of no time; a wait answers the attention itself"},
    {"⎕EX", "one name"},
    {"⎕NC", "a few names"},
    {"⎕NL", "the classes of a few names in the symbol table"},
    {"⎕STOP", "the lines of a function of a few hundred lines"},
    {"⎕TRACE", "the lines of a function of a few hundred lines"},
    {"⎕SVO", "one name; no shared-variable service in this session"},
    {"⎕SVR", "one name; no shared-variable service in this session"},
    {"⎕SVC", "one name; no shared-variable service in this session"},
    {"⎕SVQ", "no shared-variable service in this session"},
    {"⎕DR", "the type of an array, read from its header"},
    {"⎕ERS", "one error number"},
    {"⎕ERX", "one line number"},
    {"⎕MOUNT", "the mount table"},
    {"⎕1421", "the feed names a variable: a one-character argument"},
    {"⎕CONF", "one configuration value"},
    {"⎕EDIT", "no editor in this session"},
    {"⎕ES", "an empty message"},
    {"⎕AT", "one name's attributes"},
    {"⎕HOST", "a host command: the host's time, not the interpreter's loops"},
    {"⎕WI", "no window service in this session"},
    {"⎕WE", "no window service in this session"},
    {"⎕NA", "one declaration"},
    {"⎕PFKEY", "one function key"},
    {"⎕SQL", "a database call"},
    {"⎕CHART", "no chart service in this session"},
    {"⎕LIB", "a library listing"},
};

// Probes of names with long work elsewhere whose own work does not grow
// with the arguments.
const NameWhy kShortProbes[] = {
    {"W←2 ⎕TF '⎕IO'", "the text of one system variable's value"},
    {"W←1 ⎕TF '⎕LX'", "the text of one system variable's value"},
};

// Names that run an expression and answer for the attention that ends it,
// by their purpose: the line goes on.
const NameWhy kAnswersForTheAttention[] = {
    {"⎕EA", "the alternative runs in place of the interrupted expression"},
    {"⎕EC", "the interrupt is its result's return code"},
};

// The file functions: this session has no file service, and each refuses
// its probe before any work.  The files' own loops are swept where a
// session has the files (the memory sweep's processes).
bool IsFileFunction(const std::string& name) {
  return name.rfind("⎕F", 0) == 0 || (name.rfind("⎕N", 0) == 0 && name != "⎕NA" && name != "⎕NC" &&
                                      name != "⎕NL");
}

std::string WithTestLibraries(std::string line) {
  const std::string mark = "LIBRARIES";
  if (const size_t at = line.find(mark); at != std::string::npos) line.replace(at, mark.size(), ZELK_TEST_LIBRARIES);
  return line;
}

template <size_t N>
bool Listed(const NameWhy (&table)[N], const std::string& name) {
  for (const NameWhy& n : table)
    if (name == n.name) return true;
  return false;
}

// The names whose rows have only a niladic form.
std::vector<std::string> NiladicNames() {
  std::vector<std::string> names;
  for (const ModuleRows& m : InterpreterModules())
    for (const SystemNameRow& r : m.systemNames) {
      if (r.monadic != handler::kNonce || r.dyadic != handler::kNonce) continue;
      size_t length = 0;
      while (length < r.name.size() && r.name[length] != 0) ++length;
      names.push_back(InternalToUtf8(std::string_view(reinterpret_cast<const char*>(r.name.data()), length)));
    }
  return names;
}

TEST(SystemNameAttentionSweep, EveryNameHearsAnAttentionInItsLongWork) {
  const std::vector<std::string> niladic = NiladicNames();
  ASSERT_FALSE(niladic.empty());
  for (const std::string& entry : test::VocabularyEntries(InterpreterModules())) {
    if (entry.rfind("⎕", 0) != 0) continue;
    const test::VocabularyFeed* feed = test::FeedOf(entry);
    ASSERT_NE(feed, nullptr) << entry;
    const bool takesNoArgument = std::find(niladic.begin(), niladic.end(), entry) != niladic.end();
    const bool shortWork = takesNoArgument || Listed(kShortWork, entry) || IsFileFunction(entry);
    std::vector<std::string> before;
    for (const std::string_view line : feed->lines)
      if (line.starts_with("<")) before.push_back(WithTestLibraries(std::string(line.substr(1))));
    for (const std::string_view probe : feed->lines) {
      if (probe.starts_with("<") || probe.starts_with(">") || probe.starts_with("!") || probe.starts_with("@"))
        continue;
      const std::string line = "W←'before' ⋄ " + WithTestLibraries(std::string(probe)) + " ⋄ 'X'";
      const std::vector<std::string> after = {"W≡'before'", std::string(test::kArgumentsCheck), "2+2"};
      std::vector<std::string> small = test::FeedArguments(kSmallArguments);
      small.insert(small.end(), before.begin(), before.end());
      std::vector<std::string> big = test::FeedArguments(kBigArguments);
      big.insert(big.end(), before.begin(), before.end());
      const LineRun quietSmall = RunLine(small, line, "", 0, after);
      const LineRun quietBig = RunLine(big, line, "", 0, after);
      EXPECT_LE(quietBig.largestStep, kLongestStep) << line << ": work reported only after a long stretch";
      const long grown = quietBig.pollsInLine - quietSmall.pollsInLine;
      if (grown < kGrownPolls) {
        EXPECT_TRUE(shortWork || Listed(kShortProbes, std::string(probe))) << line << ": " << grown << " more polls on big arguments\n"
                               << quietBig.shown.substr(0, 400);
        continue;
      }
      const size_t check = quietBig.shown.find(std::string(test::kArgumentsCheck));
      ASSERT_NE(check, std::string::npos) << line;
      const LineRun stopped = RunLine(big, line, "", quietSmall.pollsInLine + 1, after, 2);
      const std::string shown = stopped.shown.substr(0, 600);
      EXPECT_NE(stopped.shown.find(quietBig.shown.substr(check)), std::string::npos)
          << line << ": the arguments changed, or 2+2 does not answer\n" << shown;
      EXPECT_EQ(stopped.heap, "") << line;
      if (Listed(kAnswersForTheAttention, entry)) continue;
      EXPECT_NE(stopped.shown.find("INTERRUPT\n"), std::string::npos) << line << "\n" << shown;
      EXPECT_EQ(stopped.shown.find("\nX\n"), std::string::npos) << line << "\n" << shown;
      EXPECT_NE(stopped.shown.find("      W≡'before'\n1\n"), std::string::npos) << line << "\n" << shown;
    }
  }
}
}  // namespace
}  // namespace zelk
