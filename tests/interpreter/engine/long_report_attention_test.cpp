// The report of an error lists the line it met, and a line can be millions
// of characters long (an executed text): an attention while the report is
// written cuts it short where it has come to, whether it is being listed
// into the error's message or shown, and the session goes on at once.  The
// lines here are 300,000 characters long; a report cut short shows a few
// thousand of them at the most (a report of fewer is always shown whole).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "scripted_session.h"

namespace zelk {
namespace {

// A session that reports one attention at the first poll after its output
// holds each of the texts in turn, and remembers at which poll its output
// first held `watched`.
struct Attentions : test::ScriptedSession {
  std::vector<std::string> after;  // internal characters
  size_t next = 0;
  std::string watched;
  long watchedAt = -1;
  int PollInterpreter() override {
    const int pressed = ScriptedSession::PollInterpreter();
    if (watchedAt < 0 && !watched.empty() && output.find(watched) != std::string::npos) watchedAt = polls;
    if (next < after.size() && output.find(after[next]) != std::string::npos) {
      ++next;
      return 1;
    }
    return pressed;
  }
};

constexpr size_t kLongLine = 300'000;

// Runs the typed lines in a workspace with room for the long line's report.
std::string RunLines(const std::vector<std::string>& typed, Attentions& s) {
  for (const std::string& line : typed) s.lines.push_back(Utf8LineToInternal(line));
  Workspace ws(size_t(8) << 20, InterpreterVocabulary());
  ws.services = &s;
  s.ws = &ws;
  RunInterpreterTask(ws, TaskStartSettings{});
  return test::TranscriptOf(s.output);
}

struct Case {
  const char* name;
  std::vector<std::string> setup;
  std::string line;
  std::string report;                // the report's first line
  std::vector<std::string> pressed;  // an attention once the output holds each
};

// 300,000 characters of ones and blanks.
const std::string kOnesAndBlanks = "(3E5⍴'1 ')";

const Case kCases[] = {
    {"an error in a long executed text", {"T←'X←(1 ',"+kOnesAndBlanks+",')÷0'"}, "⍎T", "⍎ DOMAIN ERROR",
     {"⍎ DOMAIN ERROR"}},
    {"a lexical error at the end of a long executed text", {"T←'X←1 ',"+kOnesAndBlanks+",'∇'"}, "⍎T",
     "⍎ DEFN ERROR", {"X←1 1 1 1"}},
    // A function's line is at most 65,535 bytes of tokens: 40,000 characters.
    {"an error in a function's long line",
     {"⎕FX 'R←F' ('R←(1 ',(4E4⍴'1 '),')÷0')"}, "F", "DOMAIN ERROR", {"DOMAIN ERROR"}},
    {"an own error text as long",
     {"⎕FX 'F' '⎕ES ''X'',3E5⍴''Y '''"}, "F", "XY Y", {"XY Y"}},
    // An attention stops the sum inside the text; a second one cuts the
    // report of its INTERRUPT, which lists the text.
    {"the INTERRUPT of a long executed text",
     {"T←'⎕←''G'',''O'' ⋄ X←+/3E6⍴1 ⋄ X←1 ',"+kOnesAndBlanks}, "⍎T", "⍎ INTERRUPT", {"GO", "⍎ INTERRUPT"}},
};

TEST(LongReportAttention, AnAttentionCutsTheShowingOfTheReportShort) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Attentions s;
    for (const std::string& text : c.pressed) s.after.push_back(Utf8LineToInternal(text));
    s.pressesWait = true;
    std::vector<std::string> typed = c.setup;
    typed.insert(typed.end(), {c.line, "'after'"});
    const std::string shown = RunLines(typed, s);
    const size_t report = shown.find(c.report);
    ASSERT_NE(report, std::string::npos) << shown.substr(0, 2000);
    EXPECT_LT(shown.size() - report, 12'000u) << "the report was not cut short";
    EXPECT_NE(shown.find("      'after'\nafter\n", report), std::string::npos) << shown.substr(0, 2000);
  }
}

// Before it is shown the report is listed into the error's message: an
// attention then cuts the listing short, the message keeps its head, and
// that is all of the report that is shown.
TEST(LongReportAttention, AnAttentionCutsTheListingOfTheReportShort) {
  const std::vector<std::string> typed = {"T←'X←(1 '," + kOnesAndBlanks + ",')÷0'", "⍎T", "'after'", "⍴⎕EM"};
  // Where the report begins to be shown when nothing cuts it.
  Attentions whole;
  whole.watched = Utf8LineToInternal("⍎ DOMAIN ERROR");
  const std::string all = RunLines(typed, whole);
  ASSERT_GT(all.size(), kLongLine) << all.substr(0, 2000);
  ASSERT_GT(whole.watchedAt, 10);
  // An attention some polls before, while the report is listed: the
  // listing polls as it goes.
  Attentions s;
  s.attentionPolls = {whole.watchedAt - 40};
  s.pressesWait = true;
  const std::string shown = RunLines(typed, s);
  const size_t report = shown.find("⍎ DOMAIN ERROR");
  ASSERT_NE(report, std::string::npos) << shown.substr(0, 2000);
  EXPECT_LT(shown.size() - report, 12'000u) << "the listing was not cut short";
  // The session goes on, and the message keeps the report's head.
  EXPECT_NE(shown.find("      'after'\nafter\n      ⍴⎕EM\n3 ", report), std::string::npos)
      << shown.substr(report, 2000);
}

}  // namespace
}  // namespace zelk
