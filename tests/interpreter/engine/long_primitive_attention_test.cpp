// An attention while a primitive works through a big argument stops it with
// INTERRUPT within a block of its work: the value it was making is never
// assigned, and what follows on the line does not run.  An attention that
// comes too late to stop the primitive still ends the line with INTERRUPT.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_session.h"

namespace zelk {
namespace {

// Reports one attention at the poll `attentionAfter` polls after the line
// `watched` was read (none when 0), and counts the polls from that read to
// the read of the next line.
struct AttentionInLine : test::ScriptedSession {
  std::string watched;  // internal characters
  long attentionAfter = 0;
  long readAt = -1;
  long pollsInLine = -1;
  bool ReadTaskLine(std::string& line) override {
    if (readAt >= 0 && pollsInLine < 0) pollsInLine = polls - readAt;
    const bool read = ScriptedSession::ReadTaskLine(line);
    if (line == watched) readAt = polls;
    return read;
  }
  int PollInterpreter() override {
    ++polls;
    return attentionAfter > 0 && readAt >= 0 && polls - readAt == attentionAfter ? 1 : 0;
  }
};

struct LineRun {
  std::string shown;
  long pollsInLine;
};

// Types `setup`, then `line` with the name `argument` put in place of each
// `@`, then `after`.
LineRun RunLine(const std::vector<std::string>& setup, std::string line,
                const std::string& argument, long attentionAfter,
                const std::vector<std::string>& after) {
  for (size_t at = line.find('@'); at != std::string::npos; at = line.find('@', at))
    line.replace(at, 1, argument);
  AttentionInLine s;
  s.watched = Utf8LineToInternal(line);
  s.attentionAfter = attentionAfter;
  std::vector<std::string> typed = setup;
  typed.push_back(line);
  typed.insert(typed.end(), after.begin(), after.end());
  for (const std::string& t : typed) s.lines.push_back(Utf8LineToInternal(t));
  Workspace ws(size_t(96) << 20, InterpreterVocabulary());
  ws.services = &s;
  s.ws = &ws;
  RunInterpreterTask(ws, TaskStartSettings{});
  return {test::TranscriptOf(s.output), s.pollsInLine};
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

// The line assigns the primitive's value to A, which was 0, and shows X
// after it.  The polls the line makes with the small argument are the
// executor's; with the big one the primitive's own come between them, more
// of them than the executor makes after it, so that an attention reported
// at the poll after the small line's last comes while the primitive works.
void ExpectInterruptedInside(const LongPrimitive& p) {
  const std::string line = std::string("A←0 ⋄ A←") + p.expression + " ⋄ 'X'";
  const std::vector<std::string> after = {"A≡0", "'after'"};
  const LineRun small = RunLine(SmallOnly(p.setup), line, "S", 0, after);
  ASSERT_NE(small.shown.find("\nX\n      A≡0\n0\n"), std::string::npos) << p.name << "\n" << small.shown;
  const LineRun stopped = RunLine(p.setup, line, "B", small.pollsInLine + 1, after);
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
      {"decode", kMatrix, "10⊥@"},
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
  };
  for (const LongPrimitive& p : cases) ExpectInterruptedInside(p);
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

}  // namespace
}  // namespace zelk
