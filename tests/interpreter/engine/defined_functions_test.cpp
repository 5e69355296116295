// Defined functions where a session transcript cannot reach: line-number
// arithmetic, the reading of headers, the time-stamp printer, the time stamp
// shown by a listing, a function returning into an operator's resume frame,
// recursion to the end of the workspace and clearing the state indicator.
#include "interpreter/engine/defined_functions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "interpreter/engine/definition_mode.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/time_stamp.h"
#include "interpreter/engine/tokenizer.h"
#include "interpreter/engine/vocabulary.h"
#include "line_test_base.h"
#include "scripted_session.h"

namespace zelk {
namespace {

TEST(LineNumbers, DecimalDigitsAddWithCarry) {
  struct Case {
    uint32_t a, b, sum;
  };
  const Case cases[] = {
      {0x00030000, 0x00010000, 0x00040000},  // 3 + 1
      {0x00090000, 0x00010000, 0x00100000},  // 9 + 1 carries
      {0x00029900, 0x00000100, 0x00030000},  // 2.99 + 0.01
      {0x00010005, 0x00000005, 0x00010010},  // 1.0005 + 0.0005
      {0x99990000, 0x00010000, bcd::kOverflow},
  };
  for (const Case& c : cases) EXPECT_EQ(bcd::Add(c.a, c.b), c.sum) << std::hex << c.a;
}

TEST(LineNumbers, TheIncrementIsTheUnitOfTheLastDigitAtMostOne) {
  struct Case {
    uint32_t n, increment;
  };
  const Case cases[] = {
      {0x00030000, 0x00010000}, {0x00300000, 0x00010000}, {0x00032000, 0x00001000},
      {0x00032500, 0x00000100}, {0x00020005, 0x00000001}, {0x00000000, 0x00010000},
  };
  for (const Case& c : cases) EXPECT_EQ(bcd::IncrementAfter(c.n), c.increment) << std::hex << c.n;
}

class HeaderTest : public test::LineTestBase {
 protected:
  // The header line as the tokenizer leaves it; false when it is no header.
  bool Read(const std::string& utf8, FunctionHeader* header) {
    const std::string text = Utf8LineToInternal(utf8);
    ProcessInputLine(*ws_, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
    return ReadFunctionHeader(*ws_, ws_->u32(hdr::kNextLine), header);
  }
};

TEST_F(HeaderTest, EveryFormGivesItsKindAndNames) {
  struct Case {
    const char* header;
    bool valid;
    uint8_t kind = 0;
    bool result = false;
    uint16_t locals = 0;
  };
  const Case cases[] = {
      {"F", true, 0, false, 0},
      {"Z←F", true, 0, true, 0},
      {"F B", true, 1, false, 0},
      {"Z←A F B;L;M", true, 2, true, 2},
      {"F;⎕IO;⎕LX", true, 0, false, 2},
      {"Z←(F OP)B", true, 11, true, 0},
      {"Z←A(F OP)B", true, 12, true, 0},
      {"(F OP G)B", true, 13, false, 0},
      {"Z←A(F OP G)B;T", true, 14, true, 1},
      {"A B F C", false},
      {"Z←", false},
      {"Z←A←F", false},
      {"F 3", false},
      {"F;", false},
      {"F;3", false},
      {"(F OP)", false},
      {"(F OP G H)B", false},
      {"A B(F OP)C", false},
      {"F ⎕IO", false},
      {"⎕IO←F", false},
      {"(F)B", false},
      {"F B⋄G", false},
      {"L:F", false},
  };
  for (const Case& c : cases) {
    FunctionHeader h;
    const bool valid = Read(c.header, &h);
    EXPECT_EQ(valid, c.valid) << c.header;
    if (!valid || !c.valid) continue;
    EXPECT_EQ(SymbolKindOfHeader(h), c.kind) << c.header;
    EXPECT_EQ(h.result != 0, c.result) << c.header;
    EXPECT_EQ(h.localCount, c.locals) << c.header;
  }
}

// The time-stamp printer's output for clock words and format bytes.
std::string Stamp(uint32_t time, uint32_t date, uint8_t clockFormat, uint8_t dateFormat) {
  auto ws = test::MakeClearWorkspace();
  test::ScriptedSession session;
  session.ws = ws.get();
  ws->services = &session;
  ws->setU32(hdr::kSaveTime, time);
  ws->setU32(hdr::kSaveDate, date);
  ws->setU8(hdr::kTimeFormat, clockFormat);
  ws->setU8(hdr::kTimeFormat + 1, dateFormat);
  PrintTimeStamp(*ws);
  return test::TranscriptOf(session.output);
}

TEST(TimeStamps, EachFormatOfClockAndDate) {
  const uint32_t time = ((14 * 60 + 5) * 60 + 9) * 1000 + 250;  // 14:05:09.250
  const uint32_t date = 3 * 10000 + 7 * 100 + 3;                 // 7 March 2003
  struct Case {
    uint8_t clock, date;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, "14.05.09 3/07/03"},       {1, 1, "14:05:09 3/07/2003"},
      {2, 2, "2.05.09 PM 7/03/03"},     {3, 4, "2:05:09 PM 2003-03-07"},
      {0x80, 3, "7/03/2003 14.05.09"},  {0x81, 9, "7/03/2003 14:05:09"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Stamp(time, date, c.clock, c.date), c.text) << int(c.clock) << " " << int(c.date);
  // Noon is 12 PM, midnight 0 AM; two-digit years from 91 are the 1990s.
  EXPECT_EQ(Stamp(12 * 3600000, 12 * 10000 + 31 * 100 + 99, 3, 4), "12:00:00 PM 1999-12-31");
  EXPECT_EQ(Stamp(0, 1 * 10000 + 1 * 100 + 90, 2, 1), "0.00.00 AM 1/01/2090");
}

using FunctionTest = test::LineTestBase;

TEST_F(FunctionTest, AListingShowsTheTimeStampOfTheLastChange) {
  Type({"∇Z←SQUARE X", "Z←X×X", "∇"});
  const uint32_t function = ValueOf("SQUARE");
  const uint32_t stamp = (ws_->u16(function + line::kFirstRecord) + 23u) & ~3u;
  ASSERT_LE(stamp + fnobj::kStampBytes, ws_->u32(function + obj::kSize));
  EXPECT_NE(ws_->u32(function + stamp + 4), 0u);  // the clock was read at the close
  ws_->setU32(function + stamp, ((9 * 60 + 30) * 60 + 5) * 1000);
  ws_->setU32(function + stamp + 4, 12 * 10000 + 24 * 100 + 26);
  ws_->setU8(hdr::kTimeFormat, 1);
  ws_->setU8(hdr::kTimeFormat + 1, 4);
  EXPECT_EQ(Type({"∇SQUARE[⎕]∇"}),
            "      ∇Z←SQUARE X\n"
            "[1]   Z←X×X\n"
            "      ∇  9:30:05 2026-12-24\n");
}

TEST_F(FunctionTest, AStoppedLineSuspendsBeforeItAndResumesWithoutStoppingAgain) {
  Type({"∇F", "'one'", "'two'", "∇"});
  const uint32_t second = LineOfFunction(*ws_, ValueOf("F"), 2);
  ws_->orU8(second + line::kFlagsByte, fnobj::kStopped);
  EXPECT_EQ(Type({"F"}), "one\nF[2] \n");
  EXPECT_EQ(Type({"⎕LC"}), "2\n");
  EXPECT_EQ(Type({"→⎕LC"}), "two\n");
  EXPECT_EQ(Type({"⎕LC"}), "\n");
}

// A stand-in for an operator that applies a defined function through the
// executor: its monadic each seam pushes a resume frame, a link and the call
// of its operand on a copy of the argument; its continuation (resume code
// 0) takes the function's result as its own.
constexpr uint8_t kResumeCode = 0;
int continuations = 0;

int StandInApply(Workspace& ws) {
  const uint32_t application = StackPointer(ws);  // left, function, right
  const uint32_t derived = ws.u32(application + entry::kBytes + entry::kValue);
  const StackEntry operand{ws.u8(derived + derivedobj::kFirstOperand),
                           ws.u8(derived + derivedobj::kFirstOperand + entry::kAux),
                           ws.u32(derived + derivedobj::kFirstOperand + entry::kValue)};
  const uint32_t frameTop = PushStackEntry(ws, StackEntry{syn::kFrameWord, 0, kResumeCode});
  PushStackEntry(ws, StackEntry{syn::kFrameWord, 0, frameTop});
  const uint32_t argument = PushEmptyEntry(ws);
  const uint32_t bytes = ws.u32(ws.u32(application + 2 * entry::kBytes + entry::kValue) + obj::kSize);
  const uint32_t copy = AllocateRawObject(ws, bytes - uint32_t(obj::kHeaderBytes));
  const uint32_t source = ws.u32(application + 2 * entry::kBytes + entry::kValue);
  std::memmove(ws.at(copy + obj::kHeaderBytes, bytes - obj::kHeaderBytes),
               ws.at(source + obj::kHeaderBytes, bytes - obj::kHeaderBytes),
               bytes - obj::kHeaderBytes);
  MoveEntryTo(ws, argument, StackEntry{uint8_t(entry::kOwns | syn::kValue), 0, copy});
  PushStackEntry(ws, operand);
  return xstate::kCallMonadicFunction;
}

int StandInContinue(Workspace& ws) {
  const StackEntry result = PopStackEntry(ws);
  PopStackEntry(ws);  // the link
  PopStackEntry(ws);  // the frame
  MoveEntryTo(ws, PushEmptyEntry(ws), result);
  ++continuations;
  return xstate::kCompleteApplication;
}

constexpr SeamRow kStandInSeams[] = {{Seam::kEachMonadic, StandInApply}};
constexpr ResumeRow kStandInResumes[] = {{kResumeCode, StandInContinue}};
constexpr ModuleRows kStandInRows{
    .name = "stand-in operator", .seams = kStandInSeams, .resumes = kStandInResumes};

TEST(Resumption, AFunctionCalledForAnOperatorReturnsIntoItsFrame) {
  std::vector<ModuleRows> modules(InterpreterModules().begin(), InterpreterModules().end());
  modules.push_back(kStandInRows);
  static const Vocabulary vocabulary = AssembleVocabulary(modules);
  continuations = 0;
  test::ScriptedSession session;
  for (const char* line : {"∇Z←TWICE X", "Z←2×X", "∇", "TWICE¨20", "1+TWICE¨20", "⎕LC"})
    session.lines.push_back(Utf8LineToInternal(line));
  Workspace ws(1 << 20, vocabulary);
  ws.services = &session;
  session.ws = &ws;
  ws.heapCheck = true;
  RunInterpreterTask(ws, TaskStartSettings{});
  EXPECT_NE(test::TranscriptOf(session.output)
                .find("TWICE¨20\n40\n      1+TWICE¨20\n41\n      ⎕LC\n\n"),
            std::string::npos)
      << test::TranscriptOf(session.output);
  EXPECT_EQ(continuations, 2);
  EXPECT_EQ(VerifyHeap(ws), "");
}

// A session kept alive for inspection after its lines are done.
struct KeptSession {
  explicit KeptSession(const std::vector<std::string>& lines, size_t bytes = 1 << 20)
      : ws(bytes, InterpreterVocabulary()) {
    for (const std::string& line : lines) session.lines.push_back(Utf8LineToInternal(line));
    ws.services = &session;
    session.ws = &ws;
    ws.heapCheck = true;
    RunInterpreterTask(ws, TaskStartSettings{});
  }
  std::string Transcript() const { return test::TranscriptOf(session.output); }
  test::ScriptedSession session;
  Workspace ws;
};

TEST(Recursion, EndlessRecursionEndsInWsFullAndIsLeftWithTheEscape) {
  KeptSession s({"∇R←DEEP N", "R←DEEP N+1", "∇", "DEEP 1", "N>1000", "→", "⎕LC"}, 512 * 1024);
  const std::string t = s.Transcript();
  EXPECT_NE(t.find("      DEEP 1\nWS FULL\nDEEP[1]"), std::string::npos) << t;
  EXPECT_NE(t.find("      N>1000\n1\n"), std::string::npos) << t;
  EXPECT_NE(t.find("      ⎕LC\n\n"), std::string::npos) << t;
  EXPECT_FALSE(FunctionFramesExist(s.ws));
  EXPECT_EQ(StackPointer(s.ws), s.ws.size() - 4);
  EXPECT_EQ(VerifyHeap(s.ws), "");
}

// The text of a character value held by the record of a one-letter name.
std::string ValueText(const Workspace& ws, char name) {
  for (uint32_t i = 0; i < ws.u16(hdr::kUserRecordCount); ++i) {
    const int64_t record = hdr::kUserRecords + symrec::kRecordBytes * i;
    if (ws.u8(record + symrec::kNameLength) != 1 ||
        ws.u32(record + symrec::kNameWord) >> 16 != (0x100u | (uint8_t(Utf8LineToInternal(std::string(1, name))[0]))))
      continue;
    const uint32_t value = ws.u32(record + symrec::kValue);
    if (value == 0) return "(none)";
    std::string text;
    for (uint32_t k = 0; k < ws.u32(value + obj::kShape); ++k)
      text += char(ws.u8(value + obj::kShape + 4 + k));
    return test::TranscriptOf(text);
  }
  return "(no name)";
}

uint32_t FrameCount(const Workspace& ws) {
  uint32_t frames = 0;
  ForEachFrame(ws, [&](uint32_t) { return ++frames, true; });
  return frames;
}

TEST(StateIndicator, UnwindingLeavesLevelsAndRestoresTheirNames) {
  KeptSession s({"X←'global'", "∇F;X", "X←'local'", "1÷0", "∇", "F", "F", "⎕LC"});
  EXPECT_NE(s.Transcript().find("      ⎕LC\n2 2\n"), std::string::npos) << s.Transcript();
  EXPECT_EQ(FrameCount(s.ws), 2u);
  EXPECT_EQ(ValueText(s.ws, 'X'), "local");
  UnwindFunctionFrames(s.ws, 1);
  EXPECT_EQ(FrameCount(s.ws), 1u);
  EXPECT_EQ(VerifyHeap(s.ws), "");
  ClearStateIndicator(s.ws);
  EXPECT_EQ(FrameCount(s.ws), 0u);
  EXPECT_EQ(StackPointer(s.ws), s.ws.size() - 4);
  EXPECT_EQ(s.ws.u16(hdr::kRunningSymbol), 0);
  EXPECT_EQ(ValueText(s.ws, 'X'), "global");
  EXPECT_EQ(VerifyHeap(s.ws), "");
}

}  // namespace
}  // namespace zelk
